// What every plug-in broken on purpose shares: well-behaved entry points besides the one it
// breaks, the menu text that names its fault, and helpers for plug-ins that write records or
// pass for the Measure Spacing command.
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

// For plug-ins that pass for the Measure Spacing command: its display name, to go with the menu
// text "Measure Spacing", and what it does, done by hand. A selection that is not made of whole
// measures is refused with the command's alert; otherwise the selected measures are recorded,
// the host spaces them and they are saved back as they were loaded. A measure the host does not
// lend is not saved back, whatever the spacing did to it.
void NameAsMeasureSpacing(FXMenuItemRecord& item);
std::uint32_t SpaceLikeMeasureSpacing(HWND window, const EREGION* selection);

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND window, std::uint32_t item, EREGION* selection,
                                                     std::uint32_t);
