// Text records: raw texts, text blocks and text expression definitions, and the chain that
// leads from a block or a definition to its text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fcbase.h"

class FCString;

// One raw text: the NUL-terminated 8-bit characters of a text, Enigma tags included, under a
// signed 16-bit number in key bytes 0-1. Text blocks keep theirs under the default tag 'txbl';
// text expressions under 'txxp', which a caller selects through customTag.
//
// The record's size is whatever the host stores for the key, so the object owns a heap array
// (new std::uint8_t[]) in dataBlock: every load, SetText or clone replaces it, and ClearData
// and the destructor free it. CreateString hands a new FCString to the caller, who owns it.
// Raw texts make no objects of their own kind, so they cannot be cloned or held in collections.
class FCRawText : public __FCBaseData {
public:
    static constexpr std::uint32_t DefaultTag = raw_text::Tag;
    static constexpr std::uint32_t ExpressionTextTag = raw_text::ExpressionTag;

    explicit FCRawText(fxulong objectVersion);
    ~FCRawText() override;

    const char* ClassName() const override { return "FCRawText"; }
    std::uint32_t Tag() const override { return customTag != 0 ? customTag : DefaultTag; }
    // The size the host stores for the key now; 0 when it holds no such record.
    std::int32_t DataSize() override;
    // Replaces the array held by a new one of DataSize() bytes.
    void* Allocate() override;
    void Deallocate() override;
    bool IsDynamicSize() const override { return true; }
    __FCBaseData* CreateObject(fxulong) override { return nullptr; }
    // The source's bytes in a new array of this object's (the old one is freed).
    void CloneMemoryFrom(__FCBaseData* source) override;
    bool Save() override;
    bool LoadFirst() override { return false; }

    bool Load(std::int16_t number);
    // Saves under another number; the key keeps that number even when the save fails.
    bool SaveAs(std::int16_t number);
    // Holds the 8-bit text of `text` and its NUL in a new array; null counts as the empty
    // text. loadedSize stays as it is, so a text never loaded still cannot be saved.
    void SetText(FCString* text);
    // A new string with the characters up to the first NUL, never reading past the array;
    // empty when the object holds no array or the host holds no record for the key.
    FCString* CreateString();

private:
    // Bytes of the array in dataBlock.
    std::int32_t heldBytes = 0;
};

// The host's text block record, 26 bytes, as far as the framework reads it.
struct TextBlockRecord {
    std::int16_t rawTextNumber;
    std::uint8_t hostReserved[24];
};

static_assert(sizeof(TextBlockRecord) == text_block::Size, "the text block record is 26 bytes");

// One text block, keyed by item number; it names the raw text that holds its characters. The
// record lives inside the object. CreateRawTextString hands a new FCString to the caller.
class FCTextBlock : public __FCNoInciOther {
public:
    explicit FCTextBlock(std::uint32_t objectVersion);

    const char* ClassName() const override { return "FCTextBlock"; }
    std::uint32_t Tag() const override;
    std::int32_t DataSize() override { return static_cast<std::int32_t>(sizeof(TextBlockRecord)); }
    void* Allocate() override { return &record; }
    FCTextBlock* CreateObject(fxulong objectVersion) override;
    // Copies the source block's 26 bytes, whatever the source's loadedSize.
    void CloneMemoryFrom(__FCBaseData* source) override;

    std::int16_t GetRawTextNumber() const { return record.rawTextNumber; }
    // The block's text from its raw text ('txbl'); empty, without asking the host for a raw
    // text, when the block holds no loaded record.
    FCString* CreateRawTextString();

private:
    TextBlockRecord record{};
};

// One text expression definition, keyed by item number; its first word names the text block
// of the expression's text. The rest of the record is the host's and its size is whatever the
// host stores, so the object owns a heap array (new std::uint8_t[]) in dataBlock, replaced at
// every load or clone and freed by ClearData and the destructor. CreateTextString hands a new
// FCString to the caller.
class FCTextExpressionDef : public __FCNoInciOther {
public:
    explicit FCTextExpressionDef(std::uint32_t objectVersion);
    ~FCTextExpressionDef() override;

    const char* ClassName() const override { return "FCTextExpressionDef"; }
    std::uint32_t Tag() const override;
    // The size the host stores for the key now; 0 when it holds no such record.
    std::int32_t DataSize() override;
    // Replaces the array held by a new one of DataSize() bytes.
    void* Allocate() override;
    void Deallocate() override;
    bool IsDynamicSize() const override { return true; }
    FCTextExpressionDef* CreateObject(fxulong objectVersion) override;
    // The source's bytes in a new array of this object's (the old one is freed).
    void CloneMemoryFrom(__FCBaseData* source) override;
    // Both save the bytes the array holds, as loaded or cloned, whatever the host stores under
    // the key saved to: SaveAs and SaveNew name keys that hold another record or none.
    bool Save() override;
    bool SaveNew() override;

    // 0 when the definition holds no loaded record long enough for it.
    std::uint16_t GetTextBlockNumber() const;
    // The text of the definition's text block, from its raw text under 'txxp'; empty when the
    // definition, its text block or its raw text cannot be loaded.
    FCString* CreateTextString();

private:
    std::int32_t SavedSize();

    // Bytes of the array in dataBlock.
    std::int32_t heldBytes = 0;
};
