// The user-interface helper: alerts as message boxes owned by the host's window, and host
// menu commands.
#pragma once

#include "framework/fcbase.h"
#include "platform/fxplatform.h"

// Shows modal alerts owned by the host's window and runs host menu commands. The window
// handle is the host's; the object does not own it.
class FCUI : public __FCBase {
public:
    // The host menu commands that MenuCommand can run.
    enum MENU_COMMANDS : int {
        MENUCMD_NOTESPACING = 0,
    };

    explicit FCUI(HWND ownerWindow = nullptr) : window(ownerWindow) {}

    // Error icon, one OK button; a null caption shows "Error".
    void AlertError(const char* text, const char* caption = nullptr);
    // Yes and No buttons: 0 for Yes, 1 for No, 2 for anything else (a box that failed to
    // appear included); a null caption shows "Error".
    int AlertYesNo(const char* text, const char* caption = nullptr);
    // One OK button, no icon; a null caption shows an empty caption.
    void AlertNeutral(const char* text, const char* caption = nullptr);
    // Information icon, one OK button; a null caption shows "Information".
    void AlertInfo(const char* text, const char* caption = nullptr);

    // Runs the host's command synchronously; false for an unknown command (no host call) or
    // when the host did not run it.
    bool MenuCommand(MENU_COMMANDS command);

    HWND window;
};
