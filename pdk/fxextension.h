// The six entry points of a plug-in, as the host finds them by name in the plug-in module, and
// what a plug-in with one menu command gives the shared definitions of them (fxextension.cpp).
#pragma once

#include <cstdint>

#include "pdk/fxrecords.h"
#include "platform/fxplatform.h"

using FinaleExtensionVersionProc = std::uint32_t(FXCALL*)(std::uint32_t hostVersion);
using FinaleExtensionInitProc = std::uint32_t(FXCALL*)(std::uint32_t, std::uint32_t* options);
using FinaleExtensionEnumerateProc = std::uint32_t(FXCALL*)(std::uint32_t, std::uint32_t index,
                                                            FXMenuItemRecord* item);
using FinaleExtensionInvokeProc = std::uint32_t(FXCALL*)(HWND window, std::uint32_t, EREGION* selection,
                                                         std::uint32_t);
using FinaleExtensionTerminateProc = void(FXCALL*)(std::uint32_t);
using FinaleExtensionGetMenuStatusProc = std::uint32_t(FXCALL*)(std::uint32_t);

// The plug-in interface version that a plug-in answers in the handshake.
constexpr std::uint32_t FinaleExtensionInterfaceVersion = 0x0E000000;

// Marks an entry point's definition. On Windows the module's export list names the entry points;
// elsewhere they are the module's only symbols shown to the host.
#ifdef _WIN32
#define FX_EXPORT extern "C"
#else
#define FX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// A plug-in with one menu command: the texts of its menu item (each written as a whole 64-byte
// field) and the command the invocation runs, which answers 1 when it ran and 0 when it refused.
// A plug-in built on the shared entry points defines fxExtensionCommand; the handshake, init,
// enumeration, terminate and menu status are the same for every such plug-in.
struct FXExtensionCommand {
    const char* displayName;
    const char* description;
    const char* menuText;
    std::uint32_t (*invoke)(HWND window, EREGION* selection);
};

extern const FXExtensionCommand fxExtensionCommand;
