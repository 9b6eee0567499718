// The object root's flag helpers, class names, the record base's host record operations and
// the key each record family sends.
#include <cstring>
#include <functional>
#include <memory>

#include "framework/finaleframework.h"
#include "tests/testhost.h"

namespace {

using fxhost::RecordBytes;
using fxhost::RecordKey;

constexpr std::uint32_t ItemTag = FXTag('T', 'I', 'T', 'M');
constexpr std::uint32_t GrowingTag = FXTag('T', 'G', 'R', 'O');
constexpr std::uint32_t GlobalTag = FXTag('T', 'G', 'L', 'B');
constexpr std::uint32_t IncidenceTag = FXTag('T', 'I', 'N', 'C');
// Differs from FrameworkVersion, so a test can see whether a call carried the object's own version
// or a fixed one.
constexpr std::uint32_t OtherVersion = 0x0E000000;

// A fixed-size record of six bytes kept inside the object; honours customTag.
template <class Family, std::uint32_t DefaultTag>
class FixedRecord : public Family {
public:
    explicit FixedRecord(std::uint32_t objectVersion = FrameworkVersion) : Family(objectVersion) {}
    // A customTag of zero means none is set, and the class then uses the tag from its template
    // argument.
    std::uint32_t Tag() const override { return this->customTag ? this->customTag : DefaultTag; }
    std::int32_t DataSize() override { return static_cast<std::int32_t>(sizeof storage); }
    void* Allocate() override { return storage; }
    FixedRecord* CreateObject(fxulong objectVersion) override { return new FixedRecord(objectVersion); }
    // The block pointer is aimed at this object's own storage, since copying the source's pointer
    // would tie the clone to the source's lifetime. loadedSize becomes 6 even if the source was
    // never loaded, which is what allows such a clone to be saved.
    void CloneMemoryFrom(__FCBaseData* source) override {
        std::memcpy(storage, static_cast<FixedRecord*>(source)->storage, sizeof storage);
        this->dataBlock = storage;
        this->loadedSize = DataSize();
    }
    std::uint8_t storage[6] = {};
};
using ItemRecord = FixedRecord<__FCNoInciOther, ItemTag>;
using CellDetailRecord = FixedRecord<__FCCellDetail, ItemTag>;
using EntryDetailRecord = FixedRecord<__FCEntryDetail, ItemTag>;
using GlobalRecord = FixedRecord<__FCGlobals, GlobalTag>;
using IncidenceRecord = FixedRecord<__FCInciOther, IncidenceTag>;

// Derives straight from __FCInci and answers LoadFirst with false itself, so the tests use it only
// for its class name and for loads by item and incidence.
class InciRecord : public __FCInci {
public:
    InciRecord() : __FCInci(FrameworkVersion) {}
    std::uint32_t Tag() const override { return IncidenceTag; }
    std::int32_t DataSize() override { return static_cast<std::int32_t>(sizeof storage); }
    void* Allocate() override { return storage; }
    InciRecord* CreateObject(fxulong) override { return new InciRecord; }
    bool LoadFirst() override { return false; }
    std::uint8_t storage[6] = {};
};

// A record whose clones cannot be made, as with raw texts.
class UncloneableRecord : public ItemRecord {
public:
    // CreateClone has nothing to copy into when this answers null, and is expected to answer null
    // as well.
    ItemRecord* CreateObject(fxulong) override { return nullptr; }
};

// A dynamic-size record: its size is what the host stores for the key, its block a new heap
// array at every load. Counts the blocks it holds so a test can see the old one go.
class GrowingRecord : public __FCNoInciOther {
public:
    explicit GrowingRecord(std::uint32_t objectVersion = FrameworkVersion) : __FCNoInciOther(objectVersion) {}
    // Deallocate is called here because once the base destructor runs, virtual calls no longer
    // reach this class and the heap block would be lost.
    ~GrowingRecord() override { Deallocate(); }
    std::uint32_t Tag() const override { return GrowingTag; }
    // Passing no buffer makes the load service report only the stored size. The answer depends on
    // the key, so the key must be set first, and it can change between two calls. A record the
    // host does not have gives 0.
    std::int32_t DataSize() override {
        std::int32_t size = 0;
        return FX_LoadEData(Tag(), key, nullptr, &size, FrameworkVersion) ? size : 0;
    }
    bool IsDynamicSize() const override { return true; }
    void* Allocate() override {
        ++liveBlocks;
        return new std::uint8_t[static_cast<std::size_t>(DataSize())];
    }
    // Clearing the pointer after the delete makes a repeated call harmless to both the heap and
    // the counter. The block must come from an array new, as in Allocate, to match delete[].
    void Deallocate() override {
        if (!dataBlock) return;
        --liveBlocks;
        delete[] static_cast<std::uint8_t*>(dataBlock);
        dataBlock = nullptr;
    }
    GrowingRecord* CreateObject(fxulong objectVersion) override { return new GrowingRecord(objectVersion); }
    // A block from the base clone is a heap block of the same kind.
    void CloneMemoryFrom(__FCBaseData* source) override {
        __FCBaseData::CloneMemoryFrom(source);
        // The base clone makes its block without going through Allocate, so it is counted here by
        // hand. An empty source leaves the pointer null and adds nothing.
        if (dataBlock) ++liveBlocks;
    }
    static inline int liveBlocks = 0;
};

// The offset is in bytes: 0 reads the item number and 2 the incidence. The word is copied out with
// memcpy because the key is a byte array without a promised alignment.
std::uint16_t KeyWord(const __FCBaseData& record, int offset) {
    std::uint16_t word = 0;
    std::memcpy(&word, record.key + offset, sizeof word);
    return word;
}

// ---------------------------------------------------------------------------------------------

struct FlagCase {
    const char* name;
    std::uint16_t word;
    std::uint16_t mask;
    bool on;
    std::uint16_t expected;
};

// Each expected word follows from the mask alone. Clearing 0x0800 in 0x0A10 leaves 0x0210, and
// clearing 0x00F0 in 0xFFFF leaves 0xFF0F. Setting a bit that is already on, or clearing one that
// is off, must change nothing, which a toggle would get wrong.
const FlagCase flagCases[] = {
    {"ClearLeavesOtherBits", 0x0A10, 0x0800, false, 0x0210},
    {"SetLeavesOtherBits", 0x0010, 0x0800, true, 0x0810},
    {"SetAlreadySet", 0x0810, 0x0800, true, 0x0810},
    {"ClearAlreadyClear", 0x0210, 0x0800, false, 0x0210},
    {"ClearSeveralBits", 0xFFFF, 0x00F0, false, 0xFF0F},
    {"SetTopBit", 0x0001, 0x8000, true, 0x8001},
};

class Flags16 : public ::testing::TestWithParam<FlagCase> {};

TEST_P(Flags16, ChangesOnlyTheMaskBits) {
    const FlagCase& c = GetParam();
    std::uint16_t word = c.word;
    __FCBase::Set16BitFlag(&word, c.mask, c.on);
    EXPECT_EQ(word, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Flags16, ::testing::ValuesIn(flagCases), CaseName());

// The start value has bits in both halves. Clearing the top bit leaves 0x00010001 and setting the
// next one gives 0x40010001, so a mask cut to 16 bits or a lost upper half would show.
TEST(Flags32, ReachesTheUpperHalf) {
    fxulong word = 0x80010001;
    __FCBase::Set32BitFlag(&word, 0x80000000, false);
    EXPECT_EQ(word, 0x00010001u);
    __FCBase::Set32BitFlag(&word, 0x40000000, true);
    EXPECT_EQ(word, 0x40010001u);
}

// ---------------------------------------------------------------------------------------------

class DefaultHandler : public FCIteratorHandler {};
// CreateElement is supplied so that the class can be instantiated. Its null answer does not
// matter, as only the class name is asked for.
class PlainCollectionInciOther : public __FCCollectionInciOther {
public:
    __FCBaseData* CreateElement(fxulong) override { return nullptr; }
};

struct ClassNameCase {
    const char* name;
    // A factory is stored and not an object, so the table can hold unrelated classes and nothing
    // is constructed until the test for that row runs.
    std::function<std::unique_ptr<__FCBase>()> make;
    const char* expected;
};

template <class T, class... A>
std::function<std::unique_ptr<__FCBase>()> Make(A... args) {
    // The arguments are captured by copy because the function runs long after Make has returned.
    // The new object goes into a base pointer, so it is later deleted through __FCBase.
    return [=] { return std::unique_ptr<__FCBase>(new T(args...)); };
}

// Classes that do not override ClassName answer their nearest base's name.
const ClassNameCase classNameCases[] = {
    {"Root", Make<__FCBase>(), "__FCBase"},
    {"UserInterface", Make<FCUI>(), "__FCBase"},
    {"ItemNumberedFamily", Make<ItemRecord>(), "__FCNoInciOther"},
    {"IncidenceFamily", Make<IncidenceRecord>(), "__FCOther"},
    {"GlobalFamily", Make<GlobalRecord>(), "__FCGlobals"},
    {"InciFamily", Make<InciRecord>(), "__FCBaseData"},
    {"Measure", Make<FCMeasure>(FrameworkVersion), "FCMeasure"},
    {"Measures", Make<FCMeasures>(), "FCMeasures"},
    {"KeySignature", Make<FCKeySignature>(FrameworkVersion), "FCKeySignature"},
    {"Collection", Make<__FCCollection>(), "__FCCollection"},
    {"CollectionInciOther", Make<PlainCollectionInciOther>(), "__FCCollectionInciOther"},
    {"Strings", Make<FCStrings>(), "FCStrings"},
    {"String", Make<FCString>(), "__FCBase"},
    {"FontInfo", Make<FCFontInfo>(), "__FCBase"},
    {"RawText", Make<FCRawText>(FrameworkVersion), "FCRawText"},
    {"TextBlock", Make<FCTextBlock>(FrameworkVersion), "FCTextBlock"},
    {"TextExpressionDef", Make<FCTextExpressionDef>(FrameworkVersion), "FCTextExpressionDef"},
    {"Staff", Make<FCStaff>(FrameworkVersion), "FCStaff"},
    {"ClefDef", Make<FCClefDef>(FrameworkVersion), "FCClefDef"},
    {"MeasureBrowser", Make<FCBrowserMeasures>(), "FCBrowserMeasures"},
    {"ArticulationDef", Make<FCArticulationDef>(FrameworkVersion), "FCArticulationDef"},
    {"MidiExpression", Make<FCMidiExpression>(FrameworkVersion), "FCMidiExpression"},
    {"MidiExpressionBrowser", Make<FCBrowserMidiExpressions>(), "__FCBrowserBase"},
    {"Region", Make<FCMusicRegion>(nullptr), "FCMusicRegion"},
    {"Cell", Make<FCCell>(1, 1), "FCCell"},
    {"Cells", Make<FCCells>(), "FCCells"},
    {"Handler", Make<FCIteratorHandler>(), "FCIteratorHandler"},
    {"Expression", Make<FCExpression>(FrameworkVersion), "FCExpression"},
    {"Expressions", Make<FCExpressions>(), "FCExpressions"},
    {"StaffListElement", Make<FCStaffListElement>(FrameworkVersion), "FCStaffListElement"},
    {"StaffListElements", Make<FCStaffListElements>(), "FCStaffListElements"},
    {"CellDetailFamily", Make<CellDetailRecord>(), "__FCCellDetail"},
    {"EntryDetailFamily", Make<EntryDetailRecord>(), "__FCBaseData"},
    {"NoteEntryCollection", Make<__FCNoteEntryCollection>(), "__FCCollection"},
    {"DerivedHandler", Make<DefaultHandler>(), "FCIteratorHandler"},
};

class ClassNames : public ::testing::TestWithParam<ClassNameCase> {};

// The name is asked through the root type, so the answer comes from the most derived override.
// IncidenceRecord derives from __FCInciOther but answers "__FCOther", because neither it nor
// __FCInciOther supplies a name. EXPECT_STREQ compares the text and not the pointers.
TEST_P(ClassNames, AnswerTheNameOfTheClassThatDefinesIt) {
    const std::unique_ptr<__FCBase> object = GetParam().make();
    EXPECT_STREQ(object->ClassName(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Classes, ClassNames, ::testing::ValuesIn(classNameCases), CaseName());

// ---------------------------------------------------------------------------------------------

class RecordBase : public HostTest {
protected:
    RecordBase() : document(UseDocument(1)) {}

    void Store(std::uint32_t tag, std::uint16_t item, RecordBytes bytes, std::int16_t inci = 0) {
        document.Store(tag, RecordKey::Of(item, inci), std::move(bytes));
    }
    // Answers null when the document has no record under that tag and number, so tests also use it
    // to check that something was deleted or never written.
    const RecordBytes* Stored(std::uint32_t tag, std::uint16_t item, std::int16_t inci = 0) {
        return document.Find(tag, RecordKey::Of(item, inci));
    }

    fxhost::Document& document;
};

// Nothing has been loaded, so there is no data to send. The refusal must come from the object
// itself, which is why the host's call log has to stay empty.
TEST_F(RecordBase, FreshRecordRefusesSaveWithoutAskingTheHost) {
    ItemRecord record;
    EXPECT_FALSE(record.Save());
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(RecordBase, LoadSendsTagKeyBlockCapacityAndOwnVersion) {
    Store(ItemTag, 3, {1, 2, 3, 4, 5, 6});
    ItemRecord record(OtherVersion);
    ASSERT_TRUE(record.Load(3));

    const auto loads = host.CallsOf("FX_LoadEData");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].tag, ItemTag);
    EXPECT_EQ(loads[0].item, 3);
    // The host receives the address of the object's own key and, as the next argument, its
    // storage. The load therefore writes straight into the record, with no buffer in between.
    EXPECT_EQ(loads[0].arguments[1], reinterpret_cast<fxword>(record.key));
    EXPECT_EQ(loads[0].arguments[2], reinterpret_cast<fxword>(record.storage));
    EXPECT_EQ(loads[0].Version(), OtherVersion);
    EXPECT_EQ(record.loadedSize, 6);
    EXPECT_EQ(record.storage[5], 6);
}

// Every class offers the host exactly its DataSize() as the capacity of a load: a record the
// host holds longer than that arrives cut to it.
struct CapacityCase {
    const char* name;
    std::function<std::unique_ptr<__FCBaseData>()> make;
};

template <class Record>
std::function<std::unique_ptr<__FCBaseData>()> MakeRecord() {
    // The lambda captures nothing and builds each class from a version alone, so a class added to
    // the table needs a constructor that accepts just that.
    return [] { return std::unique_ptr<__FCBaseData>(new Record(FrameworkVersion)); };
}

const CapacityCase capacityCases[] = {
    {"ItemRecord", MakeRecord<ItemRecord>()},
    {"Measure", MakeRecord<FCMeasure>()},
    {"MeasureNumberRegion", MakeRecord<FCMeasureNumberRegion>()},
    {"Staff", MakeRecord<FCStaff>()},
    {"ClefDef", MakeRecord<FCClefDef>()},
    {"TextBlock", MakeRecord<FCTextBlock>()},
    {"Expression", MakeRecord<FCExpression>()},
    {"StaffListElement", MakeRecord<FCStaffListElement>()},
    {"ArticulationDef", MakeRecord<FCArticulationDef>()},
    {"MidiExpression", MakeRecord<FCMidiExpression>()},
    {"Articulation", MakeRecord<FCArticulation>()},
};

class LoadCapacity : public RecordBase, public ::testing::WithParamInterface<CapacityCase> {};

TEST_P(LoadCapacity, IsTheClassSize) {
    const std::unique_ptr<__FCBaseData> record = GetParam().make();
    const std::int32_t size = record->DataSize();
    RecordBytes longer(std::size_t(size) + 64);
    for (std::size_t i = 0; i < longer.size(); ++i) longer[i] = std::uint8_t(i + 1);
    // The record is stored under the key a new object already has. LoadDataBlock can then be
    // called directly, without the number arguments that differ from family to family.
    document.Store(record->Tag(), RecordKey::From(record->key), longer);

    // The host holds 64 bytes more than the class can take. The loaded size must equal the class
    // size and the block must match the beginning of the long record, so a larger capacity sent to
    // the host would fail here.
    ASSERT_TRUE(record->LoadDataBlock());
    EXPECT_EQ(record->loadedSize, size);
    EXPECT_EQ(RecordBytes(static_cast<std::uint8_t*>(record->dataBlock),
                          static_cast<std::uint8_t*>(record->dataBlock) + size),
              RecordBytes(longer.begin(), longer.begin() + size));
}

INSTANTIATE_TEST_SUITE_P(Classes, LoadCapacity, ::testing::ValuesIn(capacityCases), CaseName());

// A record shorter than the class is accepted: four bytes arrive in a six-byte storage, and
// loadedSize tells how many of them came from the host.
TEST_F(RecordBase, LoadedSizeIsWhatTheHostDelivered) {
    Store(ItemTag, 1, {9, 9, 9, 9});
    ItemRecord record;
    ASSERT_TRUE(record.Load(1));
    EXPECT_EQ(record.loadedSize, 4);
}

// Four bytes are loaded but six are saved. The last two come from the zeroed storage, so saving a
// short record lengthens it in the document.
TEST_F(RecordBase, SaveSendsTheClassSizeNotTheLoadedSize) {
    Store(ItemTag, 1, {7, 7, 7, 7});
    ItemRecord record(OtherVersion);
    ASSERT_TRUE(record.Load(1));
    ASSERT_TRUE(record.Save());

    const auto saves = host.CallsOf("FX_SaveEData");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].arguments[3], 6u);
    EXPECT_EQ(saves[0].Version(), OtherVersion);
    EXPECT_EQ(*Stored(ItemTag, 1), (RecordBytes{7, 7, 7, 7, 0, 0}));
}

TEST_F(RecordBase, FailedLoadAfterSuccessEmptiesTheRecordButKeepsItsBlock) {
    Store(ItemTag, 1, {1, 2, 3, 4, 5, 6});
    ItemRecord record;
    ASSERT_TRUE(record.Load(1));
    void* block = record.dataBlock;

    // Refusing the load resets loadedSize to 0 but leaves the block pointer and the item number
    // alone. Save then has nothing valid to send and must stop before reaching the host, which the
    // cleared call log confirms.
    host.RefuseLoads(ItemTag, 1);
    EXPECT_FALSE(record.Load(1));
    EXPECT_EQ(record.loadedSize, 0);
    EXPECT_EQ(record.dataBlock, block);
    EXPECT_EQ(record.GetItemNo(), 1);

    host.ClearCalls();
    EXPECT_FALSE(record.Save());
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(RecordBase, SaveReportsTheHostsRefusal) {
    Store(ItemTag, 1, {1, 2, 3, 4, 5, 6});
    host.RefuseSaves(ItemTag, 1);
    ItemRecord record;
    ASSERT_TRUE(record.Load(1));
    EXPECT_FALSE(record.Save());
}

// Moving on takes two host calls. The step is sent with neither buffer nor size and only moves the
// key, here from 1 over the gap to 4. A separate load then fetches the data. When there is no
// further record, the load must not happen.
TEST_F(RecordBase, LoadNextStepsWithoutBlockThenLoadsTheNextRecord) {
    Store(ItemTag, 1, {1, 0, 0, 0, 0, 0});
    Store(ItemTag, 4, {4, 0, 0, 0, 0, 0});
    ItemRecord record(OtherVersion);
    ASSERT_TRUE(record.LoadFirst());
    host.ClearCalls();

    ASSERT_TRUE(record.LoadNext());
    EXPECT_EQ(record.GetItemNo(), 4);
    EXPECT_EQ(record.storage[0], 4);
    ASSERT_EQ(host.Calls().size(), 2u);
    const fxhost::ServiceCall& step = host.Calls()[0];
    EXPECT_EQ(step.service, "FX_NextEData");
    EXPECT_EQ(step.item, 1);
    EXPECT_EQ(step.arguments[2], 0u);
    EXPECT_EQ(step.arguments[3], 0u);
    EXPECT_EQ(step.Version(), OtherVersion);
    EXPECT_EQ(host.Calls()[1].service, "FX_LoadEData");
    EXPECT_EQ(host.Calls()[1].item, 4);

    host.ClearCalls();
    EXPECT_FALSE(record.LoadNext());
    EXPECT_TRUE(host.CallsOf("FX_LoadEData").empty());
}

// Only the document's record goes away, while the object keeps its loaded bytes. The second call
// answers false because the host no longer has a record to delete.
TEST_F(RecordBase, DeleteRemovesTheHostRecordAndKeepsTheObject) {
    Store(ItemTag, 2, {1, 2, 3, 4, 5, 6});
    ItemRecord record;
    ASSERT_TRUE(record.Load(2));
    ASSERT_TRUE(record.DeleteData());
    EXPECT_EQ(Stored(ItemTag, 2), nullptr);
    EXPECT_EQ(record.loadedSize, 6);
    EXPECT_FALSE(record.DeleteData());
}

TEST_F(RecordBase, DynamicRecordGetsAFreshBlockSizedAtEachLoad) {
    // The counter is static and shared by the tests, so it starts again from zero. The inner
    // braces destroy the record before the last check, which proves that the final block was
    // released as well.
    GrowingRecord::liveBlocks = 0;
    {
        Store(GrowingTag, 1, {1, 2, 3, 4});
        GrowingRecord record;
        ASSERT_TRUE(record.Load(1));
        EXPECT_EQ(record.loadedSize, 4);

        // A block kept from the first load would be overrun here.
        Store(GrowingTag, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        ASSERT_TRUE(record.Load(1));
        EXPECT_EQ(record.loadedSize, 10);
        EXPECT_EQ(static_cast<std::uint8_t*>(record.dataBlock)[9], 10);
        // A count of one after two loads means the four-byte block was released when the ten-byte
        // one was made.
        EXPECT_EQ(GrowingRecord::liveBlocks, 1);
    }
    EXPECT_EQ(GrowingRecord::liveBlocks, 0);
}

// A class with heap blocks must get a separate copy: different addresses, equal bytes and two live
// blocks. Sharing one block would make both destructors delete it.
TEST_F(RecordBase, BaseCloneCopiesTheBytesIntoABlockOfItsOwn) {
    GrowingRecord::liveBlocks = 0;
    Store(GrowingTag, 5, {5, 6, 7});
    GrowingRecord record;
    ASSERT_TRUE(record.Load(5));
    record.customTag = 0x12345678;
    record.userValue = 77;

    std::unique_ptr<__FCBaseData> clone(record.CreateClone());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(dynamic_cast<GrowingRecord*>(clone.get()), nullptr);
    EXPECT_EQ(clone->loadedSize, 3);
    EXPECT_NE(clone->dataBlock, record.dataBlock);
    EXPECT_EQ(std::memcmp(clone->dataBlock, record.dataBlock, 3), 0);
    EXPECT_EQ(clone->customTag, 0x12345678u);
    EXPECT_EQ(std::memcmp(clone->key, record.key, 8), 0);
    EXPECT_EQ(GrowingRecord::liveBlocks, 2);
}

// With no block in the source the clone gets none either, and its loadedSize of 0 makes Save
// refuse. A fixed-size record behaves differently, as the next test shows.
TEST_F(RecordBase, BaseCloneOfAnEmptyRecordCopiesNothing) {
    GrowingRecord empty;
    std::unique_ptr<__FCBaseData> clone(empty.CreateClone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->loadedSize, 0);
    EXPECT_EQ(clone->dataBlock, nullptr);
    EXPECT_FALSE(clone->Save());
}

// The clone counts as fully loaded because FixedRecord sets its loadedSize to 6 while copying. The
// value 42, placed in the storage without any load, therefore reaches the host.
TEST_F(RecordBase, FixedSizeCloneOfANeverLoadedRecordCanBeSaved) {
    ItemRecord empty;
    empty.storage[0] = 42;
    std::unique_ptr<__FCBaseData> clone(empty.CreateClone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->loadedSize, 6);
    ASSERT_TRUE(static_cast<ItemRecord*>(clone.get())->SaveAs(9));
    EXPECT_EQ(*Stored(ItemTag, 9), (RecordBytes{42, 0, 0, 0, 0, 0}));
}

// The target ends up with the source's version, tag and item number, while its own userValue of 5
// survives. Anything kept in userValue has to be carried over by the caller.
TEST_F(RecordBase, CloneFromCopiesVersionKeyAndTagButNotUserValue) {
    ItemRecord source(OtherVersion);
    source.customTag = 0xCAFE0001;
    source._SetKeyWord(0, 321);
    source.userValue = 77;
    ItemRecord target;
    target.userValue = 5;

    target.CloneFrom(&source);
    EXPECT_EQ(target.version, OtherVersion);
    EXPECT_EQ(target.customTag, 0xCAFE0001u);
    EXPECT_EQ(target.GetItemNo(), 321);
    EXPECT_EQ(target.userValue, 5);
}

TEST_F(RecordBase, CloneOfAClassThatMakesNoObjectsIsNull) {
    Store(ItemTag, 1, {1, 2, 3, 4, 5, 6});
    UncloneableRecord record;
    ASSERT_TRUE(record.Load(1));
    EXPECT_EQ(record.CreateClone(), nullptr);
}

TEST_F(RecordBase, CustomTagReachesTheHost) {
    constexpr std::uint32_t custom = FXTag('T', 'C', 'U', 'S');
    Store(custom, 1, {1, 2, 3, 4, 5, 6});
    ItemRecord record;
    record.customTag = custom;
    EXPECT_TRUE(record.Load(1));
    EXPECT_EQ(host.CallsOf("FX_LoadEData").at(0).tag, custom);
}

// ---------------------------------------------------------------------------------------------

struct FirstLoadCase {
    const char* name;
    std::function<std::unique_ptr<__FCBaseData>()> make;
    std::uint32_t tag;
    bool asksHost;
    // Has no meaning for a family that does not ask the host, since the test returns before
    // looking at it.
    std::uint16_t firstNumber;
};

const FirstLoadCase firstLoadCases[] = {
    {"ItemNumberedStartsAtOne", [] { return std::make_unique<ItemRecord>(); }, ItemTag, true, 1},
    {"GlobalStartsAtZero", [] { return std::make_unique<GlobalRecord>(); }, GlobalTag, true, 0},
    {"IncidenceIsNotWalked", [] { return std::make_unique<IncidenceRecord>(); }, IncidenceTag, false, 0},
};

class FirstLoad : public RecordBase, public ::testing::WithParamInterface<FirstLoadCase> {};

TEST_P(FirstLoad, AsksTheHostForTheFamilysFirstNumber) {
    const FirstLoadCase& c = GetParam();
    // Both item 0 and item 1 exist, so a load of either would succeed. What separates the families
    // is the number found in the recorded call, not the result of LoadFirst.
    for (int item : {0, 1}) Store(c.tag, static_cast<std::uint16_t>(item), {1, 2, 3, 4, 5, 6});
    const auto record = c.make();

    EXPECT_EQ(record->LoadFirst(), c.asksHost);
    const auto loads = host.CallsOf("FX_LoadEData");
    if (!c.asksHost) {
        EXPECT_TRUE(host.Calls().empty());
        return;
    }
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].item, c.firstNumber);
    EXPECT_EQ(loads[0].incidence, 0);
}

INSTANTIATE_TEST_SUITE_P(Families, FirstLoad, ::testing::ValuesIn(firstLoadCases), CaseName());

using Families = RecordBase;

// As a signed 16-bit number 40000 would read as -25536. The number has to come back unchanged from
// both the object and the host's call.
TEST_F(Families, ItemNumbersAreUnsigned) {
    Store(ItemTag, 40000, {1, 2, 3, 4, 5, 6});
    ItemRecord record;
    EXPECT_TRUE(record.Load(40000));
    EXPECT_EQ(record.GetItemNo(), 40000);
    EXPECT_EQ(host.CallsOf("FX_LoadEData").at(0).item, 40000);
}

// The incidence word is filled with a leftover value first. The record is stored under incidence
// 0, so a load that did not clear the word would ask for a different key and fail.
TEST_F(Families, ItemLoadClearsTheIncidenceWord) {
    Store(ItemTag, 2, {1, 2, 3, 4, 5, 6});
    ItemRecord record;
    record._SetKeyWord(2, 0x5555);
    EXPECT_TRUE(record.Load(2));
    EXPECT_EQ(KeyWord(record, 2), 0);
}

// No such record is stored. The key is written before the host is asked and is not put back after
// the failure, so it still names the record that was wanted.
TEST_F(Families, FailedLoadKeepsTheNumbersAskedFor) {
    IncidenceRecord record;
    EXPECT_FALSE(record.Load(12, 3));
    EXPECT_EQ(KeyWord(record, 0), 12);
    EXPECT_EQ(KeyWord(record, 2), 3);
}

// Unlike the item family, which clears the incidence word, a global load touches only the first
// word. The other six bytes keep their pattern, and -1 is sent as 0xFFFF. The result is ignored
// because no such record exists.
TEST_F(Families, GlobalLoadWritesOnlyTheNumber) {
    GlobalRecord record;
    const std::uint8_t rest[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    std::memcpy(record.key + 2, rest, sizeof rest);

    record.Load(-1);
    EXPECT_EQ(KeyWord(record, 0), 0xFFFF);
    EXPECT_EQ(std::memcmp(record.key + 2, rest, sizeof rest), 0);
    EXPECT_EQ(host.CallsOf("FX_LoadEData").at(0).item, 0xFFFF);
}

// The incidence is signed, so -2 must arrive as -2. Both families build the same key, and one
// stored record therefore serves both loads.
TEST_F(Families, IncidenceLoadsSendItemAndIncidence) {
    Store(IncidenceTag, 8, {1, 2, 3, 4, 5, 6}, -2);
    IncidenceRecord inciOther;
    InciRecord inci;
    EXPECT_TRUE(inciOther.Load(8, -2));
    EXPECT_TRUE(inci.Load(8, -2));
    for (const fxhost::ServiceCall& load : host.CallsOf("FX_LoadEData")) {
        EXPECT_EQ(load.item, 8);
        EXPECT_EQ(load.incidence, -2);
    }
}

struct SaveAsCase {
    const char* name;
    bool refused;
};

const SaveAsCase saveAsCases[] = {{"Accepted", false}, {"Refused", true}};

class SaveAs : public RecordBase, public ::testing::WithParamInterface<SaveAsCase> {};

// The key changes before the host is asked: the item becomes 7 and the leftover incidence 9
// becomes 0. After a refusal the object still carries number 7 although nothing is stored there,
// so a caller wanting the old number must restore it.
TEST_P(SaveAs, KeyKeepsTheNewItemWhateverTheHostAnswers) {
    Store(ItemTag, 1, {1, 2, 3, 4, 5, 6});
    if (GetParam().refused) host.RefuseSaves(ItemTag, 7);
    ItemRecord record;
    ASSERT_TRUE(record.Load(1));
    record._SetKeyWord(2, 9);

    EXPECT_EQ(record.SaveAs(7), !GetParam().refused);
    EXPECT_EQ(record.GetItemNo(), 7);
    EXPECT_EQ(KeyWord(record, 2), 0);
    const auto saves = host.CallsOf("FX_SaveEData");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].item, 7);
    EXPECT_EQ(saves[0].incidence, 0);
    EXPECT_EQ(Stored(ItemTag, 7) != nullptr, !GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(HostAnswers, SaveAs, ::testing::ValuesIn(saveAsCases), CaseName());

// With nothing loaded the refusal comes before the key is opened for a new number, so item 5 stays
// in place and the host is not called.
TEST_F(Families, SaveNewOfAnEmptyRecordAsksNothing) {
    ItemRecord record;
    record._SetKeyWord(0, 5);
    EXPECT_FALSE(record.SaveNew());
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_EQ(record.GetItemNo(), 5);
}

TEST_F(Families, SaveNewLeavesTheItemNumberOpenForTheHost) {
    Store(ItemTag, 1, {1, 2, 3, 4, 5, 6});
    Store(ItemTag, 2, {2, 2, 2, 2, 2, 2});
    ItemRecord record(OtherVersion);
    ASSERT_TRUE(record.Load(1));

    EXPECT_TRUE(record.SaveNew());
    const auto creates = host.CallsOf("FX_CreateEData");
    ASSERT_EQ(creates.size(), 1u);
    // The item word is sent as 0xFFFF and the host picks the number. Records 1 and 2 exist, so the
    // new one lands at 3 with the bytes loaded from record 1.
    EXPECT_EQ(creates[0].item, 0xFFFF);
    EXPECT_EQ(creates[0].arguments[3], 6u);
    EXPECT_EQ(creates[0].Version(), OtherVersion);
    ASSERT_NE(Stored(ItemTag, 3), nullptr);
    EXPECT_EQ(*Stored(ItemTag, 3), (RecordBytes{1, 2, 3, 4, 5, 6}));
}

}  // namespace
