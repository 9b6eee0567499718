// Framework strings: storage growth, 8-bit conversion, comparisons, and the Enigma text tags
// with the font that the tags leave in force, including the host's font-name lookup.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/finaleframework.h"
#include "tests/testhost.h"

namespace {

// Tests often call a Create method straight on the result. The source string then dies at the end
// of that statement, so whatever was created must not point into it.
std::unique_ptr<FCString> Make(const char* text) {
    auto string = std::make_unique<FCString>();
    string->SetCString(text);
    return string;
}

// The 8-bit texts of a collection's strings, in order.
std::vector<std::string> Texts(FCStrings& strings) {
    // Copies each text, so the result stays valid after the collection is gone. Every item must be
    // an FCString, because the cast is unchecked.
    std::vector<std::string> texts;
    for (int i = 0; i < strings.count; ++i)
        texts.push_back(static_cast<FCString*>(strings.GetItemAt(i))->GetCString());
    return texts;
}

// ---- Storage ----

struct StorageCase {
    const char* name;
    const char* first;   // first SetCString, or null for a new string
    const char* second;  // a further SetCString, or null
    int appends;         // then this many Append('x')
    const char* text;
    int capacity;
};

// Capacity is the length plus one spare unit, rounded up to a multiple of ten: 9 characters need
// 10 units, 10 need 20, and 21 need 30. It does not shrink for a shorter text, as "ab" after
// twelve characters shows, but an empty text frees the buffer and brings it back to 0.
const StorageCase storageCases[] = {
    {"NewStringHasNoBuffer", nullptr, nullptr, 0, "", 0},
    {"EmptyTextHasNoBuffer", "", nullptr, 0, "", 0},
    {"EmptyTextFreesTheBuffer", "abc", "", 0, "", 0},
    {"OneAppendGivesTen", nullptr, nullptr, 1, "x", 10},
    {"NinthAppendStaysAtTen", nullptr, nullptr, 9, "xxxxxxxxx", 10},
    {"TenthAppendGrowsToTwenty", nullptr, nullptr, 10, "xxxxxxxxxx", 20},
    {"NineCharacterTextGivesTen", "123456789", nullptr, 0, "123456789", 10},
    {"TenCharacterTextGivesTwenty", "0123456789", nullptr, 0, "0123456789", 20},
    {"GrowingKeepsTheCharacters", "abcdefgh", nullptr, 5, "abcdefghxxxxx", 20},
    {"ShorterTextKeepsTheBuffer", "0123456789ab", "ab", 0, "ab", 20},
    {"LongerTextReplacesTheContent", "ab", "0123456789abcdefghijk", 0, "0123456789abcdefghijk", 30},
};

class Storage : public ::testing::TestWithParam<StorageCase> {};

TEST_P(Storage, GrowsInStepsOfTen) {
    const StorageCase& c = GetParam();
    FCString s;
    // A null first text leaves the string as constructed, which is a different case from setting
    // an empty one.
    if (c.first) s.SetCString(c.first);
    if (c.second) s.SetCString(c.second);
    for (int i = 0; i < c.appends; ++i) s.Append('x');

    EXPECT_STREQ(s.GetCString(), c.text);
    EXPECT_EQ(s.length, static_cast<std::int32_t>(std::strlen(c.text)));
    EXPECT_EQ(s.capacity, c.capacity);
    // The buffer pointer is null exactly when the capacity is 0; a row that breaks either side
    // fails.
    EXPECT_EQ(s.units == nullptr, c.capacity == 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Storage, ::testing::ValuesIn(storageCases), CaseName());

TEST(Storage, ExpandingBelowTheCapacityKeepsTheBuffer) {
    FCString s;
    s.SetCString("abc");
    const std::uint16_t* before = s.units;
    // "abc" already has a capacity of 10, so asking for 9 must neither move the buffer nor change
    // its size.
    s._ExpandStorageIfNecessary(9);
    EXPECT_EQ(s.units, before);
    EXPECT_EQ(s.capacity, 10);
}

// ---- 8-bit conversion ----

TEST(EightBitText, BytesAreWidenedBySignExtension) {
    // Bytes from 0x80 up get a high byte of 0xFF: 0x80 becomes 0xFF80. Code that compares units
    // with plain byte values has to allow for this. The way back drops the high byte, so the
    // original text returns unchanged.
    auto s = Make("\x41\x7F\x80\xFF");
    ASSERT_EQ(s->length, 4);
    EXPECT_EQ(s->units[0], 0x0041);
    EXPECT_EQ(s->units[1], 0x007F);
    EXPECT_EQ(s->units[2], 0xFF80);
    EXPECT_EQ(s->units[3], 0xFFFF);
    EXPECT_STREQ(s->GetCString(), "\x41\x7F\x80\xFF");
}

TEST(EightBitText, CopyTakesTheLowByteOfEachUnit) {
    FCString s;
    // The high byte is simply lost: 0x0141 comes back as 0x41, the letter A, and 0x12E9 as 0xE9.
    s.Append(0x0141);
    s.Append(0x12E9);
    EXPECT_STREQ(s.GetCString(), "A\xE9");
}

TEST(EightBitText, CopyStaysAsBuiltUntilTheNextCall) {
    auto s = Make("abc");
    const char* copy = s->GetCString();
    s->SetCString("0123456789xyz");
    // The old pointer must be checked before the next GetCString, which is free to rebuild the
    // copy. SetCString alone leaves it as it was, even though the string's own storage has to grow
    // here.
    EXPECT_STREQ(copy, "abc");
    EXPECT_STREQ(s->GetCString(), "0123456789xyz");
}

// ---- Reading characters ----

struct ItemCase {
    const char* name;
    const char* text;
    int index;
    std::uint16_t item;
};

// An index outside the text answers 0 instead of failing, so a caller cannot tell it from a stored
// zero unit. High bytes come back sign-extended: 0xE9 reads as 0xFFE9.
const ItemCase itemCases[] = {
    {"First", "abc", 0, 'a'},  {"Last", "abc", 2, 'c'},   {"BelowZero", "abc", -1, 0},
    {"AtLength", "abc", 3, 0}, {"EmptyString", "", 0, 0}, {"HighByte", "\xE9", 0, 0xFFE9},
};

class ItemAt : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ItemAt, AnswersTheCharacterOrZero) {
    EXPECT_EQ(Make(GetParam().text)->GetItemAt(GetParam().index), GetParam().item);
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemAt, ::testing::ValuesIn(itemCases), CaseName());

// Trimming "ab^x" leaves length 2 but keeps the ten-unit buffer. Index 2 is therefore still inside
// the buffer, and both methods must go by the length, not the capacity.
TEST(ItemAt, CharactersLeftInTheBufferAfterTrimmingAreOutOfRange) {
    auto s = Make("ab^x");
    s->TrimEnigmaTags();
    EXPECT_EQ(s->GetItemAt(2), 0);
    EXPECT_FALSE(s->IsCharacter(2, '^'));
}

struct IntCase {
    const char* name;
    const char* text;
    int start;
    std::int32_t value;
};

// Leading blanks and one sign are accepted, and reading stops at the first other character: "
// \t-42x" gives -42. Text without digits and a start outside the string both give 0, the same as a
// real zero. The result is wider than sixteen bits, so 65543 comes through whole; any narrowing is
// left to the caller.
const IntCase intCases[] = {
    {"DigitsAfterFont", "Font7", 4, 7},
    {"FromTheStart", "14", 0, 14},
    {"LeadingSpaceAndSign", " \t-42x", 0, -42},
    {"PlusSign", "+15", 0, 15},
    {"EndsAtFirstOtherCharacter", "12,3", 0, 12},
    {"NoDigits", "abc", 0, 0},
    {"SignAlone", "-", 0, 0},
    {"BeyondSixteenBits", "Font65543", 4, 65543},
    {"StartAtLength", "12", 2, 0},
    {"StartBeyondLength", "12", 3, 0},
    {"StartBelowZero", "12", -1, 0},
};

class GetInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(GetInt, ReadsTheDecimalNumberAtStart) {
    EXPECT_EQ(Make(GetParam().text)->GetInt(GetParam().start), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, GetInt, ::testing::ValuesIn(intCases), CaseName());

struct CharacterCase {
    const char* name;
    const char* text;
    int index;
    std::uint16_t unit;
    bool unitMatches;
    const char* set;
    bool setMatches;
};

// An index out of range matches nothing, not even unit 0 at the length, although GetItemAt answers
// 0 there. A null or empty set matches nothing either.
const CharacterCase characterCases[] = {
    {"Match", "a,b", 1, ',', true, "(,)", true},
    {"NoMatch", "a,b", 0, ',', false, "(,)", false},
    {"BelowZero", "a,b", -1, 'a', false, "a", false},
    {"AtLength", "a,b", 3, 0, false, "b", false},
    {"NullSet", "a,b", 0, 'a', true, nullptr, false},
    {"EmptySet", "a,b", 0, 'a', true, "", false},
    // The byte 0x80 is stored as 0xFF80: the unit overload finds it, the set overload never.
    {"HighByteMatchesOnlyAsUnit", "\x80", 0, 0xFF80, true, "\x80", false},
    {"HighByteIsNotItsLowByte", "\x80", 0, 0x0080, false, "x\x80", false},
};

class IsCharacter : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(IsCharacter, ComparesTheCharacterAtIndex) {
    const CharacterCase& c = GetParam();
    auto s = Make(c.text);
    // The type of the second argument picks the overload: a 16-bit unit here, a set of 8-bit
    // characters on the next line.
    EXPECT_EQ(s->IsCharacter(c.index, c.unit), c.unitMatches);
    EXPECT_EQ(s->IsCharacter(c.index, c.set), c.setMatches);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsCharacter, ::testing::ValuesIn(characterCases), CaseName());

// ---- Comparisons ----

struct CompareCase {
    const char* name;
    const char* text;
    const char* other;
    bool equals;
    bool startsWith;
};

// A null text is neither equal nor a prefix, while an empty one is a prefix of everything, the
// empty string included. High bytes compare equal because both sides are back in 8-bit form.
const CompareCase compareCases[] = {
    {"Same", "abc", "abc", true, true},
    {"Prefix", "abc", "ab", false, true},
    {"Longer", "ab", "abc", false, false},
    {"Different", "abc", "abd", false, false},
    {"EmptyOther", "abc", "", false, true},
    {"BothEmpty", "", "", true, true},
    {"NullOther", "abc", nullptr, false, false},
    {"HighBytesRoundTrip", "\xE9t\xE9", "\xE9t\xE9", true, true},
    {"CaseMatters", "Font7", "font", false, false},
};

class Compare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(Compare, EqualsAndStartsWithReadTheEightBitCopy) {
    const CompareCase& c = GetParam();
    auto s = Make(c.text);
    EXPECT_EQ(s->Equals(c.other), c.equals);
    EXPECT_EQ(s->StartsWith(c.other), c.startsWith);
}

INSTANTIATE_TEST_SUITE_P(Cases, Compare, ::testing::ValuesIn(compareCases), CaseName());

TEST(Compare, EqualsStopsAtAnEmbeddedNul) {
    auto s = Make("ab");
    // The string now holds four units, but its 8-bit copy reads as "ab" up to the zero. Equality
    // therefore ignores what follows, and "abc" does not match either.
    s->Append(0);
    s->Append('c');
    EXPECT_TRUE(s->Equals("ab"));
    EXPECT_FALSE(s->Equals("abc"));
}

// ---- Enigma text tags ----

struct TrimCase {
    const char* name;
    const char* text;
    const char* trimmed;
    // Tells whether a tag was removed, not whether the text changed: "^^" becomes "^" and still
    // answers false.
    bool found;
};

// A caret pair turns into one caret; a single caret opens a tag that runs to the first closing
// parenthesis, or to the end if there is none. In "a^^^b)c" the first two carets become one and
// the third opens the tag "^b)", which leaves "a^c". Nesting is not counted, so "^font(A(b))x"
// keeps ")x".
const TrimCase trimCases[] = {
    {"TagsAndCaretPair", "^font(Arial,0)^size(14)Hello ^^ world", "Hello ^ world", true},
    {"Plain", "plain", "plain", false},
    {"CaretAtTheEnd", "abc^", "abc", true},
    {"TagWithoutClosingParenRunsToTheEnd", "ab^size(12", "ab", true},
    {"TagEndsAtFirstCloseParen", "^font(A(b))x", ")x", true},
    {"CaretPairAloneIsNoTag", "^^", "^", false},
    {"CaretPairThenTag", "a^^^b)c", "a^c", true},
    {"Empty", "", "", false},
};

class TrimEnigmaTags : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimEnigmaTags, RemovesEveryTagInPlace) {
    const TrimCase& c = GetParam();
    auto s = Make(c.text);
    // Taken before the call, since trimming must shorten the text inside the same buffer without
    // allocating or freeing.
    const std::int32_t capacity = s->capacity;
    const std::uint16_t* buffer = s->units;

    EXPECT_EQ(s->TrimEnigmaTags(), c.found);
    EXPECT_STREQ(s->GetCString(), c.trimmed);
    EXPECT_EQ(s->length, static_cast<std::int32_t>(std::strlen(c.trimmed)));
    EXPECT_EQ(s->capacity, capacity);
    EXPECT_EQ(s->units, buffer);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimEnigmaTags, ::testing::ValuesIn(trimCases), CaseName());

struct TagsCase {
    const char* name;
    const char* text;
    std::vector<std::string> tags;
};

// Tags follow the same limits as in trimming and keep their caret and closing parenthesis. A caret
// pair outside a tag is passed over, so "^^^size(9)" lists only "^size(9)", but inside an open tag
// a pair is ordinary text, as in "^a(^^b)".
const TagsCase tagsCases[] = {
    {"TwoTagsInOrder", "x^font(Times,0)y^^z^size(10)", {"^font(Times,0)", "^size(10)"}},
    {"TagEndsAtFirstCloseParen", "^font(A(b))x", {"^font(A(b)"}},
    {"Plain", "plain", {}},
    {"CaretPairThenTag", "^^^size(9)", {"^size(9)"}},
    {"CaretInsideATagBelongsToIt", "^a(^^b)", {"^a(^^b)"}},
    {"UnclosedTagRunsToTheEnd", "a^size(12", {"^size(12"}},
    {"CaretAtTheEnd", "abc^", {"^"}},
};

class EnigmaStrings : public ::testing::TestWithParam<TagsCase> {};

TEST_P(EnigmaStrings, ListEachTagInTextOrder) {
    std::unique_ptr<FCStrings> tags(Make(GetParam().text)->CreateEnigmaStrings());
    // Text without tags gives an empty collection, not null.
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(Texts(*tags), GetParam().tags);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnigmaStrings, ::testing::ValuesIn(tagsCases), CaseName());

struct ComponentsCase {
    const char* name;
    const char* text;
    bool null;
    std::vector<std::string> words;
};

// Null means the text is no tag: it has no leading caret, or nothing after it. "^,,(" does count
// as a tag but has no words, so it gives an empty collection. Commas and parentheses separate
// words, runs of them add no empty words, and spaces are kept. Splitting goes on past a closing
// parenthesis, so "^a((b))c" gives a, b and c.
const ComponentsCase componentsCases[] = {
    {"CommandAndArguments", "^font(Times New Roman,0)", false, {"font", "Times New Roman", "0"}},
    {"NoCaret", "font", true, {}},
    {"SingleCaret", "^", true, {}},
    {"Empty", "", true, {}},
    {"SeparatorsOnly", "^,,(", false, {}},
    {"SpacesBelongToTheWords", "^font( Times ,0)", false, {"font", " Times ", "0"}},
    {"CharactersAfterCloseParenFormWords", "^a((b))c", false, {"a", "b", "c"}},
    {"CommandAlone", "^size", false, {"size"}},
};

class EnigmaComponents : public ::testing::TestWithParam<ComponentsCase> {};

TEST_P(EnigmaComponents, SplitOneTagIntoWords) {
    const ComponentsCase& c = GetParam();
    std::unique_ptr<FCStrings> words(Make(c.text)->CreateEnigmaComponents());
    if (c.null) {
        // The pointer is already null in these rows, so the test must stop before it reads the
        // words.
        EXPECT_EQ(words, nullptr);
        return;
    }
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(Texts(*words), c.words);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnigmaComponents, ::testing::ValuesIn(componentsCases), CaseName());

// ---- The font left in force ----

struct FontCase {
    const char* name;
    std::string text;
    std::string fontName;
    std::int16_t size;
    std::int16_t effects;
};

// Without tags the result is an empty name, size 12 and effects 0, and each tag replaces only its
// own value. Numbers are cut to sixteen bits: 65546 becomes size 10, and 65535 becomes effects -1.
// "^size(abc)" sets size 0, while "^size" with no argument leaves 12 alone. The "Font" prefix that
// marks a number is case-sensitive, so "font7" is taken as a plain name.
const FontCase fontCases[] = {
    {"LastSizeWins", "^fontTxt(Arial,0)^size(10)^size(14)", "Arial", 14, 0},
    {"Plain", "plain", "", 12, 0},
    {"CommandsAreCaseSensitive", "^Font(Arial)^SIZE(9)", "", 12, 0},
    {"SizeThatIsNoNumber", "^size(abc)", "", 0, 0},
    {"Effects", "^nfx(3)", "", 12, 3},
    {"SizeWithoutArgumentIsSkipped", "^size", "", 12, 0},
    {"LastFontWinsAcrossCommands", "^font(Courier)x^fontMus(Maestro,0)", "Maestro", 12, 0},
    {"SizeIsTruncatedToSixteenBits", "^size(65546)", "", 10, 0},
    {"EffectsAreSigned", "^nfx(65535)", "", 12, -1},
    {"FontWordWithoutNumberPrefixIsAName", "^font(font7)", "font7", 12, 0},
    {"UnknownCommandIsIgnored", "^color(1)^size(9)", "", 9, 0},
    {"NameKeepsAtMost255Characters", "^font(" + std::string(300, 'n') + ")", std::string(255, 'n'), 12, 0},
};

class LastFontInfo : public HostTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(LastFontInfo, TakesTheLastTagOfEachKindWithoutAskingTheHost) {
    const FontCase& c = GetParam();
    std::unique_ptr<FCFontInfo> info(Make(c.text.c_str())->CreateLastFontInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info->name), c.fontName);
    EXPECT_EQ(info->size, c.size);
    EXPECT_EQ(info->effects, c.effects);
    // None of these names has the numbered form, so the host must not be asked at all.
    EXPECT_TRUE(host.CallsOf("FX_FontNumToName").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LastFontInfo, ::testing::ValuesIn(fontCases), CaseName());

// A host font-name service the test controls: what it writes and answers, and what it was
// asked (number and version words as they arrived).
struct FontService {
    fxword answer = 1;
    std::string name = "Garamond";
    // When set, the service fills all 256 bytes and leaves no terminator, so the caller has to cut
    // the name itself.
    bool fillWithoutNul = false;
    std::vector<fxword> numbers;
    std::vector<fxword> versions;
};
// Global because the host calls a plain function, which has no fixture to reach. The HostFontNames
// constructor resets it before each test.
FontService fontService;

// Arguments arrive as host words, so the buffer address has to be cast back to a pointer. The
// caller must provide at least 256 bytes.
fxword FXCALL NameFont(fxword number, fxword buffer, fxword version) {
    fontService.numbers.push_back(number);
    fontService.versions.push_back(version);
    char* out = reinterpret_cast<char*>(buffer);
    if (fontService.fillWithoutNul)
        std::memset(out, 'Z', 256);
    else
        std::memcpy(out, fontService.name.c_str(), fontService.name.size() + 1);
    // The buffer has been written even when the answer is 0. That is how a row shows that the
    // framework goes by the answer: "Garamond" arrives for Font9, yet "Arial" has to stay.
    return fontService.answer;
}

// Goes through a signed pointer-sized integer, so -1 is extended to that width before it becomes a
// host word.
fxword Word(std::intptr_t value) { return static_cast<fxword>(value); }

struct HostFontCase {
    const char* name;
    const char* text;
    fxword answer;
    bool fillWithoutNul;
    bool withheld;
    std::string fontName;
    std::vector<fxword> numbers;
};

// The number is narrowed to sixteen bits before the host sees it: Font65543 asks for 65543 - 65536
// = 7. "Font" without digits asks for 0. Every numbered font tag asks in text order, even when a
// later one replaces its name. If the host answers 0 or has no such service, the name from the
// earlier tag stays.
const HostFontCase hostFontCases[] = {
    {"FontNumberIsNamedByTheHost", "^font(Font7,0)", 1, false, false, "Garamond", {Word(7)}},
    {"MusicFontByNumber", "^fontMus(Font3)", 1, false, false, "Garamond", {Word(3)}},
    {"NumberIsNarrowedToSixteenBits", "^fontTxt(Font65543)", 1, false, false, "Garamond", {Word(7)}},
    {"NegativeNumber", "^font(Font-1)", 1, false, false, "Garamond", {Word(-1)}},
    {"NoDigitsAsksForFontZero", "^font(Font)", 1, false, false, "Garamond", {Word(0)}},
    {"EachFontTagAsks", "^font(Font1)x^fontTxt(Font2)", 1, false, false, "Garamond", {Word(1), Word(2)}},
    {"UnknownFontKeepsTheName", "^font(Arial)^font(Font9)", 0, false, false, "Arial", {Word(9)}},
    {"NameWithoutNulIsCutTo255", "^font(Font7)", 1, true, false, std::string(255, 'Z'), {Word(7)}},
    {"HostWithoutTheServiceKeepsTheName", "^font(Arial)^font(Font7)", 1, false, true, "Arial", {}},
};

class HostFontNames : public HostTest, public ::testing::WithParamInterface<HostFontCase> {
protected:
    HostFontNames() {
        // The reset comes first: it drops the questions recorded by the previous test, and would
        // wipe the row's settings if it ran after them.
        fontService = FontService{};
        fontService.answer = GetParam().answer;
        fontService.fillWithoutNul = GetParam().fillWithoutNul;
        host.Implement("FX_FontNumToName", AsProc(&NameFont));
        // Withheld after being implemented, so the row ends with the service missing and no
        // question recorded.
        if (GetParam().withheld) host.Withhold("FX_FontNumToName");
    }
};

TEST_P(HostFontNames, AskTheHostForNumberedFonts) {
    const HostFontCase& c = GetParam();
    std::unique_ptr<FCFontInfo> info(Make(c.text)->CreateLastFontInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info->name), c.fontName);
    EXPECT_EQ(fontService.numbers, c.numbers);
    // Checks the count as well as the value: one version word for each number asked.
    EXPECT_EQ(fontService.versions, std::vector<fxword>(c.numbers.size(), 0x0F000200));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostFontNames, ::testing::ValuesIn(hostFontCases), CaseName());

}  // namespace
