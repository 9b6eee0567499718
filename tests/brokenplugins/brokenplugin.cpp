// The entry points every broken plug-in keeps as a plug-in should: the handshake, init, one menu
// item, terminate and the menu status.
#include <algorithm>
#include <cstring>

#include "brokenplugin.h"

namespace {

// The whole 64-byte field: the text, cut to leave room for its NUL, then zeros.
template <std::size_t N>
void WriteField(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

}  // namespace

FX_EXPORT std::uint32_t FXCALL FinaleExtensionVersion(std::uint32_t) {
    return FinaleExtensionInterfaceVersion;
}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInit(std::uint32_t, std::uint32_t* options) {
    if (options) *options |= 1;
    return 1;
}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionEnumerate(std::uint32_t, std::uint32_t index,
                                                        FXMenuItemRecord* item) {
    if (index != 0 || !item) return 0;
    WriteField(item->displayName, "Broken Plug-in");
    WriteField(item->description, "Breaks one rule of the host on purpose.");
    WriteField(item->menuText, brokenMenuText);
    item->itemWord1 = 1;
    item->itemWord2 = 0;
    return 1;
}

FX_EXPORT void FXCALL FinaleExtensionTerminate(std::uint32_t) {}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionGetMenuStatus(std::uint32_t) { return 1; }
