// Page records and the layout requests as the host sees them, with the host's layout of
// measures into systems and systems into pages.
#include <string>
#include <vector>

#include "document/hostlayout.h"
#include "framework/finaleframework.h"
#include "tests/testhost.h"

namespace {

using fxhost::RecordBytes;
using fxhost::RecordKey;
namespace page = page_record;

// Joins two bytes low byte first, so 0x09 followed by 0x00 reads as 9. The offset must leave room
// for a second byte.
std::int16_t WordAt(const RecordBytes& bytes, std::size_t offset) {
    return std::int16_t(bytes[offset] | (bytes[offset + 1] << 8));
}

// A page record with a pattern in every byte, so that stale fields show.
RecordBytes StalePage() {
    RecordBytes bytes(page::Size);
    // The pattern depends on the index alone, so two calls give equal records and a test can
    // compare a stored page with a fresh StalePage().
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(0x61 + i);
    return bytes;
}

class Pages : public HostTest {
protected:
    // 40 measures of 400 EVPU: four to a system, ten systems, three pages.
    Pages() : document(UseDocument(40)) {
        for (int measure = 1; measure <= document.MeasureCount(); ++measure)
            document.SetMeasureWidth(measure, 400);
    }

    void StorePage(std::uint16_t number, RecordBytes bytes) {
        document.Store(page::Tag, RecordKey::Of(number), std::move(bytes));
    }
    // Looks the record up anew on each call, so it shows what a layout has written or removed
    // since. The answer is null when no record has that number.
    const RecordBytes* Stored(std::uint16_t number) const {
        return document.Find(page::Tag, RecordKey::Of(number));
    }
    std::vector<std::string> Services() const {
        std::vector<std::string> services;
        for (const fxhost::ServiceCall& call : host.Calls()) services.push_back(call.service);
        return services;
    }

    fxhost::Document& document;
};

struct FlagCase {
    const char* name;
    bool flag;
    fxword passed;
};

const FlagCase flagCases[] = {{"FlagOn", true, 1}, {"FlagOff", false, 0}};

// WithParamInterface adds the parameter without bringing in a second ::testing::Test base beside
// the fixture's own.
class PageUpdates : public Pages, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(PageUpdates, AskForTheirPageThenReloadIt) {
    StorePage(3, StalePage());
    FCPage page3(FrameworkVersion);
    ASSERT_TRUE(page3.Load(3));
    // Load has already asked the host for page 3; without clearing, that call would stand first in
    // the list compared below.
    host.ClearCalls();

    EXPECT_TRUE(page3.UpdateLayout(GetParam().flag));

    // The order matters: the record is read again after the layout has rewritten it, otherwise the
    // object would keep the stale numbers.
    EXPECT_EQ(Services(), (std::vector<std::string>{"FX_UpdateLayout", "FX_LoadEData"}));
    const fxhost::ServiceCall update = host.CallsOf("FX_UpdateLayout").at(0);
    EXPECT_EQ(update.arguments, (std::vector<fxword>{3, GetParam().passed, FrameworkVersion}));
    EXPECT_EQ(host.CallsOf("FX_LoadEData").at(0).text, "FX_LoadEData 'SOPG' 3 0");
    // Two pages of four systems come before page 3, so its first system is 2 * 4 + 1 = 9. Those
    // eight systems hold 32 measures, which makes 33 its first measure.
    EXPECT_EQ(page3.GetFirstSystem(), 9);
    EXPECT_EQ(page3.GetFirstMeasure(), 33);
}

INSTANTIATE_TEST_SUITE_P(Pages, PageUpdates, ::testing::ValuesIn(flagCases), CaseName());

TEST_F(Pages, UpdateFromAPageLeavesEarlierPagesAlone) {
    StorePage(1, StalePage());
    StorePage(2, StalePage());
    FCPage page2(FrameworkVersion);
    ASSERT_TRUE(page2.Load(2));

    ASSERT_TRUE(page2.UpdateLayout(false));

    // A layout that began at page 1 would have written system 1 and measure 1 over the pattern
    // here.
    EXPECT_EQ(*Stored(1), StalePage());
    // Two words change, low byte first: system 4 + 1 = 5 and measure 4 * 4 + 1 = 17. The rest of
    // the record must keep its pattern.
    RecordBytes expected = StalePage();
    expected[page::FirstSystem] = 5;
    expected[page::FirstSystem + 1] = 0;
    expected[page::FirstMeasure] = 17;
    expected[page::FirstMeasure + 1] = 0;
    EXPECT_EQ(*Stored(2), expected);
    // No test step stored page 3, so the layout itself must have created this record while going
    // on from page 2.
    ASSERT_NE(Stored(3), nullptr);
    EXPECT_EQ(WordAt(*Stored(3), page::FirstSystem), 9);
}

TEST_F(Pages, UpdateOfAPageTheScoreNoLongerFillsFails) {
    StorePage(4, StalePage());
    StorePage(5, StalePage());
    FCPage page4(FrameworkVersion);
    ASSERT_TRUE(page4.Load(4));

    // Ten systems end on page 3. The records of pages 4 and 5 are left over, the layout removes
    // both, and the update of page 4 answers false.
    EXPECT_FALSE(page4.UpdateLayout(true));
    EXPECT_EQ(Stored(4), nullptr);
    EXPECT_EQ(Stored(5), nullptr);
}

TEST_F(Pages, FullLayoutPassesPageOneAndFlagZero) {
    FCStaffSystems systems;
    systems.UpdateFullLayout();

    const std::vector<fxhost::ServiceCall> updates = host.CallsOf("FX_UpdateLayout");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].arguments, (std::vector<fxword>{1, 0, FrameworkVersion}));
    EXPECT_EQ(updates[0].text, "FX_UpdateLayout 1 0");
    // Unlike the update of a single page, the full layout is not followed by a load of a page
    // record.
    EXPECT_EQ(Services(), std::vector<std::string>{"FX_UpdateLayout"});
}

TEST_F(Pages, LoadAllSystemsDoesNothing) {
    FCStaffListIncis incis;
    EXPECT_FALSE(incis.LoadAllSystems());
    EXPECT_EQ(incis.count, 0);
    EXPECT_TRUE(host.Calls().empty());
}

// ---- The host's layout ----

struct LayoutCase {
    const char* name;
    std::vector<std::int16_t> widths;
    std::vector<int> firstMeasures;  // of each page
};

// In WideMeasureBreaksTheSystem the systems hold measures 1-2, 3, 4-5, 6-10 and 11. The 1700
// measure stands alone, and 100 + 1000 + 700 is too wide for one system. Measure 11 opens the
// fifth system and with it page 2.
const LayoutCase layoutCases[] = {
    {"TwoToASystem", std::vector<std::int16_t>(20, 800), {1, 9, 17}},
    {"WidthsThatFillTheSystemExactly", std::vector<std::int16_t>(40, 400), {1, 17, 33}},
    {"WideMeasuresGetASystemEach", std::vector<std::int16_t>(9, 1700), {1, 5, 9}},
    {"WideMeasureBreaksTheSystem", {100, 100, 1700, 100, 1000, 700, 100, 100, 100, 100, 1600}, {1, 11}},
    {"OneMeasure", {300}, {1}},
};

class HostLayouts : public HostTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(HostLayouts, FillSystemsByWidthAndPagesByFour) {
    const LayoutCase& c = GetParam();
    fxhost::Document& document = UseDocument(int(c.widths.size()));
    for (std::size_t i = 0; i < c.widths.size(); ++i) document.SetMeasureWidth(int(i + 1), c.widths[i]);

    FCStaffSystems().UpdateFullLayout();

    std::vector<int> firstMeasures;
    FCPage pageRecord(FrameworkVersion);
    // The walk ends at the first load that fails, so comparing the whole list afterwards also
    // checks how many pages the layout made.
    for (bool loaded = pageRecord.LoadFirst(); loaded; loaded = pageRecord.LoadNext()) {
        EXPECT_EQ(pageRecord.GetFirstSystem(), (pageRecord.GetItemNo() - 1) * 4 + 1);
        firstMeasures.push_back(pageRecord.GetFirstMeasure());
    }
    EXPECT_EQ(firstMeasures, c.firstMeasures);
}

INSTANTIATE_TEST_SUITE_P(Pages, HostLayouts, ::testing::ValuesIn(layoutCases), CaseName());

}  // namespace
