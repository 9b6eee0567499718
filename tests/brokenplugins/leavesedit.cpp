// A plug-in that opens an edit bracket and a mass edit with the host and closes neither.
#include "pdk/finalepdk.h"
#include "tests/brokenplugins/brokenplugin.h"

const BrokenPlugin brokenPlugin{"Leave an Edit Open"};

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND window, std::uint32_t, EREGION* selection,
                                                     std::uint32_t) {
    FX_StartFinaleEdit(window, FrameworkVersion);
    FX_StartMassEdit(window, selection, FrameworkVersion);
    return 1;
}
