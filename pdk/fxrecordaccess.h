// Version fitting of the record services: the version a caller passes is replaced by the one
// the host expects for the record's layout.
#pragma once

#include <cstdint>

// For a record of a known tag and size, replaces `version` by the code of the layout that size
// is (and alerts the plug-in developer where that layout is the wrong one for the version
// given); every other version, and a size of 0, stays as it is.
void HandleEnigmaVersion(const std::uint32_t& tag, std::int32_t size, std::uint32_t& version);
