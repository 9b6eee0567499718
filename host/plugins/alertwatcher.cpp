// Finding and answering real message boxes on Windows, and recording those a plug-in shows
// through its import of MessageBoxA from its call.
#include "plugins/alertwatcher.h"

#include <string>

namespace fxhost {

#ifdef _WIN32
namespace {

Host* watchedHost = nullptr;
HHOOK hook = nullptr;
// The system's MessageBoxA, which the watched modules' imports pointed at.
decltype(&MessageBoxA) systemMessageBox = &MessageBoxA;
// The box about to appear was recorded from its call.
bool recordedFromCall = false;
// The box being answered: it is activated again whenever the focus comes back to it while it
// waits for its answer, and is still the one alert.
HWND answering = nullptr;

int WINAPI RecordingMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    if (watchedHost) {
        watchedHost->RecordMessageBox(text, caption, style);
        recordedFromCall = true;
    }
    const int answer = systemMessageBox(owner, text, caption, style);
    recordedFromCall = false;
    return answer;
}

// Points the module's import of `function` from `library` at `replacement`.
void RedirectImport(HMODULE module, const char* library, const char* function, FARPROC replacement) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* from = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         from->Name; ++from) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + from->Name), library) != 0) continue;
        // The names stay in the original thunks; the addresses the loader bound are in the others.
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
            base + (from->OriginalFirstThunk ? from->OriginalFirstThunk : from->FirstThunk));
        auto* bound = reinterpret_cast<IMAGE_THUNK_DATA*>(base + from->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++bound) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* named = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (lstrcmpA(reinterpret_cast<const char*>(named->Name), function) != 0) continue;
            DWORD protection = 0;
            if (!VirtualProtect(&bound->u1.Function, sizeof bound->u1.Function, PAGE_READWRITE, &protection))
                return;
            bound->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&bound->u1.Function, sizeof bound->u1.Function, protection, &protection);
        }
    }
}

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
    if (code == HCBT_DESTROYWND && reinterpret_cast<HWND>(wParam) == answering) answering = nullptr;
    // Only a box of this thread is the plug-in's: boxes of other hosts on the same display are
    // theirs to answer.
    if (code == HCBT_ACTIVATE && watchedHost && reinterpret_cast<HWND>(wParam) != answering &&
        GetWindowThreadProcessId(reinterpret_cast<HWND>(wParam), nullptr) == GetCurrentThreadId()) {
        HWND box = reinterpret_cast<HWND>(wParam);
        char className[32] = {};
        GetClassNameA(box, className, sizeof className);
        if (lstrcmpA(className, "#32770") == 0) {
            answering = box;
            if (!recordedFromCall) {
                std::string text;
                EnumChildWindows(box, FindMessageText, reinterpret_cast<LPARAM>(&text));
                watchedHost->RecordAlert({WindowText(box), text, 0, false});
            }
            recordedFromCall = false;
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

void AlertWatcher::Watch(const PluginModule& module) {
    if (!module.Loaded()) return;
    RedirectImport(static_cast<HMODULE>(module.Handle()), "USER32.dll", "MessageBoxA",
                   reinterpret_cast<FARPROC>(&RecordingMessageBox));
}
#else
AlertWatcher::AlertWatcher(Host&) {}
AlertWatcher::~AlertWatcher() {}
void AlertWatcher::Watch(const PluginModule&) {}
#endif

}  // namespace fxhost
