// A plug-in whose alerts are hard to record: the first selected measure picks one, long, huge,
// without a caption or text, or with line breaks and control characters in them.
#include <string>

#include "tests/brokenplugins/brokenplugin.h"

const BrokenPlugin brokenPlugin{"Show Odd Alerts"};

namespace {

// "abc...xyzabc..." of the given length, so that a cut shows where it was made.
std::string Letters(std::size_t length) {
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; ++i) text[i] = char('a' + i % 26);
    return text;
}

}  // namespace

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND window, std::uint32_t, EREGION* selection,
                                                     std::uint32_t) {
    switch (selection ? selection->startMeasure : 0) {
        case 1:
            fxplatform::MessageBoxA(window, Letters(2000).c_str(), "Long", MB_OK);
            break;
        case 2:
            fxplatform::MessageBoxA(window, Letters(std::size_t{1} << 20).c_str(), "Huge", MB_OK);
            break;
        case 3:
            fxplatform::MessageBoxA(window, "no caption", nullptr, MB_OK);
            break;
        case 4:
            fxplatform::MessageBoxA(window, nullptr, "No Text", MB_OK);
            break;
        case 5:
            fxplatform::MessageBoxA(window, "two\nlines\r\n\ttabbed \x1B escaped \x7F deleted back\\slash",
                                    "Line\nBreak", MB_OK);
            break;
        default:
            return 0;
    }
    return 1;
}
