// Invocations in a seeded random order, twice from the same start.
#include "validate/checks.h"

#include <random>

#include "validate/checkdocuments.h"
#include "validate/session.h"

namespace fxhost::validation {

// Invocations in a seeded random order on one document, twice from the same start: the answers,
// alerts and documents must agree step by step, and nothing may pile up.
Verdict CheckRepeated(CheckRun& run) {
    Session session(run.settings);
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    std::string problem;
    const std::size_t items = session.Enumerate(problem).size();
    if (items == 0) return Skipped("the plug-in enumerates no menu item");

    constexpr int measures = 16, staves = 3;
    // The standard fixes the sequence of mt19937 for a given seed, and the plain remainder below
    // keeps the draws the same with every library, which the standard distributions do not
    // promise. `below` needs a positive n; for the items, the return above sees to that.
    std::mt19937 random(run.settings.seed);
    const auto below = [&](int n) { return int(random() % std::uint32_t(n)); };
    std::vector<Call> calls;
    // Level 3 makes 12 invocations.
    const int steps = 4 * run.settings.level;
    for (int step = 0; step < steps; ++step) {
        Call call{below(int(items)), std::nullopt};
        // Of the 20 kinds, 0 leaves the call without a region, 1 to 4 set an end position, 5 sets
        // a start position, 6 selects everything, and 7 to 19 keep the whole measures drawn.
        const int kind = below(20);
        if (kind > 0) {
            // The last measure is drawn from what remains: with first 14 of 16, below(3) adds 0 to
            // 2, so last is 14 to 16 and never precedes first. The slots work the same way.
            const int first = 1 + below(measures), last = first + below(measures - first + 1);
            const int firstSlot = 1 + below(staves), lastSlot = firstSlot + below(staves - firstSlot + 1);
            call.region = Region(first, last, firstSlot, lastSlot);
            // Gives multiples of 256 from 256 to 4096; the start position below stops at 3840.
            if (kind <= 4) call.region->endPosition = 256 * (1 + below(16));
            if (kind == 5) call.region->startPosition = 256 * (1 + below(15));
            if (kind == 6) *call.region = Region(1, measures, 1, staves);
        }
        calls.push_back(call);
    }

    struct Step {
        std::uint32_t result;
        std::vector<std::string> alerts;
        // Stands for the whole document after the step, so a run need not keep a copy for each
        // one.
        std::uint64_t fingerprint;
    };
    const Document start = GenerateDocument(measures, staves, run.settings.seed);
    std::vector<Step> runs[2];
    // Both runs share one started session and differ only in their place in time, so state the
    // plug-in carries over from the first run can show up as a difference in the second. Within a
    // run the document is not renewed: each call works on what the previous one left.
    for (std::vector<Step>& record : runs) {
        session.Use(start);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            Answer answer;
            if (std::string fault = session.InvokeAndJudge(calls[i], true, &answer); !fault.empty())
                return Failed("step " + std::to_string(i + 1) + ", " + fault);
            Step step{answer.result, {}, Fingerprint(session.host().Current())};
            for (const Alert& alert : answer.alerts) step.alerts.push_back(alert.caption + ": " + alert.text);
            record.push_back(step);
        }
        // Compared only after the last call, against the start, so small changes that add up over
        // the run are found.
        if (session.CommandOf(0) && items == 1)
            if (std::string damage = Untouched(start, session.host().Current()); !damage.empty())
                return Failed("after " + std::to_string(calls.size()) + " invocations: " + damage +
                              "; the command leaves every record as it found it");
    }
    // Both records have an entry for every call, since a fault returns before this point. The
    // first step that differs is reported, as later ones may only follow from it.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Step &a = runs[0][i], &b = runs[1][i];
        const std::string what = "step " + std::to_string(i + 1) + ", " + Describe(calls[i]) + ": ";
        if (a.result != b.result)
            return Failed(what + "answered " + std::to_string(a.result) + " in the first run and " +
                          std::to_string(b.result) + " in the second");
        if (a.alerts != b.alerts) return Failed(what + "showed other alerts in the second run");
        if (a.fingerprint != b.fingerprint) return Failed(what + "left another document in the second run");
    }
    return Passed(std::to_string(calls.size()) + " invocations in a seeded random order (seed " +
                  std::to_string(run.settings.seed) +
                  "), twice: the same answers, alerts and documents, no damage");
}

}  // namespace fxhost::validation
