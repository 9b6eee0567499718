// A plug-in whose menu text tells what it has done: once an invocation has read a measure
// record, it enumerates another text. An invocation that finds no measure leaves the menu as
// it was.
#include <cstring>

#include "pdk/finalepdk.h"
#include "tests/brokenplugins/brokenplugin.h"

namespace {

bool readAMeasure = false;

void TellWhatItDid(FXMenuItemRecord& item) {
    if (readAMeasure) std::strcpy(item.menuText, "Rename After Work (done)");
}

}  // namespace

const BrokenPlugin brokenPlugin{"Rename After Work", nullptr, nullptr, TellWhatItDid};

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND, std::uint32_t, EREGION* selection, std::uint32_t) {
    const auto measure = static_cast<std::uint16_t>(selection ? selection->startMeasure : 1);
    std::uint8_t key[8] = {};
    std::memcpy(key, &measure, sizeof measure);
    std::uint8_t record[26] = {};
    std::int32_t size = sizeof record;
    if (FX_LoadEData(FXTag('S', 'O', 'M', 'S'), key, record, &size, FrameworkVersion)) readAMeasure = true;
    return 1;
}
