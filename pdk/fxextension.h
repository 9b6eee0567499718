// The six entry points of a plug-in, as the host finds them by name in the plug-in module.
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
