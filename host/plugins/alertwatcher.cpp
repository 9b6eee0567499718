// Finding and answering real message boxes on Windows.
#include "plugins/alertwatcher.h"

#include <string>

namespace fxhost {

#ifdef _WIN32
namespace {

Host* watchedHost = nullptr;
HHOOK hook = nullptr;

// The window's whole text, however long.
std::string WindowText(HWND window) {
    std::string text(std::size_t(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(std::size_t(GetWindowTextA(window, text.data(), int(text.size()))));
    return text;
}

// The message text is the box's static control that holds text (the icon's has none).
BOOL CALLBACK FindMessageText(HWND child, LPARAM found) {
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    std::string text = WindowText(child);
    if (lstrcmpiA(className, "Static") == 0 && !text.empty()) {
        *reinterpret_cast<std::string*>(found) = text;
        return FALSE;
    }
    return TRUE;
}

LRESULT CALLBACK WatchActivation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && watchedHost) {
        HWND box = reinterpret_cast<HWND>(wParam);
        char className[32] = {};
        GetClassNameA(box, className, sizeof className);
        if (lstrcmpA(className, "#32770") == 0) {
            std::string text;
            EnumChildWindows(box, FindMessageText, reinterpret_cast<LPARAM>(&text));
            watchedHost->RecordAlert({WindowText(box), text, 0, false});
            // Answered once the box runs its own message loop.
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(watchedHost->MessageBoxAnswer(), BN_CLICKED), 0);
        }
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

AlertWatcher::AlertWatcher(Host& host) {
    watchedHost = &host;
    hook = SetWindowsHookExA(WH_CBT, WatchActivation, nullptr, GetCurrentThreadId());
}

AlertWatcher::~AlertWatcher() {
    if (hook) UnhookWindowsHookEx(hook);
    hook = nullptr;
    watchedHost = nullptr;
}
#else
AlertWatcher::AlertWatcher(Host&) {}
AlertWatcher::~AlertWatcher() {}
#endif

}  // namespace fxhost
