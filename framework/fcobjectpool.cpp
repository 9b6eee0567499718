// Slabs of equal-sized blocks for framework objects.
#include "fcobjectpool.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define FX_POOL_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FX_POOL_POISONS 1
#endif
#endif

#ifdef FX_POOL_POISONS
#include <sanitizer/asan_interface.h>
// Blocks nobody holds are poisoned, so the sanitizer still reports an object used after its
// destruction or written past its end into a free block.
#define FX_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define FX_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define FX_POISON(block, size) ((void)(block), (void)(size))
#define FX_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

namespace fcobjectpool {
namespace {

// A slab is aligned to its size, so the slab of any block is found by masking its address.
constexpr std::size_t SlabSize = 16 * 1024;
constexpr std::size_t Granule = 16;
constexpr std::size_t SizeCount = MaxPooledSize / Granule;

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
std::size_t slabCount = 0;
std::atomic_flag busy = ATOMIC_FLAG_INIT;

class Lock {
public:
    Lock() {
        while (busy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    ~Lock() { busy.clear(std::memory_order_release); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

std::size_t SizeIndex(std::size_t size) { return size == 0 ? 0 : (size - 1) / Granule; }

void Link(Slab* slab, std::size_t index) {
    slab->previous = nullptr;
    slab->next = openSlabs[index];
    if (slab->next) slab->next->previous = slab;
    openSlabs[index] = slab;
}

void Unlink(Slab* slab, std::size_t index) {
    if (slab->previous)
        slab->previous->next = slab->next;
    else
        openSlabs[index] = slab->next;
    if (slab->next) slab->next->previous = slab->previous;
    slab->previous = slab->next = nullptr;
}

Slab* NewSlab(std::size_t index) {
    void* memory = ::operator new(SlabSize, std::align_val_t(SlabSize));
    auto* slab = static_cast<Slab*>(memory);
    slab->freeBlocks = nullptr;
    slab->blockSize = std::uint32_t((index + 1) * Granule);
    slab->capacity = std::uint32_t((SlabSize - HeaderSize) / slab->blockSize);
    slab->live = 0;
    slab->untouched = 0;
    FX_POISON(static_cast<char*>(memory) + HeaderSize, SlabSize - HeaderSize);
    Link(slab, index);
    ++slabCount;
    return slab;
}

void DeleteSlab(Slab* slab, std::size_t index) {
    Unlink(slab, index);
    FX_UNPOISON(slab, SlabSize);
    ::operator delete(slab, std::align_val_t(SlabSize));
    --slabCount;
}

// The empty slabs kept for reuse go back to the heap when the module is unloaded, so that
// nothing is left behind; the pool keeps working for objects destroyed after that.
struct ReleaseEmptySlabs {
    ~ReleaseEmptySlabs() {
        Lock lock;
        for (std::size_t index = 0; index < SizeCount; ++index)
            for (Slab* slab = openSlabs[index]; slab;) {
                Slab* next = slab->next;
                if (slab->live == 0) DeleteSlab(slab, index);
                slab = next;
            }
    }
} releaseEmptySlabs;

}  // namespace

void* Take(std::size_t size) {
    if (size > MaxPooledSize) return ::operator new(size);
    const std::size_t index = SizeIndex(size);
    Lock lock;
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
    if (++slab->live == slab->capacity) Unlink(slab, index);  // full: no longer open
    return block;
}

void Give(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size > MaxPooledSize) {
        ::operator delete(block);
        return;
    }
    const std::size_t index = SizeIndex(size);
    auto* slab =
        reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t(SlabSize - 1));
    Lock lock;
    const bool wasFull = slab->live == slab->capacity;
    FX_UNPOISON(block, sizeof(FreeBlock));
    auto* free = static_cast<FreeBlock*>(block);
    free->next = slab->freeBlocks;
    slab->freeBlocks = free;
    FX_POISON(block, slab->blockSize);
    --slab->live;
    if (wasFull)
        Link(slab, index);
    else if (slab->live == 0 && (slab->previous || slab->next))
        DeleteSlab(slab, index);  // another slab of this size stays open
}

std::size_t SlabCount() {
    Lock lock;
    return slabCount;
}

}  // namespace fcobjectpool
