// The names a plug-in module file exports, read from the file itself: the dynamic symbols of a
// shared object, or the export directory of a Windows module.
#pragma once

#include <string>
#include <vector>

namespace fxhost::validation {

// The exported names; empty with `error` set when the file cannot be read as a module.
std::vector<std::string> ModuleExports(const std::string& path, std::string& error);

}  // namespace fxhost::validation
