// Withholding a service that the host program exports, so that a plug-in looking it up by
// name finds nothing, as in a host that lacks it.
#pragma once

#include <string>

namespace fxhost {

// On Windows, renames the program's own export of the service so that GetProcAddress no
// longer finds it; false when the program exports no such service. Elsewhere the host answers
// lookups itself and there is nothing to rename: answers true.
bool HideExport(const std::string& service);

}  // namespace fxhost
