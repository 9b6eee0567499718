// Entry points called in an order the host never uses: invoke before init, init and terminate
// twice, enumeration past the end and at negative indexes.
#include "validate/checks.h"

#include "validate/checkdocuments.h"
#include "validate/session.h"

namespace fxhost::validation {
namespace {

// Calls the plug-in's entry points in unusual orders and checks that the document survives.
// CheckOutOfOrder looks up the run's parameter in a table of these records and hands the matching
// function a new session. Most cases start the session, take a snapshot, call the module directly
// and compare the host's document with the snapshot; the first only loads the module before it
// invokes. Damage or an unusable record fails a case, while an odd but harmless answer at most
// warns.
struct OutOfOrderCase {
    const char* name;
    // Receives a session that is not yet started, so the case itself decides how much of the
    // start-up runs.
    Verdict (*run)(Session&, CheckRun&);
};

// Uses Load where the other cases use Start, which is what leaves out the handshake and init.
Verdict InvokeBeforeInit(Session& session, CheckRun& run) {
    session.Use(StandardDocument(run.settings));
    if (std::string error = session.Load(); !error.empty()) return Failed(error);
    // No handshake and no init: the commands are not known yet, so only the common rules hold.
    const Call call{0, Region(2, 3, 1, 2)};
    // Taken after loading, so the judgement covers the invocation alone.
    const Before before = session.Snapshot();
    const Answer answer = session.Invoke(call);
    if (std::string fault = session.Judge(call, before, answer, {}); !fault.empty()) return Failed(fault);
    return Passed("invoked before the handshake and init: answered " + std::to_string(answer.result) +
                  ", nothing outside the selection changed, nothing left lent or open");
}

// Compares the menu enumerated before and after the second init, record by record, and then the
// document. A changed menu or document fails; an answer of 0 with both intact only warns.
Verdict InitTwice(Session& session, CheckRun& run) {
    session.Use(StandardDocument(run.settings));
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    std::string problem;
    const std::vector<MenuBuffer> once = session.Enumerate(problem);
    const Before before = session.Snapshot();
    std::uint32_t options = 0;
    const std::uint32_t answer = session.module().init(0, &options);
    const std::vector<MenuBuffer> twice = session.Enumerate(problem);
    if (!problem.empty()) return Failed("after a second init: " + problem);
    // The sizes are compared first because std::equal takes its length from `twice` alone and
    // would read past the end of a shorter `once`.
    if (twice.size() != once.size() ||
        !std::equal(twice.begin(), twice.end(), once.begin(),
                    [](const MenuBuffer& a, const MenuBuffer& b) { return a.SameRecord(b); }))
        return Failed("after a second init the plug-in enumerates other menu items");
    if (std::string damage = Untouched(before.document, session.host().Current()); !damage.empty())
        return Failed("a second init changed the document: " + damage);
    if (answer == 0) return Warned("a second init answered 0");
    return Passed("a second init answers " + std::to_string(answer) +
                  "; the menu and the document stay as they were");
}

// Calls terminate directly on the module, twice, and then unloads it, so trouble that shows only
// at unloading still falls within this check. The document belongs to the host and can be compared
// after the module is gone.
Verdict TerminateTwice(Session& session, CheckRun& run) {
    session.Use(StandardDocument(run.settings));
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    std::string problem;
    session.Enumerate(problem);
    const Before before = session.Snapshot();
    session.module().terminate(0);
    session.module().terminate(0);
    session.Unload();
    if (std::string damage = Untouched(before.document, session.host().Current()); !damage.empty())
        return Failed("terminating twice changed the document: " + damage);
    return Passed("terminates twice and unloads, the document untouched");
}

// With three items the indexes tried are 3, 4, 13, 255 and 32767. An item answered there must
// still have usable fields and then earns a warning; an answer of 0 must leave the record
// untouched, or the case fails.
Verdict EnumeratePastEnd(Session& session, CheckRun& run) {
    session.Use(StandardDocument(run.settings));
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    std::string problem;
    const auto count = std::uint32_t(session.Enumerate(problem).size());
    const Before before = session.Snapshot();
    std::vector<std::string> answered;
    for (const std::uint32_t index : {count, count + 1, count + 10, 255u, 0x7FFFu}) {
        // A new buffer for each index, so that Untouched speaks of this call alone.
        MenuBuffer buffer;
        if (session.module().enumerate(0, index, buffer.Record())) {
            answered.push_back(std::to_string(index));
            if (std::string fault = FieldProblem(buffer); !fault.empty())
                return Failed("index " + std::to_string(index) + " past the last item: " + fault);
        } else if (!buffer.Untouched()) {
            return Failed("index " + std::to_string(index) +
                          " past the last item answered 0 but wrote into the record");
        }
    }
    if (std::string damage = Untouched(before.document, session.host().Current()); !damage.empty())
        return Failed("enumerating past the last item changed the document: " + damage);
    if (!answered.empty())
        return Warned("answers an item for index " + Join(answered) + " past the last item (" +
                      std::to_string(count) + ")");
    return Passed("answers 0 past the last item and leaves the record untouched");
}

// The indexes are negative once read as signed: 0xFFFF is -1 and 0x8000 is -32768 in 16 bits,
// 0xFFFFFFFF is -1 in 32 bits, and 0x8000FFFF is negative in 32 bits with a low half of -1. Unlike
// indexes past the end, an item answered here brings no warning as long as its record is usable.
Verdict NegativeIndexes(Session& session, CheckRun& run) {
    session.Use(StandardDocument(run.settings));
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    const Before before = session.Snapshot();
    std::vector<std::string> answers;
    for (const std::uint32_t index : {0xFFFFu, 0xFFFEu, 0x8000u, 0xFFFFFFFFu, 0x8000FFFFu}) {
        MenuBuffer buffer;
        const std::uint32_t answer = session.module().enumerate(0, index, buffer.Record());
        if (answer) {
            if (std::string fault = FieldProblem(buffer); !fault.empty())
                return Failed("index " + Hex(index) + ": " + fault);
        } else if (!buffer.Untouched()) {
            return Failed("index " + Hex(index) + " answered 0 but wrote into the record");
        }
        answers.push_back(std::to_string(answer));
    }
    if (std::string damage = Untouched(before.document, session.host().Current()); !damage.empty())
        return Failed("enumerating negative indexes changed the document: " + damage);
    return Passed("negative indexes answered " + Join(answers, "/") + "; every record it filled is usable");
}

// The names are matched against the run's parameter, and OutOfOrderCases lists from the same
// table, so a new row is enough to add a case.
const OutOfOrderCase outOfOrderCases[] = {
    {"invoke-before-init", InvokeBeforeInit}, {"init-twice", InitTwice},
    {"terminate-twice", TerminateTwice},      {"enumerate-past-end", EnumeratePastEnd},
    {"negative-index", NegativeIndexes},
};

}  // namespace

std::vector<std::string> OutOfOrderCases() { return NamesOf(outOfOrderCases); }

Verdict CheckOutOfOrder(CheckRun& run) {
    for (const OutOfOrderCase& order : outOfOrderCases)
        if (run.parameter == order.name) {
            // Made only for the matching case, so no case inherits a module or document from
            // another.
            Session session(run.settings);
            return order.run(session, run);
        }
    return Failed("no such case: " + run.parameter);
}

}  // namespace fxhost::validation
