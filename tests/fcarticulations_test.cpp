// Articulation definitions (main symbol font, automatic positioning side, cloning), cell
// details stepping by incidence, and the region browser over MIDI expressions.
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/finaleframework.h"
#include "tests/testhost.h"

namespace {

constexpr std::uint32_t ArticulationDefTag = 0x4F044958;
constexpr std::uint32_t MidiExpressionTag = FXTag('d', 't', 'M', 'E');

// Record keys hold 16-bit words in the order staff, measure, incidence. Of() places the first two,
// and the copy puts the incidence at bytes 4 and 5, so CellKey(2, 3, 1) reads back as 2, 3, 1 in
// RecordingLoad.
fxhost::RecordKey CellKey(int staff, int measure, std::int16_t incidence) {
    fxhost::RecordKey key = fxhost::RecordKey::Of(std::uint16_t(staff), std::int16_t(measure));
    std::memcpy(&key.bytes[4], &incidence, sizeof incidence);
    return key;
}

// Builds the ten-byte record by hand: the position fills bytes 0 to 3 and byte 9 gets a marker
// that differs per incidence, 0xA2 for incidence 2. The marker keeps two records of one cell
// distinct even when their positions agree, and the bytes between stay zero.
void StoreExpression(fxhost::Document& document, int staff, int measure, std::int16_t incidence,
                     std::int32_t position) {
    fxhost::RecordBytes record(10, 0);
    std::memcpy(record.data(), &position, sizeof position);
    record[9] = std::uint8_t(0xA0 + incidence);
    document.Store(MidiExpressionTag, CellKey(staff, measure, incidence), record);
}

// Writes just the fields these tests vary into a zeroed 48-byte record: the font number at byte 2,
// the positioning word at bytes 10 and 11, and the main symbol flags at byte 22. The offsets must
// agree with the layout FCArticulationDef reads.
void StoreDefinition(fxhost::Document& document, std::uint16_t number, std::uint8_t font,
                     std::uint16_t positioningFlags, std::uint8_t mainSymbolFlags) {
    fxhost::RecordBytes record(48, 0);
    record[2] = font;
    std::memcpy(&record[10], &positioningFlags, sizeof positioningFlags);
    record[22] = mainSymbolFlags;
    document.Store(ArticulationDefTag, fxhost::RecordKey::Of(number), record);
}

// A host font-name service the test controls, with what it was asked.
struct FontService {
    // Names and Withheld share the default branch of NameFont. Withheld takes effect in the
    // fixture, which withdraws the service from the host, so NameFont is not expected to be called
    // at all.
    enum Mode { Names, FillsWithoutNul, FailsAfterWriting, Withheld };
    Mode mode = Names;
    std::vector<fxword> numbers;
    std::vector<fxword> versions;
};
// Lives at file scope because NameFont is handed to the host as a bare function pointer and has no
// object to reach. It outlasts a single test, so a test that installs NameFont assigns a fresh
// FontService first.
FontService fontService;

// Stands in for the host service. Number and version are noted before the mode is looked at, so
// failing calls are recorded too. The buffer arrives as an integer word and must have room for 256
// bytes, which one mode fills completely.
fxword FXCALL NameFont(fxword number, fxword buffer, fxword version) {
    fontService.numbers.push_back(number);
    fontService.versions.push_back(version);
    char* out = reinterpret_cast<char*>(buffer);
    switch (fontService.mode) {
        case FontService::FillsWithoutNul:
            // No terminator is written, so the framework has to end the name itself. That costs
            // the last character, which is why the case expects 255 letters out of 256.
            std::memset(out, 'Z', 256);
            return 1;
        case FontService::FailsAfterWriting:
            // Text is left in the buffer although the answer is failure. A caller that ignored the
            // result would report "Junk" where the case expects an empty name.
            std::strcpy(out, "Junk");
            return 0;
        default:
            std::strcpy(out, "Garamond");
            return 1;
    }
}

class Articulations : public HostTest {
protected:
    Articulations() : document(UseDocument(1)) {}

    // Hands the caller a definition it owns. EXPECT_TRUE is used because the fatal ASSERT macros
    // cannot be used in a function that returns a value, so after a failed load the test still
    // goes on with the object.
    std::unique_ptr<FCArticulationDef> Loaded(std::uint16_t number) {
        auto definition = std::make_unique<FCArticulationDef>(FrameworkVersion);
        EXPECT_TRUE(definition->Load(number));
        return definition;
    }

    fxhost::Document& document;
};

// ---- Main symbol font ----

struct MainSymbolFontCase {
    const char* name;
    std::uint8_t font;
    std::uint8_t mainSymbolFlags;
    FontService::Mode mode;
    std::string fontName;
    // True when NameFont should be reached exactly once by GetMainSymbolFont, with the font number
    // above as its argument.
    bool asksHost;
};

// Bit 0x02 of the flags decides whether there is a font at all: 0xFF contains it and gives an
// empty name, 0xFD has every other bit and still asks the host. Font 200 would turn into -56 if
// the byte were read as signed.
const MainSymbolFontCase mainSymbolFontCases[] = {
    {"NoFontBitGivesEmptyNameWithoutAskingTheHost", 5, 0x02, FontService::Names, "", false},
    {"NoFontBitAmongOtherBits", 5, 0xFF, FontService::Names, "", false},
    {"HostNamesTheFontNumber", 5, 0x00, FontService::Names, "Garamond", true},
    {"OtherFlagBitsStillAskTheHost", 5, 0xFD, FontService::Names, "Garamond", true},
    {"FontNumberIsUnsigned", 200, 0x00, FontService::Names, "Garamond", true},
    {"UnknownFontGivesEmptyName", 5, 0x00, FontService::FailsAfterWriting, "", true},
    {"NameFillingTheArrayIsCutTo255", 5, 0x00, FontService::FillsWithoutNul, std::string(255, 'Z'), true},
    {"HostWithoutTheServiceGivesEmptyName", 5, 0x00, FontService::Withheld, "", false},
};

class MainSymbolFont : public Articulations, public ::testing::WithParamInterface<MainSymbolFontCase> {
protected:
    MainSymbolFont() {
        fontService = FontService{};
        fontService.mode = GetParam().mode;
        host.Implement("FX_FontNumToName", AsProc(&NameFont));
        if (GetParam().mode == FontService::Withheld) host.Withhold("FX_FontNumToName");
        StoreDefinition(document, 10, GetParam().font, 0, GetParam().mainSymbolFlags);
    }
};

// The array is filled with 'x' so that a terminator found afterwards must have been written by
// GetMainSymbolFont. The memchr check is fatal because building a std::string from an unended
// array would read past its end.
TEST_P(MainSymbolFont, WritesAnEndedNameIntoTheCallersArray) {
    const MainSymbolFontCase& c = GetParam();
    auto definition = Loaded(10);
    char name[256];
    std::memset(name, 'x', sizeof name);
    definition->GetMainSymbolFont(&name);
    ASSERT_NE(std::memchr(name, '\0', sizeof name), nullptr);
    EXPECT_EQ(std::string(name), c.fontName);
    // The recorded calls are compared before IsMainSymbolFont runs, since that method consults the
    // font service as well and would add entries to the same lists.
    const std::vector<fxword> asked = c.asksHost ? std::vector<fxword>{c.font} : std::vector<fxword>{};
    EXPECT_EQ(fontService.numbers, asked);
    EXPECT_EQ(fontService.versions, std::vector<fxword>(asked.size(), 0x0F000200));

    // The longest expected name has 255 characters, so with its terminator it just fits the array.
    // In the empty-name cases this stays an empty string, which must count as a match.
    char same[256] = {};
    std::strcpy(same, c.fontName.c_str());
    const char other[256] = "Other";
    EXPECT_TRUE(definition->IsMainSymbolFont(&same));
    EXPECT_FALSE(definition->IsMainSymbolFont(&other));
}

INSTANTIATE_TEST_SUITE_P(Cases, MainSymbolFont, ::testing::ValuesIn(mainSymbolFontCases), CaseName());

// The service yields 255 letters after cutting. An array of 256 letters without a terminator must
// therefore differ, and the comparison may not look beyond it to find out. Once the last byte
// becomes NUL, the array holds the same 255 letters and matches.
TEST_F(Articulations, ComparisonReadsAtMost256BytesOfTheCallersName) {
    fontService = FontService{};
    fontService.mode = FontService::FillsWithoutNul;
    host.Implement("FX_FontNumToName", AsProc(&NameFont));
    StoreDefinition(document, 10, 5, 0, 0);
    auto definition = Loaded(10);
    char unended[256];
    std::memset(unended, 'Z', sizeof unended);
    EXPECT_FALSE(definition->IsMainSymbolFont(&unended));
    unended[255] = '\0';
    EXPECT_TRUE(definition->IsMainSymbolFont(&unended));
}

TEST_F(Articulations, GeneratedDefinitionsNameFontsOfTheDocument) {
    const std::string expected[] = {"Arial", "Courier New", ""};
    for (std::uint16_t number = 1; number <= 3; ++number) {
        char name[256];
        Loaded(number)->GetMainSymbolFont(&name);
        EXPECT_EQ(std::string(name), expected[number - 1]) << number;
    }
    // Three definitions were asked for their font but only two calls are expected: the third gives
    // its empty name without reaching the host. This test leaves the host's own service in place,
    // so the calls are read from the host's log and not from fontService.
    const auto asked = host.CallsOf("FX_FontNumToName");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].arguments[0], fxword(1));
    EXPECT_EQ(asked[1].arguments[0], fxword(2));
    EXPECT_EQ(asked[1].Version(), FrameworkVersion);
}

// ---- Automatic positioning side ----

struct AutoPosCase {
    const char* name;
    std::uint16_t positioningFlags;
    int side;
};

// Bit 0x0008 switches automatic positioning on and the low three bits are the side code. Codes 0
// to 4 give 2, 3, 5, 4 and 1, and codes 5 to 7 give 0. 0xFFF7 lacks the switch and gives 0, while
// 0xFFF9 has it with code 1 and gives 3.
const AutoPosCase autoPosCases[] = {
    {"OffWithCode0", 0x0000, 0},
    {"OffWithCode2", 0x0002, 0},
    {"OffWithCode7", 0x0007, 0},
    {"OffWithEveryOtherBit", 0xFFF7, 0},
    {"Code0", 0x0008, 2},
    {"Code1", 0x0009, 3},
    {"Code2", 0x000A, 5},
    {"Code3", 0x000B, 4},
    {"Code4", 0x000C, 1},
    {"Code5", 0x000D, 0},
    {"Code6", 0x000E, 0},
    {"Code7", 0x000F, 0},
    {"HigherBitsDoNotChangeTheCode", 0xFFF9, 3},
};

class AutoPosSide : public Articulations, public ::testing::WithParamInterface<AutoPosCase> {};

TEST_P(AutoPosSide, FollowsTheSideCodeWhileAutomatic) {
    StoreDefinition(document, 10, 0, GetParam().positioningFlags, 0);
    EXPECT_EQ(Loaded(10)->GetAutoPosSide(), GetParam().side);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoPosSide, ::testing::ValuesIn(autoPosCases), CaseName());

// ---- Cloning a definition ----

TEST_F(Articulations, CloneCarriesTheFortyEightBytesInItsOwnBlock) {
    // The bytes run from 1 to 48, all different and none zero, so a byte that is lost, moved or
    // left cleared shows up in the final comparison.
    fxhost::RecordBytes bytes(48);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i + 1);
    document.Store(ArticulationDefTag, fxhost::RecordKey::Of(10), bytes);
    auto source = Loaded(10);
    std::unique_ptr<__FCBaseData> clone(source->CreateClone());
    // The source is destroyed before the clone is saved. A clone that merely pointed at the
    // source's block would now be reading released memory.
    source.reset();
    ASSERT_TRUE(static_cast<FCArticulationDef*>(clone.get())->SaveAs(11));
    const fxhost::RecordBytes* saved = document.Find(ArticulationDefTag, fxhost::RecordKey::Of(11));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(*saved, bytes);
}

// Cloning gives the copy a block of 48 zero bytes that counts as loaded, so SaveAs goes through
// even though the source never read anything from the host.
TEST_F(Articulations, CloneOfAnUnloadedDefinitionCanBeSaved) {
    FCArticulationDef empty(FrameworkVersion);
    std::unique_ptr<__FCBaseData> clone(empty.CreateClone());
    ASSERT_TRUE(static_cast<FCArticulationDef*>(clone.get())->SaveAs(11));
    const fxhost::RecordBytes* saved = document.Find(ArticulationDefTag, fxhost::RecordKey::Of(11));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(*saved, fxhost::RecordBytes(48, 0));
}

// ---- Cell details ----

// Passes every record load on to the host's own service and notes the key of each MIDI
// expression load as staff, measure and incidence.
FARPROC hostLoad = nullptr;
std::vector<std::array<int, 3>> expressionLoads;

// Only the first three 16-bit words of the key are copied out. The call is then forwarded with
// unchanged arguments, so loads behave as they would without the recorder. hostLoad must be set
// before the first call arrives.
fxword FXCALL RecordingLoad(fxword tag, fxword key, fxword buffer, fxword size, fxword version) {
    if (std::uint32_t(tag) == MidiExpressionTag) {
        std::int16_t words[3];
        std::memcpy(words, reinterpret_cast<const void*>(key), sizeof words);
        expressionLoads.push_back({words[0], words[1], words[2]});
    }
    using Load = fxword(FXCALL*)(fxword, fxword, fxword, fxword, fxword);
    return reinterpret_cast<Load>(reinterpret_cast<void (*)()>(hostLoad))(tag, key, buffer, size, version);
}

using Keys = std::vector<std::array<int, 3>>;

// Three expressions are put into the cell of staff 2, measure 3, with incidences 0 to 2. The
// generated document has none of its own there, as the list in the ForEach test below shows.
class CellDetails : public HostTest {
protected:
    CellDetails() : document(UseDocument(3, 2)) {
        for (std::int16_t incidence = 0; incidence < 3; ++incidence)
            StoreExpression(document, 2, 3, incidence, positions[incidence]);
        expressionLoads.clear();
        // The host's own service has to be fetched before it is replaced, because RecordingLoad
        // passes each call on to it.
        hostLoad = host.Service("FX_LoadEData");
        host.Implement("FX_LoadEData", AsProc(&RecordingLoad));
    }

    fxhost::Document& document;
    const std::int32_t positions[3] = {512, 1024, 3000};
    FCMidiExpression expression{FrameworkVersion};
};

// FCCell takes the measure first, while the key starts with the staff. Only the low 16 bits fit a
// key word, so measure 0x10003 is sent as 3 and staff 0x20002 as 2.
TEST_F(CellDetails, FirstLoadTakesTheLowWordsOfTheCellAndIncidenceZero) {
    FCCell cell(0x10003, 0x20002);
    expression.cell = &cell;
    ASSERT_TRUE(expression.LoadFirst());
    EXPECT_EQ(expressionLoads, (Keys{{2, 3, 0}}));
    EXPECT_EQ(expression.GetPosition(), 512);
}

TEST_F(CellDetails, FirstLoadWithoutACellAsksNothing) {
    EXPECT_FALSE(expression.LoadFirst());
    EXPECT_TRUE(host.Calls().empty());
}

// LoadNext tries the following incidence directly and never asks the host to step. When the load
// fails the incidence goes back to the last good one, so the second failing call asks for 3 again
// and not for 4.
TEST_F(CellDetails, NextLoadAfterTheLastDetailStaysOnIt) {
    FCCell cell(3, 2);
    expression.cell = &cell;
    ASSERT_TRUE(expression.LoadFirst());
    ASSERT_TRUE(expression.LoadNext());
    EXPECT_EQ(expression.GetPosition(), 1024);
    ASSERT_TRUE(expression.LoadNext());
    EXPECT_EQ(expression.GetPosition(), 3000);
    EXPECT_FALSE(expression.LoadNext());
    EXPECT_FALSE(expression.LoadNext());
    EXPECT_EQ(expressionLoads, (Keys{{2, 3, 0}, {2, 3, 1}, {2, 3, 2}, {2, 3, 3}, {2, 3, 3}}));
    EXPECT_TRUE(host.CallsOf("FX_NextEData").empty());
}

TEST_F(CellDetails, CloneKeepsTheTenBytesButNoCell) {
    FCCell cell(3, 2);
    expression.cell = &cell;
    ASSERT_TRUE(expression.LoadFirst());
    const fxhost::RecordBytes original = *document.Find(MidiExpressionTag, CellKey(2, 3, 0));
    std::unique_ptr<__FCBaseData> clone(expression.CreateClone());
    // The stored record is overwritten so that the save below can be told apart from doing
    // nothing. The original was copied by value beforehand, and the clone must bring back those
    // bytes under the same key, which it carries although it has no cell.
    StoreExpression(document, 2, 3, 0, 9999);
    expressionLoads.clear();

    EXPECT_FALSE(clone->LoadFirst());
    EXPECT_TRUE(expressionLoads.empty());
    ASSERT_TRUE(clone->Save());
    EXPECT_EQ(*document.Find(MidiExpressionTag, CellKey(2, 3, 0)), original);
}

// ---- The region browser ----

// Notes each expression it is shown as staff, measure and position, and answers false on the
// given call (counting from 1); counts every other handler call.
class ExpressionLog : public FCIteratorHandler {
public:
    // The cast is unchecked, so this handler fits only browsers that pass FCMidiExpression objects
    // with their cell set. The numbers are copied out at once and no pointer to the expression is
    // kept.
    bool Iterate(__FCBase* object) override {
        auto* expression = static_cast<FCMidiExpression*>(object);
        seen.push_back(
            {int(expression->cell->staff), int(expression->cell->measure), expression->GetPosition()});
        // The size is at least 1 by now, so a refuseAt of 0 never matches and the walk is not
        // stopped.
        return int(seen.size()) != refuseAt;
    }
    bool Match(__FCBase*) override { return ++otherCalls, true; }
    bool PreProcess() override { return ++otherCalls, true; }
    bool PreProcessIfExist() override { return ++otherCalls, true; }
    void PostProcess() override { ++otherCalls; }
    void PostProcessIfExist() override { ++otherCalls; }

    Keys seen;
    int refuseAt = 0;
    int otherCalls = 0;
};

// Staves 1 and 2 over three measures. Cell (staff 1, measure 1) holds one expression at 0,
// cell (2, 2) three at 100, 900 and 300, cell (1, 3) one at 0. The region is measures 1 to 2
// on both staves, up to position 500 in measure 2.
class MidiExpressionBrowser : public HostTest {
protected:
    MidiExpressionBrowser() {
        fxhost::Document document;
        document.AddStaff(1);
        document.AddStaff(2);
        for (int m = 0; m < 3; ++m) document.AddMeasure(200);
        StoreExpression(document, 1, 1, 0, 0);
        StoreExpression(document, 2, 2, 0, 100);
        StoreExpression(document, 2, 2, 1, 900);
        StoreExpression(document, 2, 2, 2, 300);
        StoreExpression(document, 1, 3, 0, 0);
        host.SetCurrent(host.Open(std::move(document)));
        region.startSlot = 1;
        region.endSlot = 2;
        region.startMeasure = 1;
        region.endMeasure = 2;
        // The limit applies in the last measure: of the three expressions in cell (2, 2), the one
        // at 900 falls outside. The start position keeps its default, and the expression at 0 in
        // measure 1 counts as inside.
        region.endPosition = 500;
    }

    FCMusicRegion region{nullptr};
    FCBrowserMidiExpressions browser;
    ExpressionLog handler;
};

struct WalkCase {
    const char* name;
    int refuseAt;
    Keys seen;
    int cellsDone;
};

// cellsDone counts cells that were finished, empty ones included, so the full walk gives 2 staves
// times 2 measures. A cell in which the handler refuses is not counted: stopping in the first
// gives 0, stopping in cell (2, 2) gives 3. The expression at 900 is skipped without ending its
// cell.
const WalkCase walkCases[] = {
    {"SkipsExpressionsOutsideTheRegion", 0, {{1, 1, 0}, {2, 2, 100}, {2, 2, 300}}, 4},
    {"RefusalOfTheFirstExpressionEndsTheWalk", 1, {{1, 1, 0}}, 0},
    {"RefusalInsideACellEndsTheWalkThere", 2, {{1, 1, 0}, {2, 2, 100}}, 3},
};

class RegionWalk : public MidiExpressionBrowser, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(RegionWalk, ShowsTheExpressionsInsideInIncidenceOrder) {
    handler.refuseAt = GetParam().refuseAt;
    EXPECT_EQ(browser.ForEachInRegion(&handler, &region), GetParam().cellsDone);
    EXPECT_EQ(handler.seen, GetParam().seen);
    EXPECT_EQ(handler.otherCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegionWalk, ::testing::ValuesIn(walkCases), CaseName());

// The expression at 900 is passed over and does not count as a call, so the second one shown is
// the one at 300, and refusing it makes the cell visit answer false.
TEST_F(MidiExpressionBrowser, CellVisitAnswersFalseWhenTheHandlerStops) {
    FCCell cell(2, 2);
    handler.refuseAt = 2;
    EXPECT_FALSE(browser.RegionIterateCellHandler(&cell, &handler, &region));
    EXPECT_EQ(handler.seen, (Keys{{2, 2, 100}, {2, 2, 300}}));
}

// Measure 1 of staff 2 lies in the region but holds nothing. Answering true is what lets a walk go
// on past such a cell and count it.
TEST_F(MidiExpressionBrowser, CellWithoutExpressionsIsDone) {
    FCCell cell(1, 2);
    EXPECT_TRUE(browser.RegionIterateCellHandler(&cell, &handler, &region));
    EXPECT_TRUE(handler.seen.empty());
}

TEST_F(MidiExpressionBrowser, FindFirstAnswersNullAndCallsNothing) {
    EXPECT_EQ(browser.FindFirst(&handler), nullptr);
    EXPECT_EQ(handler.otherCalls, 0);
    EXPECT_TRUE(handler.seen.empty());
    EXPECT_TRUE(host.Calls().empty());
}

// The generated document replaces the fixture's as the current one. The result counts the 3 times
// 2 cells, not the five expressions shown, and the order is measure by measure.
TEST_F(MidiExpressionBrowser, ForEachShowsEveryExpressionOfAGeneratedDocument) {
    UseDocument(3, 2);
    EXPECT_EQ(browser.ForEach(&handler), 6);
    EXPECT_EQ(handler.seen, (Keys{{1, 1, 0}, {1, 1, 2048}, {2, 2, 3072}, {1, 3, 0}, {1, 3, 2048}}));
}

}  // namespace
