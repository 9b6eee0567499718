// What every file of host services shares: the export of a service under its plain name and
// the note each call leaves with the host.
#pragma once

#include <initializer_list>

#include "services/host.h"

#ifdef _WIN32
#define FX_HOST_SERVICE extern "C" __declspec(dllexport) fxword FXCALL
#else
#define FX_HOST_SERVICE extern "C" fxword FXCALL
#endif

namespace fxhost {

// Notes a call with the active host: its trace shows the given arguments as signed numbers
// (the version, always last, is left out of the trace line).
void RecordNote(const char* service, std::initializer_list<fxword> arguments,
                std::initializer_list<fxword> shown);

// The same, and nothing when recording is off: the test is made where the service is, so that
// a host that does not record pays no call for it.
inline void Note(const char* service, std::initializer_list<fxword> arguments,
                 std::initializer_list<fxword> shown) {
    if (Host::Active()->Recording()) RecordNote(service, arguments, shown);
}

}  // namespace fxhost
