// A plug-in that keeps count of its invocations and stops working after the sixth, answering 0
// from then on: the same invocations give other answers the second time round.
#include "tests/brokenplugins/brokenplugin.h"

const BrokenPlugin brokenPlugin{"Run Out After Six"};

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND, std::uint32_t, EREGION*, std::uint32_t) {
    static int invocations = 0;
    return ++invocations <= 6 ? 1 : 0;
}
