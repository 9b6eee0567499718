// A plug-in that writes outside its selection: it widens the measure after the selected ones
// (or, when the selection ends with the document, stores a measure record after the last).
#include <cstring>

#include "brokenplugin.h"
#include "finalepdk.h"

const char brokenMenuText[] = "Write Outside the Selection";

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND, std::uint32_t, EREGION* selection, std::uint32_t) {
    const std::uint32_t measureTag = FXTag('S', 'O', 'M', 'S');
    const int last = selection ? selection->endMeasure : 0;
    const auto measure = static_cast<std::uint16_t>(last < 0x7FFF ? last + 1 : 1);
    std::uint8_t key[8] = {};
    std::memcpy(key, &measure, sizeof measure);
    std::uint8_t record[26] = {};
    std::int32_t size = sizeof record;
    FX_LoadEData(measureTag, key, record, &size, FrameworkVersion);
    std::int16_t width;
    std::memcpy(&width, record, sizeof width);
    width = static_cast<std::int16_t>(width + 10);
    std::memcpy(record, &width, sizeof width);
    FX_SaveEData(measureTag, key, record, sizeof record, FrameworkVersion);
    return 1;
}
