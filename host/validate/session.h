// A host with one plug-in, as the checks drive it: the module loaded and unloaded on request,
// its menu-item records filled behind guard bytes, and each invocation judged by the rules
// every plug-in keeps and by the contract of a command the validator knows.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "plugins/alertwatcher.h"
#include "plugins/pluginmodule.h"
#include "services/host.h"
#include "validate/validate.h"

namespace fxhost::validation {

// A command whose contract the validator knows beyond the rules every plug-in keeps, recognised
// by the texts it enumerates.
struct KnownCommand {
    const char* displayName;
    const char* menuText;
    // The alert that refuses a selection that is not made of whole measures.
    const char* refusalCaption;
    const char* refusalText;
    // The alert, under the same caption, that says the command did not run because the host
    // lacks a service it reads or writes back the widths with.
    const char* cannotRestoreText;
    // The host menu command it runs between recording and restoring the measures.
    std::int32_t hostMenuItem;
};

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

// Why a filled menu-item record is unusable, or nothing.
std::string FieldProblem(const MenuBuffer& buffer);

struct EntryPoint {
    const char* name;
    bool (*present)(const PluginModule&);
};
inline const EntryPoint entryPoints[] = {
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

inline EREGION Region(int firstMeasure, int lastMeasure, int firstSlot, int lastSlot, std::int32_t from = 0,
                      std::int32_t to = RegionMeasureEnd) {
    EREGION region{};
    region.startMeasure = std::int16_t(firstMeasure);
    region.endMeasure = std::int16_t(lastMeasure);
    region.startSlot = std::int16_t(firstSlot);
    region.endSlot = std::int16_t(lastSlot);
    region.startPosition = from;
    region.endPosition = to;
    return region;
}

inline bool WholeMeasures(const EREGION& region) {
    return region.startPosition == 0 && region.endPosition == RegionMeasureEnd;
}

// "on measures 2-4, slots 1-2", "on measures 2-4, slots 1-2, from 0 to 1024", "with a null
// selection record"
std::string Where(const std::optional<EREGION>& region);
// "item 0 on measures 2-4, slots 1-2"
std::string Describe(const Call& call);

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
// whether the host offers everything at its own version (else a known command may refuse to
// run, with its alert, but every barline still stays where it was).
struct Expectation {
    const KnownCommand* command = nullptr;
    bool fullHost = true;
};

// One host with its documents, and one plug-in module, loaded and unloaded on request. Message
// boxes are answered for as long as it lives.
class Session {
public:
    explicit Session(const ValidateSettings& settings);
    ~Session() { Unload(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Host& host() { return host_; }
    PluginModule& module() { return *module_; }

    // Empty when the module loaded, else why not.
    std::string Load();
    void Unload() { module_.reset(); }

    // Load, handshake with the host's version code and init.
    std::string Start();

    // Every menu item from index 0 until the plug-in answers 0; `problem` names the first broken
    // rule. The items' commands are noted for the invocations.
    std::vector<MenuBuffer> Enumerate(std::string& problem);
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
    Answer Invoke(const Call& call);

    // Invokes and judges: empty when the invocation kept every rule.
    std::string InvokeAndJudge(const Call& call, bool fullHost, Answer* out = nullptr);

    // Empty when the invocation kept every rule, else the first it broke.
    std::string Judge(const Call& call, const Before& before, const Answer& answer,
                      const Expectation& expect);

    const std::set<std::string>& ServicesCalled() const { return servicesCalled_; }
    // The invocations judged by a known command's contract, and found to keep it.
    int ContractsHeld() const { return contractsHeld_; }

private:
    // The contract of a known command, for an invocation that kept the rules every plug-in keeps.
    std::string JudgeContract(const Call& call, const Before& before, const Answer& answer,
                              const Expectation& expect);

    const ValidateSettings& settings_;
    Host host_;
    AlertWatcher watcher_;
    std::unique_ptr<PluginModule> module_;
    std::vector<const KnownCommand*> commands_;
    std::set<std::string> servicesCalled_;
    int contractsHeld_ = 0;
};

}  // namespace fxhost::validation
