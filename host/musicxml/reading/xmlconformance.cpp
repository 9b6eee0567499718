// What XML 1.0 forbids and the parser lets through: characters outside XML's set, written raw or
// as references, references to entities XML does not define, and anything but one element at
// the top level. The reader refuses these, so that nothing it reads can make the export a file
// that other readers refuse.
#include <cstdint>
#include <string>
#include <string_view>

#include "musicxml/reading/xmlreading.h"

namespace fxhost::musicxml {

namespace {

[[noreturn]] void FailAt(std::size_t at, const std::string& message) {
    throw ImportError{message, std::ptrdiff_t(at)};
}

bool IsXmlCharacter(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::string Hex(std::uint32_t c) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    do {
        hex.insert(hex.begin(), digits[c % 16]);
        c /= 16;
    } while (c);
    while (hex.size() < 4) hex.insert(hex.begin(), '0');
    return "U+" + hex;
}

// The text is valid UTF-8 here, so a character outside XML's set is a control byte or one of
// U+FFFE and U+FFFF (EF BF BE, EF BF BF).
void RefuseRawCharacters(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = std::uint8_t(text[i]);
        if (byte < 0x20 && !IsXmlCharacter(byte))
            FailAt(i, "the character " + Hex(byte) + " is not allowed in XML");
        if (byte == 0xEF && i + 2 < text.size() && std::uint8_t(text[i + 1]) == 0xBF &&
            std::uint8_t(text[i + 2]) >= 0xBE)
            FailAt(i, "the character " + Hex(0xFFC0u + (std::uint8_t(text[i + 2]) & 0x3F)) +
                          " is not allowed in XML");
    }
}

// A reference starting at `at` (an '&'): one of XML's five entities, or a character reference
// to a character of XML's set. Returns the offset just past it.
std::size_t CheckReference(std::string_view text, std::size_t at) {
    const std::size_t end = text.find(';', at);
    constexpr std::size_t longest = 12;  // &#x0010FFFF; and any name worth quoting
    if (end == std::string_view::npos || end - at > longest)
        FailAt(at, "an '&' that begins no reference; write it as &amp;");
    const std::string_view name = text.substr(at + 1, end - at - 1);
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") return end + 1;
    if (name.size() < 2 || name[0] != '#')
        FailAt(at, "the entity &" + std::string(name) +
                       "; is not one XML defines, and the reader expands no others");
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint64_t value = 0;
    for (char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) FailAt(at, "&" + std::string(name) + "; is not a character reference");
        value = value * (hex ? 16 : 10) + std::uint64_t(digit);
    }
    if (digits.empty()) FailAt(at, "&" + std::string(name) + "; is not a character reference");
    if (value > 0x10FFFF || !IsXmlCharacter(std::uint32_t(value)))
        FailAt(at, "&" + std::string(name) + "; refers to a character XML does not allow");
    return end + 1;
}

std::size_t Past(std::string_view text, std::size_t from, std::string_view end) {
    const std::size_t found = text.find(end, from);
    return found == std::string_view::npos ? text.size() : found + end.size();
}

// The offset just past the document type declaration at `at`, quoted texts and the internal
// subset (in brackets) included.
std::size_t PastDoctype(std::string_view text, std::size_t at) {
    int brackets = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            i = Past(text, i + 1, std::string_view(&text[i], 1)) - 1;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            return i + 1;
        }
    }
    return text.size();
}

// The offset just past the tag at `at`, checking the references of its attribute values, and
// whether it opens an element (+1), closes one (-1) or is empty (0).
std::size_t PastTag(std::string_view text, std::size_t at, int& depthChange) {
    depthChange = text[at + 1] == '/' ? -1 : 1;
    char quote = 0;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            if (c == '&') i = CheckReference(text, i) - 1;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            if (text[i - 1] == '/') depthChange = 0;
            return i + 1;
        }
    }
    return text.size();
}

}  // namespace

void RefuseWhatXmlForbids(std::string_view text) {
    RefuseRawCharacters(text);
    int depth = 0;
    bool rootSeen = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '<') {
            const std::string_view rest = text.substr(i);
            if (rest.rfind("<!--", 0) == 0) {
                i = Past(text, i + 4, "-->");
            } else if (rest.rfind("<![CDATA[", 0) == 0) {
                i = Past(text, i + 9, "]]>");
            } else if (rest.rfind("<?", 0) == 0) {
                i = Past(text, i + 2, "?>");
            } else if (rest.rfind("<!", 0) == 0) {
                i = PastDoctype(text, i);
            } else {
                if (depth == 0 && rootSeen) FailAt(i, "a second root element; a score is one element");
                int change = 0;
                const std::size_t start = i;
                i = PastTag(text, i, change);
                depth += change;
                if (depth < 0) FailAt(start, "a closing tag without its element");
                rootSeen = true;
            }
        } else if (c == '&') {
            if (depth == 0) FailAt(i, "text outside the score's root element");
            i = CheckReference(text, i);
        } else {
            if (depth == 0 && !IsSpace(c)) FailAt(i, "text outside the score's root element");
            ++i;
        }
    }
}

}  // namespace fxhost::musicxml
