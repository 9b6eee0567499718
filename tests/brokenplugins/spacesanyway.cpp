// A plug-in that passes for the Measure Spacing command but asks for the host's note spacing even
// where it cannot put the widths back: on a host without FX_LoadEData or FX_SaveEData the
// selected measures keep the widths the spacing gave them, and their barlines move.
#include "tests/brokenplugins/brokenplugin.h"

const BrokenPlugin brokenPlugin{"Measure Spacing", nullptr, nullptr, NameAsMeasureSpacing};

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND window, std::uint32_t, EREGION* selection,
                                                     std::uint32_t) {
    return SpaceLikeMeasureSpacing(window, selection);
}
