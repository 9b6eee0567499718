// Selections on generated documents: one measure, many, the whole document, parts of measures,
// one staff of several, a null record, an empty document and the largest one.
#include "validate/checks.h"

#include <algorithm>
#include <iterator>

#include "validate/checkdocuments.h"
#include "validate/session.h"

namespace fxhost::validation {
namespace {

// Runs a plug-in's menu items over one selection, picked by name from a table, and reports what
// they answered or the first rule they broke. CheckSelection finds the row, starts a Session and
// enumerates the items; then, item by item, it opens a new document, turns the row into a region
// and lets the session invoke and judge. The enumeration has to come before the invocations,
// because it notes which items have a known contract. Zeros in the table are resolved only once
// the document's size is known.
struct SelectionCase {
    const char* name;
    int measures;  // of a generated document; 0 an empty one, -1 the largest one
    int staves;
    int firstMeasure, lastMeasure;  // 0 for the document's last
    int firstSlot, lastSlot;        // 0 for the document's last
    std::int32_t from, to;
    bool nullRecord;
    int minimumLevel;
};

const SelectionCase selectionCases[] = {
    {"one-measure", 8, 2, 3, 3, 1, 0, 0, RegionMeasureEnd, false, 1},
    {"many-measures", 24, 2, 4, 20, 1, 0, 0, RegionMeasureEnd, false, 1},
    {"whole-document", 12, 3, 1, 0, 1, 0, 0, RegionMeasureEnd, false, 1},
    {"partial-measure-end", 8, 2, 2, 4, 1, 0, 0, 1024, false, 1},
    {"partial-measure-start", 8, 2, 2, 4, 1, 0, 512, RegionMeasureEnd, false, 1},
    {"one-staff-of-several", 6, 4, 2, 5, 2, 2, 0, RegionMeasureEnd, false, 1},
    {"null-record", 6, 2, 1, 0, 1, 0, 0, RegionMeasureEnd, true, 1},
    {"empty-document", 0, 1, 1, 1, 1, 1, 0, RegionMeasureEnd, false, 1},
    {"32767-measures", -1, 1, 0, 0, 1, 0, 0, RegionMeasureEnd, false, 2},
};

Document SelectionDocument(const SelectionCase& selection, const ValidateSettings& settings) {
    if (selection.measures < 0) return LargestDocument();
    // The empty document still gets its staves, but nothing here adds a measure, so the
    // empty-document row's region 1-1 names a measure the document does not have.
    if (selection.measures == 0) {
        Document document;
        for (int staff = 1; staff <= selection.staves; ++staff) document.AddStaff(staff);
        document.selection = document.WholeDocument();
        return document;
    }
    return GenerateDocument(selection.measures, selection.staves, settings.seed);
}

}  // namespace

std::vector<std::string> SelectionCases() { return NamesOf(selectionCases); }

Verdict CheckSelection(CheckRun& run) {
    const auto found = std::find_if(std::begin(selectionCases), std::end(selectionCases),
                                    [&](const SelectionCase& c) { return run.parameter == c.name; });
    if (found == std::end(selectionCases)) return Failed("no such case: " + run.parameter);
    const SelectionCase& selection = *found;
    // Tested before the session starts, so a skipped case does not load the plug-in at all.
    if (run.settings.level < selection.minimumLevel)
        return Skipped("runs from level " + std::to_string(selection.minimumLevel));
    Session session(run.settings);
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    std::string problem;
    const std::size_t items = session.Enumerate(problem).size();
    if (items == 0) return Skipped("the plug-in enumerates no menu item");
    std::vector<std::string> answers;
    std::optional<EREGION> where;
    for (std::size_t item = 0; item < items; ++item) {
        // A document of its own for the item, so changes made by one item are not in what the next
        // one is judged on.
        const Document& document = session.Use(SelectionDocument(selection, run.settings));
        const int measures = document.MeasureCount(), slots = document.SlotCount();
        Call call{int(item), std::nullopt};
        // With a null record the region stays empty, and the judgement falls back on the selection
        // stored in the document.
        if (!selection.nullRecord) {
            // In whole-document, last measure 0 with 12 measures gives 1-12. In 32767-measures the
            // first measure is 0 too and takes the value of last, so only the final measure is
            // selected. The floor of 1 keeps a region from ending at measure or slot 0.
            const int last = selection.lastMeasure ? selection.lastMeasure : std::max(measures, 1);
            call.region = Region(
                selection.firstMeasure ? selection.firstMeasure : last, last, selection.firstSlot,
                selection.lastSlot ? selection.lastSlot : std::max(slots, 1), selection.from, selection.to);
        }
        Answer answer;
        // The host is judged as a full one, so a known command may not excuse itself with its
        // cannot-restore alert.
        if (std::string fault = session.InvokeAndJudge(call, true, &answer); !fault.empty())
            return Failed(fault);
        answers.push_back(std::to_string(answer.result));
        where = call.region;
    }
    // The last item's region stands for them all, since it comes from the same row. Two items
    // answering 1 and 0 in one-staff-of-several read "on measures 2-5, slots 2-2: the items
    // answered 1/0".
    return Passed(Where(where) + (items == 1 ? ": answered " : ": the items answered ") + Join(answers, "/") +
                  (session.ContractsHeld() ? "; the command's contract held"
                                           : "; nothing outside the selection changed"));
}

}  // namespace fxhost::validation
