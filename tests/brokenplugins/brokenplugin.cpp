// The entry points every broken plug-in keeps as a plug-in should, unless its hooks break them:
// the handshake, init, one menu item, terminate and the menu status.
#include "tests/brokenplugins/brokenplugin.h"

#include <algorithm>
#include <cstring>

#include "pdk/finalepdk.h"

namespace {

// The whole 64-byte field: the text, cut to leave room for its NUL, then zeros.
template <std::size_t N>
void WriteField(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

}  // namespace

void WidenMeasure(std::uint16_t measure) {
    const std::uint32_t measureTag = FXTag('S', 'O', 'M', 'S');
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
}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionVersion(std::uint32_t) {
    if (brokenPlugin.atHandshake) brokenPlugin.atHandshake();
    return FinaleExtensionInterfaceVersion;
}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInit(std::uint32_t, std::uint32_t* options) {
    if (brokenPlugin.atInit) brokenPlugin.atInit();
    if (options) *options |= 1;
    return 1;
}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionEnumerate(std::uint32_t, std::uint32_t index,
                                                        FXMenuItemRecord* item) {
    if (index != 0 || !item) return 0;
    WriteField(item->displayName, "Broken Plug-in");
    WriteField(item->description, "Breaks one rule of the host on purpose.");
    WriteField(item->menuText, brokenPlugin.menuText);
    item->itemWord1 = 1;
    item->itemWord2 = 0;
    if (brokenPlugin.atEnumerate) brokenPlugin.atEnumerate(*item);
    return 1;
}

FX_EXPORT void FXCALL FinaleExtensionTerminate(std::uint32_t) {}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionGetMenuStatus(std::uint32_t) { return 1; }
