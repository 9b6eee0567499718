// The substitute host: it plays the notation program's part for a plug-in, with documents,
// the FX_ services it exports by name, and a record of everything the plug-in asked of it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/hostdocument.h"
#include "platform/fxplatform.h"

namespace fxhost {

// One service call that reached the host, as it arrived (arguments already narrowed by the
// plug-in's binding). `text` is its trace line.
struct ServiceCall {
    std::string service;
    std::vector<fxword> arguments;
    std::string text;
    // For record services: the tag and the key's first two words (for entry details, the low
    // word of the entry number and the incidence that follows it).
    std::uint32_t tag = 0;
    std::uint16_t item = 0;
    std::int16_t incidence = 0;
    std::uint32_t Version() const { return arguments.empty() ? 0 : std::uint32_t(arguments.back()); }
};

// An alert the plug-in showed: a message box, or a host alert through FX_AlertMessage.
struct Alert {
    std::string caption;
    std::string text;
    std::uint32_t style = 0;
    bool throughHost = false;  // FX_AlertMessage rather than a message box
};

// A window-system call the binding made in place of a host service.
struct WindowCall {
    std::string call;  // "GetDlgItem" or "ShowWindow"
    fxword window = 0;
    int value = 0;  // the item number or the show command
};

class Host {
public:
    // The host becomes the active host: the exported services act on its documents.
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The one active host, or null.
    static Host* Active();

    // Documents: several may be open, one is current. Numbers start at 1.
    int Open(Document document);
    Document& Current() {
        if (current_ == 0) Open(Document{});
        return *currentDocument_;
    }
    int CurrentNumber() const { return current_; }
    bool SetCurrent(int number);
    Document* Find(int number);
    int NextDocument(int after) const;  // 0 when there is none

    // What the host offers.
    void SetVersion(std::uint32_t version) { version_ = version; }
    std::uint32_t Version() const { return version_; }
    void Withhold(const std::string& service) { withheld_.insert(service); }
    void Provide(const std::string& service) { withheld_.erase(service); }
    bool Offers(const std::string& service) const;
    // Installs or replaces the host's implementation of a service (tests use it to observe
    // arguments of services the host does not implement itself).
    void Implement(const std::string& service, FARPROC proc);
    // The implementation of a service, whether offered or not; null when the host has none.
    FARPROC Service(const std::string& service) const;
    // Names of all services the host implements, in name order.
    std::vector<std::string> ServiceNames() const;

    // Refusals: loads or saves of a tag (any item, or only the given one) that fail.
    void RefuseLoads(std::uint32_t tag, int item = -1) { refusedLoads_.insert({tag, item}); }
    void RefuseSaves(std::uint32_t tag, int item = -1) { refusedSaves_.insert({tag, item}); }
    bool LoadRefused(std::uint32_t tag, std::uint16_t item) const;
    bool SaveRefused(std::uint32_t tag, std::uint16_t item) const;

    // What the plug-in did.
    const std::vector<ServiceCall>& Calls() const { return calls_; }
    std::vector<ServiceCall> CallsOf(const std::string& service) const;
    std::vector<std::string> Trace() const;
    void ClearCalls() { calls_.clear(); }
    // Whether calls are recorded (on by default); off, the host only does its work, as the
    // benchmarks need.
    void SetRecording(bool on) { recording_ = on; }
    bool Recording() const { return recording_; }
    void Record(ServiceCall call);
    const std::vector<Alert>& Alerts() const { return alerts_; }
    void RecordAlert(Alert alert) { alerts_.push_back(std::move(alert)); }
    // A message box as the plug-in asked for it, whatever the box can show: a null caption is
    // recorded as "Error", the title Windows gives such a box, and a null text as empty.
    void RecordMessageBox(const char* text, const char* caption, UINT style);
    const std::vector<WindowCall>& WindowCalls() const { return windowCalls_; }
    // The answer every message box gives (IDOK by default).
    void AnswerMessageBoxesWith(int answer) { messageBoxAnswer_ = answer; }
    int MessageBoxAnswer() const { return messageBoxAnswer_; }

    // Entry frames lent to the plug-in: each holds the entries of one staff, measure and layer
    // of the current document, in the frame layout, until it is taken back.
    EXTGF2005a* LendFrame(std::uint16_t loadArgument, int slot, int measure, int layer);
    // Stores the frame's entries; entries numbered 0 get new numbers in the document (the
    // lent frame keeps its own records as they are).
    bool StoreFrame(EXTGF2005a* frame);
    // Inserts count empty entries at index, or deletes count entries from index on; the frame's
    // entries and entryCount follow.
    bool InsertEntries(EXTGF2005a* frame, int index, int count);
    bool DeleteEntries(EXTGF2005a* frame, int index, int count);
    bool TakeBackFrame(EXTGF2005a* frame);
    // The lent frame's place, for the trace; null for a frame the host never lent.
    const std::array<int, 3>* FramePlace(const EXTGF2005a* frame) const;
    std::size_t OutstandingLoans() const { return loans_.size(); }
    // Calls that named a frame the host had not lent (or had taken back already).
    int UnknownFrameCalls() const { return unknownFrameCalls_; }
    void RefuseFrameLoads(int measure = -1) { refusedFrameLoads_.insert(measure); }
    void RefuseFrameSaves(int measure = -1) { refusedFrameSaves_.insert(measure); }
    int MaxLayers() const { return maxLayers_; }
    void SetMaxLayers(int layers) { maxLayers_ = layers; }

    // Edit brackets the plug-in opened and has not closed yet: FX_StartFinaleEdit against
    // FX_EndFinaleEdit or FX_CancelFinaleEdit, and FX_StartMassEdit against FX_EndMassEdit. A
    // close without an open bracket leaves nothing open and is counted on its own.
    void OpenEdit(bool mass) { ++(mass ? openMassEdits_ : openEdits_); }
    void CloseEdit(bool mass);
    int OpenEdits() const { return openEdits_; }
    int OpenMassEdits() const { return openMassEdits_; }
    int UnmatchedEditCloses() const { return unmatchedEditCloses_; }

    // Hook run by menu commands the host does not know, and after its own ones; tests use it
    // to change the document from inside a host command.
    std::function<void(Host&, std::int32_t item)> afterMenuCommand;
    // Runs a host menu command on the current document; false for an unknown command.
    bool ExecuteMenuItem(std::int32_t item);

    // The host's interface for the platform layer, and its installation in this process
    // (the in-process way; a host program exports it instead). The installed host becomes
    // the active one.
    const fxplatform::HostInterface& PlatformInterface() const { return platform_; }
    void InstallInProcess();

    // The module handle under which the host answers for "FINALE.EXE".
    static HMODULE ModuleHandle();

private:
    static HMODULE PlatformModuleHandle(void* context, const char* name);
    static FARPROC PlatformProcAddress(void* context, HMODULE module, const char* name);
    static int PlatformMessageBox(void* context, HWND owner, const char* text, const char* caption,
                                  UINT style);
    static HWND PlatformDialogItem(void* context, HWND dialog, int item);
    static BOOL PlatformShowWindow(void* context, HWND window, int command);

    std::map<int, Document> documents_;
    int current_ = 0;
    Document* currentDocument_ = nullptr;  // the document numbered current_; documents never move
    std::uint32_t version_ = FrameworkVersion;
    std::set<std::string> withheld_;
    std::map<std::string, FARPROC> services_;
    std::set<std::pair<std::uint32_t, int>> refusedLoads_, refusedSaves_;
    std::vector<ServiceCall> calls_;
    bool recording_ = true;
    std::vector<Alert> alerts_;
    std::vector<WindowCall> windowCalls_;
    int messageBoxAnswer_ = IDOK;
    fxplatform::HostInterface platform_{};
    bool installed_ = false;

    struct FrameLoan {
        std::unique_ptr<EXTGF2005a> frame;
        std::vector<EXENTRY> entries;
        std::vector<EXTUPLET> tuplets;
        int document = 0;
        std::array<int, 3> place{};  // staff, measure, layer
    };
    FrameLoan* Loan(const EXTGF2005a* frame);
    void PointFrameAtEntries(FrameLoan& loan);
    std::map<const EXTGF2005a*, FrameLoan> loans_;
    int unknownFrameCalls_ = 0;
    std::set<int> refusedFrameLoads_, refusedFrameSaves_;
    int maxLayers_ = 4;
    int openEdits_ = 0;
    int openMassEdits_ = 0;
    int unmatchedEditCloses_ = 0;
};

}  // namespace fxhost
