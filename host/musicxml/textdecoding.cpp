// Decoding score bytes into UTF-8.
#include "textdecoding.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace fxhost::musicxml {

namespace {

// Turns score bytes into UTF-8 by a fixed order of tests in ToUtf8: first a byte order mark, then
// the declared encoding, last the bytes themselves. UTF-16 and the declared single-byte encodings
// are rebuilt code by code through AppendUtf8. Otherwise IsUtf8 decides whether the bytes can stay
// as they are, and RepairedUtf8 rebuilds them if not. Both judge by SequenceLength, so they agree
// on what counts as a sequence.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        // The lead byte takes the bits above the lowest six, and the next byte takes those six:
        // 0xE9 gives 0xC3 0xA9.
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

std::string FromUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) {
        const auto a = std::uint8_t(bytes[i]), b = std::uint8_t(bytes[i + 1]);
        return bigEndian ? std::uint32_t(a << 8 | b) : std::uint32_t(b << 8 | a);
    };
    // Starts behind the two bytes of the mark. The bound asks for a whole unit, so an odd last
    // byte is left out.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        std::uint32_t code = unit(i);
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size()) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half of a surrogate pair carries ten bits: 0xD83D and 0xDE00 give 0x10000 +
                // 0xF400 + 0x200 = 0x1F600.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                // Steps over the low half, which would otherwise be read again as a code of its
                // own.
                i += 2;
            }
        }
        AppendUtf8(out, code);
    }
    return out;
}

// The encoding named in the XML declaration, in lower case; empty when none is named.
std::string DeclaredEncoding(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, 256);
    if (head.compare(0, 5, "<?xml") != 0) return "";
    const auto end = head.find("?>");
    const auto at = head.find("encoding");
    // An "encoding" behind the end of the declaration belongs to the document's content and names
    // nothing.
    if (at == std::string_view::npos || (end != std::string_view::npos && at > end)) return "";
    const auto quote = head.find_first_of("\"'", at);
    if (quote == std::string_view::npos) return "";
    // The name ends at the same kind of quote that opened it, as XML allows either.
    const auto close = head.find(head[quote], quote + 1);
    if (close == std::string_view::npos) return "";
    std::string name(head.substr(quote + 1, close - quote - 1));
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The length of the UTF-8 sequence at `i`; 0 where the byte does not start a valid one.
std::size_t SequenceLength(std::string_view bytes, std::size_t i) {
    const auto byte = std::uint8_t(bytes[i]);
    const std::size_t length = byte < 0x80         ? 1
                               : (byte >> 5) == 6  ? 2
                               : (byte >> 4) == 14 ? 3
                               : (byte >> 3) == 30 ? 4
                                                   : 0;
    // A continuation byte in first place has length 0, and a sequence cut off by the end of the
    // bytes counts as none.
    if (length == 0 || i + length > bytes.size()) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((std::uint8_t(bytes[i + k]) >> 6) != 2) return 0;
    return length;
}

bool IsUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // Scores are mostly ASCII, which is passed 32 bytes at a time.
        std::uint64_t words[4];
        if (i + sizeof words <= bytes.size()) {
            std::memcpy(words, bytes.data() + i, sizeof words);
            // One set top bit in the 32 bytes fails the test. Then a single sequence is checked
            // below, and the block test is tried again from the next one.
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080u) == 0) {
                i += sizeof words;
                continue;
            }
        }
        const std::size_t length = SequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// UTF-8 as it is; where a byte does not belong to a valid sequence, read it as Latin-1.
std::string RepairedUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (std::size_t i = 0; i < bytes.size();) {
        if (const std::size_t length = SequenceLength(bytes, i)) {
            out.append(bytes, i, length);
            i += length;
        } else {
            // Only this one byte is converted, so the byte after it gets its own chance to start a
            // sequence: 0xE9 0x74 becomes 0xC3 0xA9 0x74.
            AppendUtf8(out, std::uint8_t(bytes[i]));
            ++i;
        }
    }
    return out;
}

}  // namespace

// The view points into `bytes` or into `held`, so it lasts only while that string is alive and
// unchanged.
std::string_view ToUtf8(const std::string& bytes, std::string& held) {
    if (bytes.size() >= 2 && std::uint8_t(bytes[0]) == 0xFF && std::uint8_t(bytes[1]) == 0xFE)
        return held = FromUtf16(bytes, false);
    if (bytes.size() >= 2 && std::uint8_t(bytes[0]) == 0xFE && std::uint8_t(bytes[1]) == 0xFF)
        return held = FromUtf16(bytes, true);
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return std::string_view(bytes).substr(3);
    const std::string encoding = DeclaredEncoding(bytes);
    if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "latin-1" ||
        encoding == "windows-1252" || encoding == "cp1252") {
        // Built apart from `held`, because `held` may be the very string the loop reads.
        std::string out;
        out.reserve(bytes.size() + bytes.size() / 8);
        for (char c : bytes) AppendUtf8(out, std::uint8_t(c));
        return held = std::move(out);
    }
    if (IsUtf8(bytes)) return bytes;
    return held = RepairedUtf8(bytes);
}

}  // namespace fxhost::musicxml
