// `fxhost validate`: a battery of checks that any plug-in built for this host should pass, each
// run in a process of its own, so that a plug-in that crashes or hangs fails its check without
// taking the validator down.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output/outputfile.h"

namespace fxhost {

// What a validation is asked to do; the command line fills it in.
struct ValidateSettings {
    std::string plugin;
    int level = 5;                  // 1 to 10: how many load cycles, repetitions and documents
    std::uint32_t seed = 1;         // of the generated documents and of the random invocation order
    int timeoutSeconds = 60;        // the time one check may take before it counts as hung
    std::vector<std::string> only;  // the checks or families of checks to run; empty: all
    std::string junit;              // where to write the JUnit report; empty: none
    // The services a plain invocation called, as the invoke check found them: the ones the
    // checks of hosts that lack services withhold.
    std::vector<std::string> services;
    // Over real scores: every score under `scores`, `jobs` cases at a time, and where the page
    // of the report and the cases' pictures go (empty: none).
    std::string scores;
    std::string report;
    int jobs = 1;
};

// The command under which the program runs one check in a process of its own: Windows starts
// the program again as `validate-check NAME --plugin FILE --level N --seed N [--services A,B]`
// (elsewhere the validator forks). It is not meant to be typed.
constexpr char ValidateCheckCommand[] = "validate-check";

// The names `--check` takes, in the order the checks run: the families ("selection") and the
// checks in them ("selection/one-measure"); "withheld/FX_NAME" stands for any service the host
// offers.
std::vector<std::string> KnownChecks();
bool IsKnownCheck(const std::string& name);

struct ValidateResult {
    bool failed = false;  // a check failed
    Result report;        // the JUnit report as written, when one was asked for
};

// How a process of its own ended.
struct ProcessEnd {
    bool timedOut = false;
    bool crashed = false;  // ended by a signal or an exception
    std::string crash;     // what ended it: "signal 11 (Segmentation fault)"
    int status = 0;        // the exit status otherwise
    std::string report;    // what a check reported
    std::string output;    // what a check's process printed
};

// Runs `job` in a process of its own that shares this program's standard output and error, so
// that a plug-in that crashes or hangs in it cannot take the program down; the job's answer is
// the process's exit status. A process that takes longer than the timeout is stopped. Windows
// cannot fork: there the program is started again with `arguments`, its command and options,
// under which it must run the same job after PrepareProcessApart().
ProcessEnd RunApart(const std::function<int()>& job, const std::vector<std::string>& arguments,
                    int timeoutSeconds);

// Sets up a process started by RunApart, so that a crash ends it at once with what caused it.
void PrepareProcessApart();

// Runs the chosen checks, each in a process of its own, and prints one verdict per check and a
// summary on standard output.
ValidateResult Validate(ValidateSettings settings);

// In the process of one check: runs it here and prints its report for the validator.
void ValidateCheck(const std::string& name, const ValidateSettings& settings);

}  // namespace fxhost
