// A plug-in whose display name fills all 64 bytes of its field with no terminating zero, so that
// a host reading it as a C string runs on into the description.
#include <cstring>

#include "tests/brokenplugins/brokenplugin.h"

namespace {

void FillTheDisplayName(FXMenuItemRecord& item) {
    std::memset(item.displayName, 'N', sizeof item.displayName);
}

}  // namespace

const BrokenPlugin brokenPlugin{"Fill the Display Name", nullptr, nullptr, FillTheDisplayName};

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND, std::uint32_t, EREGION*, std::uint32_t) {
    return 1;
}
