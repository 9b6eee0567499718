// `fxhost validate`: a battery of checks that any plug-in built for this host should pass, each
// run in a process of its own, so that a plug-in that crashes or hangs fails its check without
// taking the validator down.
#pragma once

#include <cstdint>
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
    FileResult report;    // the JUnit report as written, when one was asked for
};

// Runs the chosen checks, each in a process of its own, and prints one verdict per check and a
// summary on standard output.
ValidateResult Validate(ValidateSettings settings);

// In the process of one check: runs it here and prints its report for the validator.
void ValidateCheck(const std::string& name, const ValidateSettings& settings);

}  // namespace fxhost
