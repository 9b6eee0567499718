// The root of every framework class, the base of every record object, and the record families
// that fill a record's key: by item number, by item number and incidence, or by global number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "framework/fcobjectpool.h"
#include "pdk/fxrecords.h"

// The root of every framework class. Objects are destroyed through root pointers (collections
// hold their elements that way), so the destructor is virtual; it also hands the pool the size
// of the object's own class.
class __FCBase {
public:
    virtual const char* ClassName() const { return "__FCBase"; }
    virtual ~__FCBase() = default;

    static void* operator new(std::size_t size) { return fcobjectpool::Take(size); }
    static void operator delete(void* block, std::size_t size) noexcept { fcobjectpool::Give(block, size); }

    // Sets the mask's bits in the word when `on` is true and clears them otherwise; other bits
    // stay. Mask 0x0800 off on 0x0A10 leaves 0x0210; on, on 0x0010, leaves 0x0810.
    static void Set16BitFlag(std::uint16_t* word, std::uint16_t mask, bool on);
    static void Set32BitFlag(fxulong* word, fxulong mask, bool on);

    // Free for the code that uses the object; the framework never reads it and clones do not
    // copy it.
    std::int32_t userValue = 0;
};

// One host record as an object: its tag (from the class), its 8-byte key, its data block and
// the version code in which the block is exchanged with the host.
//
// Ownership of the block: a fixed-size class keeps it inside the object (Allocate answers that
// storage) and nothing is released for it. A dynamic-size class gets a new heap block from
// Allocate at every load and releases it in Deallocate; a block made by the base
// CloneMemoryFrom is a heap block of that kind (new std::uint8_t[]). This destructor releases
// nothing: each class releases what it made.
class __FCBaseData : public __FCBase {
public:
    explicit __FCBaseData(fxulong recordVersion);
    __FCBaseData(const __FCBaseData&) = delete;
    __FCBaseData& operator=(const __FCBaseData&) = delete;

    const char* ClassName() const override { return "__FCBaseData"; }
    // The host's tag for this kind of record.
    virtual std::uint32_t Tag() const = 0;
    // Bytes of the data block. Not const: a dynamic-size class asks the host for the size
    // stored under its key.
    virtual std::int32_t DataSize() = 0;
    // Provides the block: the object's own storage, or a new heap block.
    virtual void* Allocate() = 0;
    virtual void Deallocate() {}
    virtual bool IsDynamicSize() const { return false; }
    // A new, empty object of the same class built with that version, owned by the caller; null
    // for a class whose records cannot be cloned.
    virtual __FCBaseData* CreateObject(fxulong objectVersion) = 0;
    // Copies the source's block into a new heap block. Any block held before is not released:
    // for freshly created objects only.
    virtual void CloneMemoryFrom(__FCBaseData* source);
    ~__FCBaseData() override = default;
    // Saves the block under the key; refused without a host call when nothing was loaded.
    virtual bool Save();
    virtual bool LoadFirst() = 0;
    // Lets the host step the key to the next record of the tag, then loads that record.
    virtual bool LoadNext();

    // Loads the record that the current key names.
    bool LoadDataBlock();
    void ClearData();
    // Deletes the host record that the key names; the object's block and key stay.
    bool DeleteData();
    // Makes this object a copy of the source record: version, key, custom tag and block.
    void CloneFrom(__FCBaseData* source);
    // A new object of the same class holding a copy of this record, owned by the caller; null
    // when the class makes no objects.
    __FCBaseData* CreateClone();

    // The 16-bit word of the key at a byte offset (little-endian).
    std::uint16_t _GetKeyWord(int offset) const;
    void _SetKeyWord(int offset, std::uint16_t value);

    // Set by a data collection on the records it creates; classes that honour it use it as
    // their tag when it is non-zero.
    std::uint32_t customTag = 0;
    void* dataBlock = nullptr;
    // Bytes that the last load or clone delivered; 0 when the object holds no record.
    std::int32_t loadedSize = 0;
    std::uint32_t version;
    std::uint8_t key[8] = {};
};

// The source of a clone as the cloning class, or null when it is of another class. A source of
// exactly that class, as every clone a collection makes has, is recognised without the search
// through the class tree that a dynamic cast makes.
template <class Record>
Record* CloneSource(__FCBaseData* source) {
    if (source && typeid(*source) == typeid(Record)) return static_cast<Record*>(source);
    return dynamic_cast<Record*>(source);
}

// Common base of the two item-numbered families.
class __FCOther : public __FCBaseData {
public:
    using __FCBaseData::__FCBaseData;
    const char* ClassName() const override { return "__FCOther"; }
};

// Records numbered by an item number alone, from 1: key bytes 0-1 hold the item number
// (unsigned), bytes 2-3 zero.
class __FCNoInciOther : public __FCOther {
public:
    using __FCOther::__FCOther;
    const char* ClassName() const override { return "__FCNoInciOther"; }
    bool LoadFirst() override;

    virtual bool Load(std::uint16_t item);
    // Saves under another item number; the key keeps that number even when the save fails.
    virtual bool SaveAs(std::uint16_t item);
    // Has the host create a new record from this one (key item 0xFFFF asks for a free number).
    virtual bool SaveNew();
    virtual std::uint16_t GetItemNo() const;
};

// Records numbered by an item number and an incidence (several under one item). They are
// loaded item by item, incidence 0 upward, never walked through the whole document.
class __FCInciOther : public __FCOther {
public:
    using __FCOther::__FCOther;
    bool LoadFirst() override { return false; }

    virtual bool Load(std::uint16_t item, std::int16_t inci);
};

// A further item-and-incidence keyed base, with the same key shape as __FCInciOther.
class __FCInci : public __FCBaseData {
public:
    using __FCBaseData::__FCBaseData;

    bool Load(std::uint16_t item, std::int16_t inci);
};

// Global records numbered by one signed 16-bit number, from 0, in key bytes 0-1.
class __FCGlobals : public __FCBaseData {
public:
    using __FCBaseData::__FCBaseData;
    const char* ClassName() const override { return "__FCGlobals"; }
    bool LoadFirst() override { return Load(0); }

    // Bytes 2-7 of the key stay as they are.
    bool Load(std::int16_t number);
};
