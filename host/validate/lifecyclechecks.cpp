// The lifecycle of a module: load, handshake, init, enumerate, terminate, invoke, and cycles of them.
#include "validate/checks.h"

#include <algorithm>
#include <iterator>

#include "validate/checkdocuments.h"
#include "validate/moduleexports.h"
#include "validate/session.h"

namespace fxhost::validation {

// Load gives an empty string on success and the reason otherwise, a convention the other checks
// rely on too. Nothing is called in the module here; the later checks do that.
Verdict CheckLoad(CheckRun& run) {
    Session session(run.settings);
    const std::string error = session.Load();
    if (!error.empty()) return Failed(error);
    return Passed("loads, and finds all six entry points");
}

// This check goes by the module's path and needs no Session. Failing to read the exports only
// warns, because it says nothing about what the module exports.
Verdict CheckExports(CheckRun& run) {
    std::string error;
    const std::vector<std::string> names = ModuleExports(run.settings.plugin, error);
    if (!error.empty()) return Warned("cannot read the exports: " + error);
    std::vector<std::string> extra, missing;
    for (const std::string& name : names)
        if (std::none_of(std::begin(entryPoints), std::end(entryPoints),
                         [&](const EntryPoint& entry) { return name == entry.name; }))
            extra.push_back(Printable(name));
    for (const EntryPoint& entry : entryPoints)
        if (std::find(names.begin(), names.end(), entry.name) == names.end()) missing.push_back(entry.name);
    // Missing names are reported before extra ones, so a module with both faults is told about the
    // missing ones alone.
    if (!missing.empty()) return Failed("does not export " + Join(missing));
    if (!extra.empty()) {
        // The list stops after eight names: eleven extra names print as eight followed by ", ...",
        // while the count before them still says 11.
        const std::size_t shown = std::min<std::size_t>(extra.size(), 8);
        return Failed("exports " + Plural(extra.size(), "name", "names") + " besides the six entry points: " +
                      Join({extra.begin(), extra.begin() + std::ptrdiff_t(shown)}) +
                      (shown < extra.size() ? ", ..." : ""));
    }
    return Passed("exports the six entry points and nothing else");
}

Verdict CheckHandshake(CheckRun& run) {
    Session session(run.settings);
    session.Use(StandardDocument(run.settings));
    if (std::string error = session.Load(); !error.empty()) return Failed(error);
    // The snapshot is taken after loading, so only what the version calls do to the document is
    // judged.
    const Before before = session.Snapshot();
    // Besides the host's own code the list holds 0 and the value with all bits set, so the answer
    // is also tried at both ends of the range.
    const std::uint32_t codes[] = {FrameworkVersion, 0x10000000, 0xFFFFFFFF, 0x0A000000, 0x05000000, 0};
    std::vector<std::string> odd;
    for (const std::uint32_t code : codes) {
        // Each code is asked twice in a row, which shows an answer that depends on how often it
        // was asked.
        const std::uint32_t first = session.module().version(code), second = session.module().version(code);
        if (first != second)
            return Failed("answered " + Hex(first) + " and then " + Hex(second) + " for the host code " +
                          Hex(code));
        if (first == 0) return Failed("answered 0 for the host code " + Hex(code));
        // A non-zero answer other than the expected one is collected, not failed, so that the
        // warning can list every such code at once.
        if (first != FinaleExtensionInterfaceVersion) odd.push_back(Hex(first) + " for " + Hex(code));
    }
    // Untouched gives an empty string if nothing differs. One comparison after the loop covers all
    // the calls, so it can name the damage but not the code that led to it.
    if (std::string damage = Untouched(before.document, session.host().Current()); !damage.empty())
        return Failed("the handshake changed the document: " + damage);
    if (!odd.empty())
        return Warned("answers " + Join(odd) + "; this host speaks " + Hex(FinaleExtensionInterfaceVersion));
    return Passed("answers " + Hex(FinaleExtensionInterfaceVersion) + " for each of " +
                  std::to_string(std::size(codes)) + " host codes, the same every time");
}

Verdict CheckInit(CheckRun& run) {
    Session session(run.settings);
    session.Use(StandardDocument(run.settings));
    std::vector<std::string> cleared;
    // The two values set different bits, one pair low and one block high, and each is tried in a
    // newly loaded module.
    for (const std::uint32_t given : {0x00000006u, 0xFFFF0000u}) {
        if (std::string error = session.Load(); !error.empty()) return Failed(error);
        // The handshake comes before init, as in a normal start; its answer is not looked at here.
        session.module().version(session.host().Version());
        // What the handshake did is the handshake check's to judge.
        const Before before = session.Snapshot();
        // The module gets a pointer and may write through it, so it works on a copy and the given
        // value stays for the comparison.
        std::uint32_t options = given;
        const std::uint32_t answer = session.module().init(0, &options);
        if (answer == 0) return Failed("answered 0: the plug-in refuses to start");
        if (std::string damage = Untouched(before.document, session.host().Current()); !damage.empty())
            return Failed("init changed the document: " + damage);
        // Only lost bits count; added ones are allowed. Given 0x6, a result of 0xE still holds
        // both bits, while 0x4 has lost one and is noted.
        if ((options & given) != given) cleared.push_back(Hex(given) + " became " + Hex(options));
        // Unloading here makes the next round start from a new load.
        session.Unload();
    }
    if (!cleared.empty()) return Warned("init cleared option bits the host had set: " + Join(cleared));
    return Passed("answers non-zero and keeps the host's option bits");
}

Verdict CheckEnumerate(CheckRun& run) {
    Session session(run.settings);
    session.Use(StandardDocument(run.settings));
    // Start brings the module through load, handshake and init, so enumerating can follow
    // directly. The snapshot comes after it and leaves the effects of those steps out.
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    const Before before = session.Snapshot();
    std::string problem;
    const std::vector<MenuBuffer> items = session.Enumerate(problem);
    // Enumerate reports trouble through the string it is given, so that is tested before the items
    // are used.
    if (!problem.empty()) return Failed(problem);
    // An empty menu is a failure here, while CheckInvoke skips in that case, so the fault is
    // counted once.
    if (items.empty()) return Failed("enumerates no menu item");
    if (std::string damage = Untouched(before.document, session.host().Current()); !damage.empty())
        return Failed("enumerating changed the document: " + damage);
    std::vector<std::string> menus;
    for (const MenuBuffer& item : items) menus.push_back("\"" + Printable(item.Text(128)) + "\"");
    return Passed(Plural(items.size(), "menu item", "menu items") + " (" + Join(menus) +
                  "), each text non-empty and terminated within its field");
}

Verdict CheckEnumerateStable(CheckRun& run) {
    Session session(run.settings);
    session.Use(StandardDocument(run.settings));
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    std::string problem;
    const std::vector<MenuBuffer> first = session.Enumerate(problem);
    if (!problem.empty()) return Failed(problem);
    // At level 1 there are 3 rounds, and 3 / 2 = 1 puts the invocation before round 1. At level 2
    // there are 4 rounds, and it comes before round 2.
    const int rounds = 2 + run.settings.level;
    // The enumeration above is already counted. A zero in invokedAfter means that nothing was
    // invoked, which holds when the menu is empty.
    int enumerations = 1, invokedAfter = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Half-way, an invocation: what a command does must not change the menu.
        if (round == rounds / 2 && !first.empty()) {
            const std::string fault = session.InvokeAndJudge({0, Region(2, 4, 1, 2)}, true);
            if (!fault.empty()) return Failed(fault);
            // This keeps the number of the last enumeration before the invocation, so that the
            // final text can name the two it lies between: 2 and 3 at level 2.
            invokedAfter = enumerations;
        }
        const std::vector<MenuBuffer> again = session.Enumerate(problem);
        // The number goes up before it is used, so the first repeat is called "enumeration 2".
        const std::string which = "enumeration " + std::to_string(++enumerations);
        if (!problem.empty()) return Failed(which + ": " + problem);
        // Equal sizes are a condition for the loop below, which uses one index for both lists.
        if (again.size() != first.size())
            return Failed(which + " gives " + std::to_string(again.size()) + " items, the first gave " +
                          std::to_string(first.size()));
        for (std::size_t i = 0; i < first.size(); ++i)
            if (!again[i].SameRecord(first[i]))
                return Failed(which + " fills item " + std::to_string(i) + " differently from the first");
    }
    std::string done = std::to_string(enumerations) + " enumerations fill the same bytes";
    if (invokedAfter)
        done += ", with an invocation between enumerations " + std::to_string(invokedAfter) + " and " +
                std::to_string(invokedAfter + 1);
    return Passed(done);
}

Verdict CheckTerminate(CheckRun& run) {
    Session session(run.settings);
    session.Use(StandardDocument(run.settings));
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    const Before before = session.Snapshot();
    std::string problem;
    // The problem is left unread on purpose: CheckEnumerate judges it, and here the call only
    // gives the module some work before it ends.
    session.Enumerate(problem);
    // Terminate must come while the module is still loaded. The comparison waits until after the
    // unload, so a change made during either step is found.
    session.module().terminate(0);
    session.Unload();
    if (std::string damage = Untouched(before.document, session.host().Current()); !damage.empty())
        return Failed("terminating changed the document: " + damage);
    return Passed("terminates and unloads, the document untouched");
}

Verdict CheckCycles(CheckRun& run) {
    // One Session serves all the cycles, so whatever a cycle leaves behind in the host meets the
    // next one.
    Session session(run.settings);
    // The count grows with the level: 3 cycles at level 1, 6 at level 2.
    const int cycles = 3 * run.settings.level;
    std::vector<MenuBuffer> first;
    std::vector<std::uint32_t> firstAnswers;
    int completed = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const std::string when = "cycle " + std::to_string(cycle) + ": ";
        if (std::string error = session.Start(); !error.empty()) return Failed(when + error);
        std::string problem;
        const std::vector<MenuBuffer> items = session.Enumerate(problem);
        if (!problem.empty()) return Failed(when + problem);
        // Cycle 1 sets the pattern and then passes the comparison below against itself.
        if (cycle == 1) first = items;
        // The size is compared first because std::equal reads as many records from the first list
        // as the new one holds.
        if (items.size() != first.size() ||
            !std::equal(items.begin(), items.end(), first.begin(),
                        [](const MenuBuffer& a, const MenuBuffer& b) { return a.SameRecord(b); }))
            return Failed(when + "enumerates other menu items than in cycle 1");
        for (std::size_t item = 0; item < items.size(); ++item) {
            // Each invocation gets a new document. Otherwise the edits of an earlier one could
            // change the answer, and cycles could not be compared.
            session.Use(StandardDocument(run.settings));
            Answer answer;
            const std::string fault = session.InvokeAndJudge({int(item), Region(2, 4, 1, 2)}, true, &answer);
            if (!fault.empty()) return Failed(when + fault);
            // In cycle 1 the answers are added in item order, so the entry read below exists
            // already. Later cycles stay in range because the item count was found equal.
            if (cycle == 1) firstAnswers.push_back(answer.result);
            if (answer.result != firstAnswers[item])
                return Failed(when + "item " + std::to_string(item) + " answered " +
                              std::to_string(answer.result) + ", in cycle 1 " +
                              std::to_string(firstAnswers[item]));
        }
        session.module().terminate(0);
        session.Unload();
        // Loans and edit brackets are counted only after the unload, so the module has had its
        // last chance to give them back or close them.
        if (const std::size_t loans = session.host().OutstandingLoans())
            return Failed(when + Plural(loans, "frame loan", "frame loans") + " outstanding after unloading");
        if (session.host().OpenEdits() || session.host().OpenMassEdits())
            return Failed(when + "an edit bracket is open after unloading");
        ++completed;
    }
    return Passed(
        std::to_string(completed) +
        " cycles of load, handshake, init, enumerate, invoke, terminate and unload; nothing left lent or "
        "open, the same answers each time");
}

// The plain invocation of each item, on whole measures and on a part of a measure. It reports
// the services the plug-in called, which the checks of hosts that lack services withhold.
Verdict CheckInvoke(CheckRun& run) {
    Session session(run.settings);
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    std::string problem;
    const std::vector<MenuBuffer> items = session.Enumerate(problem);
    std::vector<std::string> answers;
    std::string fault;
    // The break below leaves only the inner loop, so the fault is tested here too, and the first
    // one ends the whole check.
    for (std::size_t item = 0; item < items.size() && fault.empty(); ++item) {
        for (const Call& call :
             {Call{int(item), Region(2, 4, 1, 2)}, Call{int(item), Region(2, 4, 1, 2, 0, 1024)}}) {
            // The second call must not see what the first did to the document, so each starts from
            // a new one.
            session.Use(StandardDocument(run.settings));
            Answer answer;
            fault = session.InvokeAndJudge(call, true, &answer);
            if (!fault.empty()) break;
            answers.push_back(std::to_string(answer.result));
        }
    }
    // The services are stored before any of the verdicts below, so the checks that use them get
    // the list even when an invocation failed.
    run.services.assign(session.ServicesCalled().begin(), session.ServicesCalled().end());
    if (!fault.empty()) return Failed(fault);
    if (items.empty()) return Skipped("the plug-in enumerates no menu item");
    // Each item adds two answers, whole measures first, so two items give four numbers in a row,
    // such as "1/1/0/0".
    return Passed("answered " + Join(answers, "/") + " for whole measures/part of a measure; called " +
                  (run.services.empty() ? std::string("no host service") : Join(run.services)));
}

}  // namespace fxhost::validation
