// Hosts that lack services the plug-in calls, and hosts of older versions: every item invoked as
// usual, and no damage done.
#include "validate/checks.h"

#include <algorithm>
#include <iterator>

#include "services/exporttable.h"
#include "validate/checkdocuments.h"
#include "validate/session.h"

namespace fxhost::validation {
namespace {

// Invokes every menu item of the plug-in under a host that offers less than the current one,
// either with services withheld or with an older version number. Both checks first configure the
// host of an unstarted session and then hand it to InvokeEveryItem, which starts it; the order
// matters, since the plug-in is to meet the reduced host from its start. The codes below double as
// case names through Hex. Two pairs sit on either side of a boundary: 0x0B01FFFF is one less than
// 0x0B020000, and 0x09FFFFFF one less than 0x0A000000.
const std::uint32_t olderHosts[] = {0x0E000000, 0x0B020000, 0x0B01FFFF, 0x0A000000,
                                    0x09FFFFFF, 0x08000000, 0x05000000, 0x00000000};

// The standard invocations, whole measures and part of a measure, of every item, each on a
// fresh document, with the host as it is configured.
Verdict InvokeEveryItem(Session& session, CheckRun& run, bool fullHost, const std::string& what) {
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    std::string problem;
    const std::size_t items = session.Enumerate(problem).size();
    if (items == 0) return Skipped("the plug-in enumerates no menu item");
    std::vector<std::string> answers;
    // Two items give four answers, in the order item 0 whole, item 0 part, item 1 whole, item 1
    // part. The first fault ends the check.
    for (std::size_t item = 0; item < items; ++item)
        for (const Call& call :
             {Call{int(item), Region(2, 4, 1, 2)}, Call{int(item), Region(2, 4, 1, 2, 0, 1024)}}) {
            session.Use(StandardDocument(run.settings));
            Answer answer;
            if (std::string fault = session.InvokeAndJudge(call, fullHost, &answer); !fault.empty())
                return Failed(what + ": " + fault);
            answers.push_back(std::to_string(answer.result));
        }
    return Passed(what + ": answered " + Join(answers, "/") +
                  " for whole measures/part of a measure, no damage");
}

}  // namespace

// The parameter is "all", for every service in the settings at once, or the name of a single
// service. A name the host does not know skips the check, since there is nothing to withhold.
Verdict CheckWithheld(CheckRun& run) {
    std::vector<std::string> withheld;
    if (run.parameter == "all")
        withheld = run.settings.services;
    else
        withheld.push_back(run.parameter);
    if (withheld.empty()) return Skipped("the plug-in calls no host service");
    Session session(run.settings);
    for (const std::string& service : withheld) {
        if (!session.host().Service(service)) return Skipped("the host has no service " + service);
        session.host().Withhold(service);
        HideExport(service);
    }
    return InvokeEveryItem(
        session, run, false,
        "without " + (withheld.size() == 1 ? withheld[0] : Plural(withheld.size(), "service", "services")));
}

std::vector<std::string> OlderHostCases() {
    std::vector<std::string> names;
    for (const std::uint32_t code : olderHosts) names.push_back(Hex(code));
    return names;
}

// Finds the version by formatting each code again and comparing the text, so OlderHostCases and
// this search must go on using the same Hex.
Verdict CheckOlderHost(CheckRun& run) {
    const auto found = std::find_if(std::begin(olderHosts), std::end(olderHosts),
                                    [&](std::uint32_t code) { return run.parameter == Hex(code); });
    if (found == std::end(olderHosts)) return Failed("no such case: " + run.parameter);
    Session session(run.settings);
    session.host().SetVersion(*found);
    return InvokeEveryItem(session, run, true, "a host of version " + Hex(*found));
}

}  // namespace fxhost::validation
