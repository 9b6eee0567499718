// The commands of fxhost, each given the arguments after its name, and their usage; the
// command line's main turns what they throw into a message and an exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fxhost::cli {

using Arguments = std::vector<std::string>;

// items, invoke, space and dump: the host with a plug-in, or with its own note spacing. Invoke
// runs InvokeHere in a process of its own, which Windows starts as the command below.
int Items(const Arguments& arguments);
int Invoke(const Arguments& arguments);
int InvokeHere(const Arguments& arguments);
constexpr char InvokeHereCommand[] = "invoke-here";
int Space(const Arguments& arguments);
int Dump(const Arguments& arguments);

// validate, and the check one of its processes runs; the options validate takes, in the order its
// usage explains them.
extern const std::vector<std::string> validateOptions;
int Validate(const Arguments& arguments);
int ValidateCheck(const Arguments& arguments);

// Runs a command's job and ends it as every command ends: a bad argument gives its message and
// the command's usage on standard error (status 2), an input or output that fails its message
// (status 1), and output that did not arrive fails the command (status 1).
int Finished(const std::string& command, const std::function<int()>& job);

// The usage of one command, or with an empty name of them all.
std::string UsageOf(const std::string& command);

}  // namespace fxhost::cli
