// Slabs of equal-sized blocks for framework objects.
#include "framework/fcobjectpool.h"

#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define FX_POOL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FX_POOL_SANITIZED 1
#endif
#endif

#ifdef FX_POOL_SANITIZED
#include <sanitizer/asan_interface.h>
// Blocks nobody holds are poisoned, so the sanitizer still reports an object used after its
// destruction or written past its end into a free block.
#define FX_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define FX_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define FX_POISON(block, size) ((void)(block), (void)(size))
#define FX_UNPOISON(block, size) ((void)(block), (void)(size))
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#endif
#endif

// The slow paths (a new slab, a slab that fills up or empties, pages of their own) stay out of
// line, so that taking or giving a block is a short leaf that saves no registers.
#if defined(__GNUC__)
#define FX_SLOW_PATH __attribute__((noinline, cold))
#else
#define FX_SLOW_PATH
#endif

namespace fcobjectpool {
namespace {

constexpr std::size_t Granule = 16;
// Sizes in steps of the granule up to MaxPooledSize, then one size per power of two.
constexpr std::size_t SmallSizes = MaxPooledSize / Granule;
constexpr std::size_t SizeCount = SmallSizes + 7;
static_assert((2 * MaxPooledSize) << (SizeCount - SmallSizes - 1) == MaxSlabBlockSize,
              "the largest size is the largest block a slab holds");

struct FreeBlock {
    FreeBlock* next;
};

struct Slab {
    Slab* previous;  // neighbours in its size's list of slabs with a free block
    Slab* next;
    FreeBlock* freeBlocks;  // blocks given back
    std::uint32_t blockSize;
    std::uint32_t capacity;
    std::uint32_t live;       // blocks handed out
    std::uint32_t untouched;  // blocks from here on were never handed out
};
constexpr std::size_t HeaderSize = (sizeof(Slab) + Granule - 1) / Granule * Granule;

// Constant-initialised and never destroyed: objects destroyed during static destruction can
// still give their blocks back.
Slab* openSlabs[SizeCount] = {};
Slab* spareSlabs = nullptr;  // linked through next
std::size_t slabsInUse = 0;
std::size_t spareCount = 0;

std::size_t SizeIndex(std::size_t size) {
    if (size <= MaxPooledSize) return size == 0 ? 0 : (size - 1) / Granule;
    std::size_t index = SmallSizes;
    for (std::size_t block = 2 * MaxPooledSize; block < size; block *= 2) ++index;
    return index;
}

std::size_t BlockSize(std::size_t index) {
    return index < SmallSizes ? (index + 1) * Granule : (2 * MaxPooledSize) << (index - SmallSizes);
}

FX_SLOW_PATH void Link(Slab* slab, std::size_t index) {
    slab->previous = nullptr;
    slab->next = openSlabs[index];
    if (slab->next) slab->next->previous = slab;
    openSlabs[index] = slab;
}

FX_SLOW_PATH void Unlink(Slab* slab, std::size_t index) {
    if (slab->previous)
        slab->previous->next = slab->next;
    else
        openSlabs[index] = slab->next;
    if (slab->next) slab->next->previous = slab->previous;
    slab->previous = slab->next = nullptr;
}

// Slab memory, aligned to the slab size so that the slab of any block is found by masking the
// block's address. It comes as whole pages from the system, which never pass through the
// heap: Windows hands out regions aligned to 64 KB, elsewhere a mapping twice the size is
// trimmed to an aligned one. Under the sanitizer slabs are heap blocks instead, so that its
// leak checker still follows the pointers that objects in them hold.
void* MapSlab() {
#if defined(FX_POOL_SANITIZED)
    return ::operator new(SlabSize, std::align_val_t(SlabSize));
#elif defined(_WIN32)
    void* memory = VirtualAlloc(nullptr, SlabSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!memory) throw std::bad_alloc();
    return memory;
#else
    void* mapping = mmap(nullptr, 2 * SlabSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = (start + SlabSize - 1) & ~std::uintptr_t(SlabSize - 1);
    if (aligned > start) munmap(mapping, aligned - start);
    if (const std::size_t tail = start + 2 * SlabSize - (aligned + SlabSize))
        munmap(reinterpret_cast<void*>(aligned + SlabSize), tail);
    return reinterpret_cast<void*>(aligned);
#endif
}

void UnmapSlab(void* memory) {
#if defined(FX_POOL_SANITIZED)
    ::operator delete(memory, std::align_val_t(SlabSize));
#elif defined(_WIN32)
    VirtualFree(memory, 0, MEM_RELEASE);
#else
    munmap(memory, SlabSize);
#endif
}

// A block too large for a slab: whole pages of its own, counted as the slabs it would fill.
std::size_t SlabsFilled(std::size_t size) { return (size + SlabSize - 1) / SlabSize; }

FX_SLOW_PATH void* MapBlock(std::size_t size) {
#if defined(FX_POOL_SANITIZED)
    void* memory = ::operator new(size);
#elif defined(_WIN32)
    void* memory = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!memory) throw std::bad_alloc();
#else
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
#endif
    slabsInUse += SlabsFilled(size);
    return memory;
}

FX_SLOW_PATH void UnmapBlock(void* memory, std::size_t size) {
    slabsInUse -= SlabsFilled(size);
#if defined(FX_POOL_SANITIZED)
    ::operator delete(memory);
#elif defined(_WIN32)
    (void)size;
    VirtualFree(memory, 0, MEM_RELEASE);
#else
    munmap(memory, size);
#endif
}

FX_SLOW_PATH Slab* NewSlab(std::size_t index) {
    Slab* slab = spareSlabs;
    if (slab) {
        spareSlabs = slab->next;
        --spareCount;
    } else {
        slab = static_cast<Slab*>(MapSlab());
        FX_POISON(reinterpret_cast<char*>(slab) + HeaderSize, SlabSize - HeaderSize);
    }
    slab->freeBlocks = nullptr;
    slab->blockSize = std::uint32_t(BlockSize(index));
    slab->capacity = std::uint32_t((SlabSize - HeaderSize) / slab->blockSize);
    slab->live = 0;
    slab->untouched = 0;
    Link(slab, index);
    return slab;
}

FX_SLOW_PATH void RetireSlab(Slab* slab, std::size_t index) {
    Unlink(slab, index);
    if (spareCount < MaxSpareSlabs) {
        slab->next = spareSlabs;
        spareSlabs = slab;
        ++spareCount;
        return;
    }
    FX_UNPOISON(slab, SlabSize);
    UnmapSlab(slab);
}

// A slab whose last block came back. The only open slab of its size stays open, so that a
// visit that makes and destroys a handful of objects again and again (a browser, cell by cell)
// does not take and retire a slab each time; any other goes.
FX_SLOW_PATH void EmptySlab(Slab* slab, std::size_t index) {
    --slabsInUse;
    if (openSlabs[index] == slab && !slab->next) return;
    RetireSlab(slab, index);
}

// The spare slabs and the empty open ones go back to the system when the module is unloaded,
// so that nothing is left behind; the pool keeps working for objects destroyed after that.
struct ReleaseSpareSlabs {
    ~ReleaseSpareSlabs() {
        for (std::size_t index = 0; index < SizeCount; ++index) {
            for (Slab* slab = openSlabs[index]; slab;) {
                Slab* next = slab->next;
                if (slab->live == 0) {
                    Unlink(slab, index);
                    FX_UNPOISON(slab, SlabSize);
                    UnmapSlab(slab);
                }
                slab = next;
            }
        }
        while (Slab* slab = spareSlabs) {
            spareSlabs = slab->next;
            FX_UNPOISON(slab, SlabSize);
            UnmapSlab(slab);
        }
        spareCount = 0;
    }
} releaseSpareSlabs;

}  // namespace

void* Take(std::size_t size) {
    if (size > MaxSlabBlockSize) return MapBlock(size);
    const std::size_t index = SizeIndex(size);
    Slab* slab = openSlabs[index] ? openSlabs[index] : NewSlab(index);
    void* block;
    if (FreeBlock* free = slab->freeBlocks) {
        FX_UNPOISON(free, sizeof(FreeBlock));
        slab->freeBlocks = free->next;
        block = free;
    } else {
        block = reinterpret_cast<char*>(slab) + HeaderSize + std::size_t(slab->untouched++) * slab->blockSize;
    }
    FX_UNPOISON(block, size == 0 ? 1 : size);
    if (slab->live++ == 0) ++slabsInUse;
    if (slab->live == slab->capacity) Unlink(slab, index);  // full: no longer open
    return block;
}

void Give(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size > MaxSlabBlockSize) {
        UnmapBlock(block, size);
        return;
    }
    const std::size_t index = SizeIndex(size);
    auto* slab =
        reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t(SlabSize - 1));
    const bool wasFull = slab->live == slab->capacity;
    FX_UNPOISON(block, sizeof(FreeBlock));
    auto* free = static_cast<FreeBlock*>(block);
    free->next = slab->freeBlocks;
    slab->freeBlocks = free;
    FX_POISON(block, slab->blockSize);
    --slab->live;
    if (wasFull) Link(slab, index);
    if (slab->live == 0) EmptySlab(slab, index);
}

std::size_t SlabsInUse() { return slabsInUse; }

std::size_t SpareSlabs() { return spareCount; }

}  // namespace fcobjectpool
