// The running host's version and the cleaning switch, the edit brackets and the dialog-item
// fallback.
#include "pdk/finalepdk.h"

// Puts conditions of its own in front of three host calls. Ending or cancelling an edit needs an
// open bracket, counted in FinaleEditDepth. The calls go through CallHost, which narrows the words
// but runs no pre-step.
std::uint32_t RunningFinaleVersion = FrameworkVersion;
bool CanAddNoteRecordToRests = true;

void SetFinaleFrameworkVersion(fxulong hostVersion) { RunningFinaleVersion = hostVersion; }

std::int32_t FX_EndFinaleEdit(std::uint32_t version) {
    if (FinaleEditDepth <= 0) return 1;
    // Lowered before the call, so the bracket counts as closed even when the host lacks the
    // service.
    FinaleEditDepth -= 1;
    const fxword words[] = {version};
    return fxbinding::FX_EndFinaleEdit_wrapper::CallHost(words);
}

fxword FX_CancelFinaleEdit(std::uint32_t version) {
    if (FinaleEditDepth <= 0) return 0;
    FinaleEditDepth -= 1;
    const fxword words[] = {version};
    return fxbinding::FX_CancelFinaleEdit_wrapper::CallHost(words);
}

fxword FX_ShowHideDlgItem(fxbinding::Arg dialog, fxbinding::Arg item, fxbinding::Arg show,
                          std::uint32_t version) {
    using Binding = fxbinding::FX_ShowHideDlgItem_wrapper;
    const bool hostHasService = Binding::HostHasService();
    const fxword words[] = {dialog.word(), item.word(), show.word(), version};
    if (version > 0x0B01FFFF && hostHasService) return Binding::CallHost(words);
    HWND window =
        fxplatform::GetDlgItem(reinterpret_cast<HWND>(dialog.word()), static_cast<int>(item.word()));
    // Only the low 16 bits decide: 0x10000 hides the item.
    const bool visible = static_cast<std::int16_t>(show.word()) != 0;
    return static_cast<fxword>(fxplatform::ShowWindow(window, visible ? SW_SHOWNORMAL : SW_HIDE));
}
