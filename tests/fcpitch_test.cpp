// Note letters and alterations in the key of the entry's measure, displacements corrected for
// clef and transposition, and the staff record as it applies at one entry.
#include <cstring>
#include <memory>
#include <vector>

#include "framework/finaleframework.h"
#include "tests/recordconstants.h"
#include "tests/testhost.h"

namespace {

using fxhost::RecordBytes;
using fxhost::RecordKey;

// Staff, measure and position all differ, so a key built with two of them swapped finds no record.
constexpr std::int16_t Staff = 2;
constexpr std::int16_t Measure = 3;
constexpr std::int32_t Position = 1536;

// Stores the low byte first and overwrites two bytes of the record, which must already be long
// enough.
void PutWord(RecordBytes& bytes, std::size_t offset, std::uint16_t word) {
    bytes[offset] = std::uint8_t(word);
    bytes[offset + 1] = std::uint8_t(word >> 8);
}

// The key of a staff as it applies at one place: staff, measure, then the position.
RecordKey StaffSpecKey(std::int16_t staff, std::int16_t measure, std::int32_t position) {
    // The first four bytes hold staff and measure, the last four the position in the machine's own
    // byte order. All eight must match for a record to be found.
    RecordKey key = RecordKey::Of(std::uint16_t(staff), measure);
    std::memcpy(key.bytes.data() + 4, &position, sizeof position);
    return key;
}

// A staff record whose transposition word packs the interval in bits 6-11.
RecordBytes StaffBytes(int interval) {
    RecordBytes bytes(114);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(0x30 + i);
    // The mask keeps six bits, so negative intervals are stored in two's complement: -3 becomes
    // 0x3D and the word 0x0F40. Values from -32 to 31 survive the round trip.
    PutWord(bytes, 20, std::uint16_t((interval & 0x3F) << 6));
    return bytes;
}

// One entry of one note at staff 2, measure 3, position 1536 in a document of four measures
// whose records the tests fill in.
class Pitch : public HostTest {
protected:
    // The frame points at the fixture's own record rather than a copy, so tests can change the
    // record after the entry has been built. Staff, measure and position set here are the ones
    // StaffSpecKey must repeat for a staff record to apply to this entry.
    Pitch() {
        fxhost::Document document;
        document.AddStaff(Staff);
        host.SetCurrent(host.Open(std::move(document)));
        record.flags = NoteEntryFlag;
        record.noteCount = 1;
        record.notes[0].noteID = 1;
        record.position = Position;
        frame.staff = Staff;
        frame.measure = Measure;
        frame.entries = &record;
        frame.entryCount = 1;
    }

    // Writes a measure record that is zero but for the key word at offset 2. Passing another
    // measure leaves the entry's own measure without this key.
    void SetKey(std::int16_t keyValue, std::int16_t measure = Measure) {
        RecordBytes bytes(26, 0);
        PutWord(bytes, 2, std::uint16_t(keyValue));
        host.Current().Store(MeasureTag, RecordKey::Of(std::uint16_t(measure)), bytes);
    }
    void SetClef(std::int16_t index, std::int16_t offset) {
        // The filler makes a read from any offset but 0 give a number that would spoil the
        // expected sum.
        RecordBytes bytes(18, 0xCC);
        PutWord(bytes, 0, std::uint16_t(offset));
        host.Current().Store(ClefTag, RecordKey::Of(std::uint16_t(index)), bytes);
    }
    // The note, over the record as it now is.
    FCNote& MakeNote(std::int16_t displacement, std::int16_t raiseLower = 0) {
        record.notes[0].displacement = displacement;
        record.notes[0].raiseLower = raiseLower;
        // Each call replaces the entry and destroys the one before it, so use the returned note
        // before calling again.
        entry = std::make_unique<FCNoteEntry>(&record, &frame, nullptr);
        return *static_cast<FCNote*>(entry->GetItemAt(0));
    }
    // Items of the records of one tag the host was asked for.
    std::vector<int> LoadedItems(std::uint32_t tag) const {
        // Keeps repeated loads, in the order of the calls, so comparing the list with a single
        // item also shows that nothing was loaded twice.
        std::vector<int> items;
        for (const fxhost::ServiceCall& call : host.CallsOf("FX_LoadEData"))
            if (call.tag == tag) items.push_back(call.item);
        return items;
    }

    EXENTRY record{};
    EXTGF2005a frame{};
    // Declared after the record and the frame because members are destroyed in reverse order: the
    // entry goes while what it points to still exists.
    std::unique_ptr<FCNoteEntry> entry;
};

// ---------------------------------------------------------------------------------------------

struct LetterCase {
    const char* name;
    std::int16_t keyValue;
    std::int16_t displacement;
    char letter;
};

// The low byte of the key word is a signed count of sharps or flats: 0x02 is two sharps, 0xFD is
// -3, three flats. The letter is then counted from the root and wraps after seven steps. In D
// major, displacement 2 runs D, E, F. In C major, -10 is the same letter as 4, which is G.
const LetterCase letterCases[] = {
    {"CMajorRoot", 0x0000, 0, 'C'},
    {"CMajorStepDown", 0x0000, -1, 'B'},
    {"CMajorOctaveUp", 0x0000, 7, 'C'},
    {"CMajorFourthDown", 0x0000, -3, 'G'},
    {"CMajorBelowAnOctave", 0x0000, -10, 'G'},
    {"DMajorThird", 0x0002, 2, 'F'},
    {"EFlatMajorRoot", 0x00FD, 0, 'E'},
    {"AMinorRoot", 0x0100, 0, 'A'},
    {"NonStandardKeyRootsAtMinusOne", 0x0200, 0, 'G'},
};

class PitchLetter : public Pitch, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(PitchLetter, CountsStepsFromTheKeysRoot) {
    SetKey(GetParam().keyValue);
    EXPECT_EQ(MakeNote(GetParam().displacement).CalcPitchChar(), GetParam().letter);
    // One calculation loads the measure record exactly once, and it is the record of the entry's
    // measure.
    EXPECT_EQ(LoadedItems(MeasureTag), std::vector<int>{Measure});
}

INSTANTIATE_TEST_SUITE_P(Keys, PitchLetter, ::testing::ValuesIn(letterCases), CaseName());

// The expected alteration is what the key gives the letter plus the note's own raiseLower. For the
// A in E-flat major that is -1 - 1 = -2, and for the lowered F in D major 1 - 1 = 0. With the two
// non-standard keys the answer is 0 whatever raiseLower holds.
struct AlterationCase {
    const char* name;
    std::int16_t keyValue;
    std::int16_t displacement, raiseLower;
    std::int16_t alteration;
};

// In D major displacement 2 is F, -1 is C, 3 is G; in E-flat major -3 is B, 0 is E, 3 is A and
// -1 is D; in G major with eight sharps, -1 is F.
const AlterationCase alterationCases[] = {
    {"DMajorF", 0x0002, 2, 0, 1},
    {"DMajorC", 0x0002, -1, 0, 1},
    {"DMajorG", 0x0002, 3, 0, 0},
    {"DMajorFLowered", 0x0002, 2, -1, 0},
    {"EFlatMajorB", 0x00FD, -3, 0, -1},
    {"EFlatMajorERaised", 0x00FD, 0, 1, 0},
    {"EFlatMajorA", 0x00FD, 3, -1, -2},
    {"EFlatMajorD", 0x00FD, -1, 1, 1},
    {"EightSharpsRaiseFTwice", 0x0008, -1, 0, 2},
    {"NoSharpsOrFlats", 0x0100, 4, -2, -2},
    {"NonStandardKey", 0x0200, 0, 3, 0},
    {"NonStandardHighBit", std::int16_t(0x8000), 0, -1, 0},
};

class PitchAlteration : public Pitch, public ::testing::WithParamInterface<AlterationCase> {};

TEST_P(PitchAlteration, AddsTheKeySignature) {
    SetKey(GetParam().keyValue);
    EXPECT_EQ(MakeNote(GetParam().displacement, GetParam().raiseLower).CalcPitchRaiseLower(),
              GetParam().alteration);
    // Accepts any number of loads, even none, but each must be for the entry's measure.
    for (int item : LoadedItems(MeasureTag)) EXPECT_EQ(item, Measure);
}

INSTANTIATE_TEST_SUITE_P(Keys, PitchAlteration, ::testing::ValuesIn(alterationCases), CaseName());

TEST_F(Pitch, RestHasNoPitchAndLoadsNoMeasure) {
    SetKey(0x0002);
    FCNote& note = MakeNote(2, 1);
    // Cleared after the note was made, so the note has to read the flag at the time of the call.
    // As a note it would give 'F' and an alteration of 1 + 1 = 2.
    record.flags = 0;
    EXPECT_EQ(note.CalcPitchChar(), 0);
    EXPECT_EQ(note.CalcPitchRaiseLower(), 0);
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(Pitch, MeasureThatCannotBeLoadedGivesNoPitch) {
    // The key goes to measure 4 while the entry stands in measure 3, whose load must therefore
    // fail.
    SetKey(0x0002, Measure + 1);
    FCNote& note = MakeNote(2, 1);
    EXPECT_EQ(note.CalcPitchChar(), 0);
    EXPECT_EQ(note.CalcPitchRaiseLower(), 0);
    // Each calculation tries the load for itself; the first failure is not remembered.
    EXPECT_EQ(LoadedItems(MeasureTag), (std::vector<int>{Measure, Measure}));
}

// ---------------------------------------------------------------------------------------------

struct DisplacementCase {
    const char* name;
    std::int16_t displacement;
    bool clefStored;
    std::int16_t clefOffset;
    // Where the test stores a staff record: nowhere, under the entry's exact position, or one unit
    // after it.
    enum { NoStaff, StaffAtTheEntry, StaffElsewhere } staff;
    int interval;
    std::int16_t actual;
};

// The answer is displacement + clef offset + interval, a missing record counting as zero: 3 - 7 +
// 2 = -2 and 3 + 0 - 4 = -1. A staff record at another position adds nothing, so 3 + 5 stays 8 and
// does not become 17. The sum 32767 + 1 wraps to -32768 in sixteen bits.
const DisplacementCase displacementCases[] = {
    {"ClefAndTransposition", 3, true, -7, DisplacementCase::StaffAtTheEntry, 2, -2},
    {"MissingClefCountsZero", 3, false, 0, DisplacementCase::StaffAtTheEntry, -4, -1},
    {"MissingStaffCountsZero", 3, true, 5, DisplacementCase::NoStaff, 0, 8},
    {"StaffOfAnotherPositionIsNotUsed", 3, true, 5, DisplacementCase::StaffElsewhere, 9, 8},
    {"TruncatedToSixteenBits", 32767, true, 1, DisplacementCase::NoStaff, 0, -32768},
};

class ActualDisplacement : public Pitch, public ::testing::WithParamInterface<DisplacementCase> {};

TEST_P(ActualDisplacement, AddsClefOffsetAndTranspositionInterval) {
    const DisplacementCase& c = GetParam();
    record.clefIndex = 6;
    if (c.clefStored) SetClef(6, c.clefOffset);
    // A second clef beside the entry's own: using the wrong index would add 40 to the sum.
    SetClef(5, 40);
    if (c.staff != DisplacementCase::NoStaff) {
        // One unit off changes just the last part of the key, so a match on staff and measure
        // alone would wrongly find this record.
        const std::int32_t at = c.staff == DisplacementCase::StaffAtTheEntry ? Position : Position + 1;
        host.Current().Store(StaffSpecTag, StaffSpecKey(Staff, Measure, at), StaffBytes(c.interval));
    }
    EXPECT_EQ(MakeNote(c.displacement).CalcActualDisplacement(), c.actual);
    EXPECT_EQ(LoadedItems(ClefTag), std::vector<int>{6});
    const auto loads = host.CallsOf("FX_LoadEData");
    // The clef is asked for first and the staff second, and both are asked for even when one of
    // them has no record.
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[1].tag, StaffSpecTag);
    EXPECT_EQ(loads[1].item, Staff);
    EXPECT_EQ(loads[1].incidence, Measure);
}

INSTANTIATE_TEST_SUITE_P(ClefsAndStaves, ActualDisplacement, ::testing::ValuesIn(displacementCases),
                         CaseName());

// ---------------------------------------------------------------------------------------------

TEST_F(Pitch, CurrentStaffSpecLoadsTheStaffAtTheEntry) {
    host.Current().Store(StaffSpecTag, StaffSpecKey(Staff, Measure, Position), StaffBytes(-3));
    // Called for the entry it builds; the note itself is not needed here.
    MakeNote(0);
    FCCurrentStaffSpec current(FrameworkVersion);
    ASSERT_TRUE(current.Load(entry.get()));
    EXPECT_EQ(current.GetTransposeInterval(), -3);
    const RecordKey expected = StaffSpecKey(Staff, Measure, Position);
    // The object keeps the full key, position included, and not just the staff number.
    EXPECT_EQ(std::vector<std::uint8_t>(current.key, current.key + 8),
              std::vector<std::uint8_t>(expected.bytes.begin(), expected.bytes.end()));
    EXPECT_EQ(current.loadedSize, 114);
    EXPECT_EQ(LoadedItems(StaffSpecTag), std::vector<int>{Staff});
    // The cast selects the overload that takes an entry; a null entry is answered with false.
    EXPECT_FALSE(current.Load(static_cast<FCNoteEntry*>(nullptr)));
}

struct NumberedCase {
    const char* name;
    std::uint16_t item;
};

const NumberedCase numberedCases[] = {{"Zero", 0}, {"TheStaffsOwnNumber", Staff}, {"Largest", 0xFFFF}};

class CurrentStaffSpecByNumber : public Pitch, public ::testing::WithParamInterface<NumberedCase> {};

TEST_P(CurrentStaffSpecByNumber, IsRefusedAndChangesNothing) {
    host.Current().Store(StaffSpecTag, StaffSpecKey(Staff, Measure, Position), StaffBytes(5));
    // Gives the case with item 2 a real staff record to find. A load by number that got through
    // would change the interval from 5 to 1.
    host.Current().Store(StaffTag, RecordKey::Of(Staff), StaffBytes(1));
    MakeNote(0);
    FCCurrentStaffSpec current(FrameworkVersion);
    ASSERT_TRUE(current.Load(entry.get()));
    std::uint8_t key[8];
    std::memcpy(key, current.key, sizeof key);
    const std::int32_t loadedSize = current.loadedSize;
    // The address shows whether the block was replaced; the interval read at the end shows whether
    // its contents were.
    void* const dataBlock = current.dataBlock;
    host.ClearCalls();

    EXPECT_FALSE(current.Load(GetParam().item));
    EXPECT_FALSE(current.SaveAs(GetParam().item));
    EXPECT_FALSE(current.SaveNew());
    EXPECT_FALSE(current.LoadFirst());
    // The item number reads as 0 although the record was loaded for staff 2.
    EXPECT_EQ(current.GetItemNo(), 0);
    // The refusals come before any request to the host, so nothing in the document can have
    // changed either.
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_EQ(std::memcmp(key, current.key, sizeof key), 0);
    EXPECT_EQ(current.loadedSize, loadedSize);
    EXPECT_EQ(current.dataBlock, dataBlock);
    EXPECT_EQ(current.GetTransposeInterval(), 5);
}

INSTANTIATE_TEST_SUITE_P(Items, CurrentStaffSpecByNumber, ::testing::ValuesIn(numberedCases), CaseName());

TEST_F(Pitch, CloneOfACurrentStaffSpecIsAStaff) {
    RecordBytes bytes = StaffBytes(4);
    // Bits 6-11 of 0x2F01 hold 0x3C, which is -4 in six signed bits. The clone must instead answer
    // 1 with an alteration of -1, so the word tells the two ways of reading it apart.
    PutWord(bytes, 20, std::uint16_t(0x2F01));
    host.Current().Store(StaffSpecTag, StaffSpecKey(Staff, Measure, Position), bytes);
    MakeNote(0);
    FCCurrentStaffSpec current(FrameworkVersion);
    ASSERT_TRUE(current.Load(entry.get()));

    std::unique_ptr<__FCBaseData> clone(current.CreateClone());
    auto* staff = dynamic_cast<FCStaff*>(clone.get());
    ASSERT_NE(staff, nullptr);
    // FCCurrentStaffSpec can be converted to FCStaff, so the cast above would pass for either
    // class; this one proves that the clone is the plain staff.
    EXPECT_EQ(dynamic_cast<FCCurrentStaffSpec*>(clone.get()), nullptr);
    EXPECT_STREQ(staff->ClassName(), "FCStaff");
    EXPECT_EQ(staff->Tag(), StaffTag);
    // The key is copied unchanged, still with measure and position in it, although the clone now
    // carries the tag of staff records.
    EXPECT_EQ(std::memcmp(staff->key, current.key, sizeof current.key), 0);
    EXPECT_EQ(staff->loadedSize, 114);
    EXPECT_EQ(std::memcmp(staff->dataBlock, current.dataBlock, 114), 0);
    EXPECT_EQ(staff->GetTransposeInterval(), 1);
    EXPECT_EQ(staff->GetTransposeAlteration(), -1);
}

}  // namespace
