// The commands of fxhost, each given the arguments after its name, and their usage; the
// command line's main turns what they throw into a message and an exit status.
#pragma once

#include <string>
#include <vector>

namespace fxhost::cli {

using Arguments = std::vector<std::string>;

// items, invoke, space and dump: the host with a plug-in, or with its own note spacing.
int Items(const Arguments& arguments);
int Invoke(const Arguments& arguments);
int Space(const Arguments& arguments);
int Dump(const Arguments& arguments);

// validate, and the check one of its processes runs; the options validate takes, in the order its
// usage explains them.
extern const std::vector<std::string> validateOptions;
int Validate(const Arguments& arguments);
int ValidateCheck(const Arguments& arguments);

// The usage of one command, or with an empty name of them all.
std::string UsageOf(const std::string& command);

}  // namespace fxhost::cli
