// Converting text to UTF-8 through the system: iconv, or on Windows its code pages.
#include "musicxml/reading/textconversion.h"

#ifdef _WIN32
#include <windows.h>

#include <cctype>
#else
#include <iconv.h>

#include <cerrno>
#endif

namespace fxhost::musicxml {

#ifdef _WIN32

namespace {

// The code page Windows converts text of the encoding with; 0 where it has none. "windows-1252"
// and "cp1252" are 1252, "iso-8859-2" is 28592.
UINT CodePageOf(std::string name) {
    // Prefixes and table names below are lowercase, so "Windows-1252" and "CP1252" match only
    // after this.
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto number = [](std::string_view digits) -> UINT {
        // Five digits at most, so the value stays within 99999 and cannot overflow; an empty or
        // non-digit rest gives 0, which the caller takes as no code page.
        if (digits.empty() || digits.size() > 5) return 0;
        UINT value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return 0;
            value = value * 10 + UINT(c - '0');
        }
        return value;
    };
    const std::string_view given = name;
    for (std::string_view prefix : {"iso-8859-", "iso8859-", "iso_8859-"})
        if (given.substr(0, prefix.size()) == prefix) {
            const UINT part = number(given.substr(prefix.size()));
            // Part n of ISO 8859 is page 28590 + n: "iso-8859-15" gives 28605. A part outside 1 to
            // 16 gives 0 rather than some unrelated page.
            return part >= 1 && part <= 16 ? 28590 + part : 0;
        }
    for (std::string_view prefix : {"windows-", "cp", "ibm"})
        if (given.substr(0, prefix.size()) == prefix) return number(given.substr(prefix.size()));
    static const struct {
        std::string_view name;
        UINT page;
    } named[] = {{"latin1", 28591},   {"l1", 28591},     {"us-ascii", 20127}, {"ascii", 20127},
                 {"shift_jis", 932},  {"euc-jp", 20932}, {"gb2312", 936},     {"gbk", 936},
                 {"big5", 950},       {"euc-kr", 51949}, {"koi8-r", 20866},   {"koi8-u", 21866},
                 {"macintosh", 10000}};
    for (const auto& known : named)
        if (given == known.name) return known.page;
    return 0;
}

}  // namespace

// Line by line, so that where a line does not convert, every line before it has.
Conversion ConvertToUtf8(std::string_view bytes, const std::string& encoding, std::string& out) {
    const bool utf16 = encoding == "UTF-16LE" || encoding == "UTF-16BE";
    const bool bigEndian = encoding == "UTF-16BE";
    const UINT page = utf16 ? 0 : CodePageOf(encoding);
    // Returns before `out` is touched. Page 0 must be refused here, as it means no match and not a
    // page to convert with.
    if (!utf16 && (page == 0 || !IsValidCodePage(page))) return Conversion::UnknownEncoding;
    // A unit cut in half at the end is converted no further than the whole units before it.
    const std::size_t whole = utf16 ? bytes.size() & ~std::size_t(1) : bytes.size();
    // Declared outside the loop so that its storage serves every line.
    std::wstring wide;
    for (std::size_t start = 0; start < whole;) {
        std::size_t next = start;
        wide.clear();
        if (utf16) {
            while (next < whole) {
                const auto first = static_cast<unsigned char>(bytes[next]);
                const auto second = static_cast<unsigned char>(bytes[next + 1]);
                // The bytes 00 41 are U+0041 in big-endian order, 41 00 in little-endian. The
                // line's end is sought in whole units, since a byte 0A may be half of another
                // character, as in U+0A05.
                const auto unit = wchar_t(bigEndian ? first << 8 | second : second << 8 | first);
                wide += unit;
                next += 2;
                if (unit == L'\n') break;
            }
        } else {
            next = bytes.find('\n', start);
            // The newline belongs to its line; a last line without one runs to the end.
            next = next == std::string_view::npos ? whole : next + 1;
            const int length = int(next - start);
            // The first call only measures, the second fills. The line holds at least one byte, so
            // 0 units can only mean failure.
            const int units =
                MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data() + start, length, nullptr, 0);
            if (units == 0) return Conversion::Invalid;
            wide.resize(std::size_t(units));
            MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data() + start, length, &wide[0], units);
        }
        const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), int(wide.size()),
                                             nullptr, 0, nullptr, nullptr);
        if (size == 0) {
            // A high surrogate as the very last unit, such as D83D, has lost its second half to
            // the cut: the text is truncated. Anywhere else an unpaired surrogate is invalid.
            // `wide` holds at least one unit here, so back() is allowed.
            const bool cutPair = next == whole && wide.back() >= 0xD800 && wide.back() < 0xDC00;
            return cutPair ? Conversion::Truncated : Conversion::Invalid;
        }
        // Appends, keeping what `out` held before the call and the lines already converted.
        const std::size_t used = out.size();
        out.resize(used + std::size_t(size));
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), int(wide.size()), &out[used], size,
                            nullptr, nullptr);
        start = next;
    }
    // Seven bytes of UTF-16 have six in whole units: those are converted, and the odd byte makes
    // the result Truncated.
    return whole == bytes.size() ? Conversion::Done : Conversion::Truncated;
}

#else

namespace {

// Closes the handle on every way out, also when growing `out` throws. A copy would close it twice.
struct Converter {
    iconv_t handle;
    ~Converter() { iconv_close(handle); }
};

}  // namespace

// Appends to `out`; unlike the code page branch it converts the input as one run, so on failure
// `out` keeps everything up to the character that failed, even part of a line.
Conversion ConvertToUtf8(std::string_view bytes, const std::string& encoding, std::string& out) {
    const iconv_t handle = iconv_open("UTF-8", encoding.c_str());
    if (handle == iconv_t(-1)) return Conversion::UnknownEncoding;
    const Converter converter{handle};
    std::size_t used = out.size();
    // A first guess at the room: 100 bytes get 166. The 16 keeps the size above zero, so that
    // doubling it always gains room.
    out.resize(used + bytes.size() + bytes.size() / 2 + 16);
    // Converts what is left, growing `out` as it fills; without input it ends the shift state.
    const auto convert = [&](char** from, std::size_t* left) {
        for (;;) {
            // Taken anew each round, because the resize may have moved the buffer.
            char* to = out.data() + used;
            std::size_t room = out.size() - used;
            const std::size_t done = iconv(converter.handle, from, left, &to, &room);
            used = std::size_t(to - out.data());
            if (done != std::size_t(-1)) return Conversion::Done;
            // iconv has advanced `from` and `left` past what it converted, so after E2BIG the next
            // round resumes there. EINVAL is a sequence cut off at the input's end.
            if (errno != E2BIG) return errno == EINVAL ? Conversion::Truncated : Conversion::Invalid;
            out.resize(out.size() * 2);
        }
    };
    // iconv takes its input through a pointer to non-const characters, but only reads them.
    char* from = const_cast<char*>(bytes.data());
    std::size_t left = bytes.size();
    Conversion result = convert(&from, &left);
    // Only after success, or the flush's own result would replace the failure.
    if (result == Conversion::Done) result = convert(nullptr, nullptr);
    // Drops the unused room, after a failure too.
    out.resize(used);
    return result;
}

#endif

}  // namespace fxhost::musicxml
