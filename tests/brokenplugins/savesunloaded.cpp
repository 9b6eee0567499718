// A plug-in that saves a record it never loaded: it writes a measure record of its own making
// over the first selected measure, whatever the record held.
#include <cstring>

#include "pdk/finalepdk.h"
#include "tests/brokenplugins/brokenplugin.h"

const BrokenPlugin brokenPlugin{"Save an Unloaded Record"};

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND, std::uint32_t, EREGION* selection, std::uint32_t) {
    const std::uint16_t measure = selection ? static_cast<std::uint16_t>(selection->startMeasure) : 1;
    std::uint8_t key[8] = {};
    std::memcpy(key, &measure, sizeof measure);
    std::uint8_t record[26] = {};
    const std::int16_t width = 300;
    std::memcpy(record, &width, sizeof width);
    FX_SaveEData(FXTag('S', 'O', 'M', 'S'), key, record, sizeof record, FrameworkVersion);
    return 1;
}
