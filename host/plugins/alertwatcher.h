// Catches the message boxes a plug-in shows on the host's thread, records them with the host
// and answers them, so that a run needs no one at the keyboard.
#pragma once

#include "services/host.h"

namespace fxhost {

// While it lives, every message box that appears on this thread is recorded with the host and
// answered with the host's message-box answer. Natively the platform stand-in hands message
// boxes to the host directly, and the watcher does nothing.
class AlertWatcher {
public:
    explicit AlertWatcher(Host& host);
    ~AlertWatcher();
    AlertWatcher(const AlertWatcher&) = delete;
    AlertWatcher& operator=(const AlertWatcher&) = delete;
};

}  // namespace fxhost
