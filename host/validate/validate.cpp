// fxhost validate: runs the chosen checks in their order, each in a process of its own, and
// reports their verdicts; the services the invoke check finds decide which are withheld.
#include "validate/validate.h"

#include <algorithm>
#include <iostream>

#include "validate/checks.h"
#include "validate/report.h"
#include "validate/runcheck.h"

namespace fxhost {
namespace {

using namespace validation;

// Runs the wanted checks through one path that prints and records each result, then turns the
// records into a summary, a failure flag and, when asked for, a JUnit report. Two early results
// steer what follows: a failed load turns later checks into skips, and the services found by
// invoke become the withheld checks. An empty choice admits every check.
bool Chosen(const ValidateSettings& settings, const std::string& name) {
    if (settings.only.empty()) return true;
    return std::any_of(settings.only.begin(), settings.only.end(), [&](const std::string& wanted) {
        // The slash keeps the match to whole family names: "selection" admits
        // "selection/one-measure" but not "selections".
        return name == wanted || name.rfind(wanted + "/", 0) == 0;
    });
}

}  // namespace

ValidateResult Validate(ValidateSettings settings) {
    std::cout << "validating " << settings.plugin << " at level " << settings.level << ", seed "
              << settings.seed << "\n";
    std::vector<CheckResult> results;
    bool loads = true;
    const auto report = [&](CheckResult result) {
        PrintVerdict(result);
        results.push_back(std::move(result));
    };
    const auto run = [&](const std::string& name) {
        if (!Chosen(settings, name)) return;
        if (!loads) return report({name, Skipped("the plug-in does not load"), 0, {}, {}});
        CheckResult result = RunCheck(name, settings);
        // Only a failed load stops the others; when load is not chosen, the flag stays true and
        // they run.
        if (name == "load" && result.verdict.outcome == Outcome::Fail) loads = false;
        if (name == "invoke") settings.services = result.services;
        report(std::move(result));
    };

    bool discovered = false;
    for (const std::string& name : ChecksBefore()) {
        run(name);
        discovered = discovered || (name == "invoke" && Chosen(settings, name));
    }
    // Choosing "withheld/X" does not choose "withheld" itself, since names match downwards only;
    // hence the second test.
    const bool anyWithheld =
        Chosen(settings, "withheld") ||
        std::any_of(settings.only.begin(), settings.only.end(),
                    [](const std::string& wanted) { return wanted.rfind("withheld/", 0) == 0; });
    // When invoke was not chosen, it still runs here to find the services, but not through run, so
    // it leaves no verdict.
    if (anyWithheld && loads) {
        // The services to withhold are those a plain invocation calls.
        if (!discovered) settings.services = RunCheck("invoke", settings).services;
        std::vector<std::string> names;
        for (const std::string& service : settings.services) names.push_back("withheld/" + service);
        if (names.empty()) {
            if (Chosen(settings, "withheld/all"))
                report({"withheld/all",
                        Skipped("the plain invocation called no host service, or did not finish"),
                        0,
                        {},
                        {}});
        } else {
            names.push_back("withheld/all");
        }
        // run filters again, so choosing one service runs that one alone.
        for (const std::string& name : names) run(name);
    }
    for (const std::string& name : ChecksAfter()) run(name);

    PrintSummary(results);
    ValidateResult result;
    // Warnings and skips do not count as failure.
    result.failed = std::any_of(results.begin(), results.end(),
                                [](const CheckResult& r) { return r.verdict.outcome == Outcome::Fail; });
    if (!settings.junit.empty()) result.report = WriteJUnit(settings.junit, settings, results);
    return result;
}

void ValidateCheck(const std::string& name, const ValidateSettings& settings) {
    PrepareCheckProcess();
    std::cout << RunCheckHere(name, settings) << std::flush;
}

}  // namespace fxhost
