// The host binding: lookup by name, fallbacks, narrowing, counters and edit brackets.
#include <cstring>
#include <utility>
#include <vector>

#include "tests/testhost.h"

namespace {

// What the last test service received, and what it answers.
std::vector<fxword> received;
// The receivers return this as it stands when they are called, so a test sets it before calling
// the service. Binding resets it to 0; Results is not a Binding and sets it in each test itself.
fxword answer = 0;

// A receiver takes as many words as the service it stands in for, the version included:
// FX_SetCurrentWindow(0, FrameworkVersion) passes two.
fxword FXCALL Receive2(fxword a, fxword b) {
    received = {a, b};
    return answer;
}
fxword FXCALL Receive3(fxword a, fxword b, fxword c) {
    received = {a, b, c};
    return answer;
}
fxword FXCALL Receive4(fxword a, fxword b, fxword c, fxword d) {
    received = {a, b, c, d};
    return answer;
}
fxword FXCALL Receive6(fxword a, fxword b, fxword c, fxword d, fxword e, fxword f) {
    received = {a, b, c, d, e, f};
    return answer;
}

// The word a sign-extended 16-bit value arrives as.
fxword Signed16(std::int16_t value) { return static_cast<fxword>(static_cast<std::intptr_t>(value)); }

// `received` and `answer` live at namespace scope, so without this reset a test could read the
// words or the answer left by one that ran earlier in the same process.
class Binding : public HostTest {
protected:
    Binding() {
        received.clear();
        answer = 0;
    }
};

// The empty call log proves that the 4 comes from the binding and not from the host.
TEST_F(Binding, HostLackingMaxLayersYieldsFour) {
    host.Withhold("FX_GetMaxLayers");
    EXPECT_EQ(FX_GetMaxLayers(FrameworkVersion), 4);
    EXPECT_TRUE(host.Calls().empty());
}

// The service answers a string's address as a number, hence the cast. The fallback is a real
// string rather than null, so a caller can read it without a check.
TEST_F(Binding, HostLackingPartNameYieldsOneSpace) {
    host.Withhold("FX_GetPartName");
    const char* name = reinterpret_cast<const char*>(FX_GetPartName(1, FrameworkVersion));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, " ");
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(Binding, PresentServiceIsCalled) {
    EXPECT_STREQ(reinterpret_cast<const char*>(FX_GetPartName(1, FrameworkVersion)), "Score");
    // An assertion rather than an expectation, because the next line indexes the log. The logged
    // text has the part number but leaves out the version word.
    ASSERT_EQ(host.Calls().size(), 1u);
    EXPECT_EQ(host.Calls()[0].text, "FX_GetPartName 1");
}

struct FallbackCase {
    const char* name;
    // Widening to 64 bits lets services with different result types share one table. Going through
    // intptr_t first keeps a word-sized -1 negative: on a 32-bit build an unsigned 0xFFFFFFFF
    // converted directly would become 4294967295.
    std::function<std::int64_t()> call;
    std::int64_t expected;
};

// Services the substitute host does not implement answer their fallback without any call.
const FallbackCase fallbackCases[] = {
    {"ProcessMidiData", [] { return std::int64_t(std::intptr_t(FX_ProcessMidiData(0, FrameworkVersion))); },
     -1},
    {"GetTextEncoding", [] { return std::int64_t(std::intptr_t(FX_GetTextEncoding(FrameworkVersion))); }, -2},
    {"GetCurrentPartID", [] { return std::int64_t(FX_GetCurrentPartID(FrameworkVersion)); }, -1},
    {"GetNextPartID", [] { return std::int64_t(FX_GetNextPartID(0, FrameworkVersion)); }, -1},
    {"CountParts", [] { return std::int64_t(std::intptr_t(FX_CountParts(FrameworkVersion))); }, -1},
    {"GetPlaybackSystem", [] { return std::int64_t(FX_GetPlaybackSystem(FrameworkVersion)); }, -1},
    {"KillTimer", [] { return std::int64_t(FX_KillTimer(0, 1, FrameworkVersion)); }, 0},
    {"InsertMergeMusic", [] { return std::int64_t(FX_InsertMergeMusic(0, 0, 1, FrameworkVersion)); }, 0},
    {"GetMeasureMetrics",
     [] { return std::int64_t(FX_GetMeasureMetrics(1, 1, nullptr, 0, FrameworkVersion)); }, 0},
    // Without a fallback, a missing service answers a neutral failure instead of being called.
    {"RequiredRebeamRegion", [] { return std::int64_t(FX_RebeamRegion(0, 0, FrameworkVersion)); }, 0},
    {"RequiredGetKeySig", [] { return std::int64_t(FX_GetKeySig(1, 1, 1, nullptr, FrameworkVersion)); }, 0},
};

class Fallbacks : public HostTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(Fallbacks, AnswerWithoutCallingTheHost) {
    EXPECT_EQ(GetParam().call(), GetParam().expected);
    EXPECT_TRUE(host.Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(MissingServices, Fallbacks, ::testing::ValuesIn(fallbackCases), CaseName());

TEST_F(Binding, MissingFrameLoadAnswersNullAndStillCounts) {
    // With a document in use, the null answer below comes from the missing service and not from a
    // missing measure.
    UseDocument(2);
    host.Withhold("FX_LoadTGF");
    EXPECT_EQ(FX_LoadTGF(0, 1, 1, 0, 1, FrameworkVersion), 0u);
    // The counter tells how many loads were asked for, not how many frames are held: it rises even
    // though nothing was lent.
    EXPECT_EQ(LoadedTGFCounter, 1);
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(Binding, NoHostModuleMeansEveryServiceIsMissing) {
    fxplatform::HostInterface nowhere = host.PlatformInterface();
    // Null for whatever name is asked, so neither the usual host name nor the demo's finds a
    // module.
    nowhere.moduleHandle = [](void*, const char*) -> HMODULE { return nullptr; };
    fxplatform::InstallHost(&nowhere);
    EXPECT_EQ(GetFinaleHandle(), nullptr);
    // The same 4 as when only this service is missing: a caller cannot tell an absent module from
    // an absent service.
    EXPECT_EQ(FX_GetMaxLayers(FrameworkVersion), 4);
    EXPECT_EQ(FX_GetCurrentEnigmaDocument(FrameworkVersion), 0);
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(Binding, DemoHostIsFoundUnderItsOwnName) {
    fxplatform::HostInterface demo = host.PlatformInterface();
    demo.moduleHandle = [](void*, const char* name) -> HMODULE {
        // Any other name gets null, so the host can be reached only if the binding also tries this
        // one.
        return std::strcmp(name, "FINDEMO.EXE") == 0 ? fxhost::Host::ModuleHandle() : nullptr;
    };
    fxplatform::InstallHost(&demo);
    UseDocument(2);
    // A binding that found no module would answer 0 here, as the test above shows, so the 1 must
    // come from the host.
    EXPECT_EQ(FX_GetCurrentEnigmaDocument(FrameworkVersion), 1);
}

TEST_F(Binding, ArgumentsAreNarrowedAsTheTableSays) {
    host.Implement("FX_RebarRegion", AsProc(&Receive6));
    // The bits to be dropped are set on purpose, so a missing narrowing would show. 0x0001FFFF is
    // cut to 0xFFFF, which is -1 as a signed 16-bit value, while 0x00017FFF is cut to 0x7FFF,
    // whose top bit is clear, so sign extension adds only zeros.
    FX_RebarRegion(0x12345678, 0x1234ABCD, 0x0001FFFF, 0x00017FFF, -2, FrameworkVersion);
    ASSERT_EQ(received.size(), 6u);
    EXPECT_EQ(received[0], 0x12345678u);   // 32: unchanged
    EXPECT_EQ(received[1], 0xABCDu);       // 16u: zero-extended
    EXPECT_EQ(received[2], Signed16(-1));  // 16: sign-extended
    EXPECT_EQ(received[3], 0x7FFFu);
    EXPECT_EQ(received[4], Signed16(-2));
    EXPECT_EQ(received[5], FrameworkVersion);

    // Receive4 replaces the six words recorded above, so index 2 below belongs to this call.
    host.Implement("FX_InsertMergeMusic", AsProc(&Receive4));
    FX_InsertMergeMusic(0, 0, 0x1234, FrameworkVersion);
    EXPECT_EQ(received[2], 0x34u);  // 8u
}

struct ResultCase {
    const char* name;
    // A whole word, mostly with bits set above the part the service's result keeps, so that an
    // answer passed on unnarrowed fails the case.
    fxword hostAnswer;
    std::function<std::int64_t()> call;
    std::int64_t expected;
};

// For 0x12348001 the low 16 bits are 0x8001, or 32769; their top bit is set, so the signed result
// is 32769 - 65536 = -32767. FX_GetPrintSettings gets the same word and must pass it through
// whole.
const ResultCase resultCases[] = {
    {"R16SignExtends", 0x12348001, [] { return std::int64_t(FX_SetCurrentWindow(0, FrameworkVersion)); },
     -32767},
    {"R16Positive", 0x00010005, [] { return std::int64_t(FX_SetCurrentWindow(0, FrameworkVersion)); }, 5},
    {"R8UKeepsLowByte", 0x1FF, [] { return std::int64_t(FX_DisposeFinClipFileToken(0, FrameworkVersion)); },
     0xFF},
    {"HostWordUnchanged", 0x12348001, [] { return std::int64_t(FX_GetPrintSettings(0, FrameworkVersion)); },
     0x12348001},
};

class Results : public HostTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(Results, AreNarrowedAsTheTableSays) {
    // All three services are replaced in every case, though each case calls only one, so the table
    // need not say which. Each takes one argument and the version, which fits Receive2.
    for (const char* service : {"FX_SetCurrentWindow", "FX_DisposeFinClipFileToken", "FX_GetPrintSettings"})
        host.Implement(service, AsProc(&Receive2));
    answer = GetParam().hostAnswer;
    EXPECT_EQ(GetParam().call(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(HostAnswers, Results, ::testing::ValuesIn(resultCases), CaseName());

TEST_F(Binding, R16UResultZeroExtends) {
    host.Implement("FX_CreatePercMapRefData", AsProc(&Receive3));
    // The upper bits are all ones, as a sign-extended 0x8001 would have them, so only a result
    // that clears them equals 0x8001.
    answer = 0xFFFF8001;
    EXPECT_EQ(FX_CreatePercMapRefData(0, 0, FrameworkVersion), 0x8001u);
}

// Counts the host's lookups, so a test can prove a service is looked up once.
struct CountingLookups {
    // The installed interface points back at this object through its context and its address. The
    // object must therefore stay where it is, uncopied, for as long as services are called through
    // it.
    explicit CountingLookups(fxhost::Host& host) : original(host.PlatformInterface()), counting(original) {
        counting.context = this;
        // Module lookups are passed on but not recorded, so `lookups` holds service names only.
        // The original context is handed on because the host's own function expects that one, not
        // this object.
        counting.moduleHandle = [](void* self, const char* name) {
            auto* me = static_cast<CountingLookups*>(self);
            return me->original.moduleHandle(me->original.context, name);
        };
        counting.procAddress = [](void* self, HMODULE module, const char* name) {
            auto* me = static_cast<CountingLookups*>(self);
            // Recorded before the host answers, so a lookup that finds nothing counts too.
            me->lookups.push_back(name);
            return me->original.procAddress(me->original.context, module, name);
        };
        fxplatform::InstallHost(&counting);
    }
    // Members are initialised in the order declared, and `counting` is copied from `original`, so
    // `original` must come first.
    fxplatform::HostInterface original, counting;
    std::vector<std::string> lookups;
};

TEST_F(Binding, MissingServiceIsNotLookedUpAgain) {
    CountingLookups counter(host);
    host.Withhold("FX_GetMaxLayers");
    EXPECT_EQ(FX_GetMaxLayers(FrameworkVersion), 4);
    // The host has the service from here on, yet the next call must still answer 4: the binding
    // remembers the miss and does not ask again.
    host.Provide("FX_GetMaxLayers");
    EXPECT_EQ(FX_GetMaxLayers(FrameworkVersion), 4);
    EXPECT_EQ(counter.lookups, std::vector<std::string>{"FX_GetMaxLayers"});
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(Binding, FoundServiceIsLookedUpOnceAndOnlyWhenUsed) {
    CountingLookups counter(host);
    UseDocument(1);
    FX_GetCurrentEnigmaDocument(FrameworkVersion);
    FX_GetCurrentEnigmaDocument(FrameworkVersion);
    // Comparing the whole list shows two things: the second call reused the first one's lookup,
    // and installing the interface looked up nothing in advance.
    EXPECT_EQ(counter.lookups, std::vector<std::string>{"FX_GetCurrentEnigmaDocument"});
    EXPECT_EQ(host.CallsOf("FX_GetCurrentEnigmaDocument").size(), 2u);
}

TEST_F(Binding, EndOrCancelWithoutOpenBracketNeverReachesTheHost) {
    // With no bracket open, the end answers 1 by itself and the depth stays at 0. MassEditDepth
    // has no such floor and goes to -1.
    EXPECT_EQ(FX_EndFinaleEdit(FrameworkVersion), 1);
    FX_CancelFinaleEdit(FrameworkVersion);
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_EQ(FinaleEditDepth, 0);
}

TEST_F(Binding, OneStartOpensOneEnd) {
    FX_StartFinaleEdit(0, FrameworkVersion);
    EXPECT_EQ(FinaleEditDepth, 1);
    EXPECT_EQ(host.OpenEdits(), 1);
    EXPECT_EQ(FX_EndFinaleEdit(FrameworkVersion), 1);
    // The host's bracket is closed by the end call itself.
    EXPECT_EQ(host.OpenEdits(), 0);
    // The depth is back at 0, so this second end is answered by the binding alone. The counts
    // below would show a second call or an unmatched close if it were passed on.
    EXPECT_EQ(FX_EndFinaleEdit(FrameworkVersion), 1);
    EXPECT_EQ(host.CallsOf("FX_StartFinaleEdit").size(), 1u);
    EXPECT_EQ(host.CallsOf("FX_EndFinaleEdit").size(), 1u);
    EXPECT_EQ(host.UnmatchedEditCloses(), 0);
    EXPECT_EQ(FinaleEditDepth, 0);
}

TEST_F(Binding, CancelClosesAnOpenBracket) {
    FX_StartFinaleEdit(0, FrameworkVersion);
    FX_CancelFinaleEdit(FrameworkVersion);
    EXPECT_EQ(host.OpenEdits(), 0);
    // The first cancel brought the depth to 0, so this one stops in the binding.
    FX_CancelFinaleEdit(FrameworkVersion);
    EXPECT_EQ(host.CallsOf("FX_CancelFinaleEdit").size(), 1u);
    EXPECT_EQ(host.UnmatchedEditCloses(), 0);
    EXPECT_EQ(FinaleEditDepth, 0);
}

TEST_F(Binding, StartCountsEvenWhenTheHostLacksIt) {
    host.Withhold("FX_StartFinaleEdit");
    EXPECT_EQ(FX_StartFinaleEdit(0, FrameworkVersion), 0u);
    EXPECT_EQ(FinaleEditDepth, 1);
    EXPECT_EQ(FX_EndFinaleEdit(FrameworkVersion), 1);
    // The binding goes by its own depth, not by what the host saw: the end is passed on although
    // no start ever reached the host.
    EXPECT_EQ(host.CallsOf("FX_EndFinaleEdit").size(), 1u);
}

TEST_F(Binding, EndAnswersZeroWhenTheHostLacksItToo) {
    host.Withhold("FX_StartFinaleEdit");
    host.Withhold("FX_EndFinaleEdit");
    FX_StartFinaleEdit(0, FrameworkVersion);
    // The bracket counts as open, so the end tries the host and answers 0 for the missing service,
    // where an end without a bracket answers 1. The depth drops all the same.
    EXPECT_EQ(FX_EndFinaleEdit(FrameworkVersion), 0);
    EXPECT_EQ(FinaleEditDepth, 0);
}

TEST_F(Binding, CountersChangeBeforeTheLookupAndHaveNoBounds) {
    FX_FreeTGF(nullptr, FrameworkVersion);
    EXPECT_EQ(LoadedTGFCounter, -1);
    EXPECT_EQ(FX_LoadTGF(0, 1, 1, 0, 1, FrameworkVersion), 0u);  // the host has no frames to lend
    FX_LoadTGF(0, 1, 1, 0, 1, FrameworkVersion);
    // Freeing null took the counter to -1, and two loads, the first of which returned nothing,
    // bring it to 1. MassEditDepth below follows the same sum: -1 + 1 + 1 = 1.
    EXPECT_EQ(LoadedTGFCounter, 1);
    FX_EndMassEdit(0, 1, FrameworkVersion);
    EXPECT_EQ(MassEditDepth, -1);
    FX_StartMassEdit(0, 0, FrameworkVersion);
    FX_StartMassEdit(0, 0, FrameworkVersion);
    EXPECT_EQ(MassEditDepth, 1);
}

struct ShowHideCase {
    const char* name;
    std::uint32_t version;
    bool hostHasService;
    // The route expected: true for the host's own service, false for GetDlgItem and ShowWindow.
    bool throughHost;
};

// 0x0B01FFFF is one less than 0x0B020000, so the first two cases pin the exact version from which
// the host's service is used. The third has a later version but no service, and must fall back to
// the window calls.
const ShowHideCase showHideCases[] = {
    {"OldHostWithService", 0x0B01FFFF, true, false},
    {"NewHostWithService", 0x0B020000, true, true},
    {"NewHostWithoutService", 0x0F000200, false, false},
};

// What the host's service and the window system answer, told apart.
constexpr fxword HostShowHideAnswer = 0x5A5A;
// Neither 0 nor 1, so a result rebuilt as a plain truth value would not match.
constexpr BOOL ShowWindowAnswer = 0x77;

// The item and show flag of each call that reached the host's service.
std::vector<std::pair<fxword, fxword>> hostShowHides;
fxword FXCALL ShowHideService(fxword, fxword item, fxword show, fxword) {
    hostShowHides.emplace_back(item, show);
    return HostShowHideAnswer;
}

class ShowHide : public HostTest, public ::testing::WithParamInterface<ShowHideCase> {
protected:
    ShowHide() : windows(host.PlatformInterface()) {
        hostShowHides.clear();
        // The host's function still runs, so the call lands in WindowCalls, but its answer is
        // replaced by one the test can recognise. A lambda without captures is needed for a plain
        // function pointer, which is why the host is reached through Active().
        windows.showWindow = [](void* context, HWND window, int command) {
            fxhost::Host::Active()->PlatformInterface().showWindow(context, window, command);
            return ShowWindowAnswer;
        };
        fxplatform::InstallHost(&windows);
    }
    // A member rather than a local of the constructor, because its address is installed and must
    // stay valid throughout the test body.
    fxplatform::HostInterface windows;
};

TEST_P(ShowHide, TakesTheHostOrTheWindowsPath) {
    if (!GetParam().hostHasService) host.Withhold("FX_ShowHideDlgItem");
    // Done in every case, even after Withhold: NewHostWithoutService still expects the window
    // path, so withholding must win over the replacement.
    host.Implement("FX_ShowHideDlgItem", AsProc(&ShowHideService));
    HWND dialog = reinterpret_cast<HWND>(fxword(0x4000));
    const fxword expected = GetParam().throughHost ? HostShowHideAnswer : fxword(ShowWindowAnswer);
    // The flag is narrowed to 0.
    EXPECT_EQ(FX_ShowHideDlgItem(dialog, 12, 0x10000, GetParam().version), expected);
    EXPECT_EQ(FX_ShowHideDlgItem(dialog, 12, 1, GetParam().version), expected);
    if (GetParam().throughHost) {
        // The flag 0x10000 has its low 16 bits clear, so it arrives as 0, while 1 arrives
        // unchanged.
        EXPECT_EQ(hostShowHides, (std::vector<std::pair<fxword, fxword>>{{12, 0}, {12, 1}}));
        EXPECT_TRUE(host.WindowCalls().empty());
    } else {
        EXPECT_TRUE(hostShowHides.empty());
        // Each of the two calls makes a GetDlgItem and then a ShowWindow, so entries 1 and 3 hold
        // the show commands: SW_HIDE for the flag narrowed to 0 and SW_SHOWNORMAL for 1.
        ASSERT_EQ(host.WindowCalls().size(), 4u);
        EXPECT_EQ(host.WindowCalls()[0].call, "GetDlgItem");
        EXPECT_EQ(host.WindowCalls()[0].value, 12);
        EXPECT_EQ(host.WindowCalls()[1].call, "ShowWindow");
        EXPECT_EQ(host.WindowCalls()[1].value, SW_HIDE);
        EXPECT_EQ(host.WindowCalls()[3].value, SW_SHOWNORMAL);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ShowHide, ::testing::ValuesIn(showHideCases), CaseName());

}  // namespace
