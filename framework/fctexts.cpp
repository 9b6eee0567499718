// Raw texts, text blocks and text expression definitions: heap arrays sized by the host, and
// following a block or a definition to the characters of its text.
#include "framework/fctexts.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/fcstrings.h"
#include "pdk/finalepdk.h"

namespace {

// The size the host stores under the tag and key: a load without a buffer only reports it.
std::int32_t StoredSize(std::uint32_t tag, std::uint8_t* key) {
    std::int32_t size = 0;
    if (FX_LoadEData(tag, key, nullptr, &size, FrameworkVersion) == 0) return 0;
    return std::max(size, std::int32_t{0});
}

void FreeArray(void*& block, std::int32_t& heldBytes) {
    delete[] static_cast<std::uint8_t*>(block);
    block = nullptr;
    heldBytes = 0;
}

// Replaces the array held by a new one of `count` bytes, copied from `bytes` or zeroed when
// that is null. The copy is made first, so `bytes` may point into the old array.
void* ReplaceArray(void*& block, std::int32_t& heldBytes, const void* bytes, std::int32_t count) {
    const auto size = static_cast<std::size_t>(std::max(count, std::int32_t{0}));
    auto* array = new std::uint8_t[size]();
    if (bytes && size > 0) std::memcpy(array, bytes, size);
    FreeArray(block, heldBytes);
    block = array;
    heldBytes = static_cast<std::int32_t>(size);
    return array;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

FCRawText::FCRawText(fxulong objectVersion) : __FCBaseData(objectVersion) {}

FCRawText::~FCRawText() { FreeArray(dataBlock, heldBytes); }

std::int32_t FCRawText::DataSize() { return StoredSize(Tag(), key); }

void* FCRawText::Allocate() { return ReplaceArray(dataBlock, heldBytes, nullptr, DataSize()); }

void FCRawText::Deallocate() { FreeArray(dataBlock, heldBytes); }

void FCRawText::CloneMemoryFrom(__FCBaseData* source) {
    if (source == this || source->loadedSize <= 0 || !source->dataBlock) return;
    // A raw text whose text was replaced may hold fewer bytes than it loaded.
    auto* raw = CloneSource<FCRawText>(source);
    ReplaceArray(dataBlock, heldBytes, source->dataBlock, raw ? raw->heldBytes : source->loadedSize);
    loadedSize = source->loadedSize;
}

bool FCRawText::Save() {
    if (loadedSize <= 0) return false;
    // The record saved is the array: the text as loaded, or as SetText replaced it with its
    // NUL. The size the host stores under the key now (DataSize) may be the old text's, larger
    // than the array, or nothing at all for a number SaveAs names afresh.
    return FX_SaveEData(Tag(), key, dataBlock, heldBytes, version) != 0;
}

bool FCRawText::Load(std::int16_t number) {
    _SetKeyWord(0, static_cast<std::uint16_t>(number));
    return LoadDataBlock();
}

bool FCRawText::SaveAs(std::int16_t number) {
    _SetKeyWord(0, static_cast<std::uint16_t>(number));
    return Save();
}

void FCRawText::SetText(FCString* text) {
    const char* characters = text ? text->GetCString() : "";
    ReplaceArray(dataBlock, heldBytes, characters, static_cast<std::int32_t>(std::strlen(characters) + 1));
}

FCString* FCRawText::CreateString() {
    auto* result = new FCString;
    if (!dataBlock || DataSize() <= 0) return result;
    // The stored bytes need not hold a NUL: the text ends at the first one or at the array's end.
    const auto* characters = static_cast<const char*>(dataBlock);
    const auto held = static_cast<std::size_t>(heldBytes);
    const void* nul = std::memchr(characters, 0, held);
    const std::size_t count =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - characters) : held;
    result->SetCString(std::string(characters, count).c_str());
    return result;
}

// ---------------------------------------------------------------------------------------------

FCTextBlock::FCTextBlock(std::uint32_t objectVersion) : __FCNoInciOther(objectVersion) {}

std::uint32_t FCTextBlock::Tag() const { return text_block::Tag; }

FCTextBlock* FCTextBlock::CreateObject(fxulong objectVersion) { return new FCTextBlock(objectVersion); }

void FCTextBlock::CloneMemoryFrom(__FCBaseData* source) {
    auto* other = CloneSource<FCTextBlock>(source);
    if (!other) return;
    std::memcpy(&record, &other->record, sizeof record);
    dataBlock = &record;
    loadedSize = DataSize();
}

FCString* FCTextBlock::CreateRawTextString() {
    if (loadedSize <= 0) return new FCString;
    FCRawText rawText(FrameworkVersion);
    rawText.Load(record.rawTextNumber);
    return rawText.CreateString();
}

// ---------------------------------------------------------------------------------------------

FCTextExpressionDef::FCTextExpressionDef(std::uint32_t objectVersion) : __FCNoInciOther(objectVersion) {}

FCTextExpressionDef::~FCTextExpressionDef() { FreeArray(dataBlock, heldBytes); }

std::uint32_t FCTextExpressionDef::Tag() const { return text_expression_definition::Tag; }

std::int32_t FCTextExpressionDef::DataSize() { return StoredSize(Tag(), key); }

void* FCTextExpressionDef::Allocate() { return ReplaceArray(dataBlock, heldBytes, nullptr, DataSize()); }

void FCTextExpressionDef::Deallocate() { FreeArray(dataBlock, heldBytes); }

FCTextExpressionDef* FCTextExpressionDef::CreateObject(fxulong objectVersion) {
    return new FCTextExpressionDef(objectVersion);
}

void FCTextExpressionDef::CloneMemoryFrom(__FCBaseData* source) {
    if (source == this || source->loadedSize <= 0 || !source->dataBlock) return;
    auto* definition = CloneSource<FCTextExpressionDef>(source);
    ReplaceArray(dataBlock, heldBytes, source->dataBlock,
                 definition ? definition->heldBytes : source->loadedSize);
    loadedSize = source->loadedSize;
}

// The bytes held, not DataSize(): the key saved to may name a record of another size, or none.
std::int32_t FCTextExpressionDef::SavedSize() { return heldBytes; }

bool FCTextExpressionDef::Save() {
    if (loadedSize <= 0) return false;
    return FX_SaveEData(Tag(), key, dataBlock, SavedSize(), version) != 0;
}

bool FCTextExpressionDef::SaveNew() {
    if (loadedSize <= 0) return false;
    _SetKeyWord(0, NewItemKey);
    return FX_CreateEData(Tag(), key, dataBlock, SavedSize(), version) != 0;
}

std::uint16_t FCTextExpressionDef::GetTextBlockNumber() const {
    std::uint16_t number = 0;
    if (loadedSize < 2 || heldBytes < 2) return number;
    std::memcpy(&number, dataBlock, sizeof number);
    return number;
}

FCString* FCTextExpressionDef::CreateTextString() {
    if (loadedSize < 2 || heldBytes < 2) return new FCString;
    FCTextBlock textBlock(FrameworkVersion);
    if (!textBlock.Load(GetTextBlockNumber())) return new FCString;
    FCRawText rawText(FrameworkVersion);
    rawText.customTag = FCRawText::ExpressionTextTag;
    rawText.Load(textBlock.GetRawTextNumber());
    return rawText.CreateString();
}
