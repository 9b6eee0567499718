// A plug-in that crashes when invoked: it writes through a pointer to an address no program owns.
#include "tests/brokenplugins/brokenplugin.h"

const BrokenPlugin brokenPlugin{"Crash on Invoke"};

namespace {
// Read at run time, so that the compiler cannot see the address.
volatile std::uintptr_t nowhere = 16;
}  // namespace

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND, std::uint32_t, EREGION*, std::uint32_t) {
    *reinterpret_cast<volatile int*>(nowhere) = 1;
    return 1;
}
