// Copying entries from one frame into another through the host's reshaping services.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/noteentrytest.h"

namespace {

// Reshaping services over frames the test owns. Entries live in a vector that keeps two
// sentinel records behind the frame's last entry, so that a write past entryCount shows; an
// insertion numbers its new entries from 900 and fills them with 0xEE, and may be told to
// insert fewer entries than asked for.
constexpr std::size_t Sentinels = 2;

// The frame and the vector behind it have to agree: frame.entries points into the vector and
// entryCount is the vector's size less the two sentinels. Growing or shrinking the vector can move
// its storage, so Point must run after each change of size.
struct ShapedFrame {
    std::vector<EXENTRY> entries;
    EXTGF2005a frame{};

    // The sentinels go in before Point runs, so even an empty list of records gives a frame with a
    // valid entry pointer and a count of 0.
    explicit ShapedFrame(std::vector<EXENTRY> records) : entries(std::move(records)) {
        EXENTRY sentinel;
        std::memset(&sentinel, 0xAB, sizeof sentinel);
        entries.insert(entries.end(), Sentinels, sentinel);
        Point();
    }
    // A copied frame would still point into the original's vector, and shapedFrames would not know
    // its address.
    ShapedFrame(const ShapedFrame&) = delete;
    ShapedFrame& operator=(const ShapedFrame&) = delete;
    void Point() {
        frame.entries = entries.data();
        // Three records and two sentinels make a vector of five, so the count comes out as 5 - 2 =
        // 3.
        frame.entryCount = static_cast<std::int16_t>(entries.size() - Sentinels);
    }
    // Reads the last two records wherever they now lie. Insertions and deletions in front shift
    // the sentinels without changing their bytes, so a difference between two calls means
    // something wrote over them.
    std::vector<std::uint8_t> SentinelBytes() const {
        std::vector<std::uint8_t> bytes(Sentinels * sizeof(EXENTRY));
        std::memcpy(bytes.data(), &entries[entries.size() - Sentinels], bytes.size());
        return bytes;
    }
};

struct Reshape {
    std::string service;
    fxword index, count, version;
};

// Leads from the frame address a service receives back to the object that owns its vector. The
// pointers do not own anything; at() throws for a frame that was not registered through Shaped.
std::map<const EXTGF2005a*, ShapedFrame*> shapedFrames;
std::vector<Reshape> reshapes;
// A negative limit means no limit; 0 or more caps each insertion.
int insertLimit = -1;
std::int32_t nextInsertedNumber = 900;

// Stands in for the host's insertion. It logs the request as asked, before the limit applies, so a
// test can tell the count requested from the count inserted.
fxword FXCALL InsertEntries(fxword frame, fxword index, fxword count, fxword version) {
    reshapes.push_back({"FX_InsertEXENTRY", index, count, version});
    ShapedFrame* shaped = shapedFrames.at(reinterpret_cast<EXTGF2005a*>(frame));
    // Only the low 16 bits count, read as signed: 0xFFFF becomes -1 and the loop below inserts
    // nothing.
    int inserted = static_cast<int>(static_cast<std::int16_t>(count));
    if (insertLimit >= 0 && inserted > insertLimit) inserted = insertLimit;
    EXENTRY fresh;
    std::memset(&fresh, 0xEE, sizeof fresh);
    for (int k = 0; k < inserted; ++k) {
        fresh.entryNumber = nextInsertedNumber++;
        // Adding k keeps the new numbers in ascending order: at index 0, entries 900, 901 and 902
        // land in places 0, 1 and 2.
        shaped->entries.insert(shaped->entries.begin() + std::ptrdiff_t(index) + k, fresh);
    }
    // The insertions may have reallocated the vector, which would leave frame.entries dangling and
    // entryCount out of date.
    shaped->Point();
    // The answer is 1 even when the limit cut the insertion short, so the caller learns of the
    // shortfall only from the frame's entryCount.
    return 1;
}

fxword FXCALL DeleteEntries(fxword frame, fxword index, fxword count, fxword version) {
    reshapes.push_back({"FX_DeleteEXENTRY", index, count, version});
    ShapedFrame* shaped = shapedFrames.at(reinterpret_cast<EXTGF2005a*>(frame));
    const auto first = shaped->entries.begin() + std::ptrdiff_t(index);
    // A count of 0 erases an empty range and leaves the vector as it was.
    shaped->entries.erase(first, first + std::ptrdiff_t(static_cast<std::int16_t>(count)));
    shaped->Point();
    return 1;
}

class CopyEntries : public HostTest {
protected:
    // The two services are plain functions without a context argument, so they share their state
    // through globals. These outlive a test and are reset here, or one test's log, limit and
    // numbering would leak into the next.
    CopyEntries() {
        shapedFrames.clear();
        reshapes.clear();
        insertLimit = -1;
        nextInsertedNumber = 900;
        host.Implement("FX_InsertEXENTRY", AsProc(&InsertEntries));
        host.Implement("FX_DeleteEXENTRY", AsProc(&DeleteEntries));
    }
    // Each frame is allocated on its own, so its address, which is the map's key, and the
    // reference returned here stay valid when a later call makes the frames vector grow.
    ShapedFrame& Shaped(std::vector<EXENTRY> records) {
        frames.push_back(std::make_unique<ShapedFrame>(std::move(records)));
        shapedFrames[&frames.back()->frame] = frames.back().get();
        return *frames.back();
    }
    // Three source entries with every flag bit set and distinct notes and places.
    static std::vector<EXENTRY> SourceEntries() {
        std::vector<EXENTRY> records;
        for (int i = 0; i < 3; ++i) {
            EXENTRY entry =
                Entry({Note(std::int16_t(i), 1, 4, TieFlag | 0x00040000), Note(std::int16_t(i + 2), -1, 2)},
                      0xFFFFFFFF, std::int16_t(512 * (i + 1)));
            entry.entryNumber = 100 + i;
            // With all bits set, each bit the copy clears shows up in the comparison.
            entry.extraFlags = 0xFFFF;
            entry.position = 1000 * i;
            entry.clefIndex = std::int16_t(i + 1);
            records.push_back(entry);
        }
        return records;
    }
    // What a copy of the source entry must hold under the destination's entry number.
    static std::vector<std::uint8_t> Copied(EXENTRY source, std::int32_t entryNumber) {
        // The source comes in by value, so these edits build the expected record without touching
        // the test's own entry.
        source.entryNumber = entryNumber;
        // The mask clears the bits 0x007A54C0 and keeps the rest, so flags of 0xFFFFFFFF become
        // 0xFF85AB3F; the next line clears bit 5 of extraFlags, turning 0xFFFF into 0xFFDF.
        source.flags = source.flags & 0xFF85AB3F;
        source.extraFlags = static_cast<std::uint16_t>(source.extraFlags & ~0x0020);
        return Bytes(source);
    }

    std::vector<std::unique_ptr<ShapedFrame>> frames;
    __FCNoteEntryCollection collection;
};

TEST_F(CopyEntries, ReplacesEveryDestinationEntryKeepingTheHostsNumbers) {
    ShapedFrame& source = Shaped(SourceEntries());
    ShapedFrame& destination = Shaped({Chord(2), Chord(1)});
    // A copy of the records taken beforehand, so that the last check can show the source was only
    // read.
    const auto sourceBefore = source.entries;

    collection._CopyEntries(&source.frame, &destination.frame);

    // The old entries go first, both at once from index 0, and then room for the source's three is
    // made at index 0.
    ASSERT_EQ(reshapes.size(), 2u);
    EXPECT_EQ(reshapes[0].service, "FX_DeleteEXENTRY");
    EXPECT_EQ(reshapes[0].index, 0u);
    EXPECT_EQ(reshapes[0].count, 2u);
    EXPECT_EQ(reshapes[0].version, FrameworkVersion);
    EXPECT_EQ(reshapes[1].service, "FX_InsertEXENTRY");
    EXPECT_EQ(reshapes[1].index, 0u);
    EXPECT_EQ(reshapes[1].count, 3u);
    EXPECT_EQ(reshapes[1].version, FrameworkVersion);

    ASSERT_EQ(EntryCountOf(destination.frame), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Bytes(destination.entries[std::size_t(i)]), Copied(source.entries[std::size_t(i)], 900 + i))
            << "entry " << i;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(Bytes(source.entries[i]), Bytes(sourceBefore[i]));
}

TEST_F(CopyEntries, KeepsStemGroupAndNoteEntryBits) {
    // The bits 0x00680000 all lie within those the copy clears, so only the three named flags may
    // remain.
    std::vector<EXENTRY> records = {Chord(1, NoteEntryFlag | GroupStartFlag | StemUpFlag | 0x00680000)};
    ShapedFrame& source = Shaped(records);
    ShapedFrame& destination = Shaped({});
    collection._CopyEntries(&source.frame, &destination.frame);
    ASSERT_EQ(EntryCountOf(destination.frame), 1);
    EXPECT_EQ(FlagsOf(destination.entries[0]), NoteEntryFlag | GroupStartFlag | StemUpFlag);
}

TEST_F(CopyEntries, FromAnEmptyFrameLeavesNoEntries) {
    ShapedFrame& source = Shaped({});
    ShapedFrame& destination = Shaped({Chord(1), Chord(2)});
    const auto sentinels = destination.SentinelBytes();
    collection._CopyEntries(&source.frame, &destination.frame);
    EXPECT_EQ(EntryCountOf(destination.frame), 0);
    // The insertion is still requested, with a count of 0, after the deletion of the two old
    // entries.
    ASSERT_EQ(reshapes.size(), 2u);
    EXPECT_EQ(reshapes[1].count, 0u);
    EXPECT_EQ(destination.SentinelBytes(), sentinels);
}

TEST_F(CopyEntries, WritesOnlyTheEntriesTheHostInserted) {
    ShapedFrame& source = Shaped(SourceEntries());
    ShapedFrame& destination = Shaped({Chord(1)});
    const auto sentinels = destination.SentinelBytes();
    // Three entries are asked for and one is granted. A copy that trusted the source's count would
    // write its second and third entries over the two sentinels.
    insertLimit = 1;

    collection._CopyEntries(&source.frame, &destination.frame);
    ASSERT_EQ(EntryCountOf(destination.frame), 1);
    EXPECT_EQ(Bytes(destination.entries[0]), Copied(source.entries[0], 900));
    EXPECT_EQ(destination.SentinelBytes(), sentinels);
}

TEST_F(CopyEntries, OntoItselfLeavesTheFrameAlone) {
    ShapedFrame& frame = Shaped(SourceEntries());
    const auto before = frame.entries;
    collection._CopyEntries(&frame.frame, &frame.frame);
    // Deleting the destination's entries first would destroy the source here, so the copy has to
    // notice the shared frame before it calls any service.
    EXPECT_TRUE(reshapes.empty());
    ASSERT_EQ(EntryCountOf(frame.frame), 3);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(Bytes(frame.entries[i]), Bytes(before[i]));
}

// The same copy over frames the substitute host lends: its insertions leave the entries
// unnumbered, and the save numbers them.
class LentFrames : public HostTest {};

TEST_F(LentFrames, CopiedEntriesAreNumberedWhenTheFrameIsSaved) {
    fxhost::Document document;
    document.AddStaff(1);
    document.AddMeasure(300);
    document.AddMeasure(300);
    document.AddEntry(1, 1, 0, 0, 1024, {0, 2});
    document.AddEntry(1, 1, 0, 1024, 3072, {4});
    document.AddEntry(1, 2, 0, 0, 4096, {1});
    host.SetCurrent(host.Open(std::move(document)));
    auto* source = reinterpret_cast<EXTGF2005a*>(FX_LoadTGF(0, 1, 1, 0, 0, FrameworkVersion));
    auto* destination = reinterpret_cast<EXTGF2005a*>(FX_LoadTGF(0, 1, 2, 0, 0, FrameworkVersion));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    // Drops the two loads from the log, so that the trace below holds just the copy's own calls.
    host.ClearCalls();

    __FCNoteEntryCollection collection;
    collection._CopyEntries(source, destination);
    EXPECT_EQ(host.Trace(),
              (std::vector<std::string>{"FX_DeleteEXENTRY 1 2 0 0 1", "FX_InsertEXENTRY 1 2 0 0 2"}));
    ASSERT_EQ(EntryCountOf(*destination), 2);
    EXPECT_EQ(NumberOf(destination->entries[0]), 0);
    EXPECT_EQ(NumberOf(destination->entries[1]), 0);

    // Only the destination is saved. Both frames are then freed, which brings the count of
    // outstanding loans back to 0.
    EXPECT_NE(FX_SaveTGF(destination, FrameworkVersion), 0);
    FX_FreeTGF(source, FrameworkVersion);
    FX_FreeTGF(destination, FrameworkVersion);
    EXPECT_EQ(host.OutstandingLoans(), 0u);

    const std::vector<EXENTRY>& copied = *host.Current().FindEntries(1, 2, 0);
    const std::vector<EXENTRY>& original = *host.Current().FindEntries(1, 1, 0);
    ASSERT_EQ(copied.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The document began with three entries, so the copies become 4 and 5, although only two
        // other entries are left beside them.
        EXPECT_EQ(NumberOf(copied[i]), std::int32_t(4 + i));
        // Everything else is the source's, as far as the save's cleaning step leaves it.
        EXENTRY expected = original[i];
        // The number was checked above and is evened out here, so the byte comparison covers the
        // rest of the record.
        expected.entryNumber = copied[i].entryNumber;
        EXPECT_EQ(Bytes(copied[i]), Bytes(expected));
    }
}

}  // namespace
