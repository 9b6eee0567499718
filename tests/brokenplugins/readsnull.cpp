// A plug-in that crashes when invoked by reading a field through a null record, a fault the
// sanitizers name in their own words.
#include "tests/brokenplugins/brokenplugin.h"

const BrokenPlugin brokenPlugin{"Read Through a Null Record"};

namespace {
struct Record {
    std::int32_t first, second;
};
// Read at run time, so that the compiler cannot see that it is null.
Record* volatile noRecord = nullptr;
}  // namespace

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND, std::uint32_t, EREGION*, std::uint32_t) {
    return static_cast<std::uint32_t>(noRecord->second);
}
