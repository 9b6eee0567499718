// The commands of fxhost, each given the arguments after its name; the command line's main
// turns what they throw into a message and an exit status.
#pragma once

#include <string>
#include <vector>

namespace fxhost::cli {

using Arguments = std::vector<std::string>;

// items, invoke, space and dump: the host with a plug-in, or with its own note spacing.
extern const char hostUsage[];
int Items(const Arguments& arguments);
int Invoke(const Arguments& arguments);
int Space(const Arguments& arguments);
int Dump(const Arguments& arguments);

// validate, and the check one of its processes runs.
extern const char validateUsage[];
int Validate(const Arguments& arguments);
int ValidateCheck(const Arguments& arguments);

}  // namespace fxhost::cli
