// The plug-in's entry points and its one command, Measure Spacing.
#include <cstring>

#include "plugin/measurespacing.h"

#include "pdk/fxextension.h"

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

// The widths are read with FX_LoadEData and FX_NextEData and written back with FX_SaveEData. On
// a host without one of them the host's spacing would move barlines the command cannot put
// back, so the command does not ask for it.
bool HostCanRestoreWidths() {
    return fxbinding::FX_LoadEData_wrapper::HostHasService() &&
           fxbinding::FX_NextEData_wrapper::HostHasService() &&
           fxbinding::FX_SaveEData_wrapper::HostHasService();
}

}  // namespace

bool FCMeasureIteratorHandler::Iterate(__FCBase* object) {
    auto* measure = static_cast<FCMeasure*>(object);
    if (!region->IsMeasureIncluded(static_cast<std::int16_t>(measure->GetItemNo()))) return true;
    if (storePass) {
        measure->userValue = measure->GetWidth();
    } else {
        // The record goes back as it was loaded, with its width: whatever the host's command
        // changed in it is undone. A failed save leaves the other measures to be saved.
        measure->SetWidth(static_cast<std::int16_t>(measure->userValue));
        measure->Save();
    }
    return true;
}

void MeasureSpacing(FCUI* ui, FCMusicRegion* region) {
    FCMeasureIteratorHandler handler(region);
    FCMeasures measures;
    measures.LoadAll(FrameworkVersion);
    handler.storePass = true;
    measures.ForEach(&handler);
    ui->MenuCommand(FCUI::MENUCMD_NOTESPACING);
    handler.storePass = false;
    measures.ForEach(&handler);
}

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

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND window, std::uint32_t, EREGION* selection,
                                                     std::uint32_t) {
    FCMusicRegion region(selection);
    FCUI ui(window);
    if (region.IsPartial()) {
        ui.AlertError("This plug-in doesn't support partial measure selections.",
                      "Velk Measure Spacing Error");
        return 0;
    }
    if (!HostCanRestoreWidths()) {
        ui.AlertError("This host cannot read or save the measures' widths, so the notes were not spaced.",
                      "Velk Measure Spacing Error");
        return 0;
    }
    MeasureSpacing(&ui, &region);
    return 1;
}

FX_EXPORT void FXCALL FinaleExtensionTerminate(std::uint32_t) {}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionGetMenuStatus(std::uint32_t) { return 1; }
