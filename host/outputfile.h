// Writing an output file whole or not at all.
#pragma once

#include <string>

namespace fxhost {

// Writes the text through a temporary file renamed into place, so that no half-written file
// is ever left; false with "cannot write PATH" when it cannot be written.
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace fxhost
