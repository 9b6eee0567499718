// The substitute host: documents, the services it offers, and what the plug-in asked of it.
#include "services/host.h"
#include "document/notespacing.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace fxhost {

// The host's own implementations of the FX_ services, by name (hostservices.cpp).
extern const std::pair<const char*, FARPROC> hostServices[];
// The array is declared without a bound, so its length has to come from here.
extern const std::size_t hostServiceCount;

namespace {

// Set by the host constructed or installed last; destroying that host leaves null, not the one
// before it.
Host* activeHost = nullptr;

// Ignores case, as Windows does for module names; a null name matches nothing.
bool SameModuleName(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    // Equal only if both ended together: "FINALE" against "FINALE.EXE" stops at the terminator and
    // the dot, and fails.
    return *a == *b;
}

constexpr std::int32_t NoteSpacingMenuItem = 12106;

}  // namespace

Host::Host() {
    for (std::size_t i = 0; i < hostServiceCount; ++i)
        services_[hostServices[i].first] = hostServices[i].second;
    // The first member is the context that the platform layer passes back to the static Platform
    // functions, which is how they find their host. It points at this very object, one reason a
    // Host must not be copied.
    platform_ = {this,
                 &PlatformModuleHandle,
                 &PlatformProcAddress,
                 &PlatformMessageBox,
                 &PlatformDialogItem,
                 &PlatformShowWindow};
    activeHost = this;
}

// Withdraws the interface first, since platform_ ends with this object.
Host::~Host() {
    if (installed_) fxplatform::InstallHost(nullptr);
    if (activeHost == this) activeHost = nullptr;
}

Host* Host::Active() { return activeHost; }

// Numbers go one past the highest so far, starting at 1. The first document becomes current, and
// later ones leave the choice alone. Map nodes keep their addresses, so currentDocument_ stays
// valid as more are opened.
int Host::Open(Document document) {
    const int number = documents_.empty() ? 1 : documents_.rbegin()->first + 1;
    Document& opened = documents_.emplace(number, std::move(document)).first->second;
    opened.LayOutRecords();
    if (current_ == 0) {
        current_ = number;
        currentDocument_ = &opened;
    }
    return number;
}

// An unknown number changes nothing. The number and the pointer must change together, as Current()
// tests one and returns the other.
bool Host::SetCurrent(int number) {
    Document* document = Find(number);
    if (!document) return false;
    current_ = number;
    currentDocument_ = document;
    return true;
}

Document* Host::Find(int number) {
    auto found = documents_.find(number);
    return found == documents_.end() ? nullptr : &found->second;
}

// Searches strictly past the given number, so a walk starts from 0: with documents 1 and 2 open, 0
// gives 1, 1 gives 2, and 2 gives 0, the end.
int Host::NextDocument(int after) const {
    auto next = documents_.upper_bound(after);
    return next == documents_.end() ? 0 : next->first;
}

// Withholding leaves the implementation in services_, so Provide can bring it back and Service
// still finds it.
bool Host::Offers(const std::string& service) const {
    return services_.count(service) && !withheld_.count(service);
}

void Host::Implement(const std::string& service, FARPROC proc) { services_[service] = proc; }

FARPROC Host::Service(const std::string& service) const {
    auto found = services_.find(service);
    return found == services_.end() ? nullptr : found->second;
}

std::vector<std::string> Host::ServiceNames() const {
    std::vector<std::string> names;
    for (const auto& service : services_) names.push_back(service.first);
    return names;
}

// The key with -1 stands for every item of the tag. An item is unsigned 16-bit and widens to 0
// through 65535, so it cannot be mistaken for that key.
bool Host::LoadRefused(std::uint32_t tag, std::uint16_t item) const {
    return !refusedLoads_.empty() && (refusedLoads_.count({tag, -1}) || refusedLoads_.count({tag, item}));
}

bool Host::SaveRefused(std::uint32_t tag, std::uint16_t item) const {
    return !refusedSaves_.empty() && (refusedSaves_.count({tag, -1}) || refusedSaves_.count({tag, item}));
}

std::vector<ServiceCall> Host::CallsOf(const std::string& service) const {
    std::vector<ServiceCall> calls;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(calls),
                 [&](const ServiceCall& call) { return call.service == service; });
    return calls;
}

std::vector<std::string> Host::Trace() const {
    std::vector<std::string> lines;
    for (const ServiceCall& call : calls_) lines.push_back(call.text);
    return lines;
}

// Appends without looking at recording_; a caller that honours the switch has to ask Recording()
// first.
void Host::Record(ServiceCall call) { calls_.push_back(std::move(call)); }

// Current() opens an empty document if there is none, so the spacing command always has one to
// work on. The hook runs for unknown commands too, but does not affect the answer.
bool Host::ExecuteMenuItem(std::int32_t item) {
    const bool known = item == NoteSpacingMenuItem;
    if (known) ApplyNoteSpacing(Current());
    if (afterMenuCommand) afterMenuCommand(*this, item);
    return known;
}

// The two kinds of bracket are counted apart, but share the count of unmatched closes. After one
// ordinary open, two ordinary closes take openEdits_ from 1 to 0 and then add one unmatched.
void Host::CloseEdit(bool mass) {
    int& open = mass ? openMassEdits_ : openEdits_;
    if (open > 0)
        --open;
    else
        ++unmatchedEditCloses_;
}

// The platform layer gets a pointer to platform_, so installed_ is noted for the destructor to
// withdraw it.
void Host::InstallInProcess() {
    activeHost = this;
    fxplatform::InstallHost(&platform_);
    installed_ = true;
}

HMODULE Host::ModuleHandle() {
    // Any distinct non-null value: the handle is only ever handed back to the host.
    static char module;
    // The address is the same for every Host, so the handle does not tell hosts apart; the context
    // does.
    return reinterpret_cast<HMODULE>(&module);
}

HMODULE Host::PlatformModuleHandle(void*, const char* name) {
    return SameModuleName(name, "FINALE.EXE") ? ModuleHandle() : nullptr;
}

FARPROC Host::PlatformProcAddress(void* context, HMODULE module, const char* name) {
    auto* host = static_cast<Host*>(context);
    // The null test must precede Offers, which builds a string from the name. A withheld service
    // answers null just like an unknown one.
    if (module != ModuleHandle() || !name || !host->Offers(name)) return nullptr;
    return host->Service(name);
}

void Host::RecordMessageBox(const char* text, const char* caption, UINT style) {
    RecordAlert({caption ? caption : "Error", text ? text : "", style, false});
}

// Answers at once without showing a window; the style is recorded but does not influence the
// answer.
int Host::PlatformMessageBox(void* context, HWND, const char* text, const char* caption, UINT style) {
    auto* host = static_cast<Host*>(context);
    host->RecordMessageBox(text, caption, style);
    return host->messageBoxAnswer_;
}

// The call is recorded even for a null dialog. Adding 1 keeps item 0 apart from the dialog itself:
// dialog 0x1000 gives 0x1001 for item 0 and 0x1006 for item 5.
HWND Host::PlatformDialogItem(void* context, HWND dialog, int item) {
    auto* host = static_cast<Host*>(context);
    host->windowCalls_.push_back({"GetDlgItem", reinterpret_cast<fxword>(dialog), item});
    // The item's window: a handle derived from the dialog's, never null for a real dialog.
    return dialog ? reinterpret_cast<HWND>(reinterpret_cast<fxword>(dialog) + fxword(item) + 1) : nullptr;
}

BOOL Host::PlatformShowWindow(void* context, HWND window, int command) {
    auto* host = static_cast<Host*>(context);
    host->windowCalls_.push_back({"ShowWindow", reinterpret_cast<fxword>(window), command});
    return window != nullptr;
}

}  // namespace fxhost
