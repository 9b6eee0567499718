// One case of a run over real scores, in its own process: the score read and selected, the
// menu item invoked, the invocation judged, what it changed told, and its states drawn.
#include <fstream>
#include <sstream>

#include "document/notespacing.h"
#include "musicxml/elementcensus.h"
#include "musicxml/musicxmlexport.h"
#include "musicxml/musicxmlimport.h"
#include "picture/picture.h"
#include "validate/checkdocuments.h"
#include "validate/checks.h"
#include "validate/corpus.h"
#include "validate/session.h"

namespace fxhost::validation {
namespace {

// "INDEX/ITEM/M1/M2/S1/S2/FROM/TO/PATH", as CaseCheckName writes it.
struct CaseRequest {
    std::size_t index = 0;
    int item = 0;
    EREGION region{};
    std::string path;
};

// Reads eight numbers, then takes what is left as the path, which may hold slashes itself.
// "12/0/3/7/1/4/0/1536/scores/a.xml" is case 12, item 0, measures 3 to 7, slots 1 to 4, positions
// 0 to 1536 and the path "scores/a.xml". The field order must match CaseCheckName. The request is
// left untouched until the eight numbers have been read.
bool ParseCase(const std::string& parameter, CaseRequest& request) {
    std::vector<long long> numbers;
    std::size_t at = 0;
    for (int field = 0; field < 8; ++field) {
        const std::size_t slash = parameter.find('/', at);
        if (slash == std::string::npos) return false;
        try {
            numbers.push_back(std::stoll(parameter.substr(at, slash - at)));
        } catch (...) {
            return false;
        }
        at = slash + 1;
    }
    request.index = std::size_t(numbers[0]);
    request.item = int(numbers[1]);
    request.region = Region(int(numbers[2]), int(numbers[3]), int(numbers[4]), int(numbers[5]),
                            std::int32_t(numbers[6]), std::int32_t(numbers[7]));
    request.path = parameter.substr(at);
    return !request.path.empty();
}

// Binary mode keeps the bytes as they are on disk, which a compressed .mxl needs. A file that
// cannot be opened gives an empty string, so it is left to ImportScore to answer for it.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A record saved that the invocation had not loaded or created first.
std::string SavedUnloaded(const std::vector<ServiceCall>& calls) {
    // The calls are walked in the order they were made, so a load that follows the save does not
    // excuse it. Loads count for one exact record, by tag, item and incidence; a creation counts
    // for its tag, and later saves of that tag pass whatever their numbers.
    std::set<std::tuple<std::uint32_t, std::uint16_t, std::int16_t>> loaded;
    std::set<std::uint32_t> created;
    for (const ServiceCall& call : calls) {
        const auto key = std::make_tuple(call.tag, call.item, call.incidence);
        if (call.service == "FX_LoadEData") loaded.insert(key);
        if (call.service == "FX_CreateEData") created.insert(call.tag);
        if (call.service == "FX_SaveEData" && !loaded.count(key) && !created.count(call.tag))
            return "saved " + RecordName(call.tag, RecordKey::Of(call.item, call.incidence)) +
                   ", which it had not loaded";
    }
    return "";
}

// The first line where two texts differ: "line 12: <note ...> against <note ...>"
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream left(a), right(b);
    std::string x, y;
    for (int line = 1;; ++line) {
        const bool more = bool(std::getline(left, x)), also = bool(std::getline(right, y));
        if (!more && !also) return "";
        if (more != also || x != y) {
            const auto cut = [](const std::string& text) {
                return Printable(text.size() > 80 ? text.substr(0, 80) + "..." : text);
            };
            return "line " + std::to_string(line) + ": " + cut(more ? x : "(end)") + " becomes " +
                   cut(also ? y : "(end)");
        }
    }
}

// The document after the plug-in is exported, read back and exported again: the two exports
// are the same bytes, or the first thing that differs.
std::string ReadsBack(const Document& after, std::string& exported) {
    // `exported` is set on success alone, and KeepsTheRest needs it afterwards, so this check has
    // to come first. Comparing two exports rather than two documents means that whatever the
    // import reads differently from what was written shows up as a difference in the text.
    const ScoreExport first = ExportScore(after);
    if (!first) return "the document after it does not export: " + first.message;
    const ScoreImport again = ImportScore(first.text, "the export");
    if (!again.document) return "its export does not read back: " + again.message;
    const ScoreExport second = ExportScore(*again.document);
    if (second.text != first.text)
        return "its export reads back otherwise than it was written, " +
               FirstDifference(first.text, second.text);
    exported = first.text;
    return "";
}

// Every element of the source is in the export, except in the measures whose music the
// plug-in changed.
std::string KeepsTheRest(const std::string& source, const std::string& exported,
                         const std::vector<int>& changed, int& compared) {
    // The second half of an ElementPlace is matched against measure numbers, and elements in
    // changed measures are left out of the comparison. `compared` is filled by MissingElements and
    // ends up in the passing verdict. The message quotes just the first line of what is missing.
    const std::set<int> skipped(changed.begin(), changed.end());
    const std::string missing =
        MissingElements(CensusOf(source), CensusOf(exported), compared,
                        [&](const ElementPlace& place) { return !skipped.count(place.second); });
    if (missing.empty()) return "";
    return "the export lacks what the score held where the plug-in changed nothing: " +
           missing.substr(0, missing.find('\n'));
}

// The selected measures' notes are spaced as the host's note spacing spaces them.
std::string Respaced(const Document& loaded, const Document& after, const EREGION& region) {
    // The expected spacing is worked out on a copy of the document as it was loaded, so nothing
    // the plug-in did can affect it. Measures outside the region are not looked at.
    Document spaced = loaded;
    ApplyNoteSpacing(spaced);
    for (int measure = region.startMeasure; measure <= region.endMeasure; ++measure) {
        const auto* want = spaced.FindBeatChart(measure);
        const auto* got = after.FindBeatChart(measure);
        // A measure the host's spacing gives no chart has nothing to compare with and is passed
        // over; one that should have a chart and lacks it after the plug-in fails.
        if (!want) continue;
        if (!got || got->positions != want->positions || got->offsets != want->offsets)
            return "the notes of measure " + std::to_string(measure) +
                   " are not spaced as the host's note spacing spaces them";
    }
    return "";
}

// The three states as pictures of their own, the notes of the changed measures in red; false
// when a picture could not be written.
bool DrawStates(const std::string& report, std::size_t index, const Document& loaded, const Document& after,
                const std::string& command, const std::vector<int>& changed) {
    Document spaced = loaded;
    ApplyNoteSpacing(spaced);
    const PictureState states[] = {{"loaded", "As loaded", &loaded},
                                   {"spacing", "After the host's note spacing alone", &spaced},
                                   {"plugin", "After " + command, &after}};
    // One selector for each changed measure, joined by commas: for 5 and 6 the rule covers the
    // layers of both measures. With no changed measures the style is empty and the pictures keep
    // their own colours.
    std::string marks;
    for (const int measure : changed)
        marks += std::string(marks.empty() ? "" : ",") + ".measure[data-measure=\"" +
                 std::to_string(measure) + "\"] .layer";
    const std::string style = marks.empty() ? "" : "<style>" + marks + "{fill:#c62828}</style>";
    int number = 0;
    bool written = true;
    for (const PictureState& state : states) {
        std::string svg = DrawScore({state}, PictureScope::Selection);
        // The style goes just inside the opening svg tag. If there is no such tag, find passes
        // npos on and nothing is inserted.
        const std::size_t opened = svg.find('>', svg.find("<svg"));
        if (opened != std::string::npos) svg.insert(opened + 1, style);
        // The write stands before the &&, so a failed picture does not stop the next from being
        // tried. Numbers run from 1 for the loaded state to 3 for the state after the plug-in.
        written = bool(WriteWholeFile(PicturePath(report, index, ++number), svg)) && written;
    }
    return written;
}

}  // namespace

Verdict CheckScoreItems(CheckRun& run) {
    Session session(run.settings);
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    std::string problem;
    const std::vector<MenuBuffer> items = session.Enumerate(problem);
    if (!problem.empty()) return Failed(problem);
    // The number in the note is the item's index in the enumeration, the same index by which
    // CheckScoreCase later picks the item.
    for (std::size_t item = 0; item < items.size(); ++item)
        run.notes.push_back({"item" + std::to_string(item), Printable(items[item].Text(128))});
    return Passed(Plural(items.size(), "menu item", "menu items"));
}

// Imports and selects, starts the session, invokes, and then judges. What changed and the pictures
// are noted before the first judgement of the invocation, so a case that fails still reports them.
Verdict CheckScoreCase(CheckRun& run) {
    CaseRequest request;
    if (!ParseCase(run.parameter, request)) return Failed("no such case: " + run.parameter);
    const std::string source = ReadBytes(request.path);
    ScoreImport score = ImportScore(source, request.path);
    if (!score.document) return Failed(score.message);
    Document document = std::move(*score.document);
    const EREGION& r = request.region;
    document.Select(r.startMeasure, r.endMeasure, r.startSlot, r.endSlot, r.startPosition, r.endPosition);
    // Copied after Select and before the document moves into the session, so the baseline carries
    // the same selection and differs from the later state just by what happened in the session.
    const Document loaded = document;

    Session session(run.settings);
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    std::string problem;
    const std::vector<MenuBuffer> items = session.Enumerate(problem);
    if (items.size() <= std::size_t(request.item))
        return Failed("the plug-in has no menu item " + std::to_string(request.item));
    session.Use(std::move(document));
    const Call call{request.item, request.region};
    Answer answer;
    const std::string fault = session.InvokeAndJudge(call, true, &answer);
    // This refers to the session's own document, so the session must outlive its use.
    const Document& after = session.host().Current();

    const Changes changes = ChangesOf(loaded, after, answer.calls);
    run.notes.push_back({"changes", changes.text});
    std::string measures;
    for (const int measure : changes.measures)
        measures += (measures.empty() ? "" : ",") + std::to_string(measure);
    run.notes.push_back({"changed-measures", measures});
    // Pictures are an extra: if one cannot be written, the note is left out and the verdict stays
    // the same.
    if (!run.settings.report.empty() &&
        DrawStates(run.settings.report, request.index, loaded, after,
                   Printable(items[std::size_t(request.item)].Text(128)), changes.measures))
        run.notes.push_back({"pictures", "3"});
    if (!fault.empty()) return Failed(fault);
    const std::string what = Describe(call) + ": ";
    if (std::string saved = SavedUnloaded(answer.calls); !saved.empty()) return Failed(what + saved);
    std::string exported;
    if (std::string back = ReadsBack(after, exported); !back.empty()) return Failed(what + back);
    int compared = 0;
    std::vector<int> entriesChanged;
    // The judge answers with an empty string, which makes FirstEntryChange go through every staff,
    // measure and layer instead of stopping at the first. A measure can be listed several times;
    // KeepsTheRest puts them in a set. The list in `changes.measures` would be too wide here,
    // since it also holds measures that were merely respaced, whose elements must still be in the
    // export.
    FirstEntryChange(loaded, after, [&](int, int measure, int) {
        entriesChanged.push_back(measure);
        return std::string();
    });
    if (std::string kept = KeepsTheRest(source, exported, entriesChanged, compared); !kept.empty())
        return Failed(what + kept);
    const KnownCommand* command = session.CommandOf(request.item);
    // The spacing is compared for commands the host knows and for selections of whole measures;
    // other cases rest on the checks above.
    if (command && WholeMeasures(r))
        if (std::string spacing = Respaced(loaded, after, r); !spacing.empty())
            return Failed(what + spacing + " (" + command->menuText + ")");
    return Passed("answered " + std::to_string(answer.result) + "; " + std::to_string(compared) +
                  " elements kept" + (command ? "; the command's contract held" : ""));
}

}  // namespace fxhost::validation
