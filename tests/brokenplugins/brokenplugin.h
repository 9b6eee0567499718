// What every plug-in broken on purpose shares: well-behaved entry points besides the one it
// breaks, the menu text that names its fault, and a helper for plug-ins that write records.
// Each plug-in defines `brokenPlugin` and FinaleExtensionInvoke.
#pragma once

#include <cstdint>

#include "pdk/fxextension.h"

// The plug-in's one menu item, and its faults outside the invocation: hooks the shared entry
// points call, null where the plug-in keeps the rules.
struct BrokenPlugin {
    const char* menuText;  // e.g. "Crash on Invoke"
    void (*atHandshake)() = nullptr;
    void (*atInit)() = nullptr;
    void (*atEnumerate)(FXMenuItemRecord& item) = nullptr;  // once the record is filled
};

extern const BrokenPlugin brokenPlugin;

// Widens a measure of the current document by 10 through the host's record services.
void WidenMeasure(std::uint16_t measure);

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND window, std::uint32_t item, EREGION* selection,
                                                     std::uint32_t);
