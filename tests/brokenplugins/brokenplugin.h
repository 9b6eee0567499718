// What every plug-in broken on purpose shares: five well-behaved entry points, and the menu
// text that names its one fault. Each plug-in defines the text and FinaleExtensionInvoke.
#pragma once

#include <cstdint>

#include "fxextension.h"

#ifdef _WIN32
#define FX_EXPORT extern "C"
#else
#define FX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The plug-in's one menu item, e.g. "Crash on Invoke".
extern const char brokenMenuText[];

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND window, std::uint32_t item, EREGION* selection,
                                                     std::uint32_t);
