// The shared in-process host fixture.
#include "tests/testhost.h"

// Gives each test its own host and resets the process-wide counters and flags that an earlier test
// may have changed. Lookups are forgotten both after installing and before removing the host, so
// none outlives the host it came from.
HostTest::HostTest() {
    host.InstallInProcess();
    fxbinding::ForgetHostLookups();
    RunningFinaleVersion = FrameworkVersion;
    LoadedTGFCounter = 0;
    FinaleEditDepth = 0;
    MassEditDepth = 0;
    CanAddNoteRecordToRests = true;
}

HostTest::~HostTest() {
    fxbinding::ForgetHostLookups();
    fxplatform::InstallHost(nullptr);
}

fxhost::Document& HostTest::UseDocument(int measures, int staves) {
    host.SetCurrent(host.Open(fxhost::GenerateDocument(measures, staves)));
    return host.Current();
}

std::vector<int> HostTest::SavedItems(std::uint32_t tag) const {
    std::vector<int> items;
    for (const fxhost::ServiceCall& call : host.CallsOf("FX_SaveEData"))
        if (call.tag == tag) items.push_back(call.item);
    return items;
}

std::string QuotedTag(std::uint32_t tag) {
    std::string text = "'";
    // Takes the highest byte first, so 0x534F4D53 becomes 'SOMS'.
    for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((tag >> shift) & 0xFF);
    return text + "'";
}
