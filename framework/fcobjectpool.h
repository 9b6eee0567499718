// The memory of framework objects.
//
// Collections make and destroy framework objects by the thousand, one per record, and each
// would otherwise be a heap block of its own, placed wherever the heap has room. Objects of up
// to MaxPooledSize bytes are carved instead from 64 KB slabs of equal-sized blocks: making one
// takes a block off a free list, objects made one after another sit side by side, and a slab
// whose last object is destroyed stays open when it is the only one of its size, else is kept
// for the next slab of any size (up to MaxSpareSlabs; beyond that it goes back to the system). Larger blocks
// (a big collection's slot array as it grows) come from slabs too, in sizes of powers of two up to
// MaxSlabBlockSize, and beyond that as whole pages of their own: none of them goes through the heap, whose
// first large request after a host freed many small blocks would otherwise sort all of those first. The pool
// takes no lock: like the rest of the framework it is used from the host's one thread.
#pragma once

#include <cstddef>

namespace fcobjectpool {

constexpr std::size_t MaxPooledSize = 256;
constexpr std::size_t SlabSize = 64 * 1024;
// The largest block a slab holds; larger ones are pages of their own.
constexpr std::size_t MaxSlabBlockSize = SlabSize / 2;
// Empty slabs kept for the next slab of any size: a slab newly had from the system costs a
// page fault for every page on first use, which a document loaded again and again would
// otherwise pay each time.
constexpr std::size_t MaxSpareSlabs = 64;

// A block of at least `size` bytes, aligned for any framework object; throws std::bad_alloc
// when the heap has no room for a new slab.
void* Take(std::size_t size);
// Gives back a block that Take answered for the same size; null is ignored.
void Give(void* block, std::size_t size) noexcept;

// Slabs holding at least one object (a block of pages of its own counts as the slabs it would
// fill), and empty slabs kept for reuse.
std::size_t SlabsInUse();
std::size_t SpareSlabs();

}  // namespace fcobjectpool
