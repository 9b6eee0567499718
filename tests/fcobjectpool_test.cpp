// The memory framework objects live in: blocks of every size that never overlap, and slabs that
// go back to the heap when their objects are gone.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/finaleframework.h"
#include "gtest/gtest.h"

namespace {

// A framework object of N bytes of payload, filled with a pattern to prove nothing else wrote
// into it.
template <std::size_t N>
class Sized : public __FCBase {
public:
    explicit Sized(std::uint8_t fill) { std::memset(payload, fill, N); }
    bool Intact(std::uint8_t fill) const {
        return std::all_of(payload, payload + N, [fill](std::uint8_t b) { return b == fill; });
    }
    std::uint8_t payload[N];
};

template <std::size_t N>
void ExpectDistinctAlignedBlocks() {
    std::vector<std::unique_ptr<Sized<N>>> objects;
    for (int i = 0; i < 600; ++i) objects.emplace_back(new Sized<N>(std::uint8_t(i)));
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Pooled blocks are aligned to 16 bytes; heap blocks as the heap aligns them.
        const std::size_t alignment =
            sizeof(Sized<N>) <= fcobjectpool::MaxPooledSize ? 16 : alignof(Sized<N>);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(objects[i].get()) % alignment, 0u) << "size " << N;
        EXPECT_TRUE(objects[i]->Intact(std::uint8_t(i))) << "size " << N << ", object " << i;
    }
}

TEST(ObjectPool, BlocksOfEverySizeAreAlignedAndNeverOverlap) {
    // Below, at and between the pool's sizes, at its largest size and beyond it (heap blocks).
    ExpectDistinctAlignedBlocks<1>();
    ExpectDistinctAlignedBlocks<8>();
    ExpectDistinctAlignedBlocks<24>();
    ExpectDistinctAlignedBlocks<100>();
    ExpectDistinctAlignedBlocks<fcobjectpool::MaxPooledSize - sizeof(void*) * 2>();
    ExpectDistinctAlignedBlocks<fcobjectpool::MaxPooledSize>();
    ExpectDistinctAlignedBlocks<4000>();
}

TEST(ObjectPool, DestroyedObjectsGiveTheirSlabsBack) {
    const std::size_t before = fcobjectpool::SlabsInUse();
    {
        std::vector<std::unique_ptr<__FCBase>> objects;
        for (int i = 0; i < 20000; ++i) objects.emplace_back(new FCMeasure(FrameworkVersion));
        EXPECT_GT(fcobjectpool::SlabsInUse(), before + 10);
        // Destroyed from the middle outwards, through the root class: the size of the
        // object's own class reaches the pool.
        std::rotate(objects.begin(), objects.begin() + 10000, objects.end());
    }
    EXPECT_EQ(fcobjectpool::SlabsInUse(), before);
}

TEST(ObjectPool, KeepsNoMoreSpareSlabsThanItsBound) {
    const std::size_t before = fcobjectpool::SlabsInUse();
    {
        // Enough of the largest pooled objects for more slabs than the pool keeps spare.
        const std::size_t perSlab = fcobjectpool::SlabSize / fcobjectpool::MaxPooledSize;
        std::vector<std::unique_ptr<Sized<fcobjectpool::MaxPooledSize - 16>>> objects;
        for (std::size_t i = 0; i < perSlab * (fcobjectpool::MaxSpareSlabs + 10); ++i)
            objects.emplace_back(new Sized<fcobjectpool::MaxPooledSize - 16>(1));
        EXPECT_GT(fcobjectpool::SlabsInUse(), before + fcobjectpool::MaxSpareSlabs);
    }
    EXPECT_EQ(fcobjectpool::SlabsInUse(), before);
    EXPECT_EQ(fcobjectpool::SpareSlabs(), fcobjectpool::MaxSpareSlabs);
}

// Blocks beyond the pooled objects' sizes: between them, at the largest block a slab holds,
// and past it (pages of their own).
struct LargeBlock {
    const char* name;
    std::size_t size;
    std::size_t slabsAtLeast;  // taken from the system or the spares for the blocks below
};

const LargeBlock largeBlocks[] = {
    {"AboveThePooledObjects", fcobjectpool::MaxPooledSize + 1, 1},
    {"SlotsOfAThousandElements", 1000 * sizeof(void*), 1},
    {"LargestSlabBlock", fcobjectpool::MaxSlabBlockSize, 1},
    {"JustBeyondASlab", fcobjectpool::MaxSlabBlockSize + 1, 1},
    {"SlotsOfThirtyThousandElements", 30000 * sizeof(void*), 4},
};

class ObjectPoolLargeBlocks : public ::testing::TestWithParam<LargeBlock> {};

// A collection's slot array never comes from the heap: it is counted among the pool's slabs
// while it lives, filled whole without touching its neighbour, and given back.
TEST_P(ObjectPoolLargeBlocks, ComeFromThePoolAndGoBack) {
    const LargeBlock& c = GetParam();
    const std::size_t before = fcobjectpool::SlabsInUse();
    std::vector<void*> blocks;
    for (int i = 0; i < 3; ++i) {
        void* block = fcobjectpool::Take(c.size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        std::memset(block, i + 1, c.size);
        blocks.push_back(block);
    }
    EXPECT_GE(fcobjectpool::SlabsInUse(), before + c.slabsAtLeast);
    for (int i = 0; i < 3; ++i) {
        const auto* bytes = static_cast<const std::uint8_t*>(blocks[std::size_t(i)]);
        EXPECT_TRUE(std::all_of(bytes, bytes + c.size, [i](std::uint8_t b) { return b == i + 1; }));
    }
    for (void* block : blocks) fcobjectpool::Give(block, c.size);
    EXPECT_EQ(fcobjectpool::SlabsInUse(), before);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ObjectPoolLargeBlocks, ::testing::ValuesIn(largeBlocks),
                         [](const ::testing::TestParamInfo<LargeBlock>& row) { return row.param.name; });

TEST(ObjectPool, ABlockIsReusedAfterItsObjectIsDestroyed) {
    auto* first = new Sized<40>(1);
    delete first;
    auto* second = new Sized<40>(2);
    EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_TRUE(second->Intact(2));
    delete second;
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer still sees an object used after its destruction.
TEST(ObjectPoolDeathTest, UseAfterDestructionIsReported) {
    auto* object = new Sized<32>(7);
    delete object;
    EXPECT_DEATH((void)object->Intact(7), "use-after-poison");
}
#endif

}  // namespace
