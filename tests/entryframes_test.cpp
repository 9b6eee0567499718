// The cleaning step over entry frames, and the services that run it.
#include <cstring>

#include "tests/testhost.h"

namespace {

// A frame of entries the test owns, with guard bytes after the entry array.
using Notes = std::vector<std::int16_t>;

// A packed field as a plain value (the assertions take their arguments by reference).
template <class T>
T Value(T field) {
    return field;
}

// Storage holds one record more than the frame's entryCount admits; that last record is the guard.
// The frame points into storage, which must therefore not be resized after construction.
struct Frame {
    explicit Frame(std::vector<std::vector<std::int16_t>> noteIDs) : storage(noteIDs.size() + 1) {
        std::memset(storage.data(), 0, sizeof(EXENTRY) * storage.size());
        // This has to follow the zeroing of the whole array, which would otherwise wipe the guard
        // pattern.
        std::memset(&storage.back(), 0xAB, sizeof(EXENTRY));
        for (std::size_t i = 0; i < noteIDs.size(); ++i) {
            storage[i].noteCount = std::int16_t(noteIDs[i].size());
            // The list's length is not checked against the twelve note slots, so a case may give
            // an entry at most twelve identifiers.
            for (std::size_t k = 0; k < noteIDs[i].size(); ++k) storage[i].notes[k].noteID = noteIDs[i][k];
        }
        frame = EXTGF2005a{};
        frame.entries = storage.data();
        frame.entryCount = std::int16_t(noteIDs.size());
    }
    EXENTRY& Entry(std::size_t i) { return storage[i]; }
    std::vector<std::int16_t> IDs(std::size_t i) {
        std::vector<std::int16_t> ids;
        // Tests set note counts such as 40 or -5 on purpose; clamping keeps this read within the
        // twelve slots.
        for (int k = 0; k < std::clamp<int>(storage[i].noteCount, 0, 12); ++k)
            ids.push_back(storage[i].notes[k].noteID);
        return ids;
    }
    bool GuardIntact() {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&storage.back());
        return std::all_of(bytes, bytes + sizeof(EXENTRY), [](std::uint8_t b) { return b == 0xAB; });
    }
    std::vector<EXENTRY> storage;
    EXTGF2005a frame;
};

struct IdCase {
    const char* name;
    std::vector<std::int16_t> before;
    std::vector<std::int16_t> after;
};

// Notes are handled in order, and one whose identifier is zero or shared with another note gets
// the highest in use plus one. For 3, 0, 3 the first note becomes 4 and the second 5; by then the
// last 3 is unique and stays. This is why the last of several equal notes keeps its identifier.
const IdCase idCases[] = {
    {"DuplicateAndZero", {3, 0, 3}, {4, 5, 3}},
    {"AllEqual", {5, 5, 5}, {6, 7, 5}},
    {"AlreadyUnique", {2, 1, 7}, {2, 1, 7}},
    {"AllZero", {0, 0}, {1, 2}},
    {"NegativeIsKeptWhenUnique", {-4, 2}, {-4, 2}},
    // Past the top of the range the lowest positive identifier not in use is taken.
    {"ZeroBesideTheTopId", {32767, 0}, {32767, 1}},
    {"DuplicateTopIds", {32767, 32767}, {1, 32767}},
    {"LowestFreeSkipsIdsInUse", {1, 32767, 0, 2}, {1, 32767, 3, 2}},
    // An ID found in use sends the search back to the first note: 2 is seen again after 1.
    {"LowestFreeLooksAgainAfterEachIdInUse", {2, 1, 32767, 0}, {2, 1, 32767, 3}},
    {"RunningIntoTheTop", {32766, 0, 0}, {32766, 32767, 1}},
};

class NoteIdentifiers : public ::testing::TestWithParam<IdCase> {};

TEST_P(NoteIdentifiers, AreMadeUniqueAndPositive) {
    Frame frame({GetParam().before});
    CleanTGF(&frame.frame);
    EXPECT_EQ(frame.IDs(0), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoteIdentifiers, ::testing::ValuesIn(idCases), CaseName());

class Cleaning : public ::testing::Test {
protected:
    // The switch is a global that one test turns off. Setting it before and after each test keeps
    // that change from reaching the others, in this suite or elsewhere.
    Cleaning() { CanAddNoteRecordToRests = true; }
    ~Cleaning() override { CanAddNoteRecordToRests = true; }
};

TEST_F(Cleaning, FlagsMirrorTheLowBitsOfTheIdentifier) {
    Frame frame({Notes{33}});
    // Bits 16-20 all start set, so the identifier's bits must replace them: merely combining them
    // with OR would leave 0xFF in that byte instead of 0xE1. The bits around them must survive.
    frame.Entry(0).notes[0].noteFlags = 0xC0FF00FF;
    CleanTGF(&frame.frame);
    EXPECT_EQ(Value(frame.Entry(0).notes[0].noteFlags), 0xC0E100FFu);  // bits 16-20 hold 1 (33 mod 32)
}

TEST_F(Cleaning, UnusedSlotsAreZeroed) {
    Frame frame({Notes{1, 2, 3}});
    // Slots 3 to 11 are the nine behind the three used ones; the filler stands for remains of
    // removed notes.
    std::memset(&frame.Entry(0).notes[3], 0x5A, sizeof(EXNOTE) * 9);
    CleanTGF(&frame.frame);
    const auto* slots = reinterpret_cast<const std::uint8_t*>(&frame.Entry(0).notes[3]);
    EXPECT_TRUE(std::all_of(slots, slots + sizeof(EXNOTE) * 9, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(frame.IDs(0), (std::vector<std::int16_t>{1, 2, 3}));
}

TEST_F(Cleaning, RestGetsOnePlaceholderNote) {
    Frame frame({Notes{}});
    // A leftover value in a slot the rest does not use, to show that the placeholder starts from a
    // zeroed note.
    frame.Entry(0).notes[0].displacement = 9;
    CleanTGF(&frame.frame);
    const EXENTRY& rest = frame.Entry(0);
    EXPECT_EQ(Value(rest.noteCount), 1);
    EXPECT_EQ(Value(rest.notes[0].noteFlags), 0x80000000u);
    EXPECT_EQ(Value(rest.notes[0].noteID), 0);
    EXPECT_EQ(Value(rest.notes[0].displacement), 0);
    // The entry's own flags are marked as well as the note's.
    EXPECT_EQ(Value(rest.flags & 0x01000000u), 0x01000000u);
}

TEST_F(Cleaning, RestStaysEmptyWhenPlaceholdersAreOff) {
    CanAddNoteRecordToRests = false;
    Frame frame({Notes{}});
    CleanTGF(&frame.frame);
    EXPECT_EQ(Value(frame.Entry(0).noteCount), 0);
    // With the switch off, neither the note nor the mark in the entry's flags is added.
    EXPECT_EQ(Value(frame.Entry(0).flags), 0u);
}

TEST_F(Cleaning, CleaningTwiceChangesNothing) {
    // Each entry has notes, because a rest does change on a second cleaning, as the next test
    // shows. The comparison takes in the guard record too.
    Frame frame({Notes{3, 0, 3}, Notes{1}, Notes{5, 5, 5}});
    CleanTGF(&frame.frame);
    const std::vector<EXENTRY> once = frame.storage;
    CleanTGF(&frame.frame);
    EXPECT_EQ(std::memcmp(once.data(), frame.storage.data(), sizeof(EXENTRY) * once.size()), 0);
}

// A rest's placeholder note has no identifier yet, so a second cleaning numbers it like any
// other note without one.
TEST_F(Cleaning, PlaceholderGetsAnIdentifierWhenCleanedAgain) {
    Frame frame({Notes{}});
    CleanTGF(&frame.frame);
    CleanTGF(&frame.frame);
    EXPECT_EQ(Value(frame.Entry(0).noteCount), 1);
    EXPECT_EQ(Value(frame.Entry(0).notes[0].noteID), 1);
    // The placeholder's top bit stays, and bits 16-20 now mirror its new identifier 1, which adds
    // 0x00010000.
    EXPECT_EQ(Value(frame.Entry(0).notes[0].noteFlags), 0x80010000u);
}

TEST_F(Cleaning, EmptyFrameIsUntouched) {
    // Two zero identifiers would become 1 and 2 if the entry were cleaned, so unchanged bytes
    // prove that a count of 0 or below stops the work.
    Frame frame({Notes{0, 0}});
    frame.frame.entryCount = 0;
    const std::vector<EXENTRY> before = frame.storage;
    CleanTGF(&frame.frame);
    frame.frame.entryCount = -3;
    CleanTGF(&frame.frame);
    EXPECT_EQ(std::memcmp(before.data(), frame.storage.data(), sizeof(EXENTRY) * before.size()), 0);
}

TEST_F(Cleaning, NoteCountBeyondTwelveStaysInsideTheEntry) {
    Frame frame({Notes{}});
    for (int k = 0; k < 12; ++k) frame.Entry(0).notes[k].noteID = 0;
    // The frame's single entry lies directly before the guard, so numbering a thirteenth note
    // would write into the guard.
    frame.Entry(0).noteCount = 40;
    CleanTGF(&frame.frame);
    EXPECT_TRUE(frame.GuardIntact());
    EXPECT_EQ(Value(frame.Entry(0).notes[11].noteID), 12);  // all twelve slots numbered, no more
    // The count bounds the work but is not itself corrected.
    EXPECT_EQ(Value(frame.Entry(0).noteCount), 40);
}

TEST_F(Cleaning, NegativeNoteCountCountsAsARest) {
    Frame frame({Notes{}});
    // Any count below 1 takes the path of a rest, so the negative value is replaced by 1 for the
    // placeholder.
    frame.Entry(0).noteCount = -5;
    CleanTGF(&frame.frame);
    EXPECT_TRUE(frame.GuardIntact());
    EXPECT_EQ(Value(frame.Entry(0).noteCount), 1);
    EXPECT_EQ(Value(frame.Entry(0).notes[0].noteFlags), 0x80000000u);
}

// Which frame services clean the frame before they reach the host, even a host without them.
struct ServiceCase {
    const char* name;
    std::function<void(EXTGF2005a*)> call;
    bool cleans;
};

// The lambdas give services with different parameters one signature, so a single test body can run
// them all.
const ServiceCase serviceCases[] = {
    {"SaveTGF", [](EXTGF2005a* f) { FX_SaveTGF(f, FrameworkVersion); }, true},
    {"InsertEXENTRY", [](EXTGF2005a* f) { FX_InsertEXENTRY(f, 0, 1, FrameworkVersion); }, true},
    {"DeleteEXENTRY", [](EXTGF2005a* f) { FX_DeleteEXENTRY(f, 0, 1, FrameworkVersion); }, true},
    {"ReduceEntries", [](EXTGF2005a* f) { FX_ReduceEntries(f, FrameworkVersion); }, true},
    {"FreeTGF", [](EXTGF2005a* f) { FX_FreeTGF(f, FrameworkVersion); }, false},
    {"GetTGFDuration", [](EXTGF2005a* f) { FX_GetTGFDuration(f, FrameworkVersion); }, false},
};

// HostTest already brings the test base class, so the parameter comes from WithParamInterface;
// TestWithParam would add a second one.
class FrameServices : public HostTest, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(FrameServices, CleanFirstOrNot) {
    Frame frame({Notes{3, 0, 3}});
    GetParam().call(&frame.frame);
    // The identifiers tell the two outcomes apart: 4, 5, 3 after a cleaning, and the untouched 3,
    // 0, 3 without one.
    EXPECT_EQ(frame.IDs(0), GetParam().cleans ? (std::vector<std::int16_t>{4, 5, 3})
                                              : (std::vector<std::int16_t>{3, 0, 3}));
}

INSTANTIATE_TEST_SUITE_P(Services, FrameServices, ::testing::ValuesIn(serviceCases), CaseName());

}  // namespace
