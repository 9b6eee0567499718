// Score text as clients write it: every encoding decoded as it says, byte for byte, or refused
// with the file and line of the fault; and what the host writes of it is valid UTF-8 again.
#include <pugixml.hpp>
#include <string>

#include "musicxml/musicxmlexport.h"
#include "musicxml/musicxmlimport.h"
#include "tests/testhost.h"

namespace {

using namespace std::string_literals;

// A score whose part name, on line 4, is `name`: the bytes of the text as given, after the
// declaration (line 1) and two lines more.
std::string NamedScore(const std::string& declaration, const std::string& name) {
    return declaration +
           "\n<score-partwise version=\"4.0\">\n"
           "<part-list><score-part id=\"P1\">\n"
           "<part-name>" +
           name +
           "</part-name></score-part></part-list>\n"
           "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions></attributes>\n"
           "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration></note>\n"
           "</measure></part>\n"
           "</score-partwise>\n";
}

const std::string utf8Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const std::string utf16Declaration = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";

std::string Declaring(const std::string& encoding) {
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>";
}

// UTF-8 as UTF-16 code units of either order; `cut` drops that many bytes at the end.
std::string Utf16(const std::string& utf8, bool bigEndian, std::size_t cut = 0) {
    // Expects well-formed UTF-8, since lengths are taken from the lead byte alone. Faulty UTF-16
    // is made with `cut` or with Utf16WithUnit().
    std::string out;
    const auto unit = [&](std::uint32_t u) {
        const char high = char(u >> 8), low = char(u & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = std::uint8_t(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three
        // and 0x07 for four. For the euro sign, E2 82 AC, that gives 2, then 0x82, then 0x20AC.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) code = code << 6 | (std::uint8_t(utf8[i + k]) & 0x3F);
        i += length;
        if (code >= 0x10000) {
            // Beyond U+FFFF a character takes two units, the high surrogate first in either byte
            // order. U+1D11E leaves 0xD11E after the subtraction, which becomes D834 and DD1E.
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            unit(code);
        }
    }
    // A cut of 2 removes a whole unit, which leaves a lone high surrogate if the text ended in a
    // pair. A cut of 1 leaves half a unit.
    return out.substr(0, out.size() - cut);
}

// The text as little-endian UTF-16, with the raw `unit` bytes where it holds a '|'.
std::string Utf16WithUnit(const std::string& utf8, const std::string& unit) {
    // The text must hold a '|', which is replaced by the unit. The two sides are converted
    // separately because the unit may be a lone surrogate, which Utf16() is not meant to be given.
    const std::size_t at = utf8.find('|');
    return Utf16(utf8.substr(0, at), false) + unit + Utf16(utf8.substr(at + 1), false);
}

// The byte order mark U+FEFF as it appears in each encoding.
const std::string markLE = "\xFF\xFE", markBE = "\xFE\xFF", markUtf8 = "\xEF\xBB\xBF";

struct TextCase {
    const char* name;
    // A std::string because UTF-16 text is full of zero bytes, which would end a C string early.
    std::string bytes;
    // The part name as UTF-8 for text that reads; for text that is refused, the line the
    // message names and what it says.
    std::string partName;
    // Zero marks a text that must read; any other value makes the test expect a refusal on that
    // line.
    int line = 0;
    const char* says = "";
};

// A declaration whose encoding lies beyond the first 256 bytes.
const std::string longDeclaration =
    "<?xml version=\"1.0\"" + std::string(300, ' ') + "encoding=\"windows-1252\"?>";

// MarkOverDeclaration holds C3 A9, which is é only if the mark wins over the declared
// windows-1252. CutShort gives two bytes of a three-byte character and then '<', the 3C in its
// message. Literals that begin with a zero byte need the `s` suffix, or they would convert to
// empty strings. A \x escape swallows every hex digit after it, so a letter from a to f or a digit
// must not follow one directly.
const TextCase textCases[] = {
    // Read as what the text says.
    {"Utf16LittleEndianWithMark", markLE + Utf16(NamedScore(utf16Declaration, "Flûte €"), false), "Flûte €"},
    {"Utf16BigEndianWithMark", markBE + Utf16(NamedScore(utf16Declaration, "Flûte €"), true), "Flûte €"},
    {"Utf16BeyondTheBasicPlane", markLE + Utf16(NamedScore(utf16Declaration, "\U0001D11E Solo"), false),
     "\U0001D11E Solo"},
    {"Utf16BigEndianWithoutMark", Utf16(NamedScore(utf16Declaration, "Cor anglais ü"), true),
     "Cor anglais ü"},
    {"Utf16LittleEndianWithoutMark", Utf16(NamedScore(utf16Declaration, "Cor anglais ü"), false),
     "Cor anglais ü"},
    {"Utf8WithMark", markUtf8 + NamedScore(utf8Declaration, "Flûte"), "Flûte"},
    {"Utf8WithoutDeclaration", NamedScore("", "Violon \xE2\x80\x94 solo"), "Violon — solo"},
    {"MarkOverDeclaration", markUtf8 + NamedScore(Declaring("windows-1252"), "\xC3\xA9"), "é"},
    {"Windows1252", NamedScore(Declaring("windows-1252"), "\x80 \x93Solo\x94"), "€ “Solo”"},
    {"Windows1252InSingleQuotes", NamedScore("<?xml version='1.0' encoding='Windows-1252'?>", "\x80"), "€"},
    {"Iso88591", NamedScore(Declaring("ISO-8859-1"), "Fl\xFBte \xE9"), "Flûte é"},
    {"Iso885915", NamedScore(Declaring("iso-8859-15"), "\xA4"), "€"},
    {"DeclarationPastByte256", NamedScore(longDeclaration, "\x80"), "€"},
    {"Utf8DeclaredAsUtf16", NamedScore(utf16Declaration, "Flûte"), "Flûte"},

    // Refused, with the line of the fault.
    {"OverlongSlash", NamedScore(utf8Declaration, "a\xC0\xAF"), "", 4,
     "not valid UTF-8: C0 AF is an overlong form"},
    {"OverlongOfThreeBytes", NamedScore(utf8Declaration, "\xE0\x9F\xBF"), "", 4,
     "not valid UTF-8: E0 9F BF is an overlong form"},
    {"OverlongOfFourBytes", NamedScore(utf8Declaration, "\xF0\x8F\xBF\xBF"), "", 4,
     "not valid UTF-8: F0 8F BF BF is an overlong form"},
    {"Surrogate", NamedScore(utf8Declaration, "\xED\xA0\x80"), "", 4,
     "not valid UTF-8: ED A0 80 is a surrogate, which UTF-8 never holds"},
    {"BeyondTheLastCharacter", NamedScore(utf8Declaration, "\xF4\x90\x80\x80"), "", 4,
     "not valid UTF-8: F4 90 80 80 is beyond U+10FFFF"},
    {"ByteF5", NamedScore(utf8Declaration, "\xF5\x80\x80\x80"), "", 4,
     "not valid UTF-8: the byte F5 is never part of UTF-8"},
    {"StrayContinuation", NamedScore(utf8Declaration, "\x80"), "", 4,
     "not valid UTF-8: the byte 80 continues no character"},
    {"CutShort", NamedScore(utf8Declaration, "\xE2\x82<"), "", 4,
     "not valid UTF-8: E2 82 is cut short by 3C"},
    {"EndsInsideACharacter", NamedScore(utf8Declaration, "") + "\xE2\x82", "", 9,
     "not valid UTF-8: the text ends inside the character E2 82"},
    {"Latin1WithoutDeclaration", NamedScore("", "Fl\xFBte"), "", 4,
     "not valid UTF-8: the byte FB is never part of UTF-8"},
    {"DeclarationNotAtTheStart", "\n" + NamedScore(Declaring("windows-1252"), "\x80"), "", 5,
     "not valid UTF-8: the byte 80"},
    {"NonAsciiFirstByte", "\xFF" + NamedScore(utf8Declaration, ""), "", 1,
     "not valid UTF-8: the byte FF is never part of UTF-8"},
    {"HalfAMarkFirst", "\xFE" + NamedScore(utf8Declaration, ""), "", 1,
     "not valid UTF-8: the byte FE is never part of UTF-8"},
    {"Utf16UnpairedSurrogate", markLE + Utf16WithUnit(NamedScore(utf16Declaration, "a|b"), "\x00\xD8"s), "",
     4, "not valid UTF-16"},
    {"Utf16PairCutAtTheEnd", markLE + Utf16(NamedScore(utf16Declaration, "") + "\U0001D11E", false, 2), "", 9,
     "the UTF-16 text ends inside a character"},
    {"Utf16HalfAUnitAtTheEnd", markBE + Utf16(NamedScore(utf16Declaration, "") + "x", true, 1), "", 9,
     "the UTF-16 text ends inside a character"},
    {"Utf16FaultFirst", markLE + "\x00\xDC"s + Utf16(NamedScore(utf16Declaration, ""), false), "", 1,
     "not valid UTF-16"},
    {"UnknownEncoding", NamedScore(Declaring("x-klingon"), "Flute"), "", 1,
     "the declaration names the encoding x-klingon, which this system does not read"},
    {"EncodingNameWithASlash", NamedScore(Declaring("UTF-8//IGNORE"), "Flute"), "", 1,
     "'UTF-8//IGNORE' is not the name of an encoding"},
};

// Googletest finds this by argument-dependent lookup and prints the case name for the parameter,
// not a dump of the object's bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class ScoreText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ScoreText, IsDecodedAsItSaysOrRefusedWithItsLine) {
    const TextCase& c = GetParam();
    const fxhost::ScoreImport score = fxhost::ImportScore(c.bytes, "snippet.xml");
    if (c.line) {
        EXPECT_FALSE(score.document);
        const std::string place = "snippet.xml:" + std::to_string(c.line) + ": ";
        // rfind() with position 0 matches only at the very start, so the message has to begin with
        // the file name and line.
        EXPECT_EQ(score.message.rfind(place, 0), 0u) << score.message;
        // `says` may be just a part of the message, as in the cases that give only "not valid
        // UTF-16".
        EXPECT_NE(score.message.find(c.says), std::string::npos) << score.message;
        return;
    }
    // Stops before the document is dereferenced, and shows the reader's message as the reason.
    ASSERT_TRUE(score.document) << score.message;
    const fxhost::ScoreExport written = fxhost::ExportScore(*score.document);
    ASSERT_TRUE(written.message.empty()) << written.message;
    pugi::xml_document exported;
    // The export is parsed by pugixml directly, so the name is checked independently of
    // ImportScore().
    ASSERT_TRUE(exported.load_string(written.text.c_str()));
    // Missing nodes give an empty string in pugixml, so a lost part name shows up as a mismatch
    // and not as a crash. `partName` is compared byte for byte, which relies on this source being
    // compiled as UTF-8.
    EXPECT_EQ(
        exported.child("score-partwise").child("part-list").child("score-part").child_value("part-name"),
        c.partName);
    // The export is valid UTF-8 to the reader, which refuses anything else.
    const fxhost::ScoreImport again = fxhost::ImportScore(written.text, "exported.musicxml");
    EXPECT_TRUE(again.document) << again.message;
}

INSTANTIATE_TEST_SUITE_P(Encodings, ScoreText, ::testing::ValuesIn(textCases), CaseName());

}  // namespace
