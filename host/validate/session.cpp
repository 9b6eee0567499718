// The checks' host with one plug-in, and the judgement of each invocation.
#include "validate/session.h"

#include "validate/checkdocuments.h"
#include "validate/verdict.h"

#ifndef _WIN32
// The program's exported platform interface (the command line's), through which a plug-in
// finds its host.
extern "C" fxplatform::HostInterface FXHostPlatformInterface;
#endif

namespace fxhost::validation {
namespace {

// Loads a plug-in into a host, lists its menu items, invokes them and judges what each invocation
// did to the document. Start loads the module and shakes hands, Enumerate matches the items to
// known commands, and InvokeAndJudge takes a snapshot, invokes and compares. Judge applies the
// rules for any plug-in first, then JudgeContract the stricter ones of a known command. The
// methods share the host's current document and its logs of alerts and calls, so a document must
// be current before an invocation. Problems travel as text, and an empty string means none.
struct TextField {
    const char* name;
    std::size_t offset;
};
// Offsets into the record; each text has 64 bytes, so the last one ends at byte 192 of the 196.
const TextField textFields[] = {{"display name", 0}, {"description", 64}, {"menu text", 128}};

// An item is matched by display name and menu text together, and its alerts are compared with
// these texts character for character. A changed wording in the plug-in therefore either loses the
// contract or breaks it.
const KnownCommand knownCommands[] = {
    {"Velk Measure Spacing", "Measure Spacing", "Velk Measure Spacing Error",
     "This plug-in doesn't support partial measure selections.",
     "This host cannot read or save the measures' widths, so the notes were not spaced.", 12106},
};

// What an invocation may change: the measure records of the selected measures, and the entries
// of the selected staves in them with the detail records of those entries.
struct Area {
    // The default range 0 to -1 is empty, so an area not yet filled in holds no measure.
    int firstMeasure = 0, lastMeasure = -1;
    std::set<int> staves;
    std::set<std::int32_t> entryNumbers;

    bool HasMeasure(int measure) const { return measure >= firstMeasure && measure <= lastMeasure; }
    bool HasCell(int staff, int measure) const { return HasMeasure(measure) && staves.count(staff); }
    std::string Name() const {
        return "measures " + std::to_string(firstMeasure) + "-" + std::to_string(lastMeasure);
    }
};

// Staves and entries are gathered from the document before and after the invocation. An entry that
// was deleted exists only in the first and one that was added only in the second, and the detail
// records of both may change.
Area AreaOf(const EREGION& region, const Document& before, const Document& after) {
    Area area;
    area.firstMeasure = region.startMeasure;
    area.lastMeasure = region.endMeasure;
    // Slots are positions in the score and are translated to staff numbers; a slot without a staff
    // gives 0 and is passed over.
    for (int slot = region.startSlot; slot <= region.endSlot; ++slot)
        for (const Document* document : {&before, &after})
            if (const int staff = document->StaffAt(slot)) area.staves.insert(staff);
    // The loop is cut to the measures that exist: a region of 0-32767 on 8 measures visits 1 to 8.
    // The area itself keeps the region's own bounds.
    for (const Document* document : {&before, &after})
        for (const int staff : area.staves)
            for (int measure = std::max(area.firstMeasure, 1);
                 measure <= std::min(area.lastMeasure, document->MeasureCount()); ++measure)
                for (int layer = 0; layer < 4; ++layer)
                    if (const auto* entries = document->FindEntries(staff, measure, layer))
                        for (const EXENTRY& entry : *entries) {
                            const std::int32_t number = entry.entryNumber;  // a packed field, read by value
                            area.entryNumbers.insert(number);
                        }
    return area;
}

}  // namespace

std::string FieldProblem(const MenuBuffer& buffer) {
    // The guard bytes come first: an overrun is reported as such, even when the texts themselves
    // look right.
    if (!buffer.GuardIntact()) return "wrote past the end of the 196-byte menu-item record";
    for (const TextField& field : textFields) {
        const std::uint8_t* start = buffer.bytes.data() + field.offset;
        // The terminator has to lie inside the field, so a text has at most 63 characters. Without
        // this limit the search would run on into the next field.
        const void* end = std::memchr(start, 0, 64);
        if (!end) return std::string("its ") + field.name + " is not NUL-terminated within its 64 bytes";
        if (end == start) return std::string("its ") + field.name + " is empty";
    }
    return "";
}

std::string Where(const std::optional<EREGION>& region) {
    if (!region) return "with a null selection record";
    const EREGION& r = *region;
    std::string text = "on measures " + std::to_string(r.startMeasure) + "-" + std::to_string(r.endMeasure) +
                       ", slots " + std::to_string(r.startSlot) + "-" + std::to_string(r.endSlot);
    if (!WholeMeasures(r))
        text += ", from " + std::to_string(r.startPosition) + " to " + std::to_string(r.endPosition);
    return text;
}

std::string Describe(const Call& call) {
    return "item " + std::to_string(call.item) + " " + Where(call.region);
}

Session::Session(const ValidateSettings& settings) : settings_(settings), watcher_(host_) {
#ifndef _WIN32
    // Set at construction, before a module can be loaded, so the plug-in finds this session's
    // host. A session built later puts its own host here.
    FXHostPlatformInterface = host_.PlatformInterface();
#endif
}

std::string Session::Load() {
    module_ = std::make_unique<PluginModule>(settings_.plugin);
    if (!module_->Loaded()) {
        // The text is fetched before the module that holds it is destroyed.
        std::string error = module_->Error();
        module_.reset();
        return error;
    }
    // The watcher is attached before an entry point is called, so alerts shown during the
    // handshake are covered as well.
    watcher_.Watch(*module_);
    // The missing entry points are collected first, so that one message names them all. The module
    // is then dropped, and later calls may use the pointers without testing them.
    std::vector<std::string> missing;
    for (const EntryPoint& entry : entryPoints)
        if (!entry.present(*module_)) missing.push_back(entry.name);
    if (!missing.empty()) {
        module_.reset();
        return "the module lacks " + Join(missing);
    }
    return "";
}

std::string Session::Start() {
    std::string error = Load();
    if (!error.empty()) return error;
    // Version comes before init, and neither call's answer is judged here.
    module_->version(host_.Version());
    std::uint32_t options = 0;
    module_->init(0, &options);
    return "";
}

// Only the first broken rule is kept, and `problem` is not cleared here, so the caller passes an
// empty string. Items with faulty texts stay in the list, which keeps list positions equal to the
// plug-in's indexes. A loaded module is required.
std::vector<MenuBuffer> Session::Enumerate(std::string& problem) {
    std::vector<MenuBuffer> items;
    // The limit ends the loop at 256 items for a plug-in that does not answer 0.
    for (std::uint32_t index = 0; index < 256; ++index) {
        MenuBuffer buffer;
        if (!module_->enumerate(0, index, buffer.Record())) {
            // An answer of 0 means there is no such item, so the fill pattern must still be whole,
            // guard bytes included.
            if (!buffer.Untouched() && problem.empty())
                problem = "index " + std::to_string(index) + " answered 0 but wrote into the record";
            break;
        }
        const std::string fault = FieldProblem(buffer);
        if (!fault.empty() && problem.empty()) problem = "item " + std::to_string(index) + ": " + fault;
        items.push_back(buffer);
    }
    // Runs parallel to the items, with a null for an item that matches no known command; CommandOf
    // looks up by this position.
    commands_.clear();
    for (const MenuBuffer& item : items) {
        const KnownCommand* known = nullptr;
        for (const KnownCommand& command : knownCommands)
            if (item.Text(0) == command.displayName && item.Text(128) == command.menuText) known = &command;
        commands_.push_back(known);
    }
    return items;
}

Answer Session::Invoke(const Call& call) {
    if (call.region) host_.Current().selection = *call.region;
    // The host's alerts pile up over the session: with 3 before and 5 after, the answer gets the
    // last 2. The calls are cleared instead, so they need no such count.
    const std::size_t alertsBefore = host_.Alerts().size();
    host_.ClearCalls();
    // The plug-in gets a copy, so writing into its record cannot move the region the invocation is
    // judged by.
    EREGION region = call.region.value_or(EREGION{});
    Answer answer;
    answer.result = module_->invoke(nullptr, std::uint32_t(call.item), call.region ? &region : nullptr, 0);
    answer.alerts.assign(host_.Alerts().begin() + std::ptrdiff_t(alertsBefore), host_.Alerts().end());
    answer.calls = host_.Calls();
    // Gathered over the whole session, unlike the answer's calls.
    for (const ServiceCall& made : answer.calls) servicesCalled_.insert(made.service);
    return answer;
}

std::string Session::InvokeAndJudge(const Call& call, bool fullHost, Answer* out) {
    // Invoke sets the same selection again. Setting it before the snapshot keeps the change of
    // selection from showing up as a difference between the two documents.
    if (call.region) host_.Current().selection = *call.region;
    const Before before = Snapshot();
    const Answer answer = Invoke(call);
    if (out) *out = answer;
    // The command is known only after Enumerate; before that, just the rules for any plug-in
    // apply.
    return Judge(call, before, answer, {CommandOf(call.item), fullHost});
}

std::string Session::Judge(const Call& call, const Before& before, const Answer& answer,
                           const Expectation& expect) {
    const std::string what = Describe(call) + ": ";
    const Document& now = host_.Current();
    // Loans and open edits must be down to zero after the invocation. The unknown-frame and
    // unmatched-close counts only grow in importance by their change, so they are compared with
    // the snapshot.
    if (const std::size_t loans = host_.OutstandingLoans())
        return what + Plural(loans, "frame loan", "frame loans") +
               " outstanding after the invocation (FX_LoadTGF without FX_FreeTGF)";
    if (host_.UnknownFrameCalls() != before.unknownFrameCalls)
        return what + "named an entry frame the host had not lent, or had taken back";
    if (host_.OpenEdits())
        return what + "left an edit bracket open (FX_StartFinaleEdit without FX_EndFinaleEdit)";
    if (host_.OpenMassEdits())
        return what + "left a mass edit open (FX_StartMassEdit without FX_EndMassEdit)";
    if (host_.UnmatchedEditCloses() != before.unmatchedEditCloses)
        return what + "closed an edit bracket it had not opened";

    // Any plug-in: nothing outside the selection changes.
    const EREGION region = call.region.value_or(before.document.selection);
    const Area area = AreaOf(region, before.document, now);
    // The callback is asked about a changed record: an empty answer allows the change, and any
    // text becomes the reason.
    std::string reason =
        FirstRecordChange(before.document, now,
                          [&](std::uint32_t tag, const RecordKey& key, const RecordBytes* was,
                              const RecordBytes* is) -> std::string {
                              // Measure records go by measure alone. With staff slot 2 of measures
                              // 2-5 selected, the record of measure 3 may change although other
                              // staves share it.
                              if (tag == measure_record::Tag && area.HasMeasure(key.Item())) return "";
                              // A detail record carries its entry's number in its key, which ties
                              // it to the selected staves and measures.
                              if (IsEntryDetailTag(tag) && area.entryNumbers.count(EntryDetailNumber(key)))
                                  return "";
                              return RecordName(tag, key) + " " + HowChanged(was, is) +
                                     " outside the selection (" + area.Name() + ")";
                          });
    if (reason.empty())
        reason =
            FirstEntryChange(before.document, now, [&](int staff, int measure, int layer) -> std::string {
                // Entries need both the measure and the staff to be selected, which is stricter
                // than for measure records.
                if (area.HasCell(staff, measure)) return "";
                return "the entries of staff " + std::to_string(staff) + ", measure " +
                       std::to_string(measure) + ", layer " + std::to_string(layer) +
                       " changed outside the selection (" + area.Name() + ", slots " +
                       std::to_string(region.startSlot) + "-" + std::to_string(region.endSlot) + ")";
            });
    if (!reason.empty()) return what + reason;
    // An item without a known contract is done here and does not count towards contractsHeld_.
    if (!expect.command) return "";
    reason = JudgeContract(call, before, answer, expect);
    if (reason.empty()) ++contractsHeld_;
    return reason;
}

// Takes one of three ways: a selection that must be refused, a host that may lack a service, and a
// normal run. The first two end in a clean refusal; the last must answer 1, show no alert and
// leave records and entries as they were.
std::string Session::JudgeContract(const Call& call, const Before& before, const Answer& answer,
                                   const Expectation& expect) {
    const std::string what = Describe(call) + ": ";
    const Document& now = host_.Current();
    const KnownCommand& command = *expect.command;
    const std::string contract = std::string(" (") + command.menuText + ")";
    // Empty when the invocation showed exactly this one alert, else what it showed instead.
    const auto showedOnly = [&](const char* text) -> std::string {
        // A second alert breaks the rule even if the right one is among them.
        if (answer.alerts.size() == 1 && answer.alerts[0].caption == command.refusalCaption &&
            answer.alerts[0].text == text)
            return "";
        const std::string shown = answer.alerts.size() == 1
                                      ? "the alert \"" + Printable(answer.alerts[0].caption) + ": " +
                                            Printable(answer.alerts[0].text) + "\""
                                      : Plural(answer.alerts.size(), "alert", "alerts");
        return "showed " + shown + "; the refusal is the one alert \"" + command.refusalCaption + ": " +
               text + "\"";
    };
    // A refusal reads no record and leaves the document as it was.
    const auto refusedCleanly = [&](const char* refused) -> std::string {
        // Loading alone breaks the contract here, even when nothing in the document changed.
        for (const ServiceCall& made : answer.calls)
            if (made.service == "FX_LoadEData") return what + "loaded records although " + refused + contract;
        // Stricter than Judge, which lets the selected measures change.
        const std::string reason = Untouched(before.document, now);
        return reason.empty() ? "" : what + reason + " although " + refused + contract;
    };
    // A null record is refused just like a partial one. A region from 0 to 1024 is partial; one
    // from 0 to RegionMeasureEnd goes on to the checks below.
    if (!call.region || !WholeMeasures(*call.region)) {
        if (answer.result != 0)
            return what + "answered " + std::to_string(answer.result) +
                   "; the command refuses a selection that is not made of whole measures" + contract;
        if (std::string shown = showedOnly(command.refusalText); !shown.empty())
            return what + shown + contract;
        return refusedCleanly("the selection was refused");
    }
    // A host that lacks a service the widths are read or written back with: the command may say
    // it cannot run, and then must not have run.
    if (!expect.fullHost && answer.result == 0) {
        if (std::string shown = showedOnly(command.cannotRestoreText); !shown.empty())
            return what + "answered 0 and " + shown + contract;
        return refusedCleanly("the command said it did not run");
    }
    // On a full host an answer of 0 ends up here too, since the way out above is open only to a
    // host that lacks something.
    if (answer.result != 1)
        return what + "answered " + std::to_string(answer.result) + " for a selection of whole measures" +
               contract;
    if (!answer.alerts.empty())
        return what + "showed the alert \"" + Printable(answer.alerts[0].caption) + ": " +
               Printable(answer.alerts[0].text) + "\" for a selection of whole measures" + contract;
    if (expect.fullHost) {
        // A call counts as a run if it has at least two arguments and the first is the command's
        // menu item; anything else counts as another item. One run and no others passes. On a
        // lesser host the number of runs is not judged.
        int runs = 0, others = 0;
        for (const ServiceCall& made : answer.calls)
            if (made.service == "FX_ExecuteMenuItem")
                ++(made.arguments.size() > 1 && std::int32_t(made.arguments[0]) == command.hostMenuItem
                       ? runs
                       : others);
        if (runs != 1 || others != 0)
            return what + "ran host menu item " + std::to_string(command.hostMenuItem) + " " +
                   Plural(std::size_t(runs), "time", "times") + " and other host menu items " +
                   std::to_string(others) + " times; the command runs it once" + contract;
    }
    // The host's spacing changes the selected measures' widths; the restore puts back every
    // record it loaded, on any host: a command that cannot restore must not space.
    std::string reason = FirstRecordChange(
        before.document, now,
        [&](std::uint32_t tag, const RecordKey& key, const RecordBytes* was,
            const RecordBytes* is) -> std::string {
            // No difference gets an empty answer here, so even the measure records Judge allowed
            // to change must be back as they were.
            std::string text = RecordName(tag, key) + " is not as the command leaves it: ";
            // Widths can be compared only when the record exists on both sides; one added or
            // removed is described in general terms.
            if (tag == measure_record::Tag && was && is)
                text += "width " + WidthOf(was) + " before, " + WidthOf(is) + " after";
            else
                text += HowChanged(was, is);
            return text + (expect.fullHost
                               ? "; the restore writes back every selected measure as it was loaded"
                               : "; where it cannot put the widths back, the command must not space");
        });
    // Applies inside the selection as well, where Judge lets entries change.
    if (reason.empty())
        reason = FirstEntryChange(before.document, now, [](int staff, int measure, int layer) {
            return "the entries of staff " + std::to_string(staff) + ", measure " + std::to_string(measure) +
                   ", layer " + std::to_string(layer) + " changed; the command changes no entry";
        });
    return reason.empty() ? "" : what + reason + contract;
}

}  // namespace fxhost::validation
