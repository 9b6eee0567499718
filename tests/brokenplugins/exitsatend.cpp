// A plug-in that, once invoked, stays loaded after the host unloads it and ends the host's
// process with status 3 when the process exits: a fault that shows only after everything else
// went well.
#include <cstdlib>

#include "tests/brokenplugins/brokenplugin.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

const BrokenPlugin brokenPlugin{"Exit with a Status at the End"};

namespace {

void EndWithStatus3() {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 3);
#else
    _exit(3);
#endif
}

// Takes a reference to this module that is never given back, so that it outlives the host's
// unload and its exit handler runs when the process ends.
void StayLoaded() {
#ifdef _WIN32
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&StayLoaded), &self);
#else
    Dl_info self;
    if (dladdr(reinterpret_cast<void*>(&StayLoaded), &self))
        dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND, std::uint32_t, EREGION*, std::uint32_t) {
    static const bool registered = (StayLoaded(), std::atexit(EndWithStatus3) == 0);
    return registered ? 1 : 0;
}
