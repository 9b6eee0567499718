// The checks, grouped by what they try: the lifecycle of a module, entry points out of order,
// selections, hosts that lack services or are older, and repeated runs. Each is a function of
// one run of it; a family of checks takes the rest of the check's name as its parameter
// ("selection/one-measure").
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "validate/validate.h"
#include "validate/verdict.h"

namespace fxhost::validation {

// One run of one check: what it is given, and the services it reports.
struct CheckRun {
    const ValidateSettings& settings;
    std::string parameter;
    std::vector<std::string> services;
    // What else the check tells the validator, as named values.
    std::vector<std::pair<std::string, std::string>> notes;
};

using Check = Verdict (*)(CheckRun&);

// The names of a table of cases, in its order.
template <class Case, std::size_t count>
std::vector<std::string> NamesOf(const Case (&cases)[count]) {
    std::vector<std::string> names;
    for (const Case& each : cases) names.push_back(each.name);
    return names;
}

// The lifecycle of a module: load, exports, handshake, init, enumeration, termination, cycles
// of them all, and the plain invocation, which reports the services the plug-in called.
Verdict CheckLoad(CheckRun& run);
Verdict CheckExports(CheckRun& run);
Verdict CheckHandshake(CheckRun& run);
Verdict CheckInit(CheckRun& run);
Verdict CheckEnumerate(CheckRun& run);
Verdict CheckEnumerateStable(CheckRun& run);
Verdict CheckTerminate(CheckRun& run);
Verdict CheckCycles(CheckRun& run);
Verdict CheckInvoke(CheckRun& run);

// Entry points called in an order the host never uses.
std::vector<std::string> OutOfOrderCases();
Verdict CheckOutOfOrder(CheckRun& run);

// Selections on generated documents.
std::vector<std::string> SelectionCases();
Verdict CheckSelection(CheckRun& run);

// Hosts that withhold a service the plug-in calls ("all": every one of them), and older hosts
// by their version code.
Verdict CheckWithheld(CheckRun& run);
std::vector<std::string> OlderHostCases();
Verdict CheckOlderHost(CheckRun& run);

// The same invocations twice in a seeded random order.
Verdict CheckRepeated(CheckRun& run);

// Over real scores: the plug-in's menu items, and one case ("score/" and the case as the
// corpus run names it).
Verdict CheckScoreItems(CheckRun& run);
Verdict CheckScoreCase(CheckRun& run);

// The check of a family by its name ("selection"), or null.
Check FamilyCheck(const std::string& family);

// Every check in the order they run: those before the ones that withhold services (which follow
// from what the invoke check found) and those after.
std::vector<std::string> ChecksBefore();
std::vector<std::string> ChecksAfter();

}  // namespace fxhost::validation
