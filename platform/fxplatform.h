// The few Windows services the binding and the alerts use, and the seam through which a host
// that runs in the same process as the plug-in makes itself findable.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#define FXCALL __stdcall
#else
#define FXCALL

// Handles are opaque, as on Windows; a host hands out whatever values it likes.
typedef struct FXHWND__* HWND;
typedef struct FXHMODULE__* HMODULE;
typedef int BOOL;
typedef unsigned int UINT;
typedef std::intptr_t(FXCALL* FARPROC)();

#define MB_OK 0x00000000u
#define MB_YESNO 0x00000004u
#define MB_ICONERROR 0x00000010u
#define MB_ICONINFORMATION 0x00000040u
#define IDOK 1
#define IDYES 6
#define IDNO 7
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#endif

// A machine word as a host service receives or answers it: 32 bits on the real target, wide
// enough for a pointer on native builds.
typedef std::uintptr_t fxword;

namespace fxplatform {

// What a host offers the plug-in side. On Windows the real module and window services stand
// behind it; elsewhere the host program exports one instance under the name
// FXHostPlatformInterface, which the stand-in finds in the running program. A host running in
// the same process as the framework (as the test suites do) installs its instance directly.
struct HostInterface {
    void* context;
    // The module handle under which the host answers for its executable name, or null.
    HMODULE (*moduleHandle)(void* context, const char* moduleName);
    // The service exported under that name, or null when the host lacks it.
    FARPROC (*procAddress)(void* context, HMODULE module, const char* name);
    int (*messageBox)(void* context, HWND owner, const char* text, const char* caption, UINT style);
    HWND (*dialogItem)(void* context, HWND dialog, int item);
    BOOL (*showWindow)(void* context, HWND window, int command);
};

// Routes the services below to the given host (null restores the default route).
void InstallHost(const HostInterface* host);

HMODULE GetModuleHandleA(const char* moduleName);
FARPROC GetProcAddress(HMODULE module, const char* name);
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT style);
HWND GetDlgItem(HWND dialog, int item);
BOOL ShowWindow(HWND window, int command);

}  // namespace fxplatform

// The name under which a host program exports its HostInterface on native builds.
#define FX_HOST_PLATFORM_INTERFACE "FXHostPlatformInterface"
