// fxhost validate: checks any plug-in built for this host, each check in a process of its own
// and on fresh documents, and prints one verdict per check.
#include "validate.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <elf.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "alertwatcher.h"
#include "exporttable.h"
#include "host.h"
#include "notespacing.h"
#include "outputfile.h"
#include "pluginmodule.h"
#include "textformat.h"

#ifndef _WIN32
// The program's exported platform interface (fxhost.cpp), through which a plug-in finds its host.
extern "C" fxplatform::HostInterface FXHostPlatformInterface;
#endif

namespace fxhost {
namespace {

const char usage[] =
    "usage: fxhost validate --plugin FILE [--level 1-10] [--seed N] [--junit FILE]\n"
    "                       [--timeout SECONDS] [--check NAME,...]\n"
    "  --level    how hard to try: more load cycles, repetitions and documents (default 5)\n"
    "  --seed     the seed of the generated documents and of the random invocation order (default 1)\n"
    "  --junit    also write the verdicts as a JUnit XML report\n"
    "  --timeout  the time one check may take before it counts as hung (default 60)\n"
    "  --check    run only these checks, or families of checks such as selection\n";

struct UsageError {
    std::string message;
};

// ---------------------------------------------------------------------------------------------
// Verdicts

enum class Outcome { Pass, Fail, Warn, Skip };

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Pass:
            return "pass";
        case Outcome::Warn:
            return "warn";
        case Outcome::Skip:
            return "skip";
        default:
            return "fail";
    }
}

std::optional<Outcome> OutcomeNamed(const std::string& name) {
    for (Outcome outcome : {Outcome::Pass, Outcome::Fail, Outcome::Warn, Outcome::Skip})
        if (name == OutcomeName(outcome)) return outcome;
    return std::nullopt;
}

struct Verdict {
    Outcome outcome = Outcome::Fail;
    std::string reason;
};

Verdict Passed(std::string reason) { return {Outcome::Pass, std::move(reason)}; }
Verdict Failed(std::string reason) { return {Outcome::Fail, std::move(reason)}; }
Verdict Warned(std::string reason) { return {Outcome::Warn, std::move(reason)}; }
Verdict Skipped(std::string reason) { return {Outcome::Skip, std::move(reason)}; }

// ---------------------------------------------------------------------------------------------
// Text

// Text from the plug-in, shown with its unprintable bytes as \xNN.
std::string Printable(const std::string& text) {
    std::string shown;
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            shown += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        }
    }
    return shown;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string Join(const std::vector<std::string>& words, const char* separator = ", ") {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : separator) + word;
    return joined;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> words;
    std::stringstream in(text);
    for (std::string word; std::getline(in, word, separator);)
        if (!word.empty()) words.push_back(word);
    return words;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string QuotedTag(std::uint32_t tag) {
    std::string chars;
    for (int shift = 24; shift >= 0; shift -= 8) chars += char((tag >> shift) & 0xFF);
    return "'" + Printable(chars) + "'";
}

std::string RecordName(std::uint32_t tag, const RecordKey& key) {
    return "record " + QuotedTag(tag) + " " + std::to_string(key.Item()) + " " +
           std::to_string(key.Incidence());
}

// ---------------------------------------------------------------------------------------------
// What the validator knows

struct Settings {
    std::string plugin;
    int level = 5;
    std::uint32_t seed = 1;
    int timeoutSeconds = 60;
    std::vector<std::string> only;
    std::string junit;
    // The services a plain invocation called, as the invoke check found them.
    std::vector<std::string> services;
};

// A command whose contract the validator knows beyond the rules every plug-in keeps, recognised
// by the texts it enumerates.
struct KnownCommand {
    const char* displayName;
    const char* menuText;
    // The alert that refuses a selection that is not made of whole measures.
    const char* refusalCaption;
    const char* refusalText;
    // The host menu command it runs between recording and restoring the measures.
    std::int32_t hostMenuItem;
};

const KnownCommand knownCommands[] = {
    {"Velk Measure Spacing", "Measure Spacing", "Velk Measure Spacing Error",
     "This plug-in doesn't support partial measure selections.", 12106},
};

constexpr std::uint32_t PluginInterfaceVersion = 0x0E000000;
constexpr std::int32_t MeasureEnd = 0x7FFFFFFF;

// ---------------------------------------------------------------------------------------------
// Documents

// The standard document of the invocation checks: six measures on two staves.
Document StandardDocument(const Settings& settings) { return GenerateDocument(6, 2, settings.seed); }

// The largest document a selection can name: 32767 measures on one staff, of which only the
// last few hold notes, so that it is quick to build.
Document LargestDocument() {
    Document document;
    document.AddStaff(1);
    constexpr int measures = 0x7FFF;
    for (int measure = 1; measure <= measures; ++measure)
        document.AddMeasure(std::int16_t(180 + measure % 97));
    for (int measure = measures - 2; measure <= measures; ++measure) {
        const std::int16_t rhythm[] = {512, 512, 1024, 2048};
        std::int32_t position = 0;
        for (std::int16_t duration : rhythm) {
            document.AddEntry(1, measure, 0, position, duration, {std::int16_t(measure % 5)});
            position += duration;
        }
    }
    return document;
}

bool SameEntries(const std::vector<EXENTRY>* a, const std::vector<EXENTRY>* b) {
    const std::size_t countA = a ? a->size() : 0, countB = b ? b->size() : 0;
    if (countA != countB) return false;
    return countA == 0 || std::memcmp(a->data(), b->data(), countA * sizeof(EXENTRY)) == 0;
}

std::set<int> StavesOf(const Document& a, const Document& b) {
    std::set<int> staves;
    for (const Document* document : {&a, &b})
        for (int slot = 1; slot <= document->SlotCount(); ++slot) staves.insert(document->StaffAt(slot));
    return staves;
}

// Walks the records of two documents together; `judge` sees each record that differs (null on
// the side that lacks it) and answers why that is wrong, or nothing when it is allowed.
template <class Judge>
std::string FirstRecordChange(const Document& before, const Document& after, Judge judge) {
    static const std::map<RecordKey, RecordBytes> none;
    std::set<std::uint32_t> tags;
    for (const auto& kind : before.AllRecords()) tags.insert(kind.first);
    for (const auto& kind : after.AllRecords()) tags.insert(kind.first);
    for (const std::uint32_t tag : tags) {
        const auto was = before.AllRecords().find(tag), now = after.AllRecords().find(tag);
        const auto& old = was == before.AllRecords().end() ? none : was->second;
        const auto& current = now == after.AllRecords().end() ? none : now->second;
        auto o = old.begin();
        auto c = current.begin();
        while (o != old.end() || c != current.end()) {
            const RecordKey* key = nullptr;
            const RecordBytes* oldBytes = nullptr;
            const RecordBytes* newBytes = nullptr;
            if (c == current.end() || (o != old.end() && o->first < c->first)) {
                key = &o->first;
                oldBytes = &(o++)->second;
            } else if (o == old.end() || c->first < o->first) {
                key = &c->first;
                newBytes = &(c++)->second;
            } else {
                key = &o->first;
                oldBytes = &(o++)->second;
                newBytes = &(c++)->second;
                if (*oldBytes == *newBytes) continue;
            }
            std::string reason = judge(tag, *key, oldBytes, newBytes);
            if (!reason.empty()) return reason;
        }
    }
    return "";
}

// The same for the note entries of every staff, measure and layer.
template <class Judge>
std::string FirstEntryChange(const Document& before, const Document& after, Judge judge) {
    const int measures = std::max(before.MeasureCount(), after.MeasureCount());
    for (const int staff : StavesOf(before, after))
        for (int measure = 1; measure <= measures; ++measure)
            for (int layer = 0; layer < 4; ++layer) {
                if (SameEntries(before.FindEntries(staff, measure, layer),
                                after.FindEntries(staff, measure, layer)))
                    continue;
                std::string reason = judge(staff, measure, layer);
                if (!reason.empty()) return reason;
            }
    return "";
}

std::string HowChanged(const RecordBytes* before, const RecordBytes* after) {
    if (!before) return "added";
    if (!after) return "removed";
    return "changed";
}

std::string WidthOf(const RecordBytes* record) {
    if (!record || record->size() < 2) return "none";
    return std::to_string(std::int16_t(std::uint16_t((*record)[0] | ((*record)[1] << 8))));
}

// Empty when the document's records and entries are exactly as they were.
std::string Untouched(const Document& before, const Document& after) {
    std::string reason = FirstRecordChange(
        before, after,
        [](std::uint32_t tag, const RecordKey& key, const RecordBytes* was, const RecordBytes* now) {
            return RecordName(tag, key) + " " + HowChanged(was, now);
        });
    if (!reason.empty()) return reason;
    return FirstEntryChange(before, after, [](int staff, int measure, int layer) {
        return "the entries of staff " + std::to_string(staff) + ", measure " + std::to_string(measure) +
               ", layer " + std::to_string(layer) + " changed";
    });
}

// A fingerprint of the records and entries, to compare runs with.
std::uint64_t Fingerprint(const Document& document) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    const auto mix = [&](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    };
    for (const auto& kind : document.AllRecords())
        for (const auto& record : kind.second) {
            mix(&kind.first, sizeof kind.first);
            mix(record.first.bytes.data(), record.first.bytes.size());
            const std::uint64_t size = record.second.size();
            mix(&size, sizeof size);
            mix(record.second.data(), record.second.size());
        }
    for (int slot = 1; slot <= document.SlotCount(); ++slot)
        for (int measure = 1; measure <= document.MeasureCount(); ++measure)
            for (int layer = 0; layer < 4; ++layer)
                if (const auto* entries = document.FindEntries(document.StaffAt(slot), measure, layer)) {
                    mix(&measure, sizeof measure);
                    mix(entries->data(), entries->size() * sizeof(EXENTRY));
                }
    return hash;
}

// ---------------------------------------------------------------------------------------------
// A host with one plug-in

constexpr std::size_t MenuRecordSize = sizeof(FXMenuItemRecord);
constexpr std::size_t GuardSize = 64;
constexpr std::uint8_t FillByte = 0xCC;

// A menu-item record as the host hands it to the plug-in: filled with a pattern, with guard
// bytes behind it that the plug-in must not write.
struct MenuBuffer {
    std::array<std::uint8_t, MenuRecordSize + GuardSize> bytes;
    MenuBuffer() { bytes.fill(FillByte); }
    FXMenuItemRecord* Record() { return reinterpret_cast<FXMenuItemRecord*>(bytes.data()); }
    bool Untouched() const {
        return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == FillByte; });
    }
    bool GuardIntact() const {
        return std::all_of(bytes.begin() + MenuRecordSize, bytes.end(),
                           [](std::uint8_t b) { return b == FillByte; });
    }
    std::string Text(std::size_t offset) const {
        const auto* field = reinterpret_cast<const char*>(bytes.data() + offset);
        return std::string(field, strnlen(field, 64));
    }
    bool SameRecord(const MenuBuffer& other) const {
        return std::equal(bytes.begin(), bytes.begin() + MenuRecordSize, other.bytes.begin());
    }
};

struct TextField {
    const char* name;
    std::size_t offset;
};
const TextField textFields[] = {{"display name", 0}, {"description", 64}, {"menu text", 128}};

// Why a filled menu-item record is unusable, or nothing.
std::string FieldProblem(const MenuBuffer& buffer) {
    if (!buffer.GuardIntact()) return "wrote past the end of the 196-byte menu-item record";
    for (const TextField& field : textFields) {
        const std::uint8_t* start = buffer.bytes.data() + field.offset;
        const void* end = std::memchr(start, 0, 64);
        if (!end) return std::string("its ") + field.name + " is not NUL-terminated within its 64 bytes";
        if (end == start) return std::string("its ") + field.name + " is empty";
    }
    return "";
}

struct EntryPoint {
    const char* name;
    bool (*present)(const PluginModule&);
};
const EntryPoint entryPoints[] = {
    {"FinaleExtensionVersion", [](const PluginModule& m) { return m.version != nullptr; }},
    {"FinaleExtensionInit", [](const PluginModule& m) { return m.init != nullptr; }},
    {"FinaleExtensionEnumerate", [](const PluginModule& m) { return m.enumerate != nullptr; }},
    {"FinaleExtensionInvoke", [](const PluginModule& m) { return m.invoke != nullptr; }},
    {"FinaleExtensionTerminate", [](const PluginModule& m) { return m.terminate != nullptr; }},
    {"FinaleExtensionGetMenuStatus", [](const PluginModule& m) { return m.menuStatus != nullptr; }},
};

// One invocation: a menu item and the selection record handed over (none: a null pointer).
struct Call {
    int item = 0;
    std::optional<EREGION> region;
};

EREGION Region(int firstMeasure, int lastMeasure, int firstSlot, int lastSlot, std::int32_t from = 0,
               std::int32_t to = MeasureEnd) {
    EREGION region{};
    region.startMeasure = std::int16_t(firstMeasure);
    region.endMeasure = std::int16_t(lastMeasure);
    region.startSlot = std::int16_t(firstSlot);
    region.endSlot = std::int16_t(lastSlot);
    region.startPosition = from;
    region.endPosition = to;
    return region;
}

bool WholeMeasures(const EREGION& region) {
    return region.startPosition == 0 && region.endPosition == MeasureEnd;
}

std::string Describe(const Call& call) {
    std::string text = "item " + std::to_string(call.item);
    if (!call.region) return text + " with a null selection record";
    const EREGION& r = *call.region;
    text += " on measures " + std::to_string(r.startMeasure) + "-" + std::to_string(r.endMeasure) +
            ", slots " + std::to_string(r.startSlot) + "-" + std::to_string(r.endSlot);
    if (!WholeMeasures(r))
        text += ", from " + std::to_string(r.startPosition) + " to " + std::to_string(r.endPosition);
    return text;
}

struct Answer {
    std::uint32_t result = 0;
    std::vector<Alert> alerts;
    std::vector<ServiceCall> calls;
};

// What the host holds before an invocation, to judge it by.
struct Before {
    Document document;
    int unknownFrameCalls = 0;
    int unmatchedEditCloses = 0;
};

// What one invocation is held to: the contract of its command when the validator knows it, and
// whether the host offers everything at its own version (else a known command may fail to
// restore what it cannot reach, but nothing worse).
struct Expectation {
    const KnownCommand* command = nullptr;
    bool fullHost = true;
};

// One host with its documents, and one plug-in module, loaded and unloaded on request. Message
// boxes are answered for as long as it lives.
class Session {
public:
    explicit Session(const Settings& settings) : settings_(settings), watcher_(host_) {
#ifndef _WIN32
        FXHostPlatformInterface = host_.PlatformInterface();
#endif
    }
    ~Session() { Unload(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Host& host() { return host_; }
    PluginModule& module() { return *module_; }

    // Empty when the module loaded, else why not.
    std::string Load() {
        module_ = std::make_unique<PluginModule>(settings_.plugin);
        if (!module_->Loaded()) {
            std::string error = module_->Error();
            module_.reset();
            return error;
        }
        std::vector<std::string> missing;
        for (const EntryPoint& entry : entryPoints)
            if (!entry.present(*module_)) missing.push_back(entry.name);
        if (!missing.empty()) {
            module_.reset();
            return "the module lacks " + Join(missing);
        }
        return "";
    }
    void Unload() { module_.reset(); }

    // Load, handshake with the host's version code and init.
    std::string Start() {
        std::string error = Load();
        if (!error.empty()) return error;
        module_->version(host_.Version());
        std::uint32_t options = 0;
        module_->init(0, &options);
        return "";
    }

    // Every menu item from index 0 until the plug-in answers 0; `problem` names the first broken
    // rule. The items' commands are noted for the invocations.
    std::vector<MenuBuffer> Enumerate(std::string& problem) {
        std::vector<MenuBuffer> items;
        for (std::uint32_t index = 0; index < 256; ++index) {
            MenuBuffer buffer;
            if (!module_->enumerate(0, index, buffer.Record())) {
                if (!buffer.Untouched() && problem.empty())
                    problem = "index " + std::to_string(index) + " answered 0 but wrote into the record";
                break;
            }
            const std::string fault = FieldProblem(buffer);
            if (!fault.empty() && problem.empty()) problem = "item " + std::to_string(index) + ": " + fault;
            items.push_back(buffer);
        }
        commands_.clear();
        for (const MenuBuffer& item : items) {
            const KnownCommand* known = nullptr;
            for (const KnownCommand& command : knownCommands)
                if (item.Text(0) == command.displayName && item.Text(128) == command.menuText)
                    known = &command;
            commands_.push_back(known);
        }
        return items;
    }
    const KnownCommand* CommandOf(int item) const {
        return item >= 0 && std::size_t(item) < commands_.size() ? commands_[std::size_t(item)] : nullptr;
    }

    // Opens the document and makes it current.
    Document& Use(Document document) {
        host_.SetCurrent(host_.Open(std::move(document)));
        return host_.Current();
    }

    Before Snapshot() { return {host_.Current(), host_.UnknownFrameCalls(), host_.UnmatchedEditCloses()}; }

    // Invokes the item on the current document, whose selection becomes the call's region.
    Answer Invoke(const Call& call) {
        if (call.region) host_.Current().selection = *call.region;
        const std::size_t alertsBefore = host_.Alerts().size();
        host_.ClearCalls();
        EREGION region = call.region.value_or(EREGION{});
        Answer answer;
        answer.result =
            module_->invoke(nullptr, std::uint32_t(call.item), call.region ? &region : nullptr, 0);
        answer.alerts.assign(host_.Alerts().begin() + std::ptrdiff_t(alertsBefore), host_.Alerts().end());
        answer.calls = host_.Calls();
        for (const ServiceCall& made : answer.calls) servicesCalled_.insert(made.service);
        return answer;
    }

    // Invokes and judges: empty when the invocation kept every rule.
    std::string InvokeAndJudge(const Call& call, bool fullHost, Answer* out = nullptr) {
        if (call.region) host_.Current().selection = *call.region;
        const Before before = Snapshot();
        const Answer answer = Invoke(call);
        if (out) *out = answer;
        return Judge(call, before, answer, {CommandOf(call.item), fullHost});
    }

    std::string Judge(const Call& call, const Before& before, const Answer& answer,
                      const Expectation& expect);

    const std::set<std::string>& ServicesCalled() const { return servicesCalled_; }

private:
    const Settings& settings_;
    Host host_;
    AlertWatcher watcher_;
    std::unique_ptr<PluginModule> module_;
    std::vector<const KnownCommand*> commands_;
    std::set<std::string> servicesCalled_;
};

// What an invocation may change: the measure records of the selected measures, and the entries
// of the selected staves in them with the detail records of those entries.
struct Area {
    int firstMeasure = 0, lastMeasure = -1;
    std::set<int> staves;
    std::set<std::int32_t> entryNumbers;

    bool HasMeasure(int measure) const { return measure >= firstMeasure && measure <= lastMeasure; }
    bool HasCell(int staff, int measure) const { return HasMeasure(measure) && staves.count(staff); }
    std::string Name() const {
        return "measures " + std::to_string(firstMeasure) + "-" + std::to_string(lastMeasure);
    }
};

Area AreaOf(const EREGION& region, const Document& before, const Document& after) {
    Area area;
    area.firstMeasure = region.startMeasure;
    area.lastMeasure = region.endMeasure;
    for (int slot = region.startSlot; slot <= region.endSlot; ++slot)
        for (const Document* document : {&before, &after})
            if (const int staff = document->StaffAt(slot)) area.staves.insert(staff);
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

std::string Session::Judge(const Call& call, const Before& before, const Answer& answer,
                           const Expectation& expect) {
    const std::string what = Describe(call) + ": ";
    const Document& now = host_.Current();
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
    std::string reason =
        FirstRecordChange(before.document, now,
                          [&](std::uint32_t tag, const RecordKey& key, const RecordBytes* was,
                              const RecordBytes* is) -> std::string {
                              if (tag == measure_record::Tag && area.HasMeasure(key.Item())) return "";
                              if (IsEntryDetailTag(tag) && area.entryNumbers.count(EntryDetailNumber(key)))
                                  return "";
                              return RecordName(tag, key) + " " + HowChanged(was, is) +
                                     " outside the selection (" + area.Name() + ")";
                          });
    if (reason.empty())
        reason =
            FirstEntryChange(before.document, now, [&](int staff, int measure, int layer) -> std::string {
                if (area.HasCell(staff, measure)) return "";
                return "the entries of staff " + std::to_string(staff) + ", measure " +
                       std::to_string(measure) + ", layer " + std::to_string(layer) +
                       " changed outside the selection (" + area.Name() + ", slots " +
                       std::to_string(region.startSlot) + "-" + std::to_string(region.endSlot) + ")";
            });
    if (!reason.empty()) return what + reason;
    if (!expect.command) return "";

    // A known command: its own contract.
    const KnownCommand& command = *expect.command;
    const std::string contract = std::string(" (") + command.menuText + ")";
    if (!call.region || !WholeMeasures(*call.region)) {
        if (answer.result != 0)
            return what + "answered " + std::to_string(answer.result) +
                   "; the command refuses a selection that is not made of whole measures" + contract;
        const bool refusal = answer.alerts.size() == 1 &&
                             answer.alerts[0].caption == command.refusalCaption &&
                             answer.alerts[0].text == command.refusalText;
        if (!refusal) {
            const std::string shown = answer.alerts.size() == 1
                                          ? "the alert \"" + Printable(answer.alerts[0].caption) + ": " +
                                                Printable(answer.alerts[0].text) + "\""
                                          : Plural(answer.alerts.size(), "alert", "alerts");
            return what + "showed " + shown + "; the refusal is the one alert \"" + command.refusalCaption +
                   ": " + command.refusalText + "\"" + contract;
        }
        for (const ServiceCall& made : answer.calls)
            if (made.service == "FX_LoadEData")
                return what + "loaded records although it refused the selection" + contract;
        reason = Untouched(before.document, now);
        return reason.empty() ? "" : what + reason + " although the selection was refused" + contract;
    }
    if (answer.result != 1)
        return what + "answered " + std::to_string(answer.result) + " for a selection of whole measures" +
               contract;
    if (!answer.alerts.empty())
        return what + "showed the alert \"" + Printable(answer.alerts[0].caption) + ": " +
               Printable(answer.alerts[0].text) + "\" for a selection of whole measures" + contract;
    if (expect.fullHost) {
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
    // The host's spacing changes the selected measures; the restore puts back every record it
    // loaded. A host that lacks services may keep it from restoring, never from more.
    Document spaced = before.document;
    ApplyNoteSpacing(spaced);
    reason = FirstRecordChange(
        before.document, now,
        [&](std::uint32_t tag, const RecordKey& key, const RecordBytes* was,
            const RecordBytes* is) -> std::string {
            if (!expect.fullHost) {
                const RecordBytes* left = spaced.Find(tag, key);
                if (is && left && *is == *left) return "";
            }
            std::string text = RecordName(tag, key) + " is not as the command leaves it: ";
            if (tag == measure_record::Tag && was && is)
                text += "width " + WidthOf(was) + " before, " + WidthOf(is) + " after";
            else
                text += HowChanged(was, is);
            return text + (expect.fullHost
                               ? "; the restore writes back every selected measure as it was loaded"
                               : "; a selected measure is either restored or as the host's spacing left it");
        });
    if (reason.empty())
        reason = FirstEntryChange(before.document, now, [](int staff, int measure, int layer) {
            return "the entries of staff " + std::to_string(staff) + ", measure " + std::to_string(measure) +
                   ", layer " + std::to_string(layer) + " changed; the command changes no entry";
        });
    return reason.empty() ? "" : what + reason + contract;
}

// ---------------------------------------------------------------------------------------------
// The exports of a module file

#ifndef _WIN32
// The names the shared object exports: the defined global and weak symbols of its dynamic symbol
// table with default or protected visibility. Empty `error` on success.
template <class Header, class Section, class Symbol>
std::vector<std::string> ElfExportsOf(const std::vector<std::uint8_t>& file, std::string& error) {
    std::vector<std::string> names;
    const auto fail = [&](const char* why) {
        error = why;
        return std::vector<std::string>{};
    };
    const auto read = [&](std::size_t offset, auto& value) {
        if (offset > file.size() || file.size() - offset < sizeof value) return false;
        std::memcpy(&value, file.data() + offset, sizeof value);
        return true;
    };
    Header header;
    if (!read(0, header)) return fail("the file is too short for an ELF header");
    if (header.e_shoff == 0 || header.e_shnum == 0) return fail("the file has no section headers");
    if (header.e_shentsize < sizeof(Section)) return fail("the section headers are too small");
    const auto section = [&](std::size_t index, Section& out) {
        return index < header.e_shnum && read(std::size_t(header.e_shoff) + index * header.e_shentsize, out);
    };
    for (std::size_t index = 0; index < header.e_shnum; ++index) {
        Section symbols;
        if (!section(index, symbols)) return fail("a section header lies outside the file");
        if (symbols.sh_type != SHT_DYNSYM) continue;
        Section strings;
        if (!section(symbols.sh_link, strings) || strings.sh_offset > file.size() ||
            file.size() - strings.sh_offset < strings.sh_size)
            return fail("the dynamic symbol names lie outside the file");
        if (symbols.sh_entsize < sizeof(Symbol)) return fail("the dynamic symbols are too small");
        const std::size_t count = std::size_t(symbols.sh_size / symbols.sh_entsize);
        for (std::size_t i = 1; i < count; ++i) {
            Symbol symbol;
            if (!read(std::size_t(symbols.sh_offset) + i * symbols.sh_entsize, symbol))
                return fail("a dynamic symbol lies outside the file");
            const int binding = symbol.st_info >> 4, type = symbol.st_info & 0xF,
                      visibility = symbol.st_other & 3;
            if (symbol.st_shndx == SHN_UNDEF ||
                (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) ||
                (visibility != STV_DEFAULT && visibility != STV_PROTECTED) || type == STT_SECTION ||
                type == STT_FILE)
                continue;
            if (symbol.st_name >= strings.sh_size) return fail("a symbol name lies outside its table");
            const char* name =
                reinterpret_cast<const char*>(file.data() + strings.sh_offset + symbol.st_name);
            names.emplace_back(name, strnlen(name, std::size_t(strings.sh_size - symbol.st_name)));
        }
        return names;
    }
    return fail("the file has no dynamic symbol table");
}

std::vector<std::string> ModuleExports(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> file(in ? std::size_t(std::max<std::streamoff>(in.tellg(), 0)) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(file.data()), std::streamsize(file.size()));
    if (!in) file.clear();
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        error = "the file is not an ELF object";
        return {};
    }
    if (file[EI_DATA] != ELFDATA2LSB) {
        error = "the file is not little-endian";
        return {};
    }
    if (file[EI_CLASS] == ELFCLASS64) return ElfExportsOf<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(file, error);
    if (file[EI_CLASS] == ELFCLASS32) return ElfExportsOf<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(file, error);
    error = "the file's ELF class is unknown";
    return {};
}
#else
// The names the loaded module exports, from its export directory; an export without a name
// appears as "#ordinal".
std::vector<std::string> ModuleExports(const std::string& path, std::string& error) {
    std::vector<std::string> names;
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        error = "cannot load " + path;
        return names;
    }
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || nt->Signature != IMAGE_NT_SIGNATURE) {
        error = "the module has no PE headers";
    } else {
        const IMAGE_DATA_DIRECTORY& directory =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
        if (directory.VirtualAddress != 0) {
            const auto* exports =
                reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
            const auto* nameAddresses = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
            const auto* nameOrdinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
            const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
            std::vector<bool> named(exports->NumberOfFunctions, false);
            for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
                names.emplace_back(reinterpret_cast<const char*>(base + nameAddresses[i]));
                if (nameOrdinals[i] < named.size()) named[nameOrdinals[i]] = true;
            }
            for (DWORD i = 0; i < exports->NumberOfFunctions; ++i)
                if (functions[i] != 0 && !named[i]) names.push_back("#" + std::to_string(exports->Base + i));
        }
    }
    FreeLibrary(module);
    return names;
}
#endif

// ---------------------------------------------------------------------------------------------
// The checks

// One run of one check: what it is given, and the services it reports.
struct CheckRun {
    const Settings& settings;
    std::string parameter;
    std::vector<std::string> services;
};

Verdict CheckLoad(CheckRun& run) {
    Session session(run.settings);
    const std::string error = session.Load();
    if (!error.empty()) return Failed(error);
    return Passed("loads, and finds all six entry points");
}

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
    if (!missing.empty()) return Failed("does not export " + Join(missing));
    if (!extra.empty()) {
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
    const Before before = session.Snapshot();
    const std::uint32_t codes[] = {FrameworkVersion, 0x10000000, 0xFFFFFFFF, 0x0A000000, 0x05000000, 0};
    std::vector<std::string> odd;
    for (const std::uint32_t code : codes) {
        const std::uint32_t first = session.module().version(code), second = session.module().version(code);
        if (first != second)
            return Failed("answered " + Hex(first) + " and then " + Hex(second) + " for the host code " +
                          Hex(code));
        if (first == 0) return Failed("answered 0 for the host code " + Hex(code));
        if (first != PluginInterfaceVersion) odd.push_back(Hex(first) + " for " + Hex(code));
    }
    if (std::string damage = Untouched(before.document, session.host().Current()); !damage.empty())
        return Failed("the handshake changed the document: " + damage);
    if (!odd.empty())
        return Warned("answers " + Join(odd) + "; this host speaks " + Hex(PluginInterfaceVersion));
    return Passed("answers " + Hex(PluginInterfaceVersion) + " for each of " +
                  std::to_string(std::size(codes)) + " host codes, the same every time");
}

Verdict CheckInit(CheckRun& run) {
    Session session(run.settings);
    session.Use(StandardDocument(run.settings));
    const Before before = session.Snapshot();
    std::vector<std::string> cleared;
    for (const std::uint32_t given : {0x00000006u, 0xFFFF0000u}) {
        if (std::string error = session.Load(); !error.empty()) return Failed(error);
        session.module().version(session.host().Version());
        std::uint32_t options = given;
        const std::uint32_t answer = session.module().init(0, &options);
        if (answer == 0) return Failed("answered 0: the plug-in refuses to start");
        if ((options & given) != given) cleared.push_back(Hex(given) + " became " + Hex(options));
        session.Unload();
    }
    if (std::string damage = Untouched(before.document, session.host().Current()); !damage.empty())
        return Failed("init changed the document: " + damage);
    if (!cleared.empty()) return Warned("init cleared option bits the host had set: " + Join(cleared));
    return Passed("answers non-zero and keeps the host's option bits");
}

Verdict CheckEnumerate(CheckRun& run) {
    Session session(run.settings);
    session.Use(StandardDocument(run.settings));
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    const Before before = session.Snapshot();
    std::string problem;
    const std::vector<MenuBuffer> items = session.Enumerate(problem);
    if (!problem.empty()) return Failed(problem);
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
    const int rounds = 2 + run.settings.level;
    for (int round = 1; round <= rounds; ++round) {
        // Half-way, an invocation: what a command does must not change the menu.
        if (round == rounds / 2 && !first.empty()) {
            const std::string fault = session.InvokeAndJudge({0, Region(2, 4, 1, 2)}, true);
            if (!fault.empty()) return Failed(fault);
        }
        const std::vector<MenuBuffer> again = session.Enumerate(problem);
        if (!problem.empty()) return Failed("enumeration " + std::to_string(round + 1) + ": " + problem);
        if (again.size() != first.size())
            return Failed("enumeration " + std::to_string(round + 1) + " gives " +
                          std::to_string(again.size()) + " items, the first gave " +
                          std::to_string(first.size()));
        for (std::size_t i = 0; i < first.size(); ++i)
            if (!again[i].SameRecord(first[i]))
                return Failed("enumeration " + std::to_string(round + 1) + " fills item " +
                              std::to_string(i) + " differently from the first");
    }
    return Passed(std::to_string(rounds + 1) + " enumerations, one after an invocation, fill the same bytes");
}

Verdict CheckTerminate(CheckRun& run) {
    Session session(run.settings);
    session.Use(StandardDocument(run.settings));
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    const Before before = session.Snapshot();
    std::string problem;
    session.Enumerate(problem);
    session.module().terminate(0);
    session.Unload();
    if (std::string damage = Untouched(before.document, session.host().Current()); !damage.empty())
        return Failed("terminating changed the document: " + damage);
    return Passed("terminates and unloads, the document untouched");
}

Verdict CheckCycles(CheckRun& run) {
    Session session(run.settings);
    const int cycles = 3 * run.settings.level;
    std::vector<MenuBuffer> first;
    std::vector<std::uint32_t> firstAnswers;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const std::string when = "cycle " + std::to_string(cycle) + ": ";
        if (std::string error = session.Start(); !error.empty()) return Failed(when + error);
        std::string problem;
        const std::vector<MenuBuffer> items = session.Enumerate(problem);
        if (!problem.empty()) return Failed(when + problem);
        if (cycle == 1) first = items;
        if (items.size() != first.size() ||
            !std::equal(items.begin(), items.end(), first.begin(),
                        [](const MenuBuffer& a, const MenuBuffer& b) { return a.SameRecord(b); }))
            return Failed(when + "enumerates other menu items than in cycle 1");
        for (std::size_t item = 0; item < items.size(); ++item) {
            session.Use(StandardDocument(run.settings));
            Answer answer;
            const std::string fault = session.InvokeAndJudge({int(item), Region(2, 4, 1, 2)}, true, &answer);
            if (!fault.empty()) return Failed(when + fault);
            if (cycle == 1) firstAnswers.push_back(answer.result);
            if (answer.result != firstAnswers[item])
                return Failed(when + "item " + std::to_string(item) + " answered " +
                              std::to_string(answer.result) + ", in cycle 1 " +
                              std::to_string(firstAnswers[item]));
        }
        session.module().terminate(0);
        session.Unload();
        if (const std::size_t loans = session.host().OutstandingLoans())
            return Failed(when + Plural(loans, "frame loan", "frame loans") + " outstanding after unloading");
        if (session.host().OpenEdits() || session.host().OpenMassEdits())
            return Failed(when + "an edit bracket is open after unloading");
    }
    return Passed(
        std::to_string(cycles) +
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
    for (std::size_t item = 0; item < items.size() && fault.empty(); ++item) {
        for (const Call& call :
             {Call{int(item), Region(2, 4, 1, 2)}, Call{int(item), Region(2, 4, 1, 2, 0, 1024)}}) {
            session.Use(StandardDocument(run.settings));
            Answer answer;
            fault = session.InvokeAndJudge(call, true, &answer);
            if (!fault.empty()) break;
            answers.push_back(std::to_string(answer.result));
        }
    }
    run.services.assign(session.ServicesCalled().begin(), session.ServicesCalled().end());
    if (!fault.empty()) return Failed(fault);
    if (items.empty()) return Skipped("the plug-in enumerates no menu item");
    return Passed("answered " + Join(answers, "/") + " for whole measures/part of a measure; called " +
                  (run.services.empty() ? std::string("no host service") : Join(run.services)));
}

// Entry points called in an order the host never uses.
struct OutOfOrderCase {
    const char* name;
    Verdict (*run)(Session&, CheckRun&);
};

Verdict InvokeBeforeInit(Session& session, CheckRun& run) {
    session.Use(StandardDocument(run.settings));
    if (std::string error = session.Load(); !error.empty()) return Failed(error);
    // No handshake and no init: the commands are not known yet, so only the common rules hold.
    const Call call{0, Region(2, 3, 1, 2)};
    const Before before = session.Snapshot();
    const Answer answer = session.Invoke(call);
    if (std::string fault = session.Judge(call, before, answer, {}); !fault.empty()) return Failed(fault);
    return Passed("invoked before the handshake and init: answered " + std::to_string(answer.result) +
                  ", nothing outside the selection changed, nothing left lent or open");
}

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

Verdict EnumeratePastEnd(Session& session, CheckRun& run) {
    session.Use(StandardDocument(run.settings));
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    std::string problem;
    const auto count = std::uint32_t(session.Enumerate(problem).size());
    const Before before = session.Snapshot();
    std::vector<std::string> answered;
    for (const std::uint32_t index : {count, count + 1, count + 10, 255u, 0x7FFFu}) {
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

const OutOfOrderCase outOfOrderCases[] = {
    {"invoke-before-init", InvokeBeforeInit}, {"init-twice", InitTwice},
    {"terminate-twice", TerminateTwice},      {"enumerate-past-end", EnumeratePastEnd},
    {"negative-index", NegativeIndexes},
};

Verdict CheckOutOfOrder(CheckRun& run) {
    for (const OutOfOrderCase& order : outOfOrderCases)
        if (run.parameter == order.name) {
            Session session(run.settings);
            return order.run(session, run);
        }
    return Failed("no such case: " + run.parameter);
}

// Selections on generated documents.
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
    {"one-measure", 8, 2, 3, 3, 1, 0, 0, MeasureEnd, false, 1},
    {"many-measures", 24, 2, 4, 20, 1, 0, 0, MeasureEnd, false, 1},
    {"whole-document", 12, 3, 1, 0, 1, 0, 0, MeasureEnd, false, 1},
    {"partial-measure-end", 8, 2, 2, 4, 1, 0, 0, 1024, false, 1},
    {"partial-measure-start", 8, 2, 2, 4, 1, 0, 512, MeasureEnd, false, 1},
    {"one-staff-of-several", 6, 4, 2, 5, 2, 2, 0, MeasureEnd, false, 1},
    {"null-record", 6, 2, 1, 0, 1, 0, 0, MeasureEnd, true, 1},
    {"empty-document", 0, 1, 1, 1, 1, 1, 0, MeasureEnd, false, 1},
    {"32767-measures", -1, 1, 0, 0, 1, 0, 0, MeasureEnd, false, 2},
};

Document SelectionDocument(const SelectionCase& selection, const Settings& settings) {
    if (selection.measures < 0) return LargestDocument();
    if (selection.measures == 0) {
        Document document;
        for (int staff = 1; staff <= selection.staves; ++staff) document.AddStaff(staff);
        document.selection = document.WholeDocument();
        return document;
    }
    return GenerateDocument(selection.measures, selection.staves, settings.seed);
}

Verdict CheckSelection(CheckRun& run) {
    const auto found = std::find_if(std::begin(selectionCases), std::end(selectionCases),
                                    [&](const SelectionCase& c) { return run.parameter == c.name; });
    if (found == std::end(selectionCases)) return Failed("no such case: " + run.parameter);
    const SelectionCase& selection = *found;
    if (run.settings.level < selection.minimumLevel)
        return Skipped("runs from level " + std::to_string(selection.minimumLevel));
    Session session(run.settings);
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    std::string problem;
    const std::size_t items = session.Enumerate(problem).size();
    if (items == 0) return Skipped("the plug-in enumerates no menu item");
    std::vector<std::string> answers;
    for (std::size_t item = 0; item < items; ++item) {
        const Document& document = session.Use(SelectionDocument(selection, run.settings));
        const int measures = document.MeasureCount(), slots = document.SlotCount();
        Call call{int(item), std::nullopt};
        if (!selection.nullRecord) {
            const int last = selection.lastMeasure ? selection.lastMeasure : std::max(measures, 1);
            call.region = Region(
                selection.firstMeasure ? selection.firstMeasure : last, last, selection.firstSlot,
                selection.lastSlot ? selection.lastSlot : std::max(slots, 1), selection.from, selection.to);
        }
        Answer answer;
        if (std::string fault = session.InvokeAndJudge(call, true, &answer); !fault.empty())
            return Failed(fault);
        answers.push_back(std::to_string(answer.result));
    }
    return Passed(
        (items == 1 ? "answered " : "the items answered ") + Join(answers, "/") +
        (session.CommandOf(0) ? "; the command's contract held" : "; nothing outside the selection changed"));
}

// The standard invocations, whole measures and part of a measure, of every item, each on a
// fresh document, with the host as it is configured.
Verdict InvokeEveryItem(Session& session, CheckRun& run, bool fullHost, const std::string& what) {
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    std::string problem;
    const std::size_t items = session.Enumerate(problem).size();
    if (items == 0) return Skipped("the plug-in enumerates no menu item");
    std::vector<std::string> answers;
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

const std::uint32_t olderHosts[] = {0x0E000000, 0x0B020000, 0x0B01FFFF, 0x0A000000,
                                    0x09FFFFFF, 0x08000000, 0x05000000, 0x00000000};

Verdict CheckOlderHost(CheckRun& run) {
    std::size_t used = 0;
    std::uint32_t code = 0;
    try {
        code = std::uint32_t(std::stoul(run.parameter, &used, 0));
    } catch (...) {
        used = 0;
    }
    if (used == 0 || used != run.parameter.size()) return Failed("not a version code: " + run.parameter);
    Session session(run.settings);
    session.host().SetVersion(code);
    return InvokeEveryItem(session, run, true, "a host of version " + Hex(code));
}

// Invocations in a seeded random order on one document, twice from the same start: the answers,
// alerts and documents must agree step by step, and nothing may pile up.
Verdict CheckRepeated(CheckRun& run) {
    Session session(run.settings);
    if (std::string error = session.Start(); !error.empty()) return Failed(error);
    std::string problem;
    const std::size_t items = session.Enumerate(problem).size();
    if (items == 0) return Skipped("the plug-in enumerates no menu item");

    constexpr int measures = 16, staves = 3;
    std::mt19937 random(run.settings.seed);
    const auto below = [&](int n) { return int(random() % std::uint32_t(n)); };
    std::vector<Call> calls;
    const int steps = 4 * run.settings.level;
    for (int step = 0; step < steps; ++step) {
        Call call{below(int(items)), std::nullopt};
        const int kind = below(20);
        if (kind > 0) {
            const int first = 1 + below(measures), last = first + below(measures - first + 1);
            const int firstSlot = 1 + below(staves), lastSlot = firstSlot + below(staves - firstSlot + 1);
            call.region = Region(first, last, firstSlot, lastSlot);
            if (kind <= 4) call.region->endPosition = 256 * (1 + below(16));
            if (kind == 5) call.region->startPosition = 256 * (1 + below(15));
            if (kind == 6) *call.region = Region(1, measures, 1, staves);
        }
        calls.push_back(call);
    }

    struct Step {
        std::uint32_t result;
        std::vector<std::string> alerts;
        std::uint64_t fingerprint;
    };
    const Document start = GenerateDocument(measures, staves, run.settings.seed);
    std::vector<Step> runs[2];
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
        if (session.CommandOf(0) && items == 1)
            if (std::string damage = Untouched(start, session.host().Current()); !damage.empty())
                return Failed("after " + std::to_string(calls.size()) + " invocations: " + damage +
                              "; the command leaves every record as it found it");
    }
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

struct Family {
    const char* name;
    Verdict (*run)(CheckRun&);
};

const Family families[] = {
    {"load", CheckLoad},
    {"exports", CheckExports},
    {"handshake", CheckHandshake},
    {"init", CheckInit},
    {"enumerate", CheckEnumerate},
    {"enumerate-stable", CheckEnumerateStable},
    {"terminate", CheckTerminate},
    {"load-unload-cycles", CheckCycles},
    {"invoke", CheckInvoke},
    {"out-of-order", CheckOutOfOrder},
    {"selection", CheckSelection},
    {"withheld", CheckWithheld},
    {"older-host", CheckOlderHost},
    {"repeated", CheckRepeated},
};

// ---------------------------------------------------------------------------------------------
// Running a check, here or in a process of its own

// The lines a check's process reports, among whatever else the plug-in prints.
constexpr char Marker[] = "fxhost-validate ";

std::string OneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

// Runs the named check in this process and answers its report.
std::string RunCheckHere(const std::string& name, const Settings& settings) {
    const std::size_t slash = name.find('/');
    CheckRun run{settings, slash == std::string::npos ? "" : name.substr(slash + 1), {}};
    Verdict verdict = Failed("no such check: " + name);
    try {
        for (const Family& family : families)
            if (name.substr(0, slash) == family.name) verdict = family.run(run);
    } catch (const std::exception& error) {
        verdict = Failed(std::string("an exception reached the host: ") + error.what());
    } catch (...) {
        verdict = Failed("an exception reached the host");
    }
    std::string report;
    for (const std::string& service : run.services)
        report += std::string(Marker) + "service " + service + "\n";
    report += std::string(Marker) + "verdict " + OutcomeName(verdict.outcome) + " " +
              OneLine(verdict.reason) + "\n";
    return report;
}

struct CheckResult {
    std::string name;
    Verdict verdict;
    double seconds = 0;
    std::vector<std::string> services;
};

// How the check's process ended.
struct ProcessEnd {
    bool timedOut = false;
    bool crashed = false;  // ended by a signal or an exception
    std::string crash;     // what ended it
    int status = 0;        // the exit status otherwise
    std::string report;    // what the check reported
    std::string output;    // what the process printed
};

// The sanitizer's or runtime's own words about a crash, from what the process printed.
std::string CrashWords(const std::string& output) {
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        for (const char* mark : {"ERROR: ", "runtime error: "}) {
            const std::size_t at = line.find(mark);
            if (at == std::string::npos) continue;
            std::string words = line.substr(mark[0] == 'E' ? at + std::strlen(mark) : at);
            const std::size_t pc = words.find(" (pc ");
            return OneLine(Printable(words.substr(0, pc)));
        }
    }
    return "";
}

CheckResult Decode(const std::string& name, const ProcessEnd& end, const Settings& settings) {
    CheckResult result{name, {}, 0, {}};
    std::optional<Verdict> reported;
    std::istringstream in(end.report);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(Marker, 0) != 0) continue;
        std::istringstream words(line.substr(std::strlen(Marker)));
        std::string kind, value;
        words >> kind >> value;
        std::string rest;
        std::getline(words, rest);
        if (kind == "service") result.services.push_back(value);
        if (kind == "verdict")
            if (auto outcome = OutcomeNamed(value))
                reported = Verdict{*outcome, rest.empty() ? rest : rest.substr(1)};
    }
    const std::string words = CrashWords(end.output);
    const std::string said = words.empty() ? "" : ": " + words;
    if (end.timedOut) {
        result.verdict = Failed("hung: no verdict within " + std::to_string(settings.timeoutSeconds) +
                                " s; the check's process was stopped");
    } else if (end.crashed) {
        result.verdict = Failed("crashed: " + end.crash + said);
    } else if (!reported) {
        result.verdict = Failed("crashed" + said + " (the check's process exited with status " +
                                std::to_string(end.status) + " without a verdict)");
    } else if (end.status != 0) {
        result.verdict = Failed("the check's process exited with status " + std::to_string(end.status) +
                                " after its verdict (" + OutcomeName(reported->outcome) + ": " +
                                reported->reason + ")" + said);
    } else {
        result.verdict = *reported;
    }
    return result;
}

#ifndef _WIN32
ProcessEnd RunInProcessOfItsOwn(const std::string& name, const Settings& settings) {
    ProcessEnd end;
    int report[2], output[2];
    if (pipe(report) != 0 || pipe(output) != 0) {
        end.crashed = true;
        end.crash = "cannot make a pipe";
        return end;
    }
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The plug-in's output and the sanitizers' reports go to the validator, not the terminal.
        close(report[0]);
        close(output[0]);
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        close(output[1]);
        const std::string text = RunCheckHere(name, settings);
        for (std::size_t written = 0; written < text.size();) {
            const ssize_t n = write(report[1], text.data() + written, text.size() - written);
            if (n <= 0) break;
            written += std::size_t(n);
        }
        std::fflush(nullptr);
        _exit(0);
    }
    close(report[1]);
    close(output[1]);
    if (child < 0) {
        close(report[0]);
        close(output[0]);
        end.crashed = true;
        end.crash = "cannot start the check's process";
        return end;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.timeoutSeconds);
    const auto remaining = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return int(std::max<long long>(left.count(), 0));
    };
    pollfd fds[2] = {{report[0], POLLIN, 0}, {output[0], POLLIN, 0}};
    std::string* into[2] = {&end.report, &end.output};
    int open = 2;
    while (open > 0 && !end.timedOut) {
        const int ready = poll(fds, 2, remaining());
        if (ready == 0) {
            end.timedOut = true;
            break;
        }
        if (ready < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, std::size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (!end.timedOut && waitpid(child, &status, WNOHANG) == 0) {
        if (remaining() == 0) {
            end.timedOut = true;
            break;
        }
        usleep(5000);
    }
    if (end.timedOut) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    } else if (WIFSIGNALED(status)) {
        end.crashed = true;
        end.crash = "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    } else {
        end.status = WEXITSTATUS(status);
    }
    for (pollfd& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    return end;
}
#else
// An argument as the Windows command line quotes it.
std::string Quoted(const std::string& argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

const struct {
    DWORD code;
    const char* what;
} exceptionNames[] = {
    {0xC0000005, "access violation"},
    {0xC00000FD, "stack overflow"},
    {0xC0000094, "integer division by zero"},
    {0xC000001D, "illegal instruction"},
    {0x80000003, "breakpoint"},
    {0xC0000409, "stack buffer overrun"},
    {0xC0000374, "heap corruption"},
    {0xC0000096, "privileged instruction"},
};

ProcessEnd RunInProcessOfItsOwn(const std::string& name, const Settings& settings) {
    ProcessEnd end;
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, sizeof program - 1);
    std::string command = Quoted(program) + " " + ValidateCheckCommand + " " + Quoted(name) + " --plugin " +
                          Quoted(settings.plugin) + " --level " + std::to_string(settings.level) +
                          " --seed " + std::to_string(settings.seed);
    if (!settings.services.empty()) command += " --services " + Quoted(Join(settings.services, ","));

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        end.crashed = true;
        end.crash = "cannot make a pipe";
        return end;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    const BOOL started =
        CreateProcessA(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        end.crashed = true;
        end.crash = "cannot start the check's process (error " + std::to_string(GetLastError()) + ")";
        return end;
    }
    // The check's output and its report share the pipe; reading while waiting keeps it from
    // filling up.
    std::string printed;
    const auto drain = [&] {
        for (DWORD available = 0;
             PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0;) {
            char buffer[4096];
            DWORD n = 0;
            if (!ReadFile(readEnd, buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr) || n == 0)
                break;
            printed.append(buffer, n);
        }
    };
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(settings.timeoutSeconds) * 1000;
    for (;;) {
        drain();
        if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) break;
        if (GetTickCount64() >= deadline) {
            end.timedOut = true;
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
    }
    drain();
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(readEnd);
    end.report = printed;
    end.output = printed;
    if (!end.timedOut && (code >= 0xC0000000 || code == 0x80000003)) {
        end.crashed = true;
        end.crash = "exception " + Hex(code);
        for (const auto& known : exceptionNames)
            if (known.code == code) end.crash += std::string(" (") + known.what + ")";
    } else {
        end.status = int(code);
    }
    return end;
}

// In a check's process: a crash ends the process with the exception's code, at once, without
// the system's crash dialog.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception) {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

CheckResult RunCheck(const std::string& name, const Settings& settings) {
    const auto started = std::chrono::steady_clock::now();
    CheckResult result = Decode(name, RunInProcessOfItsOwn(name, settings), settings);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

// ---------------------------------------------------------------------------------------------
// The report

FileResult WriteJUnit(const std::string& path, const Settings& settings,
                      const std::vector<CheckResult>& results) {
    std::size_t failures = 0, skipped = 0;
    double seconds = 0;
    for (const CheckResult& result : results) {
        failures += result.verdict.outcome == Outcome::Fail;
        skipped += result.verdict.outcome == Outcome::Skip;
        seconds += result.seconds;
    }
    std::ostringstream out;
    const std::string time = Decimal(seconds, 3);
    const std::string counts = "tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"0\" skipped=\"" +
                               std::to_string(skipped) + "\" time=\"" + time + "\"";
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuites name=\"fxhost validate\" " << counts << ">\n"
        << "  <testsuite name=\"" << XmlText(Printable(settings.plugin)) << "\" " << counts << ">\n"
        << "    <properties>\n"
        << "      <property name=\"level\" value=\"" << settings.level << "\"/>\n"
        << "      <property name=\"seed\" value=\"" << settings.seed << "\"/>\n"
        << "    </properties>\n";
    for (const CheckResult& result : results) {
        out << "    <testcase classname=\"validate\" name=\"" << XmlText(Printable(result.name))
            << "\" time=\"" << Decimal(result.seconds, 3) << "\">";
        const std::string reason = XmlText(Printable(result.verdict.reason));
        switch (result.verdict.outcome) {
            case Outcome::Fail:
                out << "<failure message=\"" << reason << "\"/>";
                break;
            case Outcome::Skip:
                out << "<skipped message=\"" << reason << "\"/>";
                break;
            default:
                out << "<system-out>" << OutcomeName(result.verdict.outcome) << ": " << reason
                    << "</system-out>";
        }
        out << "</testcase>\n";
    }
    out << "  </testsuite>\n</testsuites>\n";
    return WriteWholeFile(path, [&](std::ostream& file) { file << CompleteText(out); });
}

// ---------------------------------------------------------------------------------------------
// The command line

long long Number(const std::string& option, const std::string& text, long long low, long long high) {
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used, 0);
    } catch (...) {
        used = 0;
    }
    if (text.empty() || used != text.size()) throw UsageError{option + ": not a number: " + text};
    if (value < low || value > high)
        throw UsageError{option + ": " + text + " is outside " + std::to_string(low) + " to " +
                         std::to_string(high)};
    return value;
}

Settings Parse(int argc, char** argv, int first, bool check) {
    Settings settings;
    std::set<std::string> given;
    for (int i = first; i < argc; ++i) {
        const std::string option = argv[i];
        const std::vector<std::string> known =
            check ? std::vector<std::string>{"--plugin", "--level", "--seed", "--services"}
                  : std::vector<std::string>{"--plugin", "--level",   "--seed",
                                             "--junit",  "--timeout", "--check"};
        if (std::find(known.begin(), known.end(), option) == known.end())
            throw UsageError{"unknown option " + option};
        if (i + 1 >= argc) throw UsageError{option + " needs a value"};
        if (!given.insert(option).second) throw UsageError{option + " is given twice"};
        const std::string value = argv[++i];
        if (option == "--plugin") settings.plugin = value;
        if (option == "--level") settings.level = int(Number(option, value, 1, 10));
        if (option == "--seed") settings.seed = std::uint32_t(Number(option, value, 0, 0xFFFFFFFFLL));
        if (option == "--junit") settings.junit = value;
        if (option == "--timeout") settings.timeoutSeconds = int(Number(option, value, 1, 3600));
        if (option == "--check") settings.only = Split(value, ',');
        if (option == "--services") settings.services = Split(value, ',');
    }
    if (settings.plugin.empty()) throw UsageError{"validate needs --plugin FILE"};
    for (const std::string& wanted : settings.only)
        if (std::none_of(std::begin(families), std::end(families), [&](const Family& family) {
                return wanted.substr(0, wanted.find('/')) == family.name;
            }))
            throw UsageError{"--check: there is no check " + wanted};
    return settings;
}

bool Chosen(const Settings& settings, const std::string& name) {
    if (settings.only.empty()) return true;
    return std::any_of(settings.only.begin(), settings.only.end(), [&](const std::string& wanted) {
        return name == wanted || name.rfind(wanted + "/", 0) == 0;
    });
}

// Every check, in the order they run; the withheld services follow from the invoke check.
std::vector<std::string> ChecksBefore() {
    std::vector<std::string> names = {"load",      "exports",          "handshake", "init",
                                      "enumerate", "enumerate-stable", "terminate", "load-unload-cycles",
                                      "invoke"};
    for (const OutOfOrderCase& order : outOfOrderCases)
        names.push_back(std::string("out-of-order/") + order.name);
    for (const SelectionCase& selection : selectionCases)
        names.push_back(std::string("selection/") + selection.name);
    return names;
}

std::vector<std::string> ChecksAfter() {
    std::vector<std::string> names;
    for (const std::uint32_t code : olderHosts) names.push_back("older-host/" + Hex(code));
    names.push_back("repeated");
    return names;
}

int Validate(Settings settings) {
    std::cout << "validating " << settings.plugin << " at level " << settings.level << ", seed "
              << settings.seed << "\n";
    std::vector<CheckResult> results;
    bool loads = true;
    const auto report = [&](CheckResult result) {
        std::cout << OutcomeName(result.verdict.outcome) << " " << result.name << ": "
                  << result.verdict.reason << std::endl;
        results.push_back(std::move(result));
    };
    const auto run = [&](const std::string& name) {
        if (!Chosen(settings, name)) return;
        if (!loads) return report({name, Skipped("the plug-in does not load"), 0, {}});
        CheckResult result = RunCheck(name, settings);
        if (name == "load" && result.verdict.outcome == Outcome::Fail) loads = false;
        if (name == "invoke") settings.services = result.services;
        report(std::move(result));
    };

    bool discovered = false;
    for (const std::string& name : ChecksBefore()) {
        run(name);
        discovered = discovered || (name == "invoke" && Chosen(settings, name));
    }
    const bool anyWithheld =
        Chosen(settings, "withheld") ||
        std::any_of(settings.only.begin(), settings.only.end(),
                    [](const std::string& wanted) { return wanted.rfind("withheld/", 0) == 0; });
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
                        {}});
        } else {
            names.push_back("withheld/all");
        }
        for (const std::string& name : names) run(name);
    }
    for (const std::string& name : ChecksAfter()) run(name);

    std::size_t counts[4] = {};
    for (const CheckResult& result : results) ++counts[int(result.verdict.outcome)];
    std::cout << "validate: " << Plural(results.size(), "check", "checks") << ": "
              << counts[int(Outcome::Pass)] << " passed, " << counts[int(Outcome::Fail)] << " failed, "
              << counts[int(Outcome::Warn)] << " warned, " << counts[int(Outcome::Skip)] << " skipped"
              << std::endl;
    if (!settings.junit.empty()) {
        if (const FileResult written = WriteJUnit(settings.junit, settings, results); !written) {
            std::cerr << "fxhost: --junit: " << written.error << "\n";
            return 1;
        }
    }
    return counts[int(Outcome::Fail)] ? 1 : 0;
}

}  // namespace

int ValidateMain(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == ValidateCheckCommand) {
            if (argc < 3) throw UsageError{"which check?"};
#ifdef _WIN32
            SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
            SetUnhandledExceptionFilter(EndOnCrash);
#endif
            const Settings settings = Parse(argc, argv, 3, true);
            std::cout << RunCheckHere(argv[2], settings) << std::flush;
            return 0;
        }
        return Validate(Parse(argc, argv, 2, false));
    } catch (const UsageError& error) {
        std::cerr << "fxhost: " << error.message << "\n" << usage;
        return 2;
    }
}

}  // namespace fxhost
