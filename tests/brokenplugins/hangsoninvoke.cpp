// A plug-in that never comes back from an invocation.
#include "tests/brokenplugins/brokenplugin.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

const BrokenPlugin brokenPlugin{"Hang on Invoke"};

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND, std::uint32_t, EREGION*, std::uint32_t) {
    for (;;) {
#ifdef _WIN32
        Sleep(100);
#else
        usleep(100000);
#endif
    }
}
