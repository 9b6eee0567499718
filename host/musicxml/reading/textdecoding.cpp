// Decoding score bytes into UTF-8: the encoding is found by the byte order mark or the XML
// declaration; UTF-8 is checked where it lies, every other encoding is converted by the system.
#include "musicxml/reading/textdecoding.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>

#include "musicxml/reading/textconversion.h"
#include "musicxml/reading/xmlreading.h"

namespace fxhost::musicxml {

namespace {

// "C0 AF", for messages.
std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (char c : bytes) {
        if (!hex.empty()) hex += ' ';
        hex += digits[std::uint8_t(c) >> 4];
        hex += digits[std::uint8_t(c) & 15];
    }
    return hex;
}

struct Utf8Fault {
    std::size_t offset;
    std::string what;
};

// The first byte of the text that is not part of a well-formed UTF-8 sequence, and why. A
// character has one form only (C0 AF is an overlong slash), and none lies among the surrogates
// (ED A0 80) or beyond U+10FFFF (F4 90 80 80, or any byte from F5 on).
std::optional<Utf8Fault> FindUtf8Fault(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // Scores are mostly ASCII, which is passed 32 bytes at a time.
        std::uint64_t words[4];
        if (i + sizeof words <= text.size()) {
            std::memcpy(words, text.data() + i, sizeof words);
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080u) == 0) {
                i += sizeof words;
                continue;
            }
        }
        const auto lead = std::uint8_t(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The length of the sequence, and the range its second byte must lie in.
        std::size_t length = 0;
        std::uint8_t low = 0x80, high = 0xBF;
        const char* beyond = "an overlong form";
        if (lead < 0xC0)
            return Utf8Fault{i, "the byte " + Hex(text.substr(i, 1)) + " continues no character"};
        if (lead < 0xC2) {
            length = 2, low = 0xC0;  // every form of C0 and C1 is overlong
        } else if (lead < 0xE0) {
            length = 2;
        } else if (lead < 0xF0) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F, beyond = "a surrogate, which UTF-8 never holds";
        } else if (lead < 0xF5) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F, beyond = "beyond U+10FFFF";
        } else {
            return Utf8Fault{i, "the byte " + Hex(text.substr(i, 1)) + " is never part of UTF-8"};
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= text.size())
                return Utf8Fault{i, "the text ends inside the character " + Hex(text.substr(i))};
            const auto next = std::uint8_t(text[i + k]);
            if (next < 0x80 || next > 0xBF)
                return Utf8Fault{i,
                                 Hex(text.substr(i, k)) + " is cut short by " + Hex(text.substr(i + k, 1))};
            if (k == 1 && next < low)
                return Utf8Fault{i, Hex(text.substr(i, length)) + " is an overlong form"};
            if (k == 1 && next > high) return Utf8Fault{i, Hex(text.substr(i, length)) + " is " + beyond};
        }
        i += length;
    }
    return std::nullopt;
}

// The encoding the XML declaration at the start of the bytes names, with its offset; empty
// when there is no declaration or it names none. The declaration may be as long as it likes.
std::pair<std::string_view, std::size_t> DeclaredEncoding(std::string_view bytes) {
    if (bytes.compare(0, 5, "<?xml") != 0 || bytes.size() < 6 || !IsSpace(bytes[5])) return {};
    std::size_t at = 5;
    for (;;) {
        while (at < bytes.size() && IsSpace(bytes[at])) ++at;
        const std::size_t name = at;
        while (at < bytes.size() && std::isalpha(static_cast<unsigned char>(bytes[at]))) ++at;
        const std::string_view attribute = bytes.substr(name, at - name);
        while (at < bytes.size() && IsSpace(bytes[at])) ++at;
        if (attribute.empty() || at >= bytes.size() || bytes[at] != '=') return {};
        ++at;
        while (at < bytes.size() && IsSpace(bytes[at])) ++at;
        if (at >= bytes.size() || (bytes[at] != '"' && bytes[at] != '\'')) return {};
        const std::size_t close = bytes.find(bytes[at], at + 1);
        if (close == std::string_view::npos) return {};
        if (attribute == "encoding") return {bytes.substr(at + 1, close - at - 1), at + 1};
        at = close + 1;
    }
}

// Whether the name is one of the encodings of Unicode that are not ASCII at heart: a
// declaration readable as ASCII cannot be right about them, so the bytes are taken as UTF-8.
bool IsWideUnicode(std::string_view name) {
    std::string lower(name.substr(0, 6));
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.compare(0, 6, "utf-16") == 0 || lower.compare(0, 6, "utf-32") == 0 ||
           lower.compare(0, 5, "ucs-2") == 0 || lower.compare(0, 5, "ucs-4") == 0;
}

bool IsUtf8Name(std::string_view name) {
    if (name.size() != 5 && name.size() != 4) return false;
    std::string lower(name);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower == "utf-8" || lower == "utf8";
}

// An encoding name as XML allows one: a letter, then letters, digits, '.', '_' and '-'. Any
// other is not handed to the system.
bool IsEncodingName(std::string_view name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

bool StartsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void DecodeText(const std::string& bytes, std::string& held, std::string_view& text) {
    const std::string_view all = bytes;
    text = all;
    std::string encoding;  // for the system to convert; empty for UTF-8
    std::size_t mark = 0;
    using namespace std::string_view_literals;
    if (StartsWith(all, "\xFF\xFE"sv)) {
        encoding = "UTF-16LE", mark = 2;
    } else if (StartsWith(all, "\xFE\xFF"sv)) {
        encoding = "UTF-16BE", mark = 2;
    } else if (StartsWith(all, "\xEF\xBB\xBF"sv)) {
        mark = 3;
    } else if (StartsWith(all, "<\0?\0"sv)) {
        encoding = "UTF-16LE";
    } else if (StartsWith(all, "\0<\0?"sv)) {
        encoding = "UTF-16BE";
    }
    const bool utf16 = !encoding.empty();
    const auto [declared, at] = DeclaredEncoding(all);
    if (!utf16 && mark == 0 && !declared.empty() && !IsUtf8Name(declared) && !IsWideUnicode(declared)) {
        if (!IsEncodingName(declared))
            throw ImportError{"'" + std::string(declared) + "' is not the name of an encoding",
                              std::ptrdiff_t(at)};
        encoding = declared;
    }
    if (encoding.empty()) {
        text = all.substr(mark);
        if (const auto fault = FindUtf8Fault(text))
            throw ImportError{"not valid UTF-8: " + fault->what, std::ptrdiff_t(fault->offset)};
        return;
    }
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    const Conversion result = ConvertToUtf8(all.substr(mark), encoding, out);
    if (result == Conversion::UnknownEncoding)
        throw ImportError{
            "the declaration names the encoding " + encoding + ", which this system does not read",
            std::ptrdiff_t(at)};
    held = std::move(out);
    text = held;
    if (result == Conversion::Done) return;
    const std::string shown = utf16 ? "UTF-16" : encoding;
    const std::string fault = result == Conversion::Invalid
                                  ? "not valid " + shown + ": bytes that are no character of it"
                                  : "the " + shown + " text ends inside a character";
    // A fault before the first character lies on the first line, which a text of one empty
    // line gives.
    if (held.empty()) text = "\n";
    throw ImportError{fault, std::ptrdiff_t(held.size())};
}

}  // namespace fxhost::musicxml
