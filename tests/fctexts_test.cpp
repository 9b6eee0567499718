// Raw texts, text blocks and text expression definitions as the host sees them: sizes asked of
// the host, texts read within their arrays, replaced texts saved, and the chains to a text.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/finaleframework.h"
#include "tests/recordconstants.h"
#include "tests/testhost.h"

namespace {

using fxhost::RecordBytes;
using fxhost::RecordKey;

// Copies by the string's length, so zero bytes inside the text survive. Literals that contain them
// need an explicit count, as in std::string("short\0", 6).
RecordBytes Bytes(const std::string& text) { return RecordBytes(text.begin(), text.end()); }

// A record of `size` bytes with a pattern, its first word set.
RecordBytes Patterned(std::size_t size, std::uint16_t firstWord) {
    // The first word is the link to the next record: the raw text number in a text block, the text
    // block number in an expression definition. It is stored low byte first, and size must be at
    // least 2.
    RecordBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(0x30 + i);
    bytes[0] = std::uint8_t(firstWord);
    bytes[1] = std::uint8_t(firstWord >> 8);
    return bytes;
}

std::string TextOf(FCString* string) { return string->GetCString(); }

struct Access {
    std::uint32_t tag;
    int item;
    // Needed to compare whole vectors of reads, which also checks their order and number.
    bool operator==(const Access& other) const { return tag == other.tag && item == other.item; }
};

// Lets a failed comparison print the tag and item in readable form.
std::ostream& operator<<(std::ostream& out, const Access& access) {
    return out << QuotedTag(access.tag) << " " << access.item;
}

class Texts : public HostTest {
protected:
    Texts() : document(UseDocument(1)) {}

    void Store(std::uint32_t tag, std::uint16_t item, RecordBytes bytes) {
        document.Store(tag, RecordKey::Of(item), std::move(bytes));
    }
    const RecordBytes* Stored(std::uint32_t tag, std::uint16_t item) const {
        return document.Find(tag, RecordKey::Of(item));
    }
    void StoreTextBlock(std::uint16_t item, std::uint16_t rawText) {
        Store(TextBlockTag, item, Patterned(26, rawText));
    }
    // The records the loads handed a buffer for, in order (size queries left out).
    std::vector<Access> Reads() const {
        std::vector<Access> reads;
        for (const fxhost::ServiceCall& call : host.CallsOf("FX_LoadEData"))
            if (call.arguments[2] != 0) reads.push_back({call.tag, call.item});
        return reads;
    }
    // Size queries are included here, so a test can show that a tag was never even asked about.
    std::vector<std::uint32_t> LoadTags() const {
        std::vector<std::uint32_t> tags;
        for (const fxhost::ServiceCall& call : host.CallsOf("FX_LoadEData")) tags.push_back(call.tag);
        return tags;
    }

    fxhost::Document& document;
};

// ---- Raw texts: reading ----

struct ReadCase {
    const char* name;
    // Also the result expected from Load: only a stored number loads.
    bool stored;
    std::string bytes;
    std::string text;
};

// A text ends at its first zero byte or at the end of the array, whichever comes first. "Hello"
// stored as five bytes without a zero must not be read past its end, and whatever follows a zero
// is ignored. Tags stay in the string, since trimming is a separate step.
const ReadCase readCases[] = {
    {"TextEndsAtTheFirstNul", true, std::string("Hello\0more", 10), "Hello"},
    {"NoNulEndsAtTheArrayEnd", true, "Hello", "Hello"},
    {"OnlyANulIsEmpty", true, std::string(1, '\0'), ""},
    {"EnigmaTagsAreKept", true, std::string("^size(12)Hi\0", 12), "^size(12)Hi"},
    {"LongTextIsReadWhole", true, std::string(300, 'w') + '\0', std::string(300, 'w')},
    {"MissingNumberIsEmpty", false, "", ""},
};

class RawTextReads : public Texts, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(RawTextReads, CreateStringGivesTheStoredText) {
    const ReadCase& c = GetParam();
    if (c.stored) Store(RawTextTag, 3, Bytes(c.bytes));
    FCRawText raw(FrameworkVersion);
    EXPECT_EQ(raw.Load(3), c.stored);
    // A string object comes back even when the load failed; it is simply empty.
    std::unique_ptr<FCString> text(raw.CreateString());
    EXPECT_EQ(TextOf(text.get()), c.text);
    EXPECT_EQ(text->length, static_cast<std::int32_t>(c.text.size()));
}

INSTANTIATE_TEST_SUITE_P(RawText, RawTextReads, ::testing::ValuesIn(readCases), CaseName());

struct TagCase {
    const char* name;
    // Zero selects the default raw text tag; another value replaces it.
    std::uint32_t customTag;
    std::uint32_t tag;
};

const TagCase tagCases[] = {
    {"DefaultTag", 0, RawTextTag},
    {"ExpressionTag", ExpressionTextTag, ExpressionTextTag},
};

class RawTextTags : public Texts, public ::testing::WithParamInterface<TagCase> {};

TEST_P(RawTextTags, EveryHostCallUsesTheTag) {
    const TagCase& c = GetParam();
    Store(c.tag, 0xFFFE, Bytes(std::string("tagged\0", 7)));
    FCRawText raw(FrameworkVersion);
    // Must be set before Load, because the loads, size queries and saves below are all expected to
    // carry it.
    raw.customTag = c.customTag;
    // The number is signed: -2 is key item 0xFFFE.
    ASSERT_TRUE(raw.Load(-2));
    EXPECT_TRUE(raw.Save());
    std::unique_ptr<FCString> text(raw.CreateString());
    EXPECT_EQ(TextOf(text.get()), "tagged");
    // Goes through every recorded call, not only the loads, so a save or size query under the
    // wrong tag fails too.
    for (const fxhost::ServiceCall& call : host.Calls()) {
        EXPECT_EQ(call.tag, c.tag) << call.text;
        EXPECT_EQ(call.item, 0xFFFE) << call.text;
    }
}

INSTANTIATE_TEST_SUITE_P(RawText, RawTextTags, ::testing::ValuesIn(tagCases), CaseName());

// Records whose size is asked of the host: the question is put in the framework's version, the
// record itself is exchanged in the object's own.
struct DynamicVersionCase {
    const char* name;
    std::uint32_t tag;
    // Takes the version as an argument so that the test can give the object one that differs from
    // the framework's.
    std::function<std::unique_ptr<__FCBaseData>(std::uint32_t version)> make;
    std::function<bool(__FCBaseData& record)> load;
};

const DynamicVersionCase dynamicVersionCases[] = {
    {"RawText", RawTextTag,
     [](std::uint32_t version) { return std::unique_ptr<__FCBaseData>(new FCRawText(version)); },
     [](__FCBaseData& record) { return static_cast<FCRawText&>(record).Load(3); }},
    {"TextExpressionDef", DefinitionTag,
     [](std::uint32_t version) { return std::unique_ptr<__FCBaseData>(new FCTextExpressionDef(version)); },
     [](__FCBaseData& record) { return static_cast<FCTextExpressionDef&>(record).Load(3); }},
};

class DynamicSizeVersions : public Texts, public ::testing::WithParamInterface<DynamicVersionCase> {};

TEST_P(DynamicSizeVersions, SizeQueriesUseTheFrameworksVersion) {
    // Has to differ from FrameworkVersion, or the two kinds of call could not be told apart.
    constexpr std::uint32_t objectVersion = 0x0E000000;
    Store(GetParam().tag, 3, Bytes(std::string("sized\0", 6)));
    const std::unique_ptr<__FCBaseData> record = GetParam().make(objectVersion);
    ASSERT_TRUE(GetParam().load(*record));
    ASSERT_TRUE(record->Save());

    int queries = 0, reads = 0;
    for (const fxhost::ServiceCall& call : host.CallsOf("FX_LoadEData")) {
        // A load with no buffer only asks for the size.
        const bool query = call.arguments[2] == 0;
        EXPECT_EQ(call.Version(), query ? FrameworkVersion : objectVersion) << call.text;
        ++(query ? queries : reads);
    }
    // The number of size queries is left open, but the record itself may be read only once, so
    // saving must not load it again.
    EXPECT_GE(queries, 1);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(host.CallsOf("FX_SaveEData").at(0).Version(), objectVersion);
}

INSTANTIATE_TEST_SUITE_P(Texts, DynamicSizeVersions, ::testing::ValuesIn(dynamicVersionCases), CaseName());

TEST_F(Texts, RawTextReloadReplacesTheArray) {
    Store(RawTextTag, 1, Bytes(std::string("short\0", 6)));
    Store(RawTextTag, 2, Bytes(std::string(80, 'L') + '\0'));
    FCRawText raw(FrameworkVersion);
    // Goes from 6 bytes to 81 and back, twice. The second load of number 1 would show leftover
    // characters if the array were reused without regard to the new size, and the loads of number
    // 2 would overrun one that was not enlarged.
    for (int number : {1, 2, 1, 2}) {
        ASSERT_TRUE(raw.Load(std::int16_t(number)));
        std::unique_ptr<FCString> text(raw.CreateString());
        EXPECT_EQ(TextOf(text.get()), number == 1 ? "short" : std::string(80, 'L'));
    }
}

TEST_F(Texts, ClearedRawTextIsEmptyWithoutAskingTheHost) {
    Store(RawTextTag, 1, Bytes(std::string("text\0", 5)));
    FCRawText raw(FrameworkVersion);
    ASSERT_TRUE(raw.Load(1));
    raw.ClearData();
    // Removes the calls made by Load, so the empty list below speaks for CreateString alone. That
    // check has to come before the Save, which might add calls of its own.
    host.ClearCalls();
    std::unique_ptr<FCString> text(raw.CreateString());
    EXPECT_EQ(TextOf(text.get()), "");
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_FALSE(raw.Save());
}

TEST_F(Texts, RawTextCannotBeCloned) {
    Store(RawTextTag, 1, Bytes(std::string("text\0", 5)));
    FCRawText raw(FrameworkVersion);
    ASSERT_TRUE(raw.Load(1));
    // CreateClone gives null even for a loaded raw text. Callers that need a copy construct an
    // object and use CloneFrom, as CloneCarriesTheReplacedText does.
    EXPECT_EQ(raw.CreateClone(), nullptr);
    EXPECT_FALSE(raw.LoadFirst());
}

// ---- Raw texts: replacing the text ----

struct ReplaceCase {
    const char* name;
    std::string stored;
    std::string text;
};

const ReplaceCase replaceCases[] = {
    {"ShorterThanStored", "Hello world", "Hi"},
    {"LongerThanStored", "Hi", "A text longer than the one stored"},
    {"EmptyTextIsOneNul", "abc", ""},
};

class RawTextReplaced : public Texts, public ::testing::WithParamInterface<ReplaceCase> {};

// The saved size must come from the new text and not from the stored record: "Hi" over "Hello
// world" sends 3 bytes instead of 12, and an empty text still sends its one zero byte.
TEST_P(RawTextReplaced, SaveHandsTheHostTheTextAndItsNul) {
    const ReplaceCase& c = GetParam();
    Store(RawTextTag, 4, Bytes(c.stored + '\0'));
    FCRawText raw(FrameworkVersion);
    ASSERT_TRUE(raw.Load(4));
    FCString text;
    text.SetCString(c.text.c_str());
    raw.SetText(&text);
    // Saving under another number leaves record 4 as it was, which the last line of the test
    // checks.
    ASSERT_TRUE(raw.SaveAs(6));

    const RecordBytes expected = Bytes(c.text + '\0');
    const auto saves = host.CallsOf("FX_SaveEData");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].item, 6);
    EXPECT_EQ(saves[0].arguments[3], static_cast<fxword>(expected.size()));
    ASSERT_NE(Stored(RawTextTag, 6), nullptr);
    EXPECT_EQ(*Stored(RawTextTag, 6), expected);
    EXPECT_EQ(*Stored(RawTextTag, 4), Bytes(c.stored + '\0'));
}

TEST_P(RawTextReplaced, CloneCarriesTheReplacedText) {
    const ReplaceCase& c = GetParam();
    Store(RawTextTag, 4, Bytes(c.stored + '\0'));
    auto raw = std::make_unique<FCRawText>(FrameworkVersion);
    ASSERT_TRUE(raw->Load(4));
    FCString text;
    text.SetCString(c.text.c_str());
    raw->SetText(&text);
    FCRawText copy(FrameworkVersion);
    // The copy was never loaded, yet its Save below lands on item 4. CloneFrom therefore has to
    // carry over the key along with the text.
    copy.CloneFrom(raw.get());
    // Destroying the source first shows that the copy holds its own array.
    raw.reset();
    ASSERT_TRUE(copy.Save());
    EXPECT_EQ(*Stored(RawTextTag, 4), Bytes(c.text + '\0'));
}

INSTANTIATE_TEST_SUITE_P(RawText, RawTextReplaced, ::testing::ValuesIn(replaceCases), CaseName());

TEST_F(Texts, ReplacedTextOfARecordNeverLoadedIsNotSaved) {
    FCRawText raw(FrameworkVersion);
    FCString text;
    text.SetCString("new");
    raw.SetText(&text);
    // Setting a text is not enough to make a record savable. Without an earlier load both kinds of
    // save fail, and they do so before a save reaches the host.
    EXPECT_FALSE(raw.Save());
    EXPECT_FALSE(raw.SaveAs(2));
    EXPECT_TRUE(host.CallsOf("FX_SaveEData").empty());
    // The string follows the host's stored size, which is 0 for this key.
    std::unique_ptr<FCString> string(raw.CreateString());
    EXPECT_EQ(TextOf(string.get()), "");
}

TEST_F(Texts, CreateStringAfterSetTextGivesTheNewText) {
    Store(RawTextTag, 2, Bytes(std::string("old text\0", 9)));
    FCRawText raw(FrameworkVersion);
    ASSERT_TRUE(raw.Load(2));
    FCString text;
    text.SetCString("new");
    raw.SetText(&text);
    // The stored size is still 9 bytes while the new text needs 4, so the string has to end at the
    // new text's own zero and show nothing of the old one.
    std::unique_ptr<FCString> string(raw.CreateString());
    EXPECT_EQ(TextOf(string.get()), "new");
}

// ---- Text blocks ----

TEST_F(Texts, TextBlockReadsItsRawText) {
    StoreTextBlock(4, 7);
    Store(RawTextTag, 7, Bytes(std::string("Block text\0", 11)));
    // A decoy with the same number under the expression tag: a text block must look only under the
    // raw text tag.
    Store(ExpressionTextTag, 7, Bytes(std::string("wrong\0", 6)));
    FCTextBlock block(FrameworkVersion);
    ASSERT_TRUE(block.Load(4));
    std::unique_ptr<FCString> text(block.CreateRawTextString());
    EXPECT_EQ(TextOf(text.get()), "Block text");
    EXPECT_EQ(Reads(), (std::vector<Access>{{TextBlockTag, 4}, {RawTextTag, 7}}));
}

TEST_F(Texts, TextBlockWithoutItsRawTextIsEmpty) {
    // Nothing is stored under raw text 9, so the chain ends there and the result is an empty
    // string.
    StoreTextBlock(4, 9);
    FCTextBlock block(FrameworkVersion);
    ASSERT_TRUE(block.Load(4));
    std::unique_ptr<FCString> text(block.CreateRawTextString());
    EXPECT_EQ(TextOf(text.get()), "");
}

TEST_F(Texts, TextBlockNeverLoadedAsksForNoRawText) {
    // A text under number 0 is what a block of zeros would point to. If the method followed the
    // link without a load, this text would come back instead of an empty string.
    Store(RawTextTag, 0, Bytes(std::string("zero\0", 5)));
    FCTextBlock block(FrameworkVersion);
    std::unique_ptr<FCString> text(block.CreateRawTextString());
    EXPECT_EQ(TextOf(text.get()), "");
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(Texts, TextBlockCloneCopiesItsTwentySixBytes) {
    const RecordBytes bytes = Patterned(26, 12);
    Store(TextBlockTag, 3, bytes);
    auto block = std::make_unique<FCTextBlock>(FrameworkVersion);
    ASSERT_TRUE(block->Load(3));
    std::unique_ptr<__FCBaseData> clone(block->CreateClone());
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->ClassName(), "FCTextBlock");
    // The clone's block is its own: it outlives the source.
    block.reset();
    // Saved under 8 so that the bytes compared are the ones the clone sent, not the original still
    // stored under 3.
    ASSERT_TRUE(static_cast<FCTextBlock*>(clone.get())->SaveAs(8));
    const auto saves = host.CallsOf("FX_SaveEData");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].arguments[3], fxword{26});
    EXPECT_EQ(*Stored(TextBlockTag, 8), bytes);
}

// ---- Text expression definitions ----

TEST_F(Texts, ExpressionTextComesFromTheExpressionTag) {
    Store(DefinitionTag, 3, Patterned(40, 5));
    StoreTextBlock(5, 8);
    Store(ExpressionTextTag, 8, Bytes(std::string("Allegro\0", 8)));
    // The reverse decoy: the text block leads to number 8, but an expression takes its text from
    // the expression tag, not the raw text tag.
    Store(RawTextTag, 8, Bytes(std::string("block text\0", 11)));
    FCTextExpressionDef definition(FrameworkVersion);
    ASSERT_TRUE(definition.Load(3));
    // Drops the definition's own load, so the reads below start at the text block.
    host.ClearCalls();
    std::unique_ptr<FCString> text(definition.CreateTextString());
    EXPECT_EQ(TextOf(text.get()), "Allegro");
    EXPECT_EQ(Reads(), (std::vector<Access>{{TextBlockTag, 5}, {ExpressionTextTag, 8}}));
    // Looks at the size queries as well, so the default tag may not even be asked about.
    for (std::uint32_t tag : LoadTags()) EXPECT_NE(tag, RawTextTag);
}

struct MissingLinkCase {
    const char* name;
    bool definition, textBlock, rawText;
    std::vector<Access> reads;
};

// Each row breaks the chain one step later. The read that meets the gap is still listed, because
// the host was handed a buffer for it, and nothing after it is asked for. Without a definition
// there is no link to follow, so there are no reads.
const MissingLinkCase missingLinkCases[] = {
    {"NoDefinition", false, true, true, {}},
    {"NoTextBlock", true, false, true, {{TextBlockTag, 5}}},
    {"NoRawText", true, true, false, {{TextBlockTag, 5}, {ExpressionTextTag, 8}}},
};

class ExpressionTextMissing : public Texts, public ::testing::WithParamInterface<MissingLinkCase> {};

TEST_P(ExpressionTextMissing, GivesAnEmptyString) {
    const MissingLinkCase& c = GetParam();
    if (c.definition) Store(DefinitionTag, 3, Patterned(12, 5));
    if (c.textBlock) StoreTextBlock(5, 8);
    if (c.rawText) Store(ExpressionTextTag, 8, Bytes(std::string("Allegro\0", 8)));
    FCTextExpressionDef definition(FrameworkVersion);
    EXPECT_EQ(definition.Load(3), c.definition);
    // The definition's own load would otherwise appear in the reads, whether or not it succeeded.
    host.ClearCalls();
    std::unique_ptr<FCString> text(definition.CreateTextString());
    EXPECT_EQ(TextOf(text.get()), "");
    EXPECT_EQ(Reads(), c.reads);
}

INSTANTIATE_TEST_SUITE_P(Definition, ExpressionTextMissing, ::testing::ValuesIn(missingLinkCases),
                         CaseName());

TEST_F(Texts, DefinitionSavesTheSizeTheHostStores) {
    Store(DefinitionTag, 3, Patterned(40, 5));
    Store(DefinitionTag, 4, Patterned(10, 6));
    FCTextExpressionDef definition(FrameworkVersion);
    // The smaller record is loaded first on purpose: a size kept from the first load would send 10
    // bytes of record 3 instead of 40.
    ASSERT_TRUE(definition.Load(4));
    ASSERT_TRUE(definition.Load(3));
    ASSERT_TRUE(definition.Save());
    const auto saves = host.CallsOf("FX_SaveEData");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].arguments[3], fxword{40});
    EXPECT_EQ(*Stored(DefinitionTag, 3), Patterned(40, 5));
}

// The size stored under the new number is larger than the array: only the array is sent.
TEST_F(Texts, SavingOverALargerRecordSendsOnlyTheBytesHeld) {
    Store(DefinitionTag, 3, Patterned(40, 5));
    Store(DefinitionTag, 4, Patterned(10, 6));
    Store(RawTextTag, 1, Bytes(std::string("ab\0", 3)));
    Store(RawTextTag, 2, Bytes(std::string(20, 'x') + '\0'));
    FCTextExpressionDef definition(FrameworkVersion);
    ASSERT_TRUE(definition.Load(4));
    // Record 3 holds 40 bytes but the object has only 10, so sending the stored size would read
    // past the array. The host's record shrinks to the 10 bytes sent.
    ASSERT_TRUE(definition.SaveAs(3));
    FCRawText raw(FrameworkVersion);
    ASSERT_TRUE(raw.Load(1));
    // The same rule for raw texts: 3 bytes are held and 21 are stored under number 2, so 3 are
    // sent.
    ASSERT_TRUE(raw.SaveAs(2));
    const auto saves = host.CallsOf("FX_SaveEData");
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0].arguments[3], fxword{10});
    EXPECT_EQ(saves[1].arguments[3], fxword{3});
    EXPECT_EQ(*Stored(DefinitionTag, 3), Patterned(10, 6));
    EXPECT_EQ(*Stored(RawTextTag, 2), Bytes(std::string("ab\0", 3)));
}

// A number the host holds nothing under gets the record's own bytes, not an empty record.
TEST_F(Texts, SavingUnderAFreshNumberKeepsTheRecord) {
    Store(DefinitionTag, 4, Patterned(10, 6));
    Store(RawTextTag, 1, Bytes(std::string("ab\0", 3)));
    FCTextExpressionDef definition(FrameworkVersion);
    ASSERT_TRUE(definition.Load(4));
    // The host reports no size for number 9. Taken as the size to send, that would save an empty
    // record, so the object's own 10 bytes have to be used.
    ASSERT_TRUE(definition.SaveAs(9));
    // Must follow the SaveAs above: with 9 now the highest number stored, the new record is
    // expected under 10.
    ASSERT_TRUE(definition.SaveNew());
    FCRawText raw(FrameworkVersion);
    ASSERT_TRUE(raw.Load(1));
    ASSERT_TRUE(raw.SaveAs(7));
    EXPECT_EQ(*Stored(DefinitionTag, 9), Patterned(10, 6));
    EXPECT_EQ(*Stored(DefinitionTag, 10), Patterned(10, 6));
    EXPECT_EQ(*Stored(RawTextTag, 7), Bytes(std::string("ab\0", 3)));
}

TEST_F(Texts, DefinitionCloneOwnsItsCopy) {
    const RecordBytes bytes = Patterned(40, 5);
    Store(DefinitionTag, 3, bytes);
    auto definition = std::make_unique<FCTextExpressionDef>(FrameworkVersion);
    ASSERT_TRUE(definition->Load(3));
    std::unique_ptr<__FCBaseData> clone(definition->CreateClone());
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->ClassName(), "FCTextExpressionDef");
    definition.reset();
    // Overwrites the stored record with zeros. Without this the final comparison would pass even
    // if the clone saved nothing, because the clone keeps the source's number 3.
    Store(DefinitionTag, 3, RecordBytes(40, 0));
    ASSERT_TRUE(clone->Save());
    EXPECT_EQ(*Stored(DefinitionTag, 3), bytes);
}

}  // namespace
