// The entry points every broken plug-in keeps as a plug-in should, unless its hooks break them:
// the handshake, init, one menu item, terminate and the menu status; and the helpers that write
// records or do what Measure Spacing does.
#include "tests/brokenplugins/brokenplugin.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "pdk/finalepdk.h"

namespace {

// The whole 64-byte field: the text, cut to leave room for its NUL, then zeros.
template <std::size_t N>
void WriteField(char (&field)[N], const char* text) {
    // Clearing first is what terminates the text, since the copy below brings no NUL. A
    // 70-character text in a 64-byte field keeps 63 characters, and the last byte stays 0.
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

constexpr std::uint32_t measureTag = FXTag('S', 'O', 'M', 'S');

struct MeasureRecord {
    std::uint8_t key[8] = {};
    std::array<std::uint8_t, 26> bytes{};
};

}  // namespace

// The load's answer is not checked and the save follows either way. If the load leaves the buffer
// alone, the record saved is a width of 10 followed by zeros.
void WidenMeasure(std::uint16_t measure) {
    std::uint8_t key[8] = {};
    std::memcpy(key, &measure, sizeof measure);
    std::uint8_t record[26] = {};
    std::int32_t size = sizeof record;
    FX_LoadEData(measureTag, key, record, &size, FrameworkVersion);
    // The width is the record's first two bytes. It is copied out and back because a byte array
    // need not be aligned for a 16-bit access.
    std::int16_t width;
    std::memcpy(&width, record, sizeof width);
    width = static_cast<std::int16_t>(width + 10);
    std::memcpy(record, &width, sizeof width);
    FX_SaveEData(measureTag, key, record, sizeof record, FrameworkVersion);
}

void NameAsMeasureSpacing(FXMenuItemRecord& item) { WriteField(item.displayName, "Velk Measure Spacing"); }

std::uint32_t SpaceLikeMeasureSpacing(HWND window, const EREGION* selection) {
    // Whole measures means from position 0 to 0x7FFFFFFF exactly; a null selection is refused with
    // the same alert.
    if (!selection || selection->startPosition != 0 || selection->endPosition != 0x7FFFFFFF) {
        fxplatform::MessageBoxA(window, "This plug-in doesn't support partial measure selections.",
                                "Velk Measure Spacing Error", MB_OK | MB_ICONERROR);
        return 0;
    }
    std::vector<MeasureRecord> loaded;
    // An int counter can step past an end of 32767, where a 16-bit one would wrap and never
    // finish.
    for (int measure = selection->startMeasure; measure <= selection->endMeasure; ++measure) {
        MeasureRecord record;
        const auto item = static_cast<std::uint16_t>(measure);
        std::memcpy(record.key, &item, sizeof item);
        std::int32_t size = sizeof record.bytes;
        if (FX_LoadEData(measureTag, record.key, record.bytes.data(), &size, FrameworkVersion))
            loaded.push_back(record);
    }
    // The records must be loaded before this call and saved after it, since saving the old bytes
    // is what puts the widths back.
    FX_ExecuteMenuItem(12106, FrameworkVersion);
    for (MeasureRecord& record : loaded)
        FX_SaveEData(measureTag, record.key, record.bytes.data(), sizeof record.bytes, FrameworkVersion);
    return 1;
}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionVersion(std::uint32_t) {
    if (brokenPlugin.atHandshake) brokenPlugin.atHandshake();
    return FinaleExtensionInterfaceVersion;
}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInit(std::uint32_t, std::uint32_t* options) {
    if (brokenPlugin.atInit) brokenPlugin.atInit();
    // Sets the lowest bit and keeps the others as the host passed them.
    if (options) *options |= 1;
    return 1;
}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionEnumerate(std::uint32_t, std::uint32_t index,
                                                        FXMenuItemRecord* item) {
    // Answering 0 for any index but 0 limits the plug-in to one item.
    if (index != 0 || !item) return 0;
    WriteField(item->displayName, "Broken Plug-in");
    WriteField(item->description, "Breaks one rule of the host on purpose.");
    WriteField(item->menuText, brokenPlugin.menuText);
    item->itemWord1 = 1;
    item->itemWord2 = 0;
    // The hook runs last so that it can overwrite the fields filled above, as NameAsMeasureSpacing
    // does with the display name.
    if (brokenPlugin.atEnumerate) brokenPlugin.atEnumerate(*item);
    return 1;
}

FX_EXPORT void FXCALL FinaleExtensionTerminate(std::uint32_t) {}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionGetMenuStatus(std::uint32_t) { return 1; }
