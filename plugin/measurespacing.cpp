// The plug-in's one command, Measure Spacing, and the menu item that names it.
#include "plugin/measurespacing.h"

#include "pdk/fxextension.h"

namespace {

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

namespace {

// Runs the command on whole measures only; a partial selection is refused with an alert.
std::uint32_t InvokeMeasureSpacing(HWND window, EREGION* selection) {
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

}  // namespace

const FXExtensionCommand fxExtensionCommand = {"Velk Measure Spacing",
                                               "Applies note spacing without affecting the barlines.",
                                               "Measure Spacing", &InvokeMeasureSpacing};
