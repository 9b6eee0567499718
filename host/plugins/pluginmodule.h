// A plug-in binary loaded the way the notation program loads one, with its entry points.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pdk/fxextension.h"

namespace fxhost {

// One menu item as the plug-in enumerated it.
struct MenuItem {
    std::string displayName;
    std::string description;
    std::string menuText;
    std::uint16_t itemWord1 = 0;
    std::uint16_t itemWord2 = 0;
};

// Owns the loaded module; unloading happens on destruction.
class PluginModule {
public:
    // Loads the file; on failure `error` says why and the module is not loaded.
    explicit PluginModule(const std::string& path);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    // The system's handle of the loaded module.
    void* Handle() const { return handle_; }
    const std::string& Error() const { return error_; }

    // The six entry points; null for one the module does not export.
    FinaleExtensionVersionProc version = nullptr;
    FinaleExtensionInitProc init = nullptr;
    FinaleExtensionEnumerateProc enumerate = nullptr;
    FinaleExtensionInvokeProc invoke = nullptr;
    FinaleExtensionTerminateProc terminate = nullptr;
    FinaleExtensionGetMenuStatusProc menuStatus = nullptr;

    // The start-up sequence: handshake with the host's version code, then init. False when
    // an entry point is missing.
    bool Start(std::uint32_t hostVersion);
    // Every menu item, enumerating from index 0 until the plug-in answers 0.
    std::vector<MenuItem> Enumerate();

private:
    void* Symbol(const char* name) const;

    void* handle_ = nullptr;
    std::string error_;
};

// The folder that holds the running host program, with a trailing separator; the host's own
// plug-ins (such as the dump plug-in) live there.
std::string HostProgramFolder();

}  // namespace fxhost
