// The memory of framework objects.
//
// Collections make and destroy framework objects by the thousand, one per record, and each
// would otherwise be a heap block of its own, placed wherever the heap has room. Objects of up
// to MaxPooledSize bytes are carved instead from 64 KB slabs of equal-sized blocks: making one
// takes a block off a free list, objects made one after another sit side by side, and a slab
// whose last object is destroyed is kept for the next slab of any size (up to MaxSpareSlabs;
// beyond that it goes back to the system). Larger objects are heap blocks as usual. The pool
// takes no lock: like the rest of the framework it is used from the host's one thread.
#pragma once

#include <cstddef>

namespace fcobjectpool {

constexpr std::size_t MaxPooledSize = 256;
constexpr std::size_t SlabSize = 64 * 1024;
// Empty slabs kept for the next slab of any size: a slab newly had from the system costs a
// page fault for every page on first use, which a document loaded again and again would
// otherwise pay each time.
constexpr std::size_t MaxSpareSlabs = 64;

// A block of at least `size` bytes, aligned for any framework object; throws std::bad_alloc
// when the heap has no room for a new slab.
void* Take(std::size_t size);
// Gives back a block that Take answered for the same size; null is ignored.
void Give(void* block, std::size_t size) noexcept;

// Slabs holding at least one object, and empty slabs kept for reuse.
std::size_t SlabsInUse();
std::size_t SpareSlabs();

}  // namespace fcobjectpool
