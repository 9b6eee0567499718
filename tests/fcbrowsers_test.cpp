// Browsers: the visit protocol with its pre- and post-processing calls, stepping from an item,
// counting, and the cell-by-cell walk of a region.
#include <memory>

#include "framework/finaleframework.h"
#include "tests/testhost.h"

namespace {

// Logs every call a browser makes on it; refuses or matches where told.
class LoggingHandler : public FCIteratorHandler {
public:
    // Writes the log entry before answering, so a refused item still appears in the log. The cast
    // is unchecked, so this handler suits only browsers whose records are FCMeasure objects.
    bool Iterate(__FCBase* object) override {
        const int item = static_cast<FCMeasure*>(object)->GetItemNo();
        log.push_back("Iterate " + std::to_string(item));
        return item != refuse;
    }
    bool Match(__FCBase* object) override {
        const int item = static_cast<FCMeasure*>(object)->GetItemNo();
        log.push_back("Match " + std::to_string(item));
        return item == match;
    }
    bool PreProcess() override {
        log.push_back("PreProcess");
        return preProcess;
    }
    bool PreProcessIfExist() override {
        log.push_back("PreProcessIfExist");
        return preProcessIfExist;
    }
    void PostProcess() override { log.push_back("PostProcess"); }
    void PostProcessIfExist() override { log.push_back("PostProcessIfExist"); }

    std::vector<std::string> log;
    // Measures here are numbered from 1, so -1 fits none of them: by default Iterate answers true
    // and Match answers false for each record.
    int refuse = -1;
    int match = -1;
    bool preProcess = true;
    bool preProcessIfExist = true;
};

using Log = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so every test starts with an empty log and the
// handler's default answers.
class MeasureBrowser : public HostTest {
protected:
    FCBrowserMeasures browser;
    LoggingHandler handler;
};

TEST_F(MeasureBrowser, CancelledPreProcessMakesNoOtherCall) {
    UseDocument(3);
    handler.preProcess = false;
    EXPECT_EQ(browser.ForEach(&handler), 0);
    EXPECT_EQ(handler.log, Log{"PreProcess"});
    // The cancel has to come before the first host call, not just before the first Iterate.
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_EQ(browser.FindFirst(&handler), nullptr);
    // The log is not cleared between the two calls, so the second entry is the one from FindFirst.
    // The outer parentheses keep the preprocessor from taking the comma inside the braces as a
    // separator of macro arguments.
    EXPECT_EQ(handler.log, (Log{"PreProcess", "PreProcess"}));
}

TEST_F(MeasureBrowser, RefusalEndsTheVisitWithBothPostProcessCalls) {
    UseDocument(3);
    handler.refuse = 2;
    // Measure 1 answers true and counts. Measure 2 is logged but its refusal is not counted, and
    // measure 3 is never offered, which gives 1.
    EXPECT_EQ(browser.ForEach(&handler), 1);
    EXPECT_EQ(handler.log, (Log{"PreProcess", "PreProcessIfExist", "Iterate 1", "Iterate 2",
                                "PostProcessIfExist", "PostProcess"}));
}

TEST_F(MeasureBrowser, VisitsEveryRecordThroughOneObject) {
    UseDocument(4);
    EXPECT_EQ(browser.ForEach(&handler), 4);
    EXPECT_EQ(host.CallsOf("FX_LoadEData").size(), 4u);
    EXPECT_EQ(host.CallsOf("FX_NextEData").size(), 4u);  // the last step finds nothing
}

TEST_F(MeasureBrowser, CancelledPreProcessIfExistSkipsItsPostProcess) {
    UseDocument(3);
    handler.preProcessIfExist = false;
    EXPECT_EQ(browser.ForEach(&handler), 0);
    // PostProcess pairs with a PreProcess that answered true, whatever PreProcessIfExist says.
    // PostProcessIfExist runs only if its own counterpart agreed.
    EXPECT_EQ(handler.log, (Log{"PreProcess", "PreProcessIfExist", "PostProcess"}));
}

TEST_F(MeasureBrowser, EmptyDocumentStillPostProcesses) {
    host.SetCurrent(host.Open(fxhost::Document{}));
    EXPECT_EQ(browser.ForEach(&handler), 0);
    // With no first record to find, neither of the IfExist calls is made, while the outer pair
    // still runs.
    EXPECT_EQ(handler.log, (Log{"PreProcess", "PostProcess"}));
}

TEST_F(MeasureBrowser, FindFirstHandsOverTheMatchingRecord) {
    UseDocument(3);
    handler.match = 2;
    // The caller owns the object that a browser's FindFirst returns, hence the unique_ptr.
    std::unique_ptr<__FCBase> found(browser.FindFirst(&handler));
    ASSERT_NE(found, nullptr);
    auto* measure = dynamic_cast<FCMeasure*>(found.get());
    ASSERT_NE(measure, nullptr);
    EXPECT_EQ(measure->GetItemNo(), 2);
    // Comparing the width with the host's own value shows that the record's data came along, not
    // just its item number.
    EXPECT_EQ(measure->GetWidth(), host.Current().MeasureWidth(2));
    // A match ends with PostProcessIfExist alone, unlike ForEach, which makes both closing calls.
    // Cleanup that must follow a successful search therefore cannot sit in PostProcess.
    EXPECT_EQ(handler.log,
              (Log{"PreProcess", "PreProcessIfExist", "Match 1", "Match 2", "PostProcessIfExist"}));
}

TEST_F(MeasureBrowser, FindFirstWithoutMatchPostProcessesOnly) {
    UseDocument(3);
    EXPECT_EQ(browser.FindFirst(&handler), nullptr);
    // The mirror image of a successful search: all three measures are tried, then PostProcess runs
    // and PostProcessIfExist does not.
    EXPECT_EQ(handler.log,
              (Log{"PreProcess", "PreProcessIfExist", "Match 1", "Match 2", "Match 3", "PostProcess"}));
}

TEST_F(MeasureBrowser, LoadAnElementOfAMissingMeasureIsNull) {
    UseDocument(3);
    EXPECT_EQ(browser.LoadAnElement(4), nullptr);
    std::unique_ptr<__FCNoInciOther> second(browser.LoadAnElement(2));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetItemNo(), 2);
}

TEST_F(MeasureBrowser, ToEndFromVisitsTheRestWithoutProtocolCalls) {
    UseDocument(6);
    // The start is included: 3, 4, 5 and 6 make four visits. A start beyond the last measure, such
    // as 9 below, gives 0.
    EXPECT_EQ(browser.ToEndFrom(3, &handler), 4);
    EXPECT_EQ(handler.log, (Log{"Iterate 3", "Iterate 4", "Iterate 5", "Iterate 6"}));
    EXPECT_EQ(browser.ToEndFrom(9, &handler), 0);
}

TEST_F(MeasureBrowser, CountIsTheNumberOfTheLastMeasure) {
    UseDocument(7);
    EXPECT_EQ(browser.GetCount(), 7);
    // Checks the first load only; how many loads follow is left open.
    EXPECT_EQ(host.CallsOf("FX_LoadEData")[0].text, "FX_LoadEData 'SOMS' 1 0");
    host.SetCurrent(host.Open(fxhost::Document{}));
    // The same browser must answer for the document that is now current, so a count remembered
    // from the first document would fail here.
    EXPECT_EQ(browser.GetCount(), 0);
}

TEST(Browsers, ClassNames) {
    FCBrowserMeasures measures;
    EXPECT_STREQ(measures.ClassName(), "FCBrowserMeasures");
    // The qualified call switches off virtual dispatch. Without it the override would answer
    // "FCBrowserMeasures" for each base class too.
    EXPECT_STREQ(static_cast<__FCBrowserNoInciOther&>(measures).__FCBrowserNoInciOther::ClassName(),
                 "__FCBrowserNoInciOther");
    EXPECT_STREQ(static_cast<__FCBrowserBaseData&>(measures).__FCBrowserBaseData::ClassName(),
                 "__FCBrowserBaseData");
    EXPECT_STREQ(static_cast<__FCBrowserBase&>(measures).__FCBrowserBase::ClassName(), "__FCBrowserBase");
}

// Records each cell visit; refuses the visit with the given number (counting from 1).
class CellLog : public __FCBrowserRegionBase {
public:
    // The cell is stored before the comparison, so size() is the number of the current visit and a
    // refused cell is still recorded. It is at least 1 here, which is why a refuseVisit of 0
    // refuses nothing.
    bool RegionIterateCellHandler(FCCell* cell, FCIteratorHandler*, FCMusicRegion*) override {
        cells.push_back({int(cell->measure), int(cell->staff)});
        return int(cells.size()) != refuseVisit;
    }
    __FCBase* FindFirst(FCIteratorHandler*) override { return nullptr; }
    std::vector<std::pair<int, int>> cells;
    int refuseVisit = 0;
};

using Cells = std::vector<std::pair<int, int>>;

class RegionBrowser : public HostTest {
protected:
    // Staves 4 to 6 sit in slots 1 to 3, so a slot number mistaken for a staff number shows up in
    // the results. The document has one measure more than the region, so running past endMeasure
    // shows up as well.
    RegionBrowser() {
        fxhost::Document document;
        for (int staff : {4, 5, 6}) document.AddStaff(staff);
        for (int m = 0; m < 3; ++m) document.AddMeasure(200);
        host.SetCurrent(host.Open(std::move(document)));
        region.startSlot = 1;
        region.endSlot = 3;
        region.startMeasure = 1;
        region.endMeasure = 2;
    }
    FCMusicRegion region{nullptr};
    CellLog browser;
    FCIteratorHandler handler;
};

TEST_F(RegionBrowser, VisitsCellsMeasureByMeasureAndStaffByStaff) {
    // Two measures of three staves make six cells, with the measure as the outer loop.
    EXPECT_EQ(browser.ForEachInRegion(&handler, &region), 6);
    EXPECT_EQ(browser.cells, (Cells{{1, 4}, {1, 5}, {1, 6}, {2, 4}, {2, 5}, {2, 6}}));
}

TEST_F(RegionBrowser, StopsAtOnceWhenAVisitAnswersFalse) {
    browser.refuseVisit = 2;
    // The refusal ends the walk over measures as well as the one over staves: nothing from measure
    // 2 follows.
    EXPECT_EQ(browser.ForEachInRegion(&handler, &region), 1);
    EXPECT_EQ(browser.cells, (Cells{{1, 4}, {1, 5}}));
}

TEST_F(RegionBrowser, AsksForTheLastSlotsStaffBeforeEveryCell) {
    region.endMeasure = 1;
    browser.ForEachInRegion(&handler, &region);
    const auto conversions = host.CallsOf("FX_SlotToInst");
    std::vector<std::string> texts;
    for (const auto& call : conversions) texts.push_back(call.text);
    // Slot 1 is converted once, then slot 3 four times for three cells, one more than there are
    // cells. Keeping the last staff in a variable would shorten this list and fail the test.
    EXPECT_EQ(texts, (std::vector<std::string>{"FX_SlotToInst 1 0", "FX_SlotToInst 3 0", "FX_SlotToInst 3 0",
                                               "FX_SlotToInst 3 0", "FX_SlotToInst 3 0"}));
}

TEST_F(RegionBrowser, ForEachWalksTheWholeDocument) {
    // Three measures of three staves make nine cells. The fixture's region plays no part, since
    // the walk reaches measure 3 although that region ends at 2.
    EXPECT_EQ(browser.ForEach(&handler), 9);
    EXPECT_EQ(browser.cells.front(), std::make_pair(1, 4));
    EXPECT_EQ(browser.cells.back(), std::make_pair(3, 6));
    EXPECT_EQ(host.CallsOf("FX_GetCurERegions").size(), 1u);
}

}  // namespace
