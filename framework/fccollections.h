// Owning collections of framework objects, the collections loaded from host records, and the
// iterator handlers that visit them.
#pragma once

#include <cstdint>

#include "framework/fcbase.h"

class FCIteratorHandler;

// Common base of collections and browsers: something a handler can visit and search.
class __FCIteratorBase : public __FCBase {
public:
    const char* ClassName() const override { return "__FCIteratorBase"; }
    // Answers the number of objects for which the handler's Iterate answered true.
    virtual int ForEach(FCIteratorHandler* handler) = 0;
    // The first object the handler's Match accepts, or null.
    virtual __FCBase* FindFirst(FCIteratorHandler* handler) = 0;
};

// A growable array of framework objects that owns every element it holds: the elements are
// destroyed when the collection is freed, reloaded or destroyed, except one taken out with
// DeleteItemAt, which then belongs to the caller. The array grows by ten slots at a time and
// never shrinks.
class __FCCollection : public __FCIteratorBase {
public:
    __FCCollection() = default;
    __FCCollection(const __FCCollection&) = delete;
    __FCCollection& operator=(const __FCCollection&) = delete;

    const char* ClassName() const override { return "__FCCollection"; }
    int ForEach(FCIteratorHandler* handler) override;
    __FCBase* FindFirst(FCIteratorHandler* handler) override;
    ~__FCCollection() override;
    // Like ForEach, but the handler's IterateIndex also gets each element's index.
    virtual int ForEachIndex(FCIteratorHandler* handler);

    // Makes room for n more elements. Capacity goes to the smallest multiple of 10 above the
    // required size: 1 gives 10, 10 gives 20, 11 gives 20.
    void _RequireElement(int n);
    // Appends the object; the collection owns it from now on.
    void Add(__FCBase* object);
    // Null for an index outside 0 to count - 1.
    __FCBase* GetItemAt(int index) const;
    // True when this very object (same address) is among the elements.
    bool ElementExists(__FCBase* object) const;
    // Takes the element out without destroying it: the caller owns it afterwards.
    bool DeleteItemAt(int index);
    // Destroys every element and nulls its slot; count and the array stay as they are.
    void _FreeElements();
    // Visits the elements from `start` to the end.
    int ToEndFrom(int start, FCIteratorHandler* handler);
    // Exchange sort, ascending by the handler's Compare; not stable, nulls never move.
    // [B1, B2, A] with B1 equal to B2 gives [A, B2, B1].
    void Sort(FCIteratorHandler* handler);

    std::int32_t count = 0;
    // Grows by ten slots at a time, from 10.
    std::int32_t capacity = 0;
    // The element slots, from the object pool; null until the first growth.
    __FCBase** items = nullptr;

private:
    static std::size_t SlotBytes(std::int32_t slots) {
        return sizeof(__FCBase*) * static_cast<std::size_t>(slots);
    }
    // Slots the array really has, capacity or more; those past count are null.
    std::int32_t slots_ = 0;
};

// A collection filled with every record of one record class. It creates the records, gives
// each its customTag, and owns the copies it keeps.
class __FCCollectionData : public __FCCollection {
public:
    const char* ClassName() const override { return "__FCCollectionData"; }
    // A new, empty record object of the element class, owned by the caller.
    virtual __FCBaseData* CreateElement(fxulong elementVersion) = 0;
    // Replaces the contents by a copy of every record, in the order the host steps through
    // them. A record that cannot be cloned leaves a null slot.
    virtual void LoadAll(fxulong elementVersion);

    std::uint32_t customTag = 0;
};

// A collection of the incidence records (__FCInciOther) under one item.
class __FCCollectionInciOther : public __FCCollectionData {
public:
    const char* ClassName() const override { return "__FCCollectionInciOther"; }
    // Replaces the contents by incidences 0, 1, 2, ... of the item; the first gap ends the list.
    virtual void LoadAllForItem(std::uint16_t item, fxulong elementVersion);
};

// What a collection or browser calls for each object it visits. Plug-in code derives from it
// and overrides what it needs; the handler belongs to whoever made it, and a visit never keeps
// it.
class FCIteratorHandler : public __FCBase {
public:
    const char* ClassName() const override { return "FCIteratorHandler"; }
    // Answer false to end the visit.
    virtual bool Iterate(__FCBase*) { return true; }
    virtual bool IterateIndex(__FCBase*, int) { return true; }
    virtual bool Match(__FCBase*) { return false; }
    // Greater than 0 when a belongs after b.
    virtual int Compare(__FCBase*, __FCBase*) { return 0; }
    // The browsers' protocol around a visit; false from either pre-step cancels it.
    virtual bool PreProcess() { return true; }
    virtual bool PreProcessIfExist() { return true; }
    virtual void PostProcess() {}
    virtual void PostProcessIfExist() {}

    // Read by the note-entry browser: save each visited cell after iterating it.
    bool saveAfterIterate = false;
};
