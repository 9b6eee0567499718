// The Measure Spacing command through its entry point, with the substitute host in-process.
#include <cstring>

#include "document/notespacing.h"
#include "plugin/measurespacing.h"
#include "tests/testhost.h"

// Drives the spacing command through its entry point and checks what it asked of the in-process
// host. A test opens a document, calls Invoke or the entry point itself, and then reads the host's
// call trace, its alerts and the document's records. The sequence the tests hold the command to
// is: load the measure records, run menu item 12106, save the selected records back with their
// earlier widths. Other tests take a service away, refuse a single load or save, or hand over a
// partial selection, and expect 1 on completion and 0 on refusal.
extern "C" std::uint32_t FXCALL FinaleExtensionInvoke(HWND window, std::uint32_t, EREGION* selection,
                                                      std::uint32_t);

namespace {

constexpr std::uint32_t SOMS = FXTag('S', 'O', 'M', 'S');

class MeasureSpacingCommand : public HostTest {
protected:
    // Runs the command on whole measures first to last, as the host would.
    std::uint32_t Invoke(int first, int last) {
        document().Select(first, last);
        EREGION selection = document().selection;
        return FinaleExtensionInvoke(nullptr, 0, &selection, 0);
    }
    fxhost::Document& document() { return host.Current(); }
    // Dereferences what Find gives, so the measure must have a record. The bytes are a copy and
    // don't follow later saves.
    fxhost::RecordBytes Record(std::uint16_t measure) {
        return *document().Find(SOMS, fxhost::RecordKey::Of(measure));
    }
    std::vector<std::int16_t> Widths() {
        std::vector<std::int16_t> widths;
        // Measures count from 1 and the vector from 0, so the width of measure m is at index m -
        // 1.
        for (int m = 1; m <= document().MeasureCount(); ++m) widths.push_back(document().MeasureWidth(m));
        return widths;
    }
    int CallCount(const std::string& text) {
        const auto trace = host.Trace();
        return int(std::count(trace.begin(), trace.end(), text));
    }
};

TEST_F(MeasureSpacingCommand, KeepsWidthsOfSelectedMeasures) {
    UseDocument(10);
    // A copy spaced directly shows what the host's spacing does to measures 3 to 5. The comparison
    // with it below proves that those widths would have changed, so equal widths after the command
    // mean a real restore.
    fxhost::Document spacedByHost = document();
    spacedByHost.Select(3, 5);
    fxhost::ApplyNoteSpacing(spacedByHost);
    const auto before = Widths();

    EXPECT_EQ(Invoke(3, 5), 1u);

    int loads = 0;
    // Loads of other tags are left out of the count. Ten remain, one for each measure of the
    // document, although just three are selected.
    for (const auto& call : host.CallsOf("FX_LoadEData")) loads += call.tag == SOMS;
    EXPECT_EQ(loads, 10);
    EXPECT_EQ(CallCount("FX_ExecuteMenuItem 12106"), 1);
    EXPECT_EQ(SavedItems(SOMS), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(Widths(), before);
    for (int m = 3; m <= 5; ++m) EXPECT_NE(spacedByHost.MeasureWidth(m), before[m - 1]) << "measure " << m;
    // The notes were spaced anew: the host keeps each selected measure's beat chart.
    for (int m = 1; m <= 10; ++m) EXPECT_EQ(document().FindBeatChart(m) != nullptr, m >= 3 && m <= 5) << m;
}

TEST_F(MeasureSpacingCommand, SavesHappenAfterTheHostCommandInCollectionOrder) {
    UseDocument(4);
    Invoke(1, 4);
    const auto trace = host.Trace();
    const auto command = std::find(trace.begin(), trace.end(), "FX_ExecuteMenuItem 12106");
    ASSERT_NE(command, trace.end());
    // Takes in the whole trace after the menu command, so an extra call or a save out of order
    // fails as well.
    EXPECT_EQ(std::vector<std::string>(command + 1, trace.end()),
              (std::vector<std::string>{"FX_SaveEData 'SOMS' 1 0", "FX_SaveEData 'SOMS' 2 0",
                                        "FX_SaveEData 'SOMS' 3 0", "FX_SaveEData 'SOMS' 4 0"}));
}

TEST_F(MeasureSpacingCommand, WidthOf0x8000PassesThroughUnchanged) {
    UseDocument(5);
    document().SetMeasureWidth(3, -32768);
    Invoke(3, 3);
    // One save for the one selected measure. -32768 is 0x8000, so with the low byte first the
    // record starts with 00 80.
    ASSERT_EQ(host.CallsOf("FX_SaveEData").size(), 1u);
    const fxhost::RecordBytes saved = Record(3);
    EXPECT_EQ(saved[0], 0x00);
    EXPECT_EQ(saved[1], 0x80);
}

// The store pass parks the width in userValue sign-extended to 32 bits; the restore pass writes
// it back.
struct ParkedWidthCase {
    const char* name;
    std::int16_t width;
};

const ParkedWidthCase parkedWidthCases[] = {
    {"Lowest", -32768},
    {"MinusOne", -1},
    {"Highest", 32767},
};

class ParkedWidths : public MeasureSpacingCommand, public ::testing::WithParamInterface<ParkedWidthCase> {};

TEST_P(ParkedWidths, AreSignExtendedInTheUserValue) {
    UseDocument(2);
    document().SetMeasureWidth(2, GetParam().width);
    document().Select(1, 2);
    EREGION selection = document().selection;
    FCMusicRegion region(&selection);
    FCMeasure measure(FrameworkVersion);
    ASSERT_TRUE(measure.Load(2));
    FCMeasureIteratorHandler handler(&region);

    handler.storePass = true;
    EXPECT_TRUE(handler.Iterate(&measure));
    // -1 must arrive as -1 and not as 65535, which widening without the sign would give.
    EXPECT_EQ(measure.userValue, std::int32_t{GetParam().width});
    EXPECT_TRUE(host.CallsOf("FX_SaveEData").empty());

    // Stands in for the host's spacing between the two passes. The restore pass has to replace
    // this 100 with the parked width before it saves.
    measure.SetWidth(100);
    handler.storePass = false;
    EXPECT_TRUE(handler.Iterate(&measure));
    EXPECT_EQ(SavedItems(SOMS), std::vector<int>{2});
    EXPECT_EQ(document().MeasureWidth(2), GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Widths, ParkedWidths, ::testing::ValuesIn(parkedWidthCases), CaseName());

TEST_F(MeasureSpacingCommand, UndoesWhatTheHostCommandChangedInSelectedRecords) {
    UseDocument(6);
    document().SetMeasureWidth(4, 300);
    // Byte 4 lies outside the width in bytes 0 and 1. Marking it 0x11 here and 0x22 in the host's
    // change shows whether the command puts back the whole record or just the width.
    fxhost::RecordBytes untouched = Record(4);
    untouched[4] = 0x11;
    document().Store(SOMS, fxhost::RecordKey::Of(4), untouched);
    host.afterMenuCommand = [](fxhost::Host& h, std::int32_t) {
        for (std::uint16_t m = 1; m <= 6; ++m) {
            fxhost::RecordBytes changed = *h.Current().Find(SOMS, fxhost::RecordKey::Of(m));
            // 280 is 0x0118, so byte 0 becomes 0x18 and byte 1 becomes 0x01.
            changed[0] = 280 & 0xFF;
            changed[1] = 280 >> 8;
            changed[4] = 0x22;
            h.Current().Store(SOMS, fxhost::RecordKey::Of(m), changed);
        }
    };
    Invoke(4, 5);
    EXPECT_EQ(document().MeasureWidth(4), 300);
    EXPECT_EQ(Record(4)[4], 0x11);
    // Outside the selection the host's change stays.
    EXPECT_EQ(document().MeasureWidth(6), 280);
    EXPECT_EQ(Record(6)[4], 0x22);
}

TEST_F(MeasureSpacingCommand, HostWithoutMenuCommandsStillSavesEachSelectedRecordOnce) {
    UseDocument(5);
    host.Withhold("FX_ExecuteMenuItem");
    const fxhost::Document::Records before = document().AllRecords();
    EXPECT_EQ(Invoke(2, 4), 1u);
    EXPECT_TRUE(host.CallsOf("FX_ExecuteMenuItem").empty());
    EXPECT_EQ(SavedItems(SOMS), (std::vector<int>{2, 3, 4}));
    // With no spacing done, the saves write back what was loaded and leave the records equal.
    EXPECT_EQ(document().AllRecords(), before);
}

// A host without a service the command reads or writes back the widths with: the host's spacing
// is not asked for, every record stays as it was, and the command says it failed.
struct WithheldCase {
    const char* name;
    const char* service;
};

const WithheldCase withheldCases[] = {
    {"LoadEData", "FX_LoadEData"},
    {"NextEData", "FX_NextEData"},
    {"SaveEData", "FX_SaveEData"},
};

class WithheldRecordServices : public MeasureSpacingCommand,
                               public ::testing::WithParamInterface<WithheldCase> {};

// Withholding one service at a time must stop the command before its first load. With FX_SaveEData
// gone the loads could still run, so the empty load list shows that the services are checked up
// front.
TEST_P(WithheldRecordServices, LeaveEveryBarlineAndSayTheCommandFailed) {
    UseDocument(6);
    host.Withhold(GetParam().service);
    const fxhost::Document::Records before = document().AllRecords();
    const auto widths = Widths();
    EXPECT_EQ(Invoke(2, 4), 0u);
    EXPECT_TRUE(host.CallsOf("FX_LoadEData").empty());
    EXPECT_TRUE(host.CallsOf("FX_ExecuteMenuItem").empty());
    EXPECT_TRUE(host.CallsOf("FX_SaveEData").empty());
    EXPECT_EQ(Widths(), widths);
    EXPECT_TRUE(document().AllRecords() == before);
    ASSERT_EQ(host.Alerts().size(), 1u);
    EXPECT_EQ(host.Alerts()[0].caption, "Velk Measure Spacing Error");
    EXPECT_EQ(host.Alerts()[0].text,
              "This host cannot read or save the measures' widths, so the notes were not spaced.");
    EXPECT_EQ(host.Alerts()[0].style, 0x10u);
}

INSTANTIATE_TEST_SUITE_P(Services, WithheldRecordServices, ::testing::ValuesIn(withheldCases), CaseName());

TEST_F(MeasureSpacingCommand, FailedSaveLeavesTheOtherMeasuresSaved) {
    UseDocument(6);
    host.RefuseSaves(SOMS, 4);
    const auto before = Widths();
    EXPECT_EQ(Invoke(3, 5), 1u);
    // The trace lists the refused save of measure 4 too, and the command goes on to measure 5 and
    // still returns 1.
    EXPECT_EQ(SavedItems(SOMS), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(document().MeasureWidth(3), before[2]);
    EXPECT_EQ(document().MeasureWidth(5), before[4]);
    EXPECT_NE(document().MeasureWidth(4), before[3]);  // the host's spacing stays where the save failed
}

TEST_F(MeasureSpacingCommand, EmptyDocumentStillRunsTheHostCommandOnce) {
    host.SetCurrent(host.Open(fxhost::Document{}));
    // No measure exists to load or save, yet the menu item runs and the command reports success.
    EXPECT_EQ(Invoke(1, 1), 1u);
    EXPECT_EQ(CallCount("FX_ExecuteMenuItem 12106"), 1);
    EXPECT_TRUE(host.CallsOf("FX_SaveEData").empty());
}

TEST_F(MeasureSpacingCommand, RefusedFirstLoadGivesAnEmptyCollection) {
    UseDocument(3);
    host.RefuseLoads(SOMS, 1);
    EXPECT_EQ(Invoke(1, 3), 1u);
    // The refusal of measure 1 ends the loading at once: no FX_NextEData follows, and the command
    // carries on as it does for a document without measures.
    EXPECT_EQ(host.CallsOf("FX_LoadEData").size(), 1u);
    EXPECT_TRUE(host.CallsOf("FX_NextEData").empty());
    EXPECT_EQ(CallCount("FX_ExecuteMenuItem 12106"), 1);
    EXPECT_TRUE(host.CallsOf("FX_SaveEData").empty());
}

struct PartialCase {
    const char* name;
    std::int32_t startPosition;
    std::int32_t endPosition;
};

// A selection of whole measures runs from position 0 to 0x7FFFFFFF. Each row breaks one end, the
// last by a single unit.
const PartialCase partialCases[] = {
    {"EndsInsideTheLastMeasure", 0, 1024},
    {"StartsInsideTheFirstMeasure", 1, 0x7FFFFFFF},
    {"EndsOneBeforeTheEnd", 0, 0x7FFFFFFE},
};

class PartialSelections : public MeasureSpacingCommand, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(PartialSelections, AreRefusedWithOneAlertAndNoRecordRead) {
    UseDocument(4);
    EREGION selection = document().WholeDocument();
    selection.startPosition = GetParam().startPosition;
    selection.endPosition = GetParam().endPosition;
    const fxhost::Document::Records before = document().AllRecords();
    EXPECT_EQ(FinaleExtensionInvoke(nullptr, 0, &selection, 0), 0u);
    ASSERT_EQ(host.Alerts().size(), 1u);
    EXPECT_EQ(host.Alerts()[0].caption, "Velk Measure Spacing Error");
    EXPECT_EQ(host.Alerts()[0].text, "This plug-in doesn't support partial measure selections.");
    EXPECT_EQ(host.Alerts()[0].style, 0x10u);
    EXPECT_TRUE(host.CallsOf("FX_LoadEData").empty());
    EXPECT_TRUE(host.CallsOf("FX_ExecuteMenuItem").empty());
    EXPECT_EQ(document().AllRecords(), before);
}

INSTANTIATE_TEST_SUITE_P(Positions, PartialSelections, ::testing::ValuesIn(partialCases), CaseName());

TEST_F(MeasureSpacingCommand, NullSelectionIsRefusedAsPartial) {
    UseDocument(2);
    // A null selection gets the same refusal as a partial one: result 0, one alert and no load.
    EXPECT_EQ(FinaleExtensionInvoke(nullptr, 0, nullptr, 0), 0u);
    EXPECT_EQ(host.Alerts().size(), 1u);
    EXPECT_TRUE(host.CallsOf("FX_LoadEData").empty());
}

TEST(MeasureIteratorHandler, IsAnIteratorHandlerByName) {
    // ClassName answers FCIteratorHandler and not the class's own name; a handler over a null
    // region is enough for that call.
    FCMeasureIteratorHandler handler(nullptr);
    EXPECT_STREQ(handler.ClassName(), "FCIteratorHandler");
}

}  // namespace
