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
