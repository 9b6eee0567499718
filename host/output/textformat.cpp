// Text and numbers as the host writes them.
#include "output/textformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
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

namespace {

// Places the exact path below handles: a value under 2^53 scaled by 10^9 stays under 2^83.
constexpr int ExactPlaces = 9;
constexpr std::uint32_t PowersOfTen[ExactPlaces + 1] = {1,      10,      100,      1000,      10000,
                                                        100000, 1000000, 10000000, 100000000, 1000000000};

// An unsigned number of 128 bits.
struct Wide {
    std::uint64_t high, low;
};

Wide Multiply(std::uint64_t a, std::uint32_t b) {
    const std::uint64_t lowPart = (a & 0xFFFFFFFFu) * b, highPart = (a >> 32) * b;
    const std::uint64_t low = lowPart + (highPart << 32);
    return {(highPart >> 32) + (low < lowPart ? 1 : 0), low};
}

bool Less(Wide a, Wide b) { return a.high < b.high || (a.high == b.high && a.low < b.low); }

// n / 2^shift rounded to the nearest integer, a tie to the even one, as the decimal expansion
// of a double is rounded when printed with few places; false when that does not fit 64 bits.
bool RoundedShift(Wide n, int shift, std::uint64_t& rounded) {
    if (shift >= 128) {
        rounded = 0;  // n is below 2^83, far below half of 2^shift
        return true;
    }
    // The quotient, the remainder and half the divisor, each in two words.
    Wide quotient, remainder, half;
    if (shift == 0) {
        quotient = n;
        remainder = half = {0, 0};
    } else if (shift < 64) {
        quotient = {n.high >> shift, (n.low >> shift) | (n.high << (64 - shift))};
        remainder = {0, n.low & ((std::uint64_t{1} << shift) - 1)};
        half = {0, std::uint64_t{1} << (shift - 1)};
    } else if (shift == 64) {
        quotient = {0, n.high};
        remainder = {0, n.low};
        half = {0, std::uint64_t{1} << 63};
    } else {
        quotient = {0, n.high >> (shift - 64)};
        remainder = {n.high & ((std::uint64_t{1} << (shift - 64)) - 1), n.low};
        half = {std::uint64_t{1} << (shift - 65), 0};
    }
    if (quotient.high != 0) return false;
    rounded = quotient.low;
    const bool up = shift > 0 && (Less(half, remainder) || (!Less(remainder, half) && (rounded & 1) != 0));
    if (up) {
        if (rounded == UINT64_MAX) return false;
        ++rounded;
    }
    return true;
}

// The exact rounding of |value| * 10^places to an integer; false where it needs the general
// path: more places than the table holds, values of 2^53 and above, infinities and NaN.
bool ScaledExactly(double value, int places, std::uint64_t& scaled) {
    if (places < 0 || places > ExactPlaces) return false;
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int exponent = int((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    // |value| = mantissa * 2^-shift, for normal and subnormal numbers alike.
    int shift = 1074;
    if (exponent != 0) {
        mantissa |= std::uint64_t{1} << 52;
        shift = 1075 - exponent;
    }
    if (shift < 0) return false;
    return RoundedShift(Multiply(mantissa, PowersOfTen[places]), shift, scaled);
}

// The general path: the standard library's correctly rounded text, without trailing zeros.
std::string DecimalByCharconv(double value, int places) {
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

}  // namespace

std::string Decimal(double value, int places) {
    std::uint64_t scaled;
    if (!ScaledExactly(value, places, scaled)) return DecimalByCharconv(value, places);
    if (scaled == 0) return "0";
    // Written backwards into the end of the buffer: the decimals without their trailing zeros,
    // the point, the whole part, the sign.
    std::uint64_t whole = scaled / PowersOfTen[places];
    std::uint64_t fraction = scaled % PowersOfTen[places];
    int decimals = places;
    while (decimals > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --decimals;
    }
    char buffer[32];
    char* start = buffer + sizeof buffer;
    for (int k = 0; k < decimals; ++k, fraction /= 10) *--start = char('0' + fraction % 10);
    if (decimals > 0) *--start = '.';
    do {
        *--start = char('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (std::signbit(value)) *--start = '-';
    return std::string(start, buffer + sizeof buffer);
}

}  // namespace fxhost
