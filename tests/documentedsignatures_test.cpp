// A plug-in's own classes written to the documented signatures, which give version codes and
// 32-bit flag words as unsigned long: on the target, where that type has 32 bits, they must
// override the framework's virtual operations and call its functions as they are.
#include <cstring>
#include <memory>

#include "framework/finaleframework.h"
#include "pdk/fxpreferences.h"
#include "tests/testhost.h"

namespace {

constexpr std::uint32_t PluginTag = FXTag('T', 'P', 'L', 'G');

// A record of the plug-in's own, numbered by item and incidence.
class PluginRecord : public __FCInciOther {
public:
    explicit PluginRecord(unsigned long objectVersion) : __FCInciOther(objectVersion) {}
    std::uint32_t Tag() const override { return PluginTag; }
    std::int32_t DataSize() override { return sizeof storage; }
    void* Allocate() override { return storage; }
    __FCBaseData* CreateObject(unsigned long objectVersion) override {
        return new PluginRecord(objectVersion);
    }
    void CloneMemoryFrom(__FCBaseData* source) override {
        std::memcpy(storage, static_cast<PluginRecord*>(source)->storage, sizeof storage);
        dataBlock = storage;
        loadedSize = DataSize();
    }
    std::uint8_t storage[4] = {};
};

// Counts the calls that reach its overrides through the framework's base classes.
class PluginRecords : public __FCCollectionInciOther {
public:
    __FCBaseData* CreateElement(unsigned long version) override {
        ++created;
        return new PluginRecord(version);
    }
    void LoadAll(unsigned long version) override {
        ++loadedAll;
        __FCCollectionInciOther::LoadAll(version);
    }
    void LoadAllForItem(unsigned short item, unsigned long version) override {
        ++loadedItems;
        __FCCollectionInciOther::LoadAllForItem(item, version);
    }
    int created = 0, loadedAll = 0, loadedItems = 0;
};

class PluginExpressions : public FCExpressions {
public:
    void LoadAllInCell(FCCell* cell, FCStaffListElement::STAFFLIST_MODES mode,
                       unsigned long version) override {
        ++loadedCells;
        FCExpressions::LoadAllInCell(cell, mode, version);
    }
    int loadedCells = 0;
};

using DocumentedSignatures = HostTest;

TEST_F(DocumentedSignatures, PluginOverridesAreCalledThroughTheFramework) {
    fxhost::Document& document = UseDocument(1);
    for (std::int16_t inci = 0; inci < 2; ++inci)
        document.Store(PluginTag, fxhost::RecordKey::Of(3, inci), fxhost::RecordBytes(4, std::uint8_t(inci)));
    constexpr unsigned long version = 0x0E000000UL;

    PluginRecords records;
    __FCCollectionInciOther& collection = records;
    collection.LoadAllForItem(3, version);
    collection.LoadAll(version);
    EXPECT_EQ(records.loadedItems, 1);
    EXPECT_EQ(records.loadedAll, 1);
    EXPECT_EQ(records.created, 2);

    collection.LoadAllForItem(3, version);
    ASSERT_EQ(records.count, 2);
    auto* clone = static_cast<PluginRecord*>(records.GetItemAt(1));
    EXPECT_EQ(clone->version, version);
    EXPECT_EQ(clone->storage[0], 1);

    PluginExpressions expressions;
    FCCell cell(1, 1);
    static_cast<FCExpressions&>(expressions)
        .LoadAllInCell(&cell, FCStaffListElement::STAFFLIST_MODES(0), version);
    EXPECT_EQ(expressions.loadedCells, 1);
}

TEST(DocumentedSignatureFunctions, TakeUnsignedLongWords) {
    unsigned long word = 0x80010001UL;
    __FCBase::Set32BitFlag(&word, 0x80000000UL, false);
    EXPECT_EQ(word, 0x00010001UL);

    unsigned long source = 0;
    std::int16_t records = 0, first = 0;
    mapPrefTag(0x70664D4DUL, 0, &source, &records, &first);
    EXPECT_EQ(source, 0x6F743235UL);
    EXPECT_EQ(records, 2);

    // A member function's pointer must name its parameters' types exactly.
    void (FCMeasures::*loadRegion)(FCMusicRegion*, unsigned long) = &FCMeasures::LoadRegion;
    EXPECT_NE(loadRegion, nullptr);

    void (*setVersion)(unsigned long) = &SetFinaleFrameworkVersion;
    setVersion(0x0E000000UL);
    EXPECT_EQ(RunningFinaleVersion, 0x0E000000UL);
    setVersion(FrameworkVersion);
}

}  // namespace
