// Catches the message boxes a plug-in shows on the host's thread, records them with the host
// and answers them, so that a run needs no one at the keyboard.
#pragma once

#include "plugins/pluginmodule.h"
#include "services/host.h"

namespace fxhost {

// While it lives, every message box that appears on this thread is recorded with the host and
// answered with the host's message-box answer. Natively the platform stand-in hands message
// boxes to the host directly, and the watcher does nothing.
class AlertWatcher {
public:
    explicit AlertWatcher(Host& host);
    ~AlertWatcher();

    // Records the module's message boxes from its calls, before they appear: the box may not
    // show all of a long text, or shows a caption the module did not give. A box the module shows
    // some other way is still recorded from what the box shows.
    void Watch(const PluginModule& module);
    AlertWatcher(const AlertWatcher&) = delete;
    AlertWatcher& operator=(const AlertWatcher&) = delete;
};

}  // namespace fxhost
