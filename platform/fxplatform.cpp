// Module lookup, procedure lookup, message boxes and dialog items, routed to the host.
#include "platform/fxplatform.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace fxplatform {
namespace {

const HostInterface* installedHost = nullptr;

// The host that answers: one installed in this process, else (natively) the one the running
// program exports. Windows has no default host here: the real services answer instead.
const HostInterface* ActiveHost() {
    if (installedHost) return installedHost;
#ifdef _WIN32
    return nullptr;
#else
    return static_cast<const HostInterface*>(dlsym(RTLD_DEFAULT, FX_HOST_PLATFORM_INTERFACE));
#endif
}

}  // namespace

void InstallHost(const HostInterface* host) { installedHost = host; }

HMODULE GetModuleHandleA(const char* moduleName) {
    if (const HostInterface* host = ActiveHost()) return host->moduleHandle(host->context, moduleName);
#ifdef _WIN32
    return ::GetModuleHandleA(moduleName);
#else
    return nullptr;
#endif
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (!module) return nullptr;
    if (const HostInterface* host = ActiveHost()) return host->procAddress(host->context, module, name);
#ifdef _WIN32
    return ::GetProcAddress(module, name);
#else
    return nullptr;
#endif
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT style) {
    if (const HostInterface* host = ActiveHost())
        return host->messageBox(host->context, owner, text, caption, style);
#ifdef _WIN32
    return ::MessageBoxA(owner, text, caption, style);
#else
    return 0;
#endif
}

HWND GetDlgItem(HWND dialog, int item) {
    if (const HostInterface* host = ActiveHost()) return host->dialogItem(host->context, dialog, item);
#ifdef _WIN32
    return ::GetDlgItem(dialog, item);
#else
    return nullptr;
#endif
}

BOOL ShowWindow(HWND window, int command) {
    if (const HostInterface* host = ActiveHost()) return host->showWindow(host->context, window, command);
#ifdef _WIN32
    return ::ShowWindow(window, command);
#else
    return 0;
#endif
}

}  // namespace fxplatform
