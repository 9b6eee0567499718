// The validator's report: a line per verdict and a summary on standard output, and the same
// verdicts as a JUnit XML report for CI.
#pragma once

#include <string>
#include <vector>

#include "output/outputfile.h"
#include "validate/runcheck.h"

namespace fxhost::validation {

// "pass load: loads, and finds all six entry points"
void PrintVerdict(const CheckResult& result);

// "validate: 3 checks: 2 passed, 1 failed, 0 warned, 0 skipped"
void PrintSummary(const std::vector<CheckResult>& results);

Result WriteJUnit(const std::string& path, const ValidateSettings& settings,
                  const std::vector<CheckResult>& results);

}  // namespace fxhost::validation
