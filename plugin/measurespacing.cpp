// The plug-in's entry points: the handshake, its one menu item, and the menu status.
#include <cstring>

#include "finalepdk.h"
#include "fxextension.h"

#ifdef _WIN32
#define FX_EXPORT extern "C"
#else
#define FX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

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

FX_EXPORT std::uint32_t FXCALL FinaleExtensionEnumerate(std::uint32_t, std::uint32_t index,
                                                        FXMenuItemRecord* item) {
    if (static_cast<std::int16_t>(index) > 0 || !item) return 0;
    WriteField(item->displayName, "Velk Measure Spacing");
    WriteField(item->description, "Applies note spacing without affecting the barlines.");
    WriteField(item->menuText, "Measure Spacing");
    item->itemWord1 = 1;
    item->itemWord2 = 0;
    return 1;
}

FX_EXPORT void FXCALL FinaleExtensionTerminate(std::uint32_t) {}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionGetMenuStatus(std::uint32_t) { return 1; }
