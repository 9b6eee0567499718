// Expressions and staff lists as the host sees them: on which staves an expression shows, the
// staff list kinds, the expressions of a cell, definitions and clones.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/finaleframework.h"
#include "tests/recordconstants.h"
#include "tests/testhost.h"

namespace {

using fxhost::RecordBytes;
using fxhost::RecordKey;

constexpr std::uint32_t ExpressionTag = 0x534F4459;  // 'SODY'
// The position of a tag is the staff list mode that reads it, 0 to 3, so the order must not
// change.
constexpr std::uint32_t StaffListTags[] = {0x6F744443, 0x6F746463, 0x6F74494F, 0x6F74696F};

struct ExpressionFields {
    std::uint16_t definition;
    std::int16_t staff;
    std::uint16_t staffList;
    bool nonText;
};

// Words are stored low byte first: 300, which is 0x012C, becomes 0x2C and 0x01. Negative staff
// numbers work the same way in two's complement.
void PutWord(RecordBytes& bytes, std::size_t offset, int value) {
    bytes[offset] = std::uint8_t(value);
    bytes[offset + 1] = std::uint8_t(value >> 8);
}

// An expression record whose bytes the framework does not read hold a pattern (with the
// non-text bit clear).
RecordBytes ExpressionBytes(const ExpressionFields& fields) {
    RecordBytes bytes(24);
    // The pattern goes in first and the known fields are written over it. Written the other way
    // round, it would destroy them.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(0x41 + i);
    PutWord(bytes, 0, fields.definition);
    PutWord(bytes, 8, fields.staff);
    // The whole byte is replaced, not just one bit, so the pattern cannot set the non-text bit by
    // chance.
    bytes[11] = std::uint8_t(fields.nonText ? 0x20 : 0x00);
    PutWord(bytes, 14, fields.staffList);
    return bytes;
}

class Expressions : public HostTest {
protected:
    // The fixture keeps a reference to the document the host is using, so records a test stores or
    // erases later are seen by the next load.
    Expressions() : document(UseDocument(12, 6)) {}

    void StoreExpression(std::uint16_t measure, std::int16_t inci, const ExpressionFields& fields) {
        document.Store(ExpressionTag, RecordKey::Of(measure, inci), ExpressionBytes(fields));
    }
    void StoreStaffList(std::uint32_t tag, std::uint16_t list, const std::vector<int>& staves) {
        // Each staff gets its own two-byte record, numbered from incidence 0 without gaps, so a
        // loader that steps until the first missing record reads the whole list.
        for (std::size_t i = 0; i < staves.size(); ++i) {
            RecordBytes entry(2);
            PutWord(entry, 0, staves[i]);
            document.Store(tag, RecordKey::Of(list, std::int16_t(i)), entry);
        }
    }
    // Loads the expression stored at the measure and incidence, then forgets the calls.
    void LoadExpression(std::uint16_t measure, std::int16_t inci) {
        // A fatal assertion returns from this helper alone. The calling test goes on, so the
        // failure is reported but later checks still run.
        ASSERT_TRUE(expression.Load(measure, inci));
        host.ClearCalls();
    }

    fxhost::Document& document;
    FCExpression expression{FrameworkVersion};
};

// ---- Visibility on a staff ----

TEST_F(Expressions, OwnStaffIsVisibleWithoutAskingTheHost) {
    StoreExpression(3, 0, {1, 2, 7, false});
    // The list does not name staff 2, so a true answer can come only from the expression's own
    // staff, which is compared before any list is loaded.
    StoreStaffList(StaffListTags[0], 7, {4});
    LoadExpression(3, 0);

    EXPECT_TRUE(expression.IsVisibleOnStaff(2, FCStaffListElement::STAFFLISTMODE_DC));
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(Expressions, WithoutStaffListOtherStavesAreNotAskedFor) {
    StoreExpression(3, 0, {1, 2, 0, false});
    // Staff 3 is stored under list number 0 as a decoy. Zero means that the expression has no
    // list, so these records must not be looked up.
    StoreStaffList(StaffListTags[0], 0, {3});
    LoadExpression(3, 0);

    EXPECT_FALSE(expression.IsVisibleOnStaff(3, FCStaffListElement::STAFFLISTMODE_DC));
    EXPECT_FALSE(expression.IsVisibleOnStaff(-2, FCStaffListElement::STAFFLISTMODE_DC));
    EXPECT_TRUE(host.Calls().empty());
}

struct ModeCase {
    const char* name;
    // Kept as a plain integer so that the cases can include 7 and -1, which lie outside the four
    // kinds and must read the list of mode 0.
    int mode;
    std::uint32_t tag;
};

const ModeCase modeCases[] = {
    {"ModeZero", 0, StaffListTags[0]},        {"ModeOne", 1, StaffListTags[1]},
    {"ModeTwo", 2, StaffListTags[2]},         {"ModeThree", 3, StaffListTags[3]},
    {"ModeSevenAsZero", 7, StaffListTags[0]}, {"NegativeModeAsZero", -1, StaffListTags[0]},
};

class StaffListModes : public Expressions, public ::testing::WithParamInterface<ModeCase> {
protected:
    // List 4 names staves 3 and 5 under the mode's tag and staff 4 under every other tag.
    StaffListModes() {
        // Staff 4 under the other tags exposes a wrong choice from both sides: reading a wrong
        // list would show the expression on 4 and hide it on 3 and 5.
        for (std::uint32_t tag : StaffListTags)
            StoreStaffList(tag, 4, tag == GetParam().tag ? std::vector<int>{3, 5} : std::vector<int>{4});
        // The expression's own staff is 1, so the answers for staves 3, 4 and 5 depend on the list
        // alone.
        StoreExpression(6, 0, {1, 1, 4, false});
        LoadExpression(6, 0);
    }
    FCStaffListElement::STAFFLIST_MODES Mode() const {
        return static_cast<FCStaffListElement::STAFFLIST_MODES>(GetParam().mode);
    }
};

TEST_P(StaffListModes, ReadTheListOfTheirKind) {
    EXPECT_TRUE(expression.IsVisibleOnStaff(5, Mode()));
    EXPECT_TRUE(expression.IsVisibleOnStaff(3, Mode()));
    EXPECT_FALSE(expression.IsVisibleOnStaff(4, Mode()));

    const std::vector<fxhost::ServiceCall> loads = host.CallsOf("FX_LoadEData");
    // Without this check the loop below would pass even if nothing had been loaded.
    ASSERT_FALSE(loads.empty());
    for (const fxhost::ServiceCall& load : loads) {
        EXPECT_EQ(QuotedTag(load.tag), QuotedTag(GetParam().tag)) << load.text;
        EXPECT_EQ(load.item, 4) << load.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Expressions, StaffListModes, ::testing::ValuesIn(modeCases), CaseName());

TEST_F(Expressions, StaffListThatCannotBeLoadedCountsAsEmpty) {
    StoreExpression(3, 0, {1, 2, 9, false});
    StoreStaffList(StaffListTags[0], 9, {3});
    // The list does name staff 3, so the false answer comes from the refused load. The refusal
    // covers the list's tag alone, and the expression itself still loads.
    host.RefuseLoads(StaffListTags[0]);
    LoadExpression(3, 0);

    EXPECT_FALSE(expression.IsVisibleOnStaff(3, FCStaffListElement::STAFFLISTMODE_DC));
}

// ---- The expressions of a cell ----

std::vector<int> Definitions(const FCExpressions& expressions) {
    std::vector<int> numbers;
    for (int i = 0; i < expressions.count; ++i)
        numbers.push_back(static_cast<FCExpression*>(expressions.GetItemAt(i))->GetDefinitionNumber());
    return numbers;
}

TEST_F(Expressions, LoadAllInCellTakesWhatShowsOnTheStaffInIncidenceOrder) {
    // Mode 1 reads 'otdc': list 6 names staff 2 there, list 8 only under 'otDC'.
    StoreStaffList(StaffListTags[1], 6, {4, 2});
    StoreStaffList(StaffListTags[0], 8, {2});
    StoreStaffList(StaffListTags[1], 8, {5});
    StoreExpression(10, 0, {100, 2, 0, false});
    StoreExpression(10, 1, {101, 1, 0, false});
    StoreExpression(10, 2, {102, 3, 6, false});
    StoreExpression(10, 3, {103, 1, 8, false});
    StoreExpression(10, 4, {104, 2, 8, true});
    StoreExpression(10, 6, {106, 2, 0, false});  // after the gap
    // Loading measure 11 first leaves 110 in the collection. It must be gone after the second
    // load, which shows that loading replaces the contents instead of adding to them.
    StoreExpression(11, 0, {110, 2, 0, false});
    FCExpressions expressions;
    FCCell other(11, 2);
    expressions.LoadAllInCell(&other, FCStaffListElement::STAFFLISTMODE_DC_LOWERCASE, FrameworkVersion);
    ASSERT_EQ(Definitions(expressions), std::vector<int>{110});
    host.ClearCalls();

    FCCell cell(10, 2);
    expressions.LoadAllInCell(&cell, FCStaffListElement::STAFFLISTMODE_DC_LOWERCASE, FrameworkVersion);

    // On staff 2, expressions 100 and 104 show by their own staff and 102 through list 6.
    // Expression 101 has no list, and list 8 names only staff 5 in this mode, which rules out 103.
    EXPECT_EQ(Definitions(expressions), (std::vector<int>{100, 102, 104}));
    std::vector<int> incidences;
    for (const fxhost::ServiceCall& load : host.CallsOf("FX_LoadEData"))
        if (load.tag == ExpressionTag && load.item == 10) incidences.push_back(load.incidence);
    // The load of incidence 5 fails and ends the walk, so 106 at incidence 6 is not asked for
    // although it belongs to staff 2.
    EXPECT_EQ(incidences, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(Expressions, LoadAllInCellOfAnEmptyMeasureEmptiesTheCollection) {
    StoreExpression(3, 0, {1, 2, 0, false});
    FCExpressions expressions;
    FCCell cell(3, 2);
    expressions.LoadAllInCell(&cell, FCStaffListElement::STAFFLISTMODE_DC, FrameworkVersion);
    ASSERT_EQ(expressions.count, 1);

    FCCell empty(4, 2);
    expressions.LoadAllInCell(&empty, FCStaffListElement::STAFFLISTMODE_DC, FrameworkVersion);
    // An empty measure must still clear what the previous load left, or the caller would see the
    // expressions of another cell.
    EXPECT_EQ(expressions.count, 0);
    EXPECT_EQ(expressions.GetItemAt(0), nullptr);
}

// ---- Definitions and clones ----

TEST_F(Expressions, NonTextExpressionHasNoTextDefinition) {
    StoreExpression(3, 0, {12, 2, 0, true});
    // The definition exists, so the null result is due to the non-text bit and not to a failed
    // lookup. No host call is made either.
    document.Store(DefinitionTag, RecordKey::Of(12), RecordBytes{3, 0});
    LoadExpression(3, 0);

    EXPECT_EQ(expression.CreateTextExpressionDef(), nullptr);
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(Expressions, TextExpressionLoadsItsDefinition) {
    StoreExpression(3, 0, {12, 2, 0, false});
    // The first two bytes, low byte first, give text block 3. The other two only make the loaded
    // size differ from that of a shorter record.
    document.Store(DefinitionTag, RecordKey::Of(12), RecordBytes{3, 0, 9, 9});
    LoadExpression(3, 0);

    std::unique_ptr<FCTextExpressionDef> definition(expression.CreateTextExpressionDef());
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->GetItemNo(), 12);
    EXPECT_EQ(definition->GetTextBlockNumber(), 3);
    EXPECT_EQ(definition->loadedSize, 4);
}

TEST_F(Expressions, MissingDefinitionStillComesBackEmpty) {
    StoreExpression(3, 0, {13, 2, 0, false});
    LoadExpression(3, 0);

    std::unique_ptr<FCTextExpressionDef> definition(expression.CreateTextExpressionDef());
    ASSERT_NE(definition, nullptr);
    // Null is reserved for non-text expressions. A text expression whose definition is absent gets
    // an object with a loaded size of 0, so callers need to check both.
    EXPECT_EQ(definition->loadedSize, 0);
    ASSERT_FALSE(host.CallsOf("FX_LoadEData").empty());
    EXPECT_EQ(host.CallsOf("FX_LoadEData").front().text, "FX_LoadEData 'SODT' 13 0");
}

TEST_F(Expressions, CloneSavesTheSameRecordUnderTheSameKey) {
    StoreExpression(3, 1, {7, 2, 5, true});
    StoreExpression(3, 0, {1, 1, 0, false});
    // The bytes are copied, since the stored record is erased before the comparison.
    const RecordBytes original = *document.Find(ExpressionTag, RecordKey::Of(3, 1));
    auto source = std::make_unique<FCExpression>(FrameworkVersion);
    ASSERT_TRUE(source->Load(3, 1));
    std::unique_ptr<__FCBaseData> clone(source->CreateClone());
    source.reset();
    // The source object and the stored record are both gone before the clone is saved. It can
    // succeed only if it holds its own copy of the data and of the key, measure 3 and incidence 1.
    document.Erase(ExpressionTag, RecordKey::Of(3, 1));

    ASSERT_TRUE(clone->Save());
    const RecordBytes* saved = document.Find(ExpressionTag, RecordKey::Of(3, 1));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(*saved, original);
}

}  // namespace
