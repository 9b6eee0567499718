// Running a check: here, or in a process of its own that reports its verdict to the validator,
// so that a plug-in that crashes or hangs fails its check without taking the validator down.
// The process is forked on POSIX systems (runposix.cpp) and started anew on Windows
// (runwindows.cpp).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "validate/validate.h"
#include "validate/verdict.h"

namespace fxhost::validation {

struct CheckResult {
    std::string name;
    Verdict verdict;
    double seconds = 0;
    std::vector<std::string> services;
    std::map<std::string, std::string> notes;
};

// Runs the named check in a process of its own and reads its verdict, or what ended the process.
CheckResult RunCheck(const std::string& name, const ValidateSettings& settings);

// Runs the named check in this process and answers its report: the lines RunCheck reads.
std::string RunCheckHere(const std::string& name, const ValidateSettings& settings);

// The two runners: the check's process, run to its end or stopped at the timeout.
ProcessEnd RunInProcessOfItsOwn(const std::string& name, const ValidateSettings& settings);

// The arguments that start the program again to run the check (without the program itself):
// `validate-check NAME --plugin FILE --level N --seed N [--services A,B] [--report DIR]`.
std::vector<std::string> CheckArguments(const std::string& name, const ValidateSettings& settings);

// Sets up a check's process, so that a crash ends it at once with what caused it.
void PrepareCheckProcess();

}  // namespace fxhost::validation
