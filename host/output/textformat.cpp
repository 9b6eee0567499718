// Text and numbers as the host writes them.
#include "output/textformat.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>

namespace fxhost {

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there starts none
// (overlong forms, surrogates and code points above U+10FFFF are not valid).
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = std::uint8_t(text[at]);
    if (byte < 0x80) return 1;
    const std::size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                               : byte >= 0xE0 && byte <= 0xEF ? 3
                               : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((std::uint8_t(text[at + k]) >> 6) != 2) return 0;
    const auto second = std::uint8_t(text[at + 1]);
    if (byte == 0xE0 && second < 0xA0) return 0;  // overlong
    if (byte == 0xED && second > 0x9F) return 0;  // surrogate
    if (byte == 0xF0 && second < 0x90) return 0;  // overlong
    if (byte == 0xF4 && second > 0x8F) return 0;  // above U+10FFFF
    return length;
}

// Calls `each(piece)` for every character of the text as UTF-8 (one piece a character).
template <typename Each>
void ForEachCharacter(std::string_view text, Each each) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i);
        if (length == 0) {
            const auto byte = std::uint8_t(text[i]);
            const char latin1[2] = {char(0xC0 | (byte >> 6)), char(0x80 | (byte & 0x3F))};
            each(std::string_view(latin1, 2));
            ++i;
        } else {
            each(text.substr(i, length));
            i += length;
        }
    }
}

}  // namespace

std::string AsUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachCharacter(text, [&](std::string_view piece) { out += piece; });
    return out;
}

std::string XmlText(std::string_view text) {
    // Most texts (numbers, names) need nothing done.
    if (std::all_of(text.begin(), text.end(), [](char c) {
            return std::uint8_t(c) >= 0x20 && std::uint8_t(c) < 0x80 && c != '&' && c != '<' && c != '>' &&
                   c != '"';
        }))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    ForEachCharacter(text, [&](std::string_view piece) {
        const char c = piece[0];
        if (piece.size() > 1) {
            // U+FFFE and U+FFFF are the two characters of three bytes that XML leaves out.
            if (piece != "\xEF\xBF\xBE" && piece != "\xEF\xBF\xBF") out += piece;
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else if (std::uint8_t(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
            out += c;
        }
    });
    return out;
}

std::string JsonString(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    ForEachCharacter(text, [&](std::string_view piece) {
        const char c = piece[0];
        if (piece.size() > 1) {
            out += piece;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (std::uint8_t(c) < 0x20) {
            out += "\\u00";
            out += hex[std::uint8_t(c) >> 4];
            out += hex[std::uint8_t(c) & 0xF];
        } else {
            out += c;
        }
    });
    return out + "\"";
}

std::string OneLineText(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = std::uint8_t(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string Decimal(double value, int places) {
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
    if (error != std::errc()) return "0";
    std::string text(buffer, end);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

}  // namespace fxhost
