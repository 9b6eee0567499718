// The memory of framework objects.
//
// Collections make and destroy framework objects by the thousand, one per record, and each
// would otherwise be a heap block of its own, placed wherever the heap has room. Objects of up
// to MaxPooledSize bytes are carved instead from 16 KB slabs of equal-sized blocks: making one
// takes a block off a free list, objects made one after another sit side by side, and a slab
// whose last object is destroyed goes back to the heap (one empty slab per size is kept for
// the next object). Larger objects are heap blocks as usual. Safe to use from any thread.
#pragma once

#include <cstddef>

namespace fcobjectpool {

constexpr std::size_t MaxPooledSize = 256;

// A block of at least `size` bytes, aligned for any framework object; throws std::bad_alloc
// when the heap has no room for a new slab.
void* Take(std::size_t size);
// Gives back a block that Take answered for the same size; null is ignored.
void Give(void* block, std::size_t size) noexcept;

// Slabs in use for each pooled size, empty ones included: for tests of the pool itself.
std::size_t SlabCount();

}  // namespace fcobjectpool
