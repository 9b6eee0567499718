// Alerts through the platform's message box, and host menu commands by their item numbers.
#include "framework/fcui.h"

#include "pdk/finalepdk.h"

namespace {

// Shows message boxes owned by `window` and translates the framework's menu commands into host
// item numbers.
constexpr std::int32_t NoteSpacingMenuItem = 12106;

// Replaces only a null caption; an empty one is passed on as it is.
const char* CaptionOr(const char* caption, const char* fallback) { return caption ? caption : fallback; }

}  // namespace

void FCUI::AlertError(const char* text, const char* caption) {
    fxplatform::MessageBoxA(window, text, CaptionOr(caption, "Error"), MB_OK | MB_ICONERROR);
}

int FCUI::AlertYesNo(const char* text, const char* caption) {
    // Yes maps to 0, so a caller must compare the result with 0 rather than test it as a boolean.
    switch (fxplatform::MessageBoxA(window, text, CaptionOr(caption, "Error"), MB_YESNO)) {
        case IDYES:
            return 0;
        case IDNO:
            return 1;
        default:
            return 2;
    }
}

void FCUI::AlertNeutral(const char* text, const char* caption) {
    fxplatform::MessageBoxA(window, text, CaptionOr(caption, ""), MB_OK);
}

void FCUI::AlertInfo(const char* text, const char* caption) {
    fxplatform::MessageBoxA(window, text, CaptionOr(caption, "Information"), MB_OK | MB_ICONINFORMATION);
}

bool FCUI::MenuCommand(MENU_COMMANDS command) {
    switch (command) {
        case MENUCMD_NOTESPACING:
            return FX_ExecuteMenuItem(NoteSpacingMenuItem, FrameworkVersion) != 0;
        // A new MENU_COMMANDS value needs its own case above, or it ends here without reaching the
        // host.
        default:
            return false;
    }
}
