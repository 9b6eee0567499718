// A plug-in that passes for the Measure Spacing command and keeps every width, but also halves
// the first entry of each selected measure on the first selected staff: it changes notes, which
// the command never does.
#include "pdk/finalepdk.h"
#include "tests/brokenplugins/brokenplugin.h"

const BrokenPlugin brokenPlugin{"Measure Spacing", nullptr, nullptr, NameAsMeasureSpacing};

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND window, std::uint32_t, EREGION* selection,
                                                     std::uint32_t) {
    const std::uint32_t answer = SpaceLikeMeasureSpacing(window, selection);
    if (answer == 0) return 0;
    for (int measure = selection->startMeasure; measure <= selection->endMeasure; ++measure) {
        auto* frame = reinterpret_cast<EXTGF2005a*>(
            FX_LoadTGF(0, selection->startSlot, static_cast<std::int16_t>(measure), 0, 0, FrameworkVersion));
        if (!frame) continue;
        if (frame->entryCount > 0 && frame->entries[0].duration > 1) {
            frame->entries[0].duration = static_cast<std::int16_t>(frame->entries[0].duration / 2);
            FX_SaveTGF(frame, FrameworkVersion);
        }
        FX_FreeTGF(frame, FrameworkVersion);
    }
    return answer;
}
