// Loading a plug-in binary: dlopen natively, LoadLibraryA on Windows.
#include "plugins/pluginmodule.h"

#include <cstring>

#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace fxhost {

namespace {

// A text field of the menu-item record, read no further than its 64 bytes.
std::string FieldText(const char (&field)[64]) { return std::string(field, strnlen(field, sizeof field)); }

// Enumeration stops here even if a plug-in never answers 0.
constexpr std::uint32_t MaxMenuItems = 256;

}  // namespace

// Does not throw on a failed load: the reason goes into error_, and the caller has to ask
// Loaded().
PluginModule::PluginModule(const std::string& path) {
#ifdef _WIN32
    handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    if (!handle_) error_ = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
#else
    // RTLD_NOW makes unresolved symbols fail here, where the error can be reported, instead of at
    // a later call into the plug-in. RTLD_LOCAL keeps its symbols from resolving references in
    // modules loaded afterwards.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error_ = "cannot load " + path + ": " + (why ? why : "unknown error");
    }
#endif
    // Without a module the entry points keep their null initial values.
    if (!handle_) return;
    version = reinterpret_cast<FinaleExtensionVersionProc>(Symbol("FinaleExtensionVersion"));
    init = reinterpret_cast<FinaleExtensionInitProc>(Symbol("FinaleExtensionInit"));
    enumerate = reinterpret_cast<FinaleExtensionEnumerateProc>(Symbol("FinaleExtensionEnumerate"));
    invoke = reinterpret_cast<FinaleExtensionInvokeProc>(Symbol("FinaleExtensionInvoke"));
    terminate = reinterpret_cast<FinaleExtensionTerminateProc>(Symbol("FinaleExtensionTerminate"));
    menuStatus = reinterpret_cast<FinaleExtensionGetMenuStatusProc>(Symbol("FinaleExtensionGetMenuStatus"));
}

// The entry points dangle once the module is unloaded, so copies of them must not be used after
// this. terminate is not called here; that is up to the owner, beforehand.
PluginModule::~PluginModule() {
    if (!handle_) return;
#ifdef _WIN32
    FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

void* PluginModule::Symbol(const char* name) const {
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

// Requires three of the six entry points; invoke, terminate and menuStatus may still be null after
// success. A failure sets error_ but leaves the module loaded.
bool PluginModule::Start(std::uint32_t hostVersion) {
    if (!version || !init || !enumerate) {
        error_ = "the plug-in lacks a start-up entry point";
        return false;
    }
    version(hostVersion);
    // Gives init a valid place to write its options; the value is not used afterwards.
    std::uint32_t options = 0;
    init(0, &options);
    return true;
}

// The texts are copied into strings, so the items stay valid after the module is unloaded.
std::vector<MenuItem> PluginModule::Enumerate() {
    std::vector<MenuItem> items;
    if (!enumerate) return items;
    for (std::uint32_t index = 0; index < MaxMenuItems; ++index) {
        // A fresh zeroed record each time, so a field the plug-in leaves untouched reads as empty
        // and not as the previous item's.
        FXMenuItemRecord record{};
        if (!enumerate(0, index, &record)) break;
        items.push_back({FieldText(record.displayName), FieldText(record.description),
                         FieldText(record.menuText), record.itemWord1, record.itemWord2});
    }
    return items;
}

std::string HostProgramFolder() {
    char path[4096] = {};
#ifdef _WIN32
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path - 1);
    const std::string program(path, length);
    return program.substr(0, program.find_last_of("\\/") + 1);
#else
    // readlink writes no terminator and answers -1 on failure, so the string is built from the
    // length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string program(path, length > 0 ? std::size_t(length) : 0);
    // For "/opt/host/run" the last slash is at 9, so ten characters remain: "/opt/host/". Without
    // a slash, npos + 1 wraps to 0 and the result is empty.
    return program.substr(0, program.find_last_of('/') + 1);
#endif
}

}  // namespace fxhost
