// A plug-in that borrows an entry frame from the host and never gives it back: FX_LoadTGF
// without FX_FreeTGF.
#include "pdk/finalepdk.h"
#include "tests/brokenplugins/brokenplugin.h"

const BrokenPlugin brokenPlugin{"Leak a Frame"};

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND, std::uint32_t, EREGION* selection, std::uint32_t) {
    const std::int16_t slot = selection ? selection->startSlot : 1;
    const std::int16_t measure = selection ? selection->startMeasure : 1;
    FX_LoadTGF(0, slot, measure, 0, 0, FrameworkVersion);
    return 1;
}
