// A plug-in whose menu text changes from one enumeration to the next: it counts the calls in it.
#include <cstdio>

#include "tests/brokenplugins/brokenplugin.h"

namespace {

void NumberTheMenuText(FXMenuItemRecord& item) {
    static int calls = 0;
    std::snprintf(item.menuText, sizeof item.menuText, "Change the Menu (%d)", ++calls);
}

}  // namespace

const BrokenPlugin brokenPlugin{"Change the Menu", nullptr, nullptr, NumberTheMenuText};

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND, std::uint32_t, EREGION*, std::uint32_t) {
    return 1;
}
