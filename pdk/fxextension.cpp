// The six entry points of a plug-in with one menu command, compiled into each such plug-in
// module: the handshake, init, the one menu item, the invocation, terminate and the menu status.
#include "pdk/fxextension.h"

#include <cstring>

#include "pdk/finalepdk.h"

namespace {

// Writes the whole 64-byte field: the text, then zeros to its end.
template <std::size_t N>
void WriteField(char (&field)[N], const char* text) {
    std::strncpy(field, text, N);
}

}  // namespace

FX_EXPORT std::uint32_t FXCALL FinaleExtensionVersion(std::uint32_t hostVersion) {
    SetFinaleFrameworkVersion(hostVersion);
    return FinaleExtensionInterfaceVersion;
}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInit(std::uint32_t, std::uint32_t* options) {
    if (options) *options |= 1;
    return 1;
}

// Only the index's low 16 bits count, as a signed number: 0 and every negative index name the
// one item.
FX_EXPORT std::uint32_t FXCALL FinaleExtensionEnumerate(std::uint32_t, std::uint32_t index,
                                                        FXMenuItemRecord* item) {
    if (static_cast<std::int16_t>(index) > 0 || !item) return 0;
    WriteField(item->displayName, fxExtensionCommand.displayName);
    WriteField(item->description, fxExtensionCommand.description);
    WriteField(item->menuText, fxExtensionCommand.menuText);
    item->itemWord1 = 1;
    item->itemWord2 = 0;
    return 1;
}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND window, std::uint32_t, EREGION* selection,
                                                     std::uint32_t) {
    return fxExtensionCommand.invoke(window, selection);
}

FX_EXPORT void FXCALL FinaleExtensionTerminate(std::uint32_t) {}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionGetMenuStatus(std::uint32_t) { return 1; }
