// The root class, the record base's host record operations and the record families.
#include "framework/fcbase.h"

#include <cstring>

#include "pdk/finalepdk.h"

// Moves records between the host and memory: a record object pairs a key with a data block, and
// host calls are addressed by tag, key and version. The Load methods of the families write their
// words into the key, then LoadDataBlock fetches the block; LoadNext first has the host step that
// same key. loadedSize ties the steps together: a successful load sets it, and saving or copying
// the block does nothing while it is zero. Two helpers for flag words stand apart from this.
void __FCBase::Set16BitFlag(std::uint16_t* word, std::uint16_t mask, bool on) {
    if (on)
        *word = static_cast<std::uint16_t>(*word | mask);
    else
        *word = static_cast<std::uint16_t>(*word & ~mask);
}

void __FCBase::Set32BitFlag(fxulong* word, fxulong mask, bool on) {
    if (on)
        *word |= mask;
    else
        *word &= ~mask;
}

__FCBaseData::__FCBaseData(fxulong recordVersion) : version(recordVersion) {}

void __FCBaseData::CloneMemoryFrom(__FCBaseData* source) {
    if (source->loadedSize <= 0 || !source->dataBlock) return;
    loadedSize = source->loadedSize;
    auto* block = new std::uint8_t[static_cast<std::size_t>(loadedSize)];
    std::memcpy(block, source->dataBlock, static_cast<std::size_t>(loadedSize));
    dataBlock = block;
}

bool __FCBaseData::Save() {
    if (loadedSize <= 0) return false;
    return FX_SaveEData(Tag(), key, dataBlock, DataSize(), version) != 0;
}

bool __FCBaseData::LoadNext() {
    // With null for both data arguments this call serves the key alone; the block is fetched
    // afterwards by LoadDataBlock.
    if (FX_NextEData(Tag(), key, nullptr, nullptr, version) == 0) return false;
    return LoadDataBlock();
}

bool __FCBaseData::LoadDataBlock() {
    // A dynamic-size record gets a block of the size stored now, not the one it had before.
    if (dataBlock && IsDynamicSize()) ClearData();
    // A block still held here is reused, so a load overwrites the previous record; whoever wants
    // to keep that one must clone it first.
    if (!dataBlock) dataBlock = Allocate();
    std::int32_t size = DataSize();
    if (FX_LoadEData(Tag(), key, dataBlock, &size, version) == 0) {
        // The block stays allocated after a failure, but zero here makes Save refuse and
        // CloneMemoryFrom copy nothing.
        loadedSize = 0;
        return false;
    }
    loadedSize = size;
    return true;
}

void __FCBaseData::ClearData() {
    Deallocate();
    dataBlock = nullptr;
    loadedSize = 0;
}

bool __FCBaseData::DeleteData() { return FX_DeleteEData(Tag(), key, version) != 0; }

void __FCBaseData::CloneFrom(__FCBaseData* source) {
    version = source->version;
    std::memcpy(key, source->key, sizeof key);
    customTag = source->customTag;
    CloneMemoryFrom(source);
}

__FCBaseData* __FCBaseData::CreateClone() {
    __FCBaseData* clone = CreateObject(version);
    if (!clone) return nullptr;
    clone->CloneFrom(this);
    return clone;
}

std::uint16_t __FCBaseData::_GetKeyWord(int offset) const {
    std::uint16_t value = 0;
    // Copying bytes avoids a misaligned 16-bit read; the offset is not checked and must lie in 0
    // to 6.
    std::memcpy(&value, key + offset, sizeof value);
    return value;
}

void __FCBaseData::_SetKeyWord(int offset, std::uint16_t value) {
    std::memcpy(key + offset, &value, sizeof value);
}

bool __FCNoInciOther::LoadFirst() { return Load(1); }

bool __FCNoInciOther::Load(std::uint16_t item) {
    _SetKeyWord(0, item);
    _SetKeyWord(2, 0);
    return LoadDataBlock();
}

bool __FCNoInciOther::SaveAs(std::uint16_t item) {
    _SetKeyWord(0, item);
    _SetKeyWord(2, 0);
    return Save();
}

bool __FCNoInciOther::SaveNew() {
    if (loadedSize <= 0) return false;
    _SetKeyWord(0, NewItemKey);
    return FX_CreateEData(Tag(), key, dataBlock, DataSize(), version) != 0;
}

std::uint16_t __FCNoInciOther::GetItemNo() const { return _GetKeyWord(0); }

bool __FCInciOther::Load(std::uint16_t item, std::int16_t inci) {
    _SetKeyWord(0, item);
    // The cast keeps the bit pattern: incidence -1 is stored as 0xFFFF.
    _SetKeyWord(2, static_cast<std::uint16_t>(inci));
    return LoadDataBlock();
}

bool __FCInci::Load(std::uint16_t item, std::int16_t inci) {
    _SetKeyWord(0, item);
    _SetKeyWord(2, static_cast<std::uint16_t>(inci));
    return LoadDataBlock();
}

bool __FCGlobals::Load(std::int16_t number) {
    _SetKeyWord(0, static_cast<std::uint16_t>(number));
    return LoadDataBlock();
}
