// Collection growth, visiting, searching and sorting, and loading collections from records.
#include "framework/fccollections.h"

#include <algorithm>
#include <limits>

// Keeps pointers to objects in a pool-allocated array and owns what they point to, so elements are
// deleted before the array is given back. Adding goes through _RequireElement, which grows the
// array; loading frees the old contents, resets count and appends clones of one work record that
// is reloaded for each step. Visits skip null slots without counting them and stop at the first
// false from the handler. Removal and sorting move pointers, not the objects themselves.
__FCCollection::~__FCCollection() {
    _FreeElements();
    fcobjectpool::Give(items, SlotBytes(slots_));
    items = nullptr;
    count = 0;
}

void __FCCollection::_RequireElement(int n) {
    if (n <= 0) return;
    const std::int32_t required = count + n;
    if (capacity >= required) return;
    const std::int32_t newCapacity = (required + 10) / 10 * 10;
    // capacity can lag behind slots_: needing 21 with 20 slots gives capacity 30 but 40 slots, so
    // needing 31 later just raises capacity to 40 without copying.
    if (newCapacity > slots_) {
        // The array itself at least doubles: grown by ten slots at a time it would be copied
        // once per ten elements, which makes filling a large collection quadratic.
        const std::int32_t newSlots = std::max(newCapacity, slots_ * 2);
        auto** grown = static_cast<__FCBase**>(fcobjectpool::Take(SlotBytes(newSlots)));
        std::copy(items, items + count, grown);
        std::fill(grown + count, grown + newSlots, nullptr);
        // Uses slots_, not capacity, because the size given back must be the one that was taken.
        fcobjectpool::Give(items, SlotBytes(slots_));
        items = grown;
        slots_ = newSlots;
    }
    capacity = newCapacity;
}

void __FCCollection::Add(__FCBase* object) {
    _RequireElement(1);
    items[count] = object;
    ++count;
}

__FCBase* __FCCollection::GetItemAt(int index) const {
    if (index < 0 || index >= count) return nullptr;
    return items[index];
}

bool __FCCollection::ElementExists(__FCBase* object) const {
    for (std::int32_t i = 0; i < count; ++i)
        if (items[i] == object) return true;
    return false;
}

bool __FCCollection::DeleteItemAt(int index) {
    if (index < 0 || index >= count) return false;
    // Closes the gap in order: removing index 1 from [A, B, C] leaves [A, C] and a null third
    // slot.
    for (std::int32_t i = index; i + 1 < count; ++i) items[i] = items[i + 1];
    --count;
    items[count] = nullptr;
    return true;
}

void __FCCollection::_FreeElements() {
    for (std::int32_t i = 0; i < count; ++i) {
        delete items[i];
        items[i] = nullptr;
    }
}

// The loops below read count again after every handler call: a handler may append elements,
// and those are visited too.
int __FCCollection::ForEach(FCIteratorHandler* handler) { return ToEndFrom(0, handler); }

int __FCCollection::ToEndFrom(int start, FCIteratorHandler* handler) {
    if (!handler) return 0;
    int tally = 0;
    for (int index = start; index < count; ++index) {
        __FCBase* element = GetItemAt(index);
        // A negative start also ends up here: indexes below 0 yield null and are skipped.
        if (!element) continue;
        if (!handler->Iterate(element)) break;
        ++tally;
    }
    return tally;
}

int __FCCollection::ForEachIndex(FCIteratorHandler* handler) {
    if (!handler) return 0;
    int tally = 0;
    for (int index = 0; index < count; ++index) {
        __FCBase* element = GetItemAt(index);
        if (!element) continue;
        // The index is the slot position, so [A, null, B] passes 0 and 2 and tallies 2.
        if (!handler->IterateIndex(element, index)) break;
        ++tally;
    }
    return tally;
}

__FCBase* __FCCollection::FindFirst(FCIteratorHandler* handler) {
    if (!handler) return nullptr;
    for (int index = 0; index < count; ++index) {
        __FCBase* element = GetItemAt(index);
        if (element && handler->Match(element)) return element;
    }
    return nullptr;
}

void __FCCollection::Sort(FCIteratorHandler* handler) {
    if (!handler) return;
    for (int i = 0; i < count - 1; ++i) {
        for (int j = i + 1; j < count; ++j) {
            // Read afresh for each j, since an exchange may have put another element in slot i.
            __FCBase* first = items[i];
            __FCBase* second = items[j];
            if (first && second && handler->Compare(first, second) > 0) {
                items[i] = second;
                items[j] = first;
            }
        }
    }
}

void __FCCollectionData::LoadAll(fxulong elementVersion) {
    _FreeElements();
    count = 0;
    __FCBaseData* work = CreateElement(elementVersion);
    if (!work) return;
    // Must precede LoadFirst, as a class may take its tag from this value; clones receive it
    // through CloneFrom.
    work->customTag = customTag;
    if (work->LoadFirst()) {
        do {
            Add(work->CreateClone());
        } while (work->LoadNext());
    }
    delete work;
}

void __FCCollectionInciOther::LoadAllForItem(std::uint16_t item, fxulong elementVersion) {
    _FreeElements();
    count = 0;
    __FCBaseData* element = CreateElement(elementVersion);
    auto* work = dynamic_cast<__FCInciOther*>(element);
    if (!work) {
        delete element;
        return;
    }
    work->customTag = customTag;
    // The counter is an int because an int16_t could never exceed 32767, and the loop test would
    // stay true.
    for (int inci = 0; inci <= std::numeric_limits<std::int16_t>::max(); ++inci) {
        if (!work->Load(item, static_cast<std::int16_t>(inci))) break;
        Add(work->CreateClone());
    }
    delete work;
}
