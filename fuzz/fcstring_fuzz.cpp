// The Enigma-tag operations of FCString on arbitrary text, held against a plain model of the tag
// rules: a tag starts at a caret not followed by a second caret and runs to the first ")" after
// it, or to the end of the text; outside a tag "^^" stands for one caret; inside a tag ",", "("
// and ")" end words.
//
// Input: one byte that picks the start of GetInt and the character set, then the text. The text
// is tried twice: as 8-bit text up to its first NUL (SetCString), and as 16-bit units, two bytes
// each, NULs and high units included (Append).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/fcstrings.h"
#include "fuzz/fuzzhost.h"

namespace {

using Units = std::vector<std::uint16_t>;

constexpr std::uint16_t Caret = '^';
constexpr std::uint16_t Close = ')';

Units UnitsOf(const FCString& text) {
    return text.length > 0 ? Units(text.units, text.units + text.length) : Units{};
}

struct Walk {
    Units trimmed;
    std::vector<Units> tags;
    bool found = false;
};

Walk WalkTags(const Units& text) {
    Walk walk;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != Caret) {
            walk.trimmed.push_back(text[i++]);
        } else if (i + 1 < text.size() && text[i + 1] == Caret) {
            walk.trimmed.push_back(Caret);
            i += 2;
        } else {
            walk.found = true;
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != Close) ++end;
            const std::size_t stop = end < text.size() ? end + 1 : end;
            walk.tags.emplace_back(text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(stop));
            i = stop;
        }
    }
    return walk;
}

// The words of a tag; none for text that is no tag.
bool WordsOf(const Units& tag, std::vector<Units>& words) {
    words.clear();
    if (tag.size() < 2 || tag[0] != Caret) return false;
    bool inWord = false;
    for (std::size_t i = 1; i < tag.size(); ++i) {
        const std::uint16_t unit = tag[i];
        if (unit == ',' || unit == '(' || unit == ')') {
            inWord = false;
            continue;
        }
        if (!inWord) words.emplace_back();
        inWord = true;
        words.back().push_back(unit);
    }
    return true;
}

// GetInt's reading of the 8-bit copy from `start`: white space, a sign, digits, wrapping.
std::int32_t IntOf(const Units& text, int start) {
    if (start < 0 || std::size_t(start) > text.size()) return 0;
    std::string bytes;
    for (std::size_t i = std::size_t(start); i < text.size() && (text[i] & 0xFF) != 0; ++i)
        bytes += char(text[i] & 0xFF);
    std::size_t i = 0;
    while (i < bytes.size() && std::strchr(" \t\n\v\f\r", bytes[i])) ++i;
    const bool negative = i < bytes.size() && bytes[i] == '-';
    if (i < bytes.size() && (bytes[i] == '-' || bytes[i] == '+')) ++i;
    std::uint32_t magnitude = 0;
    for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        magnitude = magnitude * 10u + std::uint32_t(bytes[i] - '0');
    return std::int32_t(negative ? 0u - magnitude : magnitude);
}

FCString* At(FCStrings* strings, int index) { return static_cast<FCString*>(strings->GetItemAt(index)); }

// A host whose font table the "FontN" names of font tags resolve against, one name longer than
// the font-name buffer.
void AddFonts(fxhost::Host& host) {
    fxhost::Document& document = host.Current();
    document.AddFont(0, "Times New Roman");
    document.AddFont(1, "Arial");
    document.AddFont(7, std::string(300, 'x'));
    document.AddFont(-1, "Negative");
}

void CheckString(FCString& text, const std::uint8_t* controls) {
    const Units units = UnitsOf(text);
    const Walk walk = WalkTags(units);
    std::vector<Units> words;

    FCStrings* tags = text.CreateEnigmaStrings();
    Require(tags && std::size_t(tags->count) == walk.tags.size());
    for (int t = 0; t < tags->count; ++t) {
        Require(UnitsOf(*At(tags, t)) == walk.tags[std::size_t(t)]);
        FCStrings* components = At(tags, t)->CreateEnigmaComponents();
        Require(WordsOf(walk.tags[std::size_t(t)], words) == (components != nullptr));
        if (components) {
            Require(std::size_t(components->count) == words.size());
            for (int w = 0; w < components->count; ++w)
                Require(UnitsOf(*At(components, w)) == words[std::size_t(w)]);
        }
        delete components;
    }
    delete tags;

    FCStrings* own = text.CreateEnigmaComponents();
    Require(WordsOf(units, words) == (own != nullptr));
    if (own) Require(std::size_t(own->count) == words.size());
    delete own;

    FCFontInfo* font = text.CreateLastFontInfo();
    Require(font && std::memchr(font->name, 0, sizeof font->name) != nullptr);
    delete font;

    const int start = controls[0] % 8;
    Require(text.GetInt(start) == IntOf(units, start));
    const char set[] = {char(controls[0] | 1), '^', ')', '\0'};
    for (int index = -1; index <= text.length; ++index) {
        const bool inSet = index >= 0 && index < text.length && std::any_of(set, set + 3, [&](char c) {
                               return std::int32_t(std::int8_t(c)) == units[std::size_t(index)];
                           });
        Require(text.IsCharacter(index, set) == inSet);
        Require(text.GetItemAt(index) == (index >= 0 && index < text.length ? units[std::size_t(index)] : 0));
    }

    // Trimming works in place on a copy of the units.
    FCString copy;
    for (const std::uint16_t unit : units) copy.Append(unit);
    Require(copy.TrimEnigmaTags() == walk.found);
    Require(UnitsOf(copy) == walk.trimmed);
    Require(copy.capacity % 10 == 0 && (copy.units == nullptr || copy.capacity > copy.length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    FuzzHost(&AddFonts);
    const std::uint8_t* controls = data;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    // As 8-bit text: each byte widened with its sign, and given back by GetCString.
    FCString text;
    text.SetCString(bytes.c_str());
    const std::string upToNul = bytes.c_str();
    Require(std::size_t(text.length) == upToNul.size());
    for (std::size_t i = 0; i < upToNul.size(); ++i)
        Require(text.units[i] == std::uint16_t(std::int16_t(std::int8_t(upToNul[i]))));
    Require(upToNul == text.GetCString());
    Require(text.Equals(upToNul.c_str()) && text.StartsWith(upToNul.substr(0, upToNul.size() / 2).c_str()));
    CheckString(text, controls);

    // As 16-bit units.
    FCString wide;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        wide.Append(std::uint16_t(std::uint8_t(bytes[i]) | (std::uint8_t(bytes[i + 1]) << 8)));
    CheckString(wide, controls);
    return 0;
}
