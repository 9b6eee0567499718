// Collection growth, ownership, visiting, searching and sorting, and collections loaded from
// host records.
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "framework/finaleframework.h"
#include "tests/testhost.h"

namespace {

using fxhost::RecordBytes;
using fxhost::RecordKey;

// An element that says when it is destroyed.
using LabelList = std::vector<std::string>;

// Counts itself in the test's counter from construction to destruction, which lets a test see
// whether the collection destroyed an element or merely dropped it. The counter is held by pointer
// and must outlive the element.
class Labelled : public __FCBase {
public:
    Labelled(std::string text, int* aliveCount) : label(std::move(text)), alive(aliveCount) { ++*alive; }
    ~Labelled() override { --*alive; }
    std::string label;

private:
    int* alive;
};

// A null pointer or an object of another class gives "", because dynamic_cast yields null for
// both. Taking [0] of that result is still valid and gives the terminating zero character.
std::string LabelOf(__FCBase* object) {
    auto* labelled = dynamic_cast<Labelled*>(object);
    return labelled ? labelled->label : "";
}

// Records every element it is given; answers false on call number `stopAt` (0: never).
class Recorder : public FCIteratorHandler {
public:
    explicit Recorder(int stopOn = 0) : stopAt(stopOn) {}
    // The element is recorded before the comparison, so size() is the number of this call and the
    // refused element is in the list. With stopAt 3 the third call is stored and then answers
    // false.
    bool Iterate(__FCBase* object) override {
        visited.push_back(LabelOf(object));
        return static_cast<int>(visited.size()) != stopAt;
    }
    // Passes through Iterate, so stopAt and the visited list work the same way for indexed visits.
    bool IterateIndex(__FCBase* object, int index) override {
        indexes.push_back(index);
        return Iterate(object);
    }
    int stopAt;
    std::vector<std::string> visited;
    std::vector<int> indexes;
};

class Collections : public ::testing::Test {
protected:
    Labelled* Make(const std::string& label) { return new Labelled(label, &alive); }
    // An empty label stands for a null slot, the same notation Labels() gives back. Elements made
    // here belong to the collection once added.
    void Fill(const std::vector<std::string>& labels) {
        for (const std::string& label : labels) collection.Add(label.empty() ? nullptr : Make(label));
    }
    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (int i = 0; i < collection.count; ++i) labels.push_back(LabelOf(collection.GetItemAt(i)));
        return labels;
    }

    // Must stay declared before the collection: members are destroyed in reverse order, and the
    // elements still write to this counter while the collection destroys them.
    int alive = 0;
    __FCCollection collection;
};

// ---------------------------------------------------------------------------------------------

struct GrowthCase {
    const char* name;
    int added;
    int capacity;
};

// The cases sit on both sides of each boundary: ten elements exactly fill the first block, and the
// eleventh is the one that brings the next ten slots.
const GrowthCase growthCases[] = {
    {"FirstElement", 1, 10},      {"TenthElement", 10, 10},       {"EleventhElement", 11, 20},
    {"TwentiethElement", 20, 20}, {"TwentyFirstElement", 21, 30},
};

class Growth : public Collections, public ::testing::WithParamInterface<GrowthCase> {};

TEST_P(Growth, GrowsTenSlotsAtATimeAndKeepsTheOrder) {
    LabelList expected;
    for (int i = 0; i < GetParam().added; ++i) expected.push_back(std::to_string(i));
    Fill(expected);
    EXPECT_EQ(collection.capacity, GetParam().capacity);
    EXPECT_EQ(collection.count, GetParam().added);
    // Growing must carry the existing pointers over, so the full list of labels is compared and
    // not only its length.
    EXPECT_EQ(Labels(), expected);
}

INSTANTIATE_TEST_SUITE_P(Adds, Growth, ::testing::ValuesIn(growthCases), CaseName());

struct RequireCase {
    const char* name;
    int present;
    // Slots needed in addition to those present, not a total: ten present and one required make
    // 11, which raises the capacity to 20.
    int required;
    int capacity;
};

// Nothing grows while the sum fits, so 3 + 7 = 10 stays at 10. Once it does not fit, the capacity
// goes to the multiple of ten strictly above the sum: 1 gives 10, and 10 on an empty collection
// gives 20. Zero and negative requests on an empty collection allocate nothing.
const RequireCase requireCases[] = {
    {"NothingOnEmpty", 0, 0, 0},        {"NegativeOnEmpty", 0, -3, 0}, {"OneOnEmpty", 0, 1, 10},
    {"TenOnEmptyGoesAbove", 0, 10, 20}, {"RoomLeft", 3, 7, 10},        {"OneBeyondFull", 10, 1, 20},
};

class Require : public Collections, public ::testing::WithParamInterface<RequireCase> {};

TEST_P(Require, CapacityBecomesTheNextMultipleOfTenAboveTheRequiredSize) {
    for (int i = 0; i < GetParam().present; ++i) collection.Add(Make("x"));
    collection._RequireElement(GetParam().required);
    EXPECT_EQ(collection.capacity, GetParam().capacity);
    EXPECT_EQ(collection.count, GetParam().present);
    // Reserving must leave count alone and fill the unused slots with null, so that no slot holds
    // an indeterminate pointer.
    for (int i = collection.count; i < collection.capacity; ++i) EXPECT_EQ(collection.items[i], nullptr);
}

INSTANTIATE_TEST_SUITE_P(Requests, Require, ::testing::ValuesIn(requireCases), CaseName());

// ---------------------------------------------------------------------------------------------

TEST_F(Collections, OutOfRangeIndexesGiveNothingAndChangeNothing) {
    Fill({"X", "Y", "Z"});
    // The index just below the first element and the one just past the last. Slot 3 lies within
    // the capacity of 10, so the limit checked is count and not capacity.
    for (int index : {-1, 3}) {
        EXPECT_EQ(collection.GetItemAt(index), nullptr) << index;
        EXPECT_FALSE(collection.DeleteItemAt(index)) << index;
    }
    EXPECT_EQ(Labels(), (LabelList{"X", "Y", "Z"}));
}

TEST_F(Collections, DeleteItemAtHandsTheElementToTheCaller) {
    Fill({"X", "Y", "Z"});
    // The pointer has to be fetched before the removal, since afterwards the collection no longer
    // knows it. DeleteItemAt only takes the element out and closes the gap; destroying it is left
    // to the caller, here through the unique_ptr.
    std::unique_ptr<__FCBase> x(collection.GetItemAt(0));
    EXPECT_TRUE(collection.DeleteItemAt(0));
    EXPECT_EQ(Labels(), (LabelList{"Y", "Z"}));
    EXPECT_EQ(collection.count, 2);
    // Still three: the removed element is alive until x goes out of scope.
    EXPECT_EQ(alive, 3);
    EXPECT_FALSE(collection.ElementExists(x.get()));
}

TEST_F(Collections, ElementExistsComparesAddresses) {
    Fill({"X", "Y"});
    // Same label, different address. It lives on the stack and is never added, so the collection
    // does not try to destroy it.
    Labelled twin("X", &alive);
    EXPECT_TRUE(collection.ElementExists(collection.GetItemAt(1)));
    EXPECT_FALSE(collection.ElementExists(&twin));
}

// The inner scope ends the collection's life before the final check. The null element shows that
// destruction copes with empty slots.
TEST_F(Collections, DestroyingTheCollectionDestroysItsElements) {
    {
        __FCCollection owner;
        owner.Add(Make("a"));
        owner.Add(Make("b"));
        owner.Add(nullptr);
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);
}

// After this call the slots are null while count still says 3, so a caller that wants an empty
// collection has to set count itself. The array is kept, as the unchanged capacity shows.
TEST_F(Collections, FreeElementsDestroysButLeavesCountToTheCaller) {
    Fill({"a", "b", "c"});
    collection._FreeElements();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(collection.count, 3);
    EXPECT_EQ(collection.GetItemAt(0), nullptr);
    EXPECT_EQ(collection.capacity, 10);
}

// ---------------------------------------------------------------------------------------------

TEST_F(Collections, ForEachStopsAtTheFirstFalseAndCountsTheTrueAnswers) {
    Fill({"a", "b", "c", "d", "e"});
    Recorder handler(3);
    // The answers for a and b are true and counted. The false for c ends the visit uncounted,
    // although c was seen.
    EXPECT_EQ(collection.ForEach(&handler), 2);
    EXPECT_EQ(handler.visited, (LabelList{"a", "b", "c"}));
}

TEST_F(Collections, VisitsSkipNullSlots) {
    Fill({"a", "", "c"});
    Recorder handler;
    EXPECT_EQ(collection.ForEach(&handler), 2);
    EXPECT_EQ(handler.visited, (LabelList{"a", "c"}));

    Recorder indexed;
    EXPECT_EQ(collection.ForEachIndex(&indexed), 2);
    // The indexes are slot positions, not running visit numbers: the null in slot 1 is passed over
    // but still uses up its index.
    EXPECT_EQ(indexed.indexes, (std::vector<int>{0, 2}));
}

TEST_F(Collections, ElementsAppendedDuringAVisitAreVisited) {
    class Appender : public Recorder {
    public:
        Appender(__FCCollection* target, Labelled* extraElement) : owner(target), extra(extraElement) {}
        bool Iterate(__FCBase* object) override {
            // Adds the extra element during the first call only. Clearing the pointer keeps the
            // same object from being added again, which would leave two slots owning it.
            if (extra) owner->Add(extra);
            extra = nullptr;
            return Recorder::Iterate(object);
        }
        __FCCollection* owner;
        Labelled* extra;
    };
    Fill({"a", "b"});
    Appender handler(&collection, Make("late"));
    // The result of 3 means the visit compares with the current count on each step. A count read
    // once at the start would miss "late".
    EXPECT_EQ(collection.ForEach(&handler), 3);
    EXPECT_EQ(handler.visited, (LabelList{"a", "b", "late"}));
}

struct ToEndCase {
    const char* name;
    int start;
    LabelList visited;
};

// A start of -2 neither fails nor counts the positions below zero: the result is still 3. A start
// equal to count visits nothing.
const ToEndCase toEndCases[] = {
    {"NegativeStartSkipsBelowZero", -2, {"a", "b", "c"}},
    {"FromTheStart", 0, {"a", "b", "c"}},
    {"FromTheLast", 2, {"c"}},
    {"FromTheEnd", 3, {}},
};

class ToEndFrom : public Collections, public ::testing::WithParamInterface<ToEndCase> {};

TEST_P(ToEndFrom, VisitsFromTheStartIndexOn) {
    Fill({"a", "b", "c"});
    Recorder handler;
    // All answers are true here, so the return value has to equal the number of elements visited.
    EXPECT_EQ(collection.ToEndFrom(GetParam().start, &handler), static_cast<int>(GetParam().visited.size()));
    EXPECT_EQ(handler.visited, GetParam().visited);
}

INSTANTIATE_TEST_SUITE_P(Starts, ToEndFrom, ::testing::ValuesIn(toEndCases), CaseName());

TEST_F(Collections, FindFirstAnswersTheFirstMatchAndKeepsIt) {
    class Seeker : public FCIteratorHandler {
    public:
        bool Match(__FCBase* object) override { return LabelOf(object)[0] == 'b'; }
    };
    Fill({"a", "", "b1", "b2"});
    Seeker seeker;
    __FCBase* found = collection.FindFirst(&seeker);
    // The match is the first of two candidates and lies behind a null slot. The collection still
    // owns it, so unlike the result of a browser's FindFirst it must not be deleted by the caller.
    EXPECT_EQ(found, collection.GetItemAt(2));
    EXPECT_EQ(collection.count, 4);

    FCIteratorHandler defaults;
    // The base class's Match accepts nothing, so a handler that does not override it finds no
    // element.
    EXPECT_EQ(collection.FindFirst(&defaults), nullptr);
}

// ---------------------------------------------------------------------------------------------

// Orders by the label's first character and counts its comparisons.
class ByFirstCharacter : public FCIteratorHandler {
public:
    // The sign of the difference gives the order: '3' against '1' is 2, so the pair has to be
    // exchanged. B1 and B2 give 0, as the rest of the label is ignored.
    int Compare(__FCBase* a, __FCBase* b) override {
        ++comparisons;
        return LabelOf(a)[0] - LabelOf(b)[0];
    }
    int comparisons = 0;
};

struct SortCase {
    const char* name;
    LabelList before;  // "" is a null slot
    LabelList after;
    // The exact number of Compare calls. Each pair of non-null elements is compared once whatever
    // the order, n(n-1)/2 in all: 3 for three elements, 6 for four, and 1 when a null slot leaves
    // two.
    int comparisons;
};

// In the second case A is exchanged with B1 across B2, which gives A, B2, B1: the sort is not
// stable, and callers cannot rely on the order of equals. A null slot keeps its position while the
// elements around it are exchanged.
const SortCase sortCases[] = {
    {"Numbers", {"3", "1", "2"}, {"1", "2", "3"}, 3},
    {"EqualsAreNotKeptInOrder", {"B1", "B2", "A"}, {"A", "B2", "B1"}, 3},
    {"AlreadySorted", {"1", "2", "3", "4"}, {"1", "2", "3", "4"}, 6},
    {"NullNeverMoves", {"3", "", "1"}, {"1", "", "3"}, 1},
    {"Single", {"1"}, {"1"}, 0},
    {"Empty", {}, {}, 0},
};

class Sort : public Collections, public ::testing::WithParamInterface<SortCase> {};

TEST_P(Sort, ExchangesPairsInPlace) {
    Fill(GetParam().before);
    ByFirstCharacter handler;
    collection.Sort(&handler);
    EXPECT_EQ(Labels(), GetParam().after);
    EXPECT_EQ(handler.comparisons, GetParam().comparisons);
}

INSTANTIATE_TEST_SUITE_P(Orders, Sort, ::testing::ValuesIn(sortCases), CaseName());

// The base class's Compare never asks for an exchange, so a handler without its own Compare leaves
// the order as it was.
TEST_F(Collections, SortWithTheDefaultHandlerChangesNothing) {
    Fill({"c", "a", "b"});
    FCIteratorHandler defaults;
    collection.Sort(&defaults);
    EXPECT_EQ(Labels(), (LabelList{"c", "a", "b"}));
}

// ---------------------------------------------------------------------------------------------

constexpr std::uint32_t RecordTag = FXTag('T', 'C', 'O', 'L');
// Differs from RecordTag, so a load that ignored customTag would look under a tag where the test
// stored nothing.
constexpr std::uint32_t CustomTag = FXTag('T', 'C', 'U', 'S');
constexpr std::uint32_t OtherVersion = 0x0E000000;

// A four-byte record kept inside the object; honours customTag and counts live objects.
template <class Family>
class CountedRecord : public Family {
public:
    explicit CountedRecord(std::uint32_t objectVersion) : Family(objectVersion) { ++alive; }
    ~CountedRecord() override { --alive; }
    // A customTag of 0 means that none is set. The this-> is required because the member comes
    // from a base class that depends on the template parameter.
    std::uint32_t Tag() const override { return this->customTag ? this->customTag : RecordTag; }
    std::int32_t DataSize() override { return static_cast<std::int32_t>(sizeof storage); }
    // Hands out the array inside the object, so the block lives exactly as long as the record
    // does.
    void* Allocate() override { return storage; }
    CountedRecord* CreateObject(fxulong objectVersion) override { return new CountedRecord(objectVersion); }
    // The source must be of the same class, as the cast is unchecked. Only the bytes are copied;
    // dataBlock is pointed at this object's own array, since taking over the source's pointer
    // would tie the clone to the source's lifetime.
    void CloneMemoryFrom(__FCBaseData* source) override {
        std::memcpy(storage, static_cast<CountedRecord*>(source)->storage, sizeof storage);
        this->dataBlock = storage;
        this->loadedSize = DataSize();
    }
    std::uint8_t storage[4] = {};
    // A static member of a template exists once per Family, so item and incidence records are
    // counted apart. UncloneableRecord shares the counter of ItemRecord.
    static inline int alive = 0;
};
using ItemRecord = CountedRecord<__FCNoInciOther>;
using IncidenceRecord = CountedRecord<__FCInciOther>;

class UncloneableRecord : public ItemRecord {
public:
    using ItemRecord::ItemRecord;
    // Returning null makes the cloning step fail while loading itself still works, since the
    // loading object comes from the collection's CreateElement.
    ItemRecord* CreateObject(fxulong) override { return nullptr; }
};

template <class Element, class Base = __FCCollectionData>
class RecordCollection : public Base {
public:
    // Tells the loading code in Base which class of record to create. Base is chosen by how the
    // records are loaded: the default for LoadAll, __FCCollectionInciOther for LoadAllForItem.
    __FCBaseData* CreateElement(fxulong elementVersion) override { return new Element(elementVersion); }
};

class LoadedCollections : public HostTest {
protected:
    // The counters are static and keep their values from one test to the next, so they are reset
    // here.
    LoadedCollections() : document(UseDocument(1)) {
        ItemRecord::alive = 0;
        IncidenceRecord::alive = 0;
    }
    // The first two bytes repeat the key, so a test can tell which record an element's data came
    // from: item 4, incidence 1 is stored as 4, 1, 0xAB, 0xCD. Items are cut to one byte, so they
    // should stay below 256.
    void Store(std::uint32_t tag, std::uint16_t item, std::int16_t inci = 0) {
        document.Store(tag, RecordKey::Of(item, inci), {std::uint8_t(item), std::uint8_t(inci), 0xAB, 0xCD});
    }
    // Lists the first key word, the item number, of each element. A null slot gives -1, which no
    // stored item uses.
    static std::vector<int> Items(const __FCCollection& collection) {
        std::vector<int> items;
        for (int i = 0; i < collection.count; ++i) {
            auto* record = dynamic_cast<__FCBaseData*>(collection.GetItemAt(i));
            items.push_back(record ? record->_GetKeyWord(0) : -1);
        }
        return items;
    }

    fxhost::Document& document;
};

TEST_F(LoadedCollections, LoadAllClonesEveryRecordInTheHostsOrder) {
    for (std::uint16_t item : std::initializer_list<std::uint16_t>{5, 1, 2}) Store(CustomTag, item);
    RecordCollection<ItemRecord> collection;
    // Has to be set before loading: the collection hands it to its elements, and the host calls
    // checked below all carry it.
    collection.customTag = CustomTag;

    collection.LoadAll(OtherVersion);
    // Stored as 5, 1, 2 but delivered in ascending order, so the order comes from the host and not
    // from the sequence of storing.
    EXPECT_EQ(Items(collection), (std::vector<int>{1, 2, 5}));
    for (int i = 0; i < collection.count; ++i) {
        auto* record = static_cast<ItemRecord*>(collection.GetItemAt(i));
        EXPECT_EQ(record->version, OtherVersion);
        EXPECT_EQ(record->customTag, CustomTag);
        EXPECT_EQ(record->storage[2], 0xAB);
    }
    for (const fxhost::ServiceCall& call : host.Calls()) EXPECT_EQ(call.tag, CustomTag) << call.text;
    EXPECT_EQ(host.CallsOf("FX_LoadEData").front().item, 1);
    // Just the three clones remain; no object used for loading is left behind.
    EXPECT_EQ(ItemRecord::alive, 3);
}

TEST_F(LoadedCollections, ReloadingDestroysTheOldElementsAndKeepsTheCapacity) {
    for (std::uint16_t item = 1; item <= 12; ++item) Store(RecordTag, item);
    RecordCollection<ItemRecord> collection;
    collection.LoadAll(FrameworkVersion);
    ASSERT_EQ(collection.count, 12);
    ASSERT_EQ(collection.capacity, 20);

    // Leaves items 1 and 2, so the second load needs far fewer slots than the 20 already there.
    for (std::uint16_t item = 3; item <= 12; ++item) document.Erase(RecordTag, RecordKey::Of(item));
    collection.LoadAll(FrameworkVersion);
    EXPECT_EQ(Items(collection), (std::vector<int>{1, 2}));
    EXPECT_EQ(collection.capacity, 20);
    // The twelve elements of the first load are gone. Replacing them without destroying them would
    // leave 14 alive.
    EXPECT_EQ(ItemRecord::alive, 2);
}

TEST_F(LoadedCollections, RefusedFirstLoadLeavesTheCollectionEmpty) {
    Store(RecordTag, 1);
    RecordCollection<ItemRecord> collection;
    collection.LoadAll(FrameworkVersion);
    ASSERT_EQ(collection.count, 1);

    host.RefuseLoads(RecordTag, 1);
    // Forgets the calls of the first load, so the single call expected below belongs to the
    // refused one.
    host.ClearCalls();
    collection.LoadAll(FrameworkVersion);
    // The old element is destroyed even though nothing replaces it: a failed reload does not bring
    // back the previous contents.
    EXPECT_EQ(collection.count, 0);
    EXPECT_EQ(ItemRecord::alive, 0);
    ASSERT_EQ(host.Calls().size(), 1u);
    EXPECT_EQ(host.Calls()[0].service, "FX_LoadEData");
}

TEST_F(LoadedCollections, RecordsThatCannotBeClonedLeaveNullSlots) {
    for (std::uint16_t item : std::initializer_list<std::uint16_t>{1, 2}) Store(RecordTag, item);
    RecordCollection<UncloneableRecord> collection;
    collection.LoadAll(FrameworkVersion);
    // A record that cannot be cloned still takes a slot, so count follows the records found and
    // code that reads by index must expect null.
    EXPECT_EQ(collection.count, 2);
    EXPECT_EQ(collection.GetItemAt(0), nullptr);
    Recorder handler;
    EXPECT_EQ(collection.ForEach(&handler), 0);
    EXPECT_EQ(ItemRecord::alive, 0);
}

TEST_F(LoadedCollections, LoadAllForItemEndsAtTheFirstGapInTheIncidences) {
    // Incidence 2 is absent, so 3 is out of reach although it is stored.
    for (std::int16_t inci : std::initializer_list<std::int16_t>{0, 1, 3}) Store(RecordTag, 4, inci);
    // Fills the missing incidence number under the next item, so a search that strayed beyond item
    // 4 would pick it up.
    Store(RecordTag, 5, 2);
    RecordCollection<IncidenceRecord, __FCCollectionInciOther> collection;

    collection.LoadAllForItem(4, OtherVersion);
    ASSERT_EQ(collection.count, 2);
    for (int i = 0; i < collection.count; ++i) {
        auto* record = static_cast<IncidenceRecord*>(collection.GetItemAt(i));
        EXPECT_EQ(record->_GetKeyWord(0), 4);
        EXPECT_EQ(record->_GetKeyWord(2), i);
        // The byte comes from each record's own data, which shows that the clones do not share one
        // buffer.
        EXPECT_EQ(record->storage[1], i);
        EXPECT_EQ(record->version, OtherVersion);
    }
    const auto loads = host.CallsOf("FX_LoadEData");
    // Two loads succeed, and the third, for incidence 2, fails and ends the loop.
    ASSERT_EQ(loads.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(loads[std::size_t(i)].item, 4);
        EXPECT_EQ(loads[std::size_t(i)].incidence, i);
    }
    EXPECT_EQ(IncidenceRecord::alive, 2);
}

TEST_F(LoadedCollections, LoadAllForItemReplacesTheContentsAndPassesTheCustomTag) {
    Store(CustomTag, 1, 0);
    Store(CustomTag, 2, 0);
    Store(CustomTag, 2, 1);
    RecordCollection<IncidenceRecord, __FCCollectionInciOther> collection;
    collection.customTag = CustomTag;
    collection.LoadAllForItem(2, FrameworkVersion);
    ASSERT_EQ(collection.count, 2);

    // Loads the item with fewer records second, so elements left over from item 2 would show in
    // the list and in the alive count.
    collection.LoadAllForItem(1, FrameworkVersion);
    EXPECT_EQ(Items(collection), (std::vector<int>{1}));
    EXPECT_EQ(static_cast<IncidenceRecord*>(collection.GetItemAt(0))->customTag, CustomTag);
    EXPECT_EQ(IncidenceRecord::alive, 1);
}

}  // namespace
