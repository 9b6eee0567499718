// A plug-in that writes into the document before anything is selected: the handshake widens
// measure 1 and init widens measure 2, so that each check can be seen to blame the one call
// it watched.
#include "tests/brokenplugins/brokenplugin.h"

const BrokenPlugin brokenPlugin{"Write at the Start", [] { WidenMeasure(1); }, [] { WidenMeasure(2); }};

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND, std::uint32_t, EREGION*, std::uint32_t) {
    return 1;
}
