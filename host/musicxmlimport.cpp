// Reading MusicXML: the score is walked part by part into a model of entries, expressions and
// measures, which is then laid down as host records in one fixed order, so that the same music
// always gives the same document, whatever order the file tells it in.
#include "musicxmlimport.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <numeric>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "host.h"

namespace fxhost {

namespace {

// A failure inside the importer: the message and, where known, the byte offset in the XML text
// that it concerns. It never leaves this file.
struct ImportError {
    std::string message;
    std::ptrdiff_t offset = -1;
};

[[noreturn]] void Fail(const pugi::xml_node& at, const std::string& message) {
    throw ImportError{message, at ? at.offset_debug() : -1};
}

[[noreturn]] void FailAnywhere(const std::string& message) { throw ImportError{message, -1}; }

// ---------------------------------------------------------------------------------------------
// Exact arithmetic on durations: quarters as fractions, so that triplets and changes of
// divisions add up without drift.

struct Fraction {
    std::int64_t num = 0;
    std::int64_t den = 1;
};

std::int64_t Checked(bool overflowed, std::int64_t value) {
    if (overflowed) FailAnywhere("durations too large or too fine to count exactly");
    return value;
}

Fraction Make(std::int64_t num, std::int64_t den) {
    if (den == 1) return {num, 1};  // most of what a score counts is whole
    if (den == 0) FailAnywhere("a duration divided by zero");
    if (den < 0) num = -num, den = -den;
    const std::int64_t divisor = std::gcd(num < 0 ? -num : num, den);
    return divisor > 1 ? Fraction{num / divisor, den / divisor} : Fraction{num, den};
}

std::int64_t Mul(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    const bool overflowed = __builtin_mul_overflow(a, b, &r);
    return Checked(overflowed, r);
}

std::int64_t Add(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    const bool overflowed = __builtin_add_overflow(a, b, &r);
    return Checked(overflowed, r);
}

Fraction operator+(Fraction a, Fraction b) {
    if (a.den == 1 && b.den == 1) return {Add(a.num, b.num), 1};
    const std::int64_t common = std::gcd(a.den, b.den);
    return Make(Add(Mul(a.num, b.den / common), Mul(b.num, a.den / common)), Mul(a.den, b.den / common));
}
Fraction operator-(Fraction a, Fraction b) { return a + Fraction{-b.num, b.den}; }
Fraction operator*(Fraction a, Fraction b) {
    if (a.den == 1 && b.den == 1) return {Mul(a.num, b.num), 1};
    // Cross-cancelled first, so that products stay small; the divisors are never 0 since
    // denominators are not.
    const std::int64_t g1 = std::gcd(a.num < 0 ? -a.num : a.num, b.den);
    const std::int64_t g2 = std::gcd(b.num < 0 ? -b.num : b.num, a.den);
    return Make(Mul(a.num / g1, b.num / g2), Mul(a.den / g2, b.den / g1));
}
Fraction operator/(Fraction a, Fraction b) { return a * Make(b.den, b.num); }
bool operator<(Fraction a, Fraction b) { return (b - a).num > 0; }
bool operator==(Fraction a, Fraction b) { return a.num == b.num && a.den == b.den; }

// Nearest whole number, halves rounded up: 341.5 gives 342, -0.5 gives 0.
std::int64_t Round(Fraction f) {
    const std::int64_t twice = Add(Mul(2, f.num), f.den);
    const std::int64_t den = Mul(2, f.den);
    return twice / den - ((twice % den != 0) && (twice < 0) ? 1 : 0);
}

constexpr std::int64_t EduPerQuarter = 1024;

// ---------------------------------------------------------------------------------------------
// Text

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Texts are views into the parsed document rather than copies: most are read once, as numbers.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The element's text, trimmed. It ends at a NUL, so it is measured while it is trimmed.
std::string_view Text(const pugi::xml_node& node) {
    const char* text = node.child_value();
    while (IsSpace(*text)) ++text;
    const char* end = text;
    for (const char* at = text; *at; ++at)
        if (!IsSpace(*at)) end = at + 1;
    return {text, std::size_t(end - text)};
}

// Text that the score shows, without the control characters XML does not allow.
std::string Shown(std::string_view text) {
    std::string shown;
    for (char c : text)
        if (std::uint8_t(c) >= 0x20 || c == '\t' || c == '\n') shown += c;
    return shown;
}

bool IsElement(const pugi::xml_node& node) { return node.type() == pugi::node_element; }

// Whether the node's name is `name`, compared where it lies: most names differ in their first
// letter, so measuring the node's name first would cost more than the comparison.
bool NameIs(const char* nodeName, std::string_view name) {
    for (char c : name)
        if (*nodeName++ != c) return false;
    return *nodeName == '\0';
}

bool Named(const char* name, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view known) { return NameIs(name, known); });
}

bool Named(const pugi::xml_node& node, std::initializer_list<std::string_view> names) {
    return Named(node.name(), names);
}

std::string Quoted(const pugi::xml_node& node) { return std::string("<") + node.name() + ">"; }

[[noreturn]] void FailUnknown(const pugi::xml_node& child) {
    Fail(child, Quoted(child.parent()) + " holds an unknown element " + Quoted(child));
}

// Calls `visit` with each element child of `node` and its name, in order. Each question to a
// node is a call into the parser's library, so the walk asks a child for its name alone: below an
// element the parser makes only elements, which have names, and text (ParseXml makes no comments
// or processing instructions), so a child without a name is text or the end of the children.
template <typename Visit>
void ForEachElement(const pugi::xml_node& node, Visit visit) {
    for (pugi::xml_node child = node.first_child();; child = child.next_sibling()) {
        const char* name = child.name();
        if (*name != '\0')
            visit(child, name);
        else if (child.type() == pugi::node_null)
            return;
    }
}

// Every element child of `node` must be one of `known`.
void CheckChildren(const pugi::xml_node& node, std::initializer_list<std::string_view> known) {
    ForEachElement(node, [&](const pugi::xml_node& child, const char* name) {
        if (!Named(name, known)) FailUnknown(child);
    });
}

// The parser's library makes each node by a call, even an empty one; copies of this one are made
// without.
const pugi::xml_node NoNode;

// A child that FindChildren found, or none. It knows by itself whether it was found: asking an
// empty node would be a call too, and a note's children are asked about many times.
class Child {
public:
    Child() = default;
    explicit Child(const pugi::xml_node& node) : node_(node), found_(true) {}
    explicit operator bool() const { return found_; }
    operator const pugi::xml_node&() const { return node_; }

private:
    pugi::xml_node node_ = NoNode;
    bool found_ = false;
};

// A child name an element may hold, and the member of `Children` that keeps the first child of
// that name; none for a name that is allowed but not read.
template <typename Children>
struct ChildName {
    std::string_view name;
    Child Children::*first = nullptr;
};

// The child names an element may hold, indexed by first letter: finding a name compares it with
// the names of its letter alone, mostly one or two, where a score's notes hold many children.
template <typename Children, std::size_t N>
class ChildNames {
public:
    static_assert(N < 255, "entries are numbered in a byte");
    constexpr explicit ChildNames(const ChildName<Children> (&names)[N]) {
        for (std::size_t i = N; i-- > 0;) {
            names_[i] = names[i];
            const std::uint8_t letter = Letter(names[i].name.data());
            next_[i] = first_[letter];
            first_[letter] = std::uint8_t(i + 1);
        }
    }
    // The entry for a name; none when the element may not hold it.
    const ChildName<Children>* Find(const char* name) const {
        for (std::uint8_t at = first_[Letter(name)]; at != 0; at = next_[at - 1])
            if (NameIs(name, names_[at - 1].name)) return &names_[at - 1];
        return nullptr;
    }

private:
    static constexpr std::uint8_t Letter(const char* name) { return std::uint8_t(name[0]); }
    ChildName<Children> names_[N]{};
    std::array<std::uint8_t, 256> first_{};  // by letter: 1 + the index of its first name, 0 for none
    std::array<std::uint8_t, N> next_{};     // 1 + the index of the next name of the same letter
};

// ChildNames from a list, its length counted by the compiler.
template <typename Children, std::size_t N>
constexpr ChildNames<Children, N> Names(const ChildName<Children> (&names)[N]) {
    return ChildNames<Children, N>(names);
}

// The children of an element, found in one walk rather than a search per name: in the members
// that `names` gives, the first child of each name, and in `unknown` the first element child
// whose name is not in `names`.
template <typename Children, std::size_t N>
Children FindChildren(const pugi::xml_node& node, const ChildNames<Children, N>& names) {
    Children children;
    ForEachElement(node, [&](const pugi::xml_node& child, const char* name) {
        const ChildName<Children>* known = names.Find(name);
        if (!known) {
            if (!children.unknown) children.unknown = Child(child);
        } else if (known->first && !(children.*known->first)) {
            children.*known->first = Child(child);
        }
    });
    return children;
}

// The same, failing at the first child of an unknown name.
template <typename Children, std::size_t N>
Children ReadChildren(const pugi::xml_node& node, const ChildNames<Children, N>& names) {
    Children children = FindChildren(node, names);
    if (children.unknown) FailUnknown(children.unknown);
    return children;
}

// `first` and the later siblings of its name: every child of that name, in order.
template <typename Visit>
void EachNamed(const Child& first, const char* name, Visit visit) {
    if (!first) return;
    for (pugi::xml_node node = first; node; node = node.next_sibling(name)) visit(node);
}

// A decimal number as MusicXML writes it ("-1", "2.5", "+3"), exactly.
std::optional<Fraction> ParseDecimal(std::string_view text) {
    // Most numbers of a score are a digit or two, which need none of the rules below.
    if (!text.empty() && text.size() <= 9 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::int64_t whole = 0;
        for (char c : text) whole = whole * 10 + (c - '0');
        return Fraction{whole, 1};
    }
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t num = 0, den = 1;
    int digits = 0, fraction = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        if (digits >= 15 || fraction >= 9) {
            // Beyond what any score needs: only trailing fractional digits are dropped.
            if (point && fraction >= 9) continue;
            return std::nullopt;
        }
        num = num * 10 + (c - '0');
        ++digits;
        if (point) den *= 10, ++fraction;
    }
    if (digits == 0) return std::nullopt;
    return Make(negative ? -num : num, den);
}

std::string Number(double value) {
    std::ostringstream text;
    if (value == double(std::int64_t(value)))
        text << std::int64_t(value);
    else
        text << value;
    return text.str();
}

std::string Range(double low, double high) { return "from " + Number(low) + " to " + Number(high); }

Fraction DecimalOf(const pugi::xml_node& node, std::string_view text, double low, double high,
                   std::string_view what) {
    const auto value = ParseDecimal(text);
    if (!value) Fail(node, std::string(what) + " must be a number, not '" + std::string(text) + "'");
    const double number = double(value->num) / double(value->den);
    if (number < low || number > high)
        Fail(node, std::string(what) + " must be " + Range(low, high) + ", not " + std::string(text));
    return *value;
}

// `what` names the number in messages; without it, the element is named.
int IntegerOf(const pugi::xml_node& node, std::string_view text, int low, int high,
              std::string_view what = {}) {
    const auto value = ParseDecimal(text);
    if (value && value->den == 1 && value->num >= low && value->num <= high) return int(value->num);
    // Messages are made only here, off the path of a number that is as it should be.
    const std::string subject = what.empty() ? Quoted(node) : std::string(what);
    if (!value || value->den != 1)
        Fail(node, subject + " must be a whole number, not '" + std::string(text) + "'");
    Fail(node, subject + " must be " + Range(low, high) + ", not " + std::string(text));
}

// The element's own number: <octave>4</octave>.
int IntegerElement(const pugi::xml_node& node, int low, int high) {
    return IntegerOf(node, Text(node), low, high);
}

void PutWord(RecordBytes& record, std::size_t offset, int value) {
    const auto word = std::uint16_t(value);
    record[offset] = std::uint8_t(word);
    record[offset + 1] = std::uint8_t(word >> 8);
}

void PutLong(RecordBytes& record, std::size_t offset, std::int32_t value) {
    std::memcpy(&record[offset], &value, sizeof value);
}

// Raw texts carry Enigma tags, so a caret of the text itself is written twice.
std::string EnigmaEscaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        escaped += c;
        if (c == '^') escaped += '^';
    }
    return escaped;
}

// ---------------------------------------------------------------------------------------------
// Bytes to UTF-8 XML text. The parser reads UTF-8; other encodings are turned into it here, so
// that the byte offsets it reports fall into text whose lines are known.

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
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
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        std::uint32_t code = unit(i);
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size()) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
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
    if (at == std::string_view::npos || (end != std::string_view::npos && at > end)) return "";
    const auto quote = head.find_first_of("\"'", at);
    if (quote == std::string_view::npos) return "";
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
            AppendUtf8(out, std::uint8_t(bytes[i]));
            ++i;
        }
    }
    return out;
}

// The bytes as UTF-8 text. Bytes that are UTF-8 already are read where they are, without a
// copy; the text of others is made in `held`, which may itself be `bytes`.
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
        std::string out;
        out.reserve(bytes.size() + bytes.size() / 8);
        for (char c : bytes) AppendUtf8(out, std::uint8_t(c));
        return held = std::move(out);
    }
    if (IsUtf8(bytes)) return bytes;
    return held = RepairedUtf8(bytes);
}

// ---------------------------------------------------------------------------------------------
// Compressed scores: a zip archive whose META-INF/container.xml names the score inside.

constexpr zip_uint64_t LargestArchivedFile = 64u << 20;

struct ZipArchive {
    zip_t* archive = nullptr;
    ~ZipArchive() {
        if (archive) zip_discard(archive);
    }
};

// The archived file's bytes; nullopt when the archive does not hold it.
std::optional<std::string> ReadArchived(zip_t* archive, const std::string& entry, const std::string& name) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, entry.c_str(), 0, &stat) != 0) return std::nullopt;
    if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > LargestArchivedFile)
        FailAnywhere(name + " is too large to read");
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen(archive, entry.c_str(), 0), zip_fclose);
    if (!file) FailAnywhere(name + " cannot be read from the archive");
    std::string bytes(std::size_t(stat.size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const zip_int64_t got = zip_fread(file.get(), &bytes[done], bytes.size() - done);
        if (got <= 0) FailAnywhere(name + " cannot be read from the archive (damaged)");
        done += std::size_t(got);
    }
    // A file longer than its directory says is damaged too.
    char extra = 0;
    if (zip_fread(file.get(), &extra, 1) != 0) FailAnywhere(name + " is damaged in the archive");
    return bytes;
}

bool IsArchive(const std::string& bytes) {
    return bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04") == 0;
}

// Line numbers of byte offsets in a text.
class Lines {
public:
    explicit Lines(std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') breaks_.push_back(i);
    }
    int LineOf(std::ptrdiff_t offset) const {
        return int(std::lower_bound(breaks_.begin(), breaks_.end(), std::size_t(offset)) - breaks_.begin()) +
               1;
    }

private:
    std::vector<std::size_t> breaks_;
};

// Parses XML text into `document`, failing at the first fault. An element's text is kept in the
// element rather than in a node of its own, which reads the same (the importer reads text only
// by child_value()) with far fewer nodes to make and walk: most elements of a score hold text.
// Comments and processing instructions are left out, as ForEachElement expects.
void ParseXml(pugi::xml_document& document, std::string_view text) {
    const pugi::xml_parse_result parsed = document.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_embed_pcdata, pugi::encoding_utf8);
    if (!parsed) {
        std::string what = parsed.description();
        if (!what.empty()) what[0] = char(std::tolower(static_cast<unsigned char>(what[0])));
        throw ImportError{"not well-formed XML: " + what, parsed.offset};
    }
}

// ---------------------------------------------------------------------------------------------
// The score as read, before it becomes records.

struct Pitch {
    int diatonic = 0;  // octave * 7 + step from C, at concert pitch
    int alter = 0;     // semitones
    bool tie = false;
    bool accidental = false;
};

struct Articulation {
    int kind = 0;  // index in ArticulationKinds
    int inverted = 0;
    int shape = 0;
    bool operator<(const Articulation& o) const {
        return std::tie(kind, inverted, shape) < std::tie(o.kind, o.inverted, o.shape);
    }
    bool operator==(const Articulation& o) const {
        return kind == o.kind && inverted == o.inverted && shape == o.shape;
    }
};

struct Tuplet {
    int actual = 0, unit = 0, normal = 0;
};

struct Entry {
    int staff = 0, measure = 0, layer = 0;
    Fraction start;  // quarters from the measure's start
    std::int32_t position = 0;
    std::int16_t duration = 0;  // EDU, as written: tuplets keep their written value
    bool rest = false;
    // Its notes: `noteCount` of the reader's pitches from `firstNote`. A chord's notes are read one
    // after another into the entry read last, so they lie together.
    std::size_t firstNote = 0;
    int noteCount = 0;
    std::vector<Articulation> articulations;
    std::optional<Tuplet> tuplet;
};

struct Expression {
    int measure = 0, staff = 0;
    std::int32_t position = 0;
    bool dynamics = false;
    std::string text;
};

struct ClefShape {
    char sign = 'G';
    int line = 2;
    int octave = 0;
    bool operator==(const ClefShape& o) const {
        return sign == o.sign && line == o.line && octave == o.octave;
    }
};

struct ClefChange {
    int measure = 0;
    Fraction at;
    int clef = 0;
};

struct Measure {
    std::optional<std::int16_t> width;
    std::string number;
    bool numbered = false;
    bool implicit = false;
    std::optional<std::int16_t> key;
    std::optional<std::pair<int, int>> time;  // beats and beat type
    Fraction end;                             // the latest point any part reaches
    pugi::xml_node node;
};

// The staff's transposition: what is added to written notes to give concert pitch.
struct Transposition {
    int diatonic = 0;
    int chromatic = 0;
    bool operator==(const Transposition& o) const {
        return diatonic == o.diatonic && chromatic == o.chromatic;
    }
};

struct Staff {
    int partStaff = 0, partStaves = 1;
    std::string name;  // for the part's first staff
    bool named = false;
    std::optional<Transposition> transposition;  // the staff record's
    std::vector<ClefChange> clefs;
};

// ---------------------------------------------------------------------------------------------

// The children of a note.
struct NoteChildren {
    Child grace, chord, pitch, unpitched, rest, tie, duration, voice, type, accidental, timeModification,
        staff, notations, lyric, unknown;
};
constexpr auto NoteNames = Names<NoteChildren>({{"grace", &NoteChildren::grace},
                                                {"cue"},
                                                {"chord", &NoteChildren::chord},
                                                {"pitch", &NoteChildren::pitch},
                                                {"unpitched", &NoteChildren::unpitched},
                                                {"rest", &NoteChildren::rest},
                                                {"tie", &NoteChildren::tie},
                                                {"duration", &NoteChildren::duration},
                                                {"instrument"},
                                                {"footnote"},
                                                {"level"},
                                                {"voice", &NoteChildren::voice},
                                                {"type", &NoteChildren::type},
                                                {"dot"},
                                                {"accidental", &NoteChildren::accidental},
                                                {"time-modification", &NoteChildren::timeModification},
                                                {"stem"},
                                                {"notehead"},
                                                {"notehead-text"},
                                                {"staff", &NoteChildren::staff},
                                                {"beam"},
                                                {"notations", &NoteChildren::notations},
                                                {"lyric", &NoteChildren::lyric},
                                                {"play"},
                                                {"listen"}});

// What the document leaves out of the score, with how often; looked up by views, so that
// counting one more makes no string.
using Skipped = std::map<std::string, int, std::less<>>;

class Reader {
public:
    Reader(const pugi::xml_node& root, Skipped& skipped) : root_(root), skipped_(skipped) {}

    Document Read();

private:
    struct Part {
        std::string id;
        pugi::xml_node scorePart, part;
        int firstStaff = 0, staves = 1;
        std::vector<pugi::xml_node> measures;
        // (staff in part, voice) -> layer
        std::map<std::pair<int, int>, int> layers;
    };

    // A tuplet being read in one layer of one staff.
    struct OpenTuplet {
        int number = 1;
        std::size_t first = 0;  // entry index
        int actual = 1, normal = 1;
        Fraction accumulated;  // written EDU so far
        bool implicit = false;
        bool nested = false;      // inside another: kept out of the records
        std::int64_t target = 0;  // for an implicit group: the written EDU it spans
    };

    void ReadPartList();
    void Survey(Part& part);
    void ReadPart(Part& part, int partIndex);
    void ReadAttributes(Part& part, const pugi::xml_node& attributes, int measure, const Fraction& cursor);
    void ReadNote(Part& part, const pugi::xml_node& note, const NoteChildren& children, int measure,
                  Fraction& cursor, Fraction& end);
    void ReadDirection(Part& part, const pugi::xml_node& direction, int measure, const Fraction& cursor);
    void CloseTuplets(std::vector<OpenTuplet>& open, bool all);
    int ClefIndex(const ClefShape& shape);
    Pitch ReadPitch(const pugi::xml_node& pitch, bool unpitched, const Transposition& transposition);
    void Skip(std::string_view what) {
        auto found = skipped_.find(what);
        if (found == skipped_.end()) found = skipped_.emplace(what, 0).first;
        ++found->second;
    }
    Document Build();

    pugi::xml_node root_;
    Skipped& skipped_;
    std::vector<Part> parts_;
    std::vector<Staff> staves_;  // staff n at index n - 1
    std::vector<Measure> measures_;
    std::vector<Entry> entries_;
    std::vector<Pitch> pitches_;  // of every entry, in the order read
    std::vector<Expression> expressions_;
    std::vector<ClefShape> clefShapes_;

    // What the survey found of the part it looked at last, which is read next: the element
    // children of its measures with their names, in order (those of measure m end at
    // childEnds_[m]), so that reading them asks the parser no more, and the children of its notes.
    std::vector<std::pair<pugi::xml_node, const char*>> children_;
    std::vector<std::size_t> childEnds_;
    std::vector<NoteChildren> notes_;

    // Per part, while it is read.
    Fraction divisions_;
    std::map<int, Transposition> transpositions_;                     // by staff in part, in force
    std::map<std::pair<int, int>, std::vector<OpenTuplet>> tuplets_;  // by (staff, layer)
    std::optional<std::size_t> chordBase_;
};

constexpr int MaxStavesPerPart = 16;
constexpr int MaxStaves = 999;
constexpr int MaxMeasures = 32767;
constexpr int MaxNotesPerEntry = EXENTRY_NOTE_SLOTS;
constexpr int Layers = 4;

const ClefShape StandardClefs[] = {{'G', 2, 0}, {'C', 3, 0}, {'C', 4, 0}, {'F', 4, 0}};

// The clef's offset as the host adds it to displacements: 0 for the treble clef, -6 for the alto
// clef, -12 for the bass clef: minus how far middle C sits above its place on a treble staff.
std::int16_t ClefOffset(const ClefShape& clef) {
    int reference = 0;  // the clef's own note, in steps from middle C
    switch (clef.sign) {
        case 'G':
            reference = 4;
            break;
        case 'F':
            reference = -4;
            break;
        case 'C':
            reference = 0;
            break;
        default:
            return 0;
    }
    const int middleC = (clef.line - 3) * 2 - (reference + 7 * clef.octave);  // from the middle line
    return std::int16_t(-6 - middleC);
}

// Written value in EDU of a note type: "quarter" is 1024.
std::optional<std::int64_t> TypeValue(std::string_view type) {
    static const std::pair<const char*, std::int64_t> values[] = {
        {"1024th", 4},   {"512th", 8},    {"256th", 16},   {"128th", 32},     {"64th", 64},
        {"32nd", 128},   {"16th", 256},   {"eighth", 512}, {"quarter", 1024}, {"half", 2048},
        {"whole", 4096}, {"breve", 8192}, {"long", 16384}, {"maxima", 32768}};
    for (const auto& [name, value] : values)
        if (type == name) return value;
    return std::nullopt;
}

void Reader::ReadPartList() {
    pugi::xml_node partList;
    CheckChildren(root_, {"work", "movement-number", "movement-title", "identification", "defaults", "credit",
                          "part-list", "part"});
    for (pugi::xml_node child : root_.children("part-list")) {
        if (partList) Fail(child, "the score has two <part-list> elements");
        partList = child;
    }
    if (!partList) Fail(root_, "the score has no <part-list>");
    CheckChildren(partList, {"part-group", "score-part"});
    std::set<std::string> ids;
    for (pugi::xml_node scorePart : partList.children("score-part")) {
        const std::string id = scorePart.attribute("id").value();
        if (id.empty()) Fail(scorePart, "<score-part> has no id");
        if (!ids.insert(id).second) Fail(scorePart, "part " + id + " is listed twice");
        CheckChildren(scorePart, {"identification", "part-link", "part-name", "part-name-display",
                                  "part-abbreviation", "part-abbreviation-display", "group",
                                  "score-instrument", "player", "midi-device", "midi-instrument"});
        Part part;
        part.id = id;
        part.scorePart = scorePart;
        parts_.push_back(part);
    }
    if (parts_.empty()) Fail(partList, "the score lists no parts");
    for (pugi::xml_node node : root_.children("part")) {
        const std::string id = node.attribute("id").value();
        auto found = std::find_if(parts_.begin(), parts_.end(), [&](const Part& p) { return p.id == id; });
        if (found == parts_.end())
            Fail(node, "part " + (id.empty() ? "without an id" : id) + " is not in the <part-list>");
        if (found->part) Fail(node, "part " + id + " is given twice");
        found->part = node;
    }
    for (const Part& part : parts_)
        if (!part.part) Fail(part.scorePart, "part " + part.id + " is listed but has no music");
}

// The first look at a part: its measures, how many staves it has and which voices each staff
// holds, so that the voices can be given their layers before any note is read. The same walk
// finds, for ReadPart, the children of the measures and those of their notes.
void Reader::Survey(Part& part) {
    children_.clear();
    childEnds_.clear();
    notes_.clear();
    CheckChildren(part.part, {"measure"});
    int staves = 1;
    std::map<int, std::set<int>> voices;  // by staff in part
    std::map<std::pair<int, int>, pugi::xml_node> firstNote;
    std::pair<int, int> previous;  // the staff and voice of the note before, which most notes share
    auto staffOf = [&](const pugi::xml_node& holder) {
        const pugi::xml_node staff = holder.child("staff");
        return staff ? IntegerElement(staff, 1, MaxStavesPerPart) : 1;
    };
    for (pugi::xml_node measure : part.part.children("measure")) {
        part.measures.push_back(measure);
        if (int(part.measures.size()) > MaxMeasures)
            Fail(measure, "the score has more than " + std::to_string(MaxMeasures) + " measures");
        ForEachElement(measure, [&](const pugi::xml_node& child, const char* name) {
            children_.emplace_back(child, name);
            if (Named(name, {"note"})) {
                // An unknown child fails when the note is read.
                const NoteChildren& note = notes_.emplace_back(FindChildren(child, NoteNames));
                const int staff = note.staff ? IntegerElement(note.staff, 1, MaxStavesPerPart) : 1;
                staves = std::max(staves, staff);
                if (note.grace || note.chord) return;
                const int voice = note.voice ? IntegerElement(note.voice, 1, 99) : 1;
                if (std::make_pair(staff, voice) == previous) return;
                previous = {staff, voice};
                if (voices[staff].insert(voice).second) firstNote[previous] = child;
            } else if (Named(name, {"attributes"})) {
                for (pugi::xml_node count : child.children("staves"))
                    staves = std::max(staves, IntegerElement(count, 1, MaxStavesPerPart));
                for (pugi::xml_node numbered : child.children())
                    if (numbered.attribute("number") && Named(numbered, {"clef", "transpose", "key"}))
                        staves = std::max(staves, IntegerOf(numbered, numbered.attribute("number").value(), 1,
                                                            MaxStavesPerPart, "the staff number"));
            } else if (Named(name, {"direction", "forward"})) {
                staves = std::max(staves, staffOf(child));
            }
        });
        childEnds_.push_back(children_.size());
    }
    if (part.measures.empty()) Fail(part.part, "part " + part.id + " has no measures");
    part.staves = staves;
    // Voices keep the layers their numbers give when they stay within the four of their staff
    // (voices 1-4 on the first staff, 5-8 on the second, ...); otherwise they take the layers in
    // the order of their numbers.
    for (const auto& [staff, numbers] : voices) {
        if (int(numbers.size()) > Layers) {
            auto fifth = std::next(numbers.begin(), Layers);
            Fail(firstNote[{staff, *fifth}], "staff " + std::to_string(staff) + " of part " + part.id +
                                                 " has " + std::to_string(numbers.size()) +
                                                 " voices, more than its " + std::to_string(Layers) +
                                                 " layers");
        }
        const int base = (staff - 1) * Layers;
        const bool own = std::all_of(numbers.begin(), numbers.end(),
                                     [&](int voice) { return voice > base && voice <= base + Layers; });
        int rank = 0;
        for (int voice : numbers) part.layers[{staff, voice}] = own ? voice - base - 1 : rank++;
    }
}

int Reader::ClefIndex(const ClefShape& shape) {
    auto found = std::find(clefShapes_.begin(), clefShapes_.end(), shape);
    if (found != clefShapes_.end()) return int(found - clefShapes_.begin());
    clefShapes_.push_back(shape);
    return int(clefShapes_.size()) - 1;
}

// The children of <pitch>, and those of <unpitched>, which has no alteration.
struct PitchChildren {
    Child step, alter, octave, unknown;
};
constexpr auto PitchNames = Names<PitchChildren>(
    {{"step", &PitchChildren::step}, {"alter", &PitchChildren::alter}, {"octave", &PitchChildren::octave}});
constexpr auto UnpitchedNames = Names<PitchChildren>(
    {{"display-step", &PitchChildren::step}, {"display-octave", &PitchChildren::octave}});

Pitch Reader::ReadPitch(const pugi::xml_node& pitch, bool unpitched, const Transposition& transposition) {
    const PitchChildren children =
        unpitched ? ReadChildren(pitch, UnpitchedNames) : ReadChildren(pitch, PitchNames);
    if (!children.step) Fail(pitch, Quoted(pitch) + " has no " + (unpitched ? "<display-step>" : "<step>"));
    if (!children.octave)
        Fail(pitch, Quoted(pitch) + " has no " + (unpitched ? "<display-octave>" : "<octave>"));
    const pugi::xml_node stepNode = children.step;
    const pugi::xml_node octaveNode = children.octave;
    const std::string_view stepText = Text(stepNode);
    constexpr std::string_view letters = "CDEFGAB";
    if (stepText.size() != 1 || letters.find(stepText[0]) == std::string_view::npos)
        Fail(stepNode,
             Quoted(stepNode) + " must be a letter from A to G, not '" + std::string(stepText) + "'");
    const int step = int(letters.find(stepText[0]));
    const int octave = IntegerElement(octaveNode, 0, 9);
    int alter = 0;
    if (children.alter) {
        const pugi::xml_node alterNode = children.alter;
        const Fraction exact = DecimalOf(alterNode, Text(alterNode), -3.5, 3.5, "<alter>");
        alter = int(Round(exact));
        if (exact.den != 1) Skip("microtone");
    }
    // Written to concert pitch.
    Pitch result;
    const int written = octave * 7 + step;
    result.diatonic = written + transposition.diatonic;
    const int semitones = octave * 12 + StepSemitones(step) + alter + transposition.chromatic;
    result.alter = semitones - (FloorDiv(result.diatonic, 7) * 12 + StepSemitones(result.diatonic));
    return result;
}

void Reader::ReadAttributes(Part& part, const pugi::xml_node& attributes, int measure,
                            const Fraction& cursor) {
    CheckChildren(attributes,
                  {"footnote", "level", "divisions", "key", "time", "staves", "part-symbol", "instruments",
                   "clef", "staff-details", "transpose", "for-part", "directive", "measure-style"});
    auto staffOf = [&](const pugi::xml_node& node) {
        const pugi::xml_attribute number = node.attribute("number");
        return number ? IntegerOf(node, number.value(), 1, MaxStavesPerPart, "the staff number") : 0;
    };
    // A transposition applies to the key beside it, which comes first in the element.
    for (pugi::xml_node transpose : attributes.children("transpose")) {
        CheckChildren(transpose, {"diatonic", "chromatic", "octave-change", "double"});
        const pugi::xml_node chromaticNode = transpose.child("chromatic");
        if (!chromaticNode) Fail(transpose, "<transpose> has no <chromatic>");
        const int chromatic = IntegerElement(chromaticNode, -48, 48);
        const pugi::xml_node diatonicNode = transpose.child("diatonic");
        // Without a diatonic interval, the usual spelling of the chromatic one: -2 is a second.
        const int diatonic =
            diatonicNode ? IntegerElement(diatonicNode, -28, 28) : int(Round(Make(chromatic * 7, 12)));
        const pugi::xml_node octaveNode = transpose.child("octave-change");
        const int octaves = octaveNode ? IntegerElement(octaveNode, -4, 4) : 0;
        if (transpose.child("double")) Skip("transpose double");
        const Transposition sounding{diatonic + 7 * octaves, chromatic + 12 * octaves};
        // Written minus concert, in steps and in fifths of key.
        const int interval = -sounding.diatonic;
        const int alteration = 7 * -sounding.chromatic - 12 * interval;
        if (interval < -128 || interval > 127 || alteration < -8 || alteration > 7)
            Fail(transpose, "this transposition is out of the range the staff record holds");
        const int only = staffOf(transpose);
        for (int staff = 1; staff <= part.staves; ++staff) {
            if (only && staff != only) continue;
            transpositions_[staff] = sounding;
            Staff& record = staves_[std::size_t(part.firstStaff + staff - 2)];
            if (!record.transposition)
                record.transposition = sounding;
            else if (!(*record.transposition == sounding))
                Skip("change of transposition");
        }
    }
    for (pugi::xml_node child : attributes.children()) {
        if (!IsElement(child)) continue;
        if (Named(child, {"divisions"})) {
            divisions_ = DecimalOf(child, Text(child), 0, 1e9, "<divisions>");
            if (divisions_.num <= 0) Fail(child, "<divisions> must be above 0");
        } else if (Named(child, {"key"})) {
            CheckChildren(
                child, {"cancel", "fifths", "mode", "key-step", "key-alter", "key-accidental", "key-octave"});
            const pugi::xml_node fifthsNode = child.child("fifths");
            if (!fifthsNode) {
                Skip("non-traditional key");
                continue;
            }
            const int fifths = IntegerElement(fifthsNode, -15, 15);
            int minor = 0;
            if (const pugi::xml_node modeNode = child.child("mode")) {
                const std::string mode(Text(modeNode));
                if (mode == "minor" || mode == "aeolian") {
                    minor = 1;
                } else if (mode == "dorian" || mode == "phrygian" || mode == "lydian" ||
                           mode == "mixolydian" || mode == "locrian") {
                    Skip("mode other than major and minor");
                } else if (!(mode == "major" || mode == "ionian" || mode == "none" || mode.empty())) {
                    Fail(modeNode, "<mode> '" + mode + "' is not a mode");
                }
            }
            // The measure keeps the concert key: a B-flat part's D major is C major.
            const int staff = std::max(staffOf(child), 1);
            const Transposition& transposition = transpositions_[staff];
            const int alteration = 7 * -transposition.chromatic + 12 * transposition.diatonic;
            const int concert = fifths - alteration;
            if (concert < -7 || concert > 7)
                Fail(fifthsNode, "the concert key of <fifths>" + std::to_string(fifths) +
                                     "</fifths> is beyond seven sharps or flats");
            Measure& target = measures_[std::size_t(measure)];
            if (!target.key) target.key = std::int16_t((minor << 8) | (concert & 0xFF));
        } else if (Named(child, {"time"})) {
            CheckChildren(child, {"beats", "beat-type", "interchangeable", "senza-misura"});
            const pugi::xml_node beatsNode = child.child("beats");
            const pugi::xml_node typeNode = child.child("beat-type");
            if (!beatsNode || !typeNode) {
                if (child.child("senza-misura")) {
                    Skip("senza-misura");
                    continue;
                }
                Fail(child, "<time> needs <beats> and <beat-type>");
            }
            // Composite beats, 3+2, count as their sum. A plus at the end adds no piece.
            int beats = 0;
            int pieces = 0;
            for (std::string_view rest = Text(beatsNode); !rest.empty(); ++pieces) {
                const auto plus = rest.find('+');
                beats += IntegerOf(beatsNode, Trim(rest.substr(0, plus)), 1, 999, "<beats>");
                rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
            }
            if (beats > 999) Fail(beatsNode, "<beats> must be at most 999");
            const int beatType = IntegerElement(typeNode, 1, 1024);
            for (pugi::xml_node more : child.children("beats"))
                if (more != beatsNode) ++pieces;
            if (pieces > 1) Skip("composite time signature");
            Measure& target = measures_[std::size_t(measure)];
            if (!target.time) target.time = std::make_pair(beats, beatType);
        } else if (Named(child, {"clef"})) {
            CheckChildren(child, {"sign", "line", "clef-octave-change"});
            const pugi::xml_node signNode = child.child("sign");
            if (!signNode) Fail(child, "<clef> has no <sign>");
            const std::string sign(Text(signNode));
            ClefShape shape;
            int line = 0;
            if (sign == "G" || sign == "F" || sign == "C") {
                shape.sign = sign[0];
                line = sign == "G" ? 2 : sign == "F" ? 4 : 3;
            } else if (sign == "percussion") {
                shape.sign = 'P';
            } else if (sign == "TAB") {
                shape.sign = 'T';
                line = 5;
            } else if (sign == "jianpu") {
                shape.sign = 'J';
            } else if (sign == "none") {
                shape.sign = 'N';
            } else {
                Fail(signNode, "<sign> '" + sign + "' is not a clef");
            }
            if (const pugi::xml_node lineNode = child.child("line")) line = IntegerElement(lineNode, 1, 5);
            shape.line = line;
            if (const pugi::xml_node octave = child.child("clef-octave-change"))
                shape.octave = IntegerElement(octave, -3, 3);
            const int index = ClefIndex(shape);
            const int only = staffOf(child);
            for (int staff = 1; staff <= part.staves; ++staff)
                if (!only || staff == only)
                    staves_[std::size_t(part.firstStaff + staff - 2)].clefs.push_back(
                        {measure, cursor, index});
        } else if (Named(child, {"staves", "transpose", "footnote", "level", "part-symbol", "instruments",
                                 "for-part"})) {
            // Counted in the survey, read above, or not shown.
        } else {
            Skip(child.name());
        }
    }
}

void Reader::CloseTuplets(std::vector<OpenTuplet>& open, bool all) {
    while (!open.empty()) {
        OpenTuplet& last = open.back();
        const bool done = last.implicit && Round(last.accumulated) >= last.target;
        if (!all && !done) return;
        // The host's definition spans `actual` whole units: a tuplet whose notes do not add up
        // to them is left out (its notes keep their durations and places).
        if (!last.nested && open.size() == 1 && last.actual != last.normal) {
            const Fraction unit = last.accumulated / Make(last.actual, 1);
            if (unit.den == 1 && unit.num > 0 && unit.num <= 0x7FFF)
                entries_[last.first].tuplet = Tuplet{last.actual, int(unit.num), last.normal};
            else
                Skip("incomplete tuplet");
        }
        open.pop_back();
    }
}

struct TimeModificationChildren {
    Child actual, normal, normalType, unknown;
};
constexpr auto TimeModificationNames =
    Names<TimeModificationChildren>({{"actual-notes", &TimeModificationChildren::actual},
                                     {"normal-notes", &TimeModificationChildren::normal},
                                     {"normal-type", &TimeModificationChildren::normalType},
                                     {"normal-dot"}});

void Reader::ReadNote(Part& part, const pugi::xml_node& note, const NoteChildren& children, int measure,
                      Fraction& cursor, Fraction& end) {
    if (children.unknown) FailUnknown(children.unknown);
    const bool chord = bool(children.chord);
    if (children.grace) {
        Skip("grace note");
        return;
    }
    const Child pitchChild = children.pitch ? children.pitch : children.unpitched;
    const bool rest = bool(children.rest);
    if (!pitchChild && !rest) Fail(note, "<note> has neither <pitch>, <unpitched> nor <rest>");
    if (pitchChild && rest) Fail(note, "<note> has both a pitch and <rest>");
    if (rest) CheckChildren(children.rest, {"display-step", "display-octave"});

    const int staffInPart = children.staff ? IntegerElement(children.staff, 1, part.staves) : 1;
    const int staff = part.firstStaff + staffInPart - 1;
    const int voice = children.voice ? IntegerElement(children.voice, 1, 99) : 1;
    EachNamed(children.lyric, "lyric", [&](const pugi::xml_node&) { Skip("lyric"); });

    Pitch pitch;
    if (pitchChild) {
        pitch = ReadPitch(pitchChild, !children.pitch, transpositions_[staffInPart]);
        EachNamed(children.tie, "tie", [&](const pugi::xml_node& tie) {
            if (std::strcmp(tie.attribute("type").value(), "start") == 0) pitch.tie = true;
        });
        pitch.accidental = bool(children.accidental);
    }

    std::vector<Articulation> articulations;
    std::vector<pugi::xml_node> tupletNodes;
    EachNamed(children.notations, "notations", [&](const pugi::xml_node& notations) {
        CheckChildren(notations, {"footnote", "level", "tied", "slur", "tuplet", "glissando", "slide",
                                  "ornaments", "technical", "articulations", "dynamics", "fermata",
                                  "arpeggiate", "non-arpeggiate", "accidental-mark", "other-notation"});
        for (pugi::xml_node child : notations.children()) {
            if (!IsElement(child) || Named(child, {"footnote", "level"})) continue;
            if (Named(child, {"tied"})) {
                if (std::strcmp(child.attribute("type").value(), "start") == 0) pitch.tie = true;
            } else if (Named(child, {"tuplet"})) {
                CheckChildren(child, {"tuplet-actual", "tuplet-normal"});
                tupletNodes.push_back(child);
            } else if (Named(child, {"articulations"})) {
                for (pugi::xml_node mark : child.children()) {
                    if (!IsElement(mark)) continue;
                    const auto kind =
                        std::find_if(std::begin(ArticulationKinds), std::end(ArticulationKinds) - 1,
                                     [&](const char* name) { return Named(mark, {name}); });
                    if (kind == std::end(ArticulationKinds) - 1) FailUnknown(mark);
                    articulations.push_back({int(kind - std::begin(ArticulationKinds)), 0, 0});
                }
            } else if (Named(child, {"fermata"})) {
                Articulation fermata{int(FermataKind), 0, 0};
                fermata.inverted = std::strcmp(child.attribute("type").value(), "inverted") == 0 ? 1 : 0;
                const std::string shape(Text(child));
                if (!shape.empty()) {
                    const auto found = std::find(std::begin(FermataShapes), std::end(FermataShapes), shape);
                    if (found == std::end(FermataShapes))
                        Fail(child, "'" + shape + "' is not a fermata shape");
                    fermata.shape = int(found - std::begin(FermataShapes));
                }
                articulations.push_back(fermata);
            } else {
                Skip(child.name());
            }
        }
    });

    if (chord) {
        if (!chordBase_) Fail(note, "<chord/> has no note before it in the measure");
        Entry& base = entries_[*chordBase_];
        if (base.rest || rest) Fail(note, "a rest cannot be part of a chord");
        if (base.noteCount >= MaxNotesPerEntry)
            Fail(note, "a chord of more than " + std::to_string(MaxNotesPerEntry) + " notes");
        pitches_.push_back(pitch);
        ++base.noteCount;
        for (const Articulation& articulation : articulations)
            if (std::find(base.articulations.begin(), base.articulations.end(), articulation) ==
                base.articulations.end())
                base.articulations.push_back(articulation);
        return;
    }

    if (divisions_.num == 0) Fail(note, "a note before any <divisions>");
    if (!children.duration) Fail(note, "<note> has no <duration>");
    const pugi::xml_node durationNode = children.duration;
    const Fraction duration = DecimalOf(durationNode, Text(durationNode), 0, 1e12, "<duration>");
    if (duration.num <= 0) Fail(durationNode, "<duration> must be above 0");
    const Fraction quarters = duration / divisions_;

    const int layer = part.layers.at({staffInPart, voice});
    std::vector<OpenTuplet>& open = tuplets_[{staffInPart, layer}];

    // The time modification of the note, and of a tuplet that starts here.
    int actual = 1, normal = 1;
    std::optional<std::int64_t> normalType;
    if (children.timeModification) {
        const pugi::xml_node modification = children.timeModification;
        const auto numbers = ReadChildren(modification, TimeModificationNames);
        if (!numbers.actual || !numbers.normal)
            Fail(modification, "<time-modification> needs its two numbers");
        actual = IntegerElement(numbers.actual, 1, 255);
        normal = IntegerElement(numbers.normal, 1, 255);
        if (numbers.normalType) normalType = TypeValue(Text(numbers.normalType));
    }
    std::vector<int> stops;
    for (const pugi::xml_node& tuplet : tupletNodes) {
        const pugi::xml_attribute numberAttribute = tuplet.attribute("number");
        const int number =
            numberAttribute ? IntegerOf(tuplet, numberAttribute.value(), 1, 16, "the tuplet number") : 1;
        const std::string type = tuplet.attribute("type").value();
        if (type == "stop") {
            stops.push_back(number);
        } else if (type == "start") {
            int tupletActual = actual, tupletNormal = normal;
            const pugi::xml_node actualNumber = tuplet.child("tuplet-actual").child("tuplet-number");
            const pugi::xml_node normalNumber = tuplet.child("tuplet-normal").child("tuplet-number");
            if (actualNumber && normalNumber) {
                tupletActual = IntegerElement(actualNumber, 1, 255);
                tupletNormal = IntegerElement(normalNumber, 1, 255);
            }
            if (!open.empty() && open.front().implicit) CloseTuplets(open, true);
            OpenTuplet started;
            started.number = number;
            started.first = entries_.size();
            started.actual = tupletActual;
            started.normal = tupletNormal;
            started.nested = !open.empty();
            if (started.nested) Skip("nested tuplet");
            open.push_back(started);
        } else {
            Fail(tuplet, "<tuplet> type must be start or stop");
        }
    }
    // A modified note outside every tuplet begins a group of its own: three eighths of a
    // triplet, as far as the modification says.
    const Fraction modified = quarters * Make(actual * EduPerQuarter, normal);
    const std::int64_t written = Round(modified);
    if (open.empty() && actual != normal) {
        OpenTuplet group;
        group.first = entries_.size();
        group.actual = actual;
        group.normal = normal;
        group.implicit = true;
        std::int64_t unit = written;
        if (normalType)
            unit = *normalType;
        else if (const auto type = TypeValue(Text(children.type)))
            unit = *type;
        group.target = unit * actual;
        open.push_back(group);
    }
    // Written durations follow the outermost tuplet, so that they add up to its span.
    const int ratioActual = open.empty() ? 1 : open.front().actual;
    const int ratioNormal = open.empty() ? 1 : open.front().normal;
    const Fraction writtenExact = ratioActual == actual && ratioNormal == normal
                                      ? modified
                                      : quarters * Make(ratioActual * EduPerQuarter, ratioNormal);
    const std::int64_t writtenEdu = Round(writtenExact);
    if (writtenEdu < 1) Fail(durationNode, "the note is too short for the host's entries");
    if (writtenEdu > 0x7FFF) Fail(durationNode, "the note is too long for the host's entries");

    Entry entry;
    entry.staff = staff;
    entry.measure = measure;
    entry.layer = layer;
    entry.start = cursor;
    const std::int64_t position = Round(cursor * Make(EduPerQuarter, 1));
    if (position > std::numeric_limits<std::int32_t>::max()) Fail(note, "the measure is too long");
    entry.position = std::int32_t(position);
    entry.duration = std::int16_t(writtenEdu);
    entry.rest = rest;
    entry.firstNote = pitches_.size();
    if (pitchChild) {
        pitches_.push_back(pitch);
        entry.noteCount = 1;
    }
    for (const Articulation& articulation : articulations)
        if (std::find(entry.articulations.begin(), entry.articulations.end(), articulation) ==
            entry.articulations.end())
            entry.articulations.push_back(articulation);
    chordBase_ = entries_.size();
    entries_.push_back(std::move(entry));

    for (OpenTuplet& tuplet : open) tuplet.accumulated = tuplet.accumulated + Make(writtenEdu, 1);
    for (int number : stops) {
        auto found = std::find_if(open.rbegin(), open.rend(), [&](const OpenTuplet& tuplet) {
            return !tuplet.implicit && tuplet.number == number;
        });
        if (found == open.rend()) continue;
        // Everything opened inside the tuplet that stops ends with it.
        const std::size_t keep = std::size_t(open.rend() - found) - 1;
        std::vector<OpenTuplet> closing(open.begin() + std::ptrdiff_t(keep), open.end());
        open.resize(keep);
        if (keep == 0) CloseTuplets(closing, true);
    }
    CloseTuplets(open, false);

    cursor = cursor + quarters;
    if (end < cursor) end = cursor;
}

void Reader::ReadDirection(Part& part, const pugi::xml_node& direction, int measure, const Fraction& cursor) {
    CheckChildren(direction,
                  {"direction-type", "offset", "footnote", "level", "voice", "staff", "sound", "listening"});
    const pugi::xml_node staffNode = direction.child("staff");
    const int staff = part.firstStaff + (staffNode ? IntegerElement(staffNode, 1, part.staves) : 1) - 1;
    Fraction at = cursor;
    if (const pugi::xml_node offset = direction.child("offset")) {
        if (divisions_.num == 0) Fail(offset, "an <offset> before any <divisions>");
        at = at + DecimalOf(offset, Text(offset), -1e12, 1e12, "<offset>") / divisions_;
    }
    const std::int64_t position = std::max<std::int64_t>(Round(at * Make(EduPerQuarter, 1)), 0);
    if (position > std::numeric_limits<std::int32_t>::max()) Fail(direction, "the direction lies too far on");
    for (pugi::xml_node type : direction.children("direction-type")) {
        CheckChildren(type, {"rehearsal",    "segno",
                             "coda",         "words",
                             "symbol",       "wedge",
                             "dynamics",     "dashes",
                             "bracket",      "pedal",
                             "metronome",    "octave-shift",
                             "harp-pedals",  "damp",
                             "damp-all",     "eyeglasses",
                             "string-mute",  "scordatura",
                             "image",        "principal-voice",
                             "percussion",   "accordion-registration",
                             "staff-divide", "other-direction"});
        std::string words;
        for (pugi::xml_node child : type.children()) {
            if (!IsElement(child)) continue;
            if (Named(child, {"words"})) {
                words += Shown(child.child_value());
            } else if (Named(child, {"dynamics"})) {
                std::string marks;
                for (pugi::xml_node mark : child.children()) {
                    if (!IsElement(mark)) continue;
                    if (Named(mark, {"other-dynamics"}))
                        marks += Shown(Text(mark));
                    else if (Named(mark, {"p",    "pp",  "ppp",  "pppp",  "ppppp",  "pppppp", "f",
                                          "ff",   "fff", "ffff", "fffff", "ffffff", "mp",     "mf",
                                          "sf",   "sfp", "sfpp", "fp",    "rf",     "rfz",    "sfz",
                                          "sffz", "fz",  "n",    "pf",    "sfzp"}))
                        marks += mark.name();
                    else
                        FailUnknown(mark);
                }
                if (!marks.empty())
                    expressions_.push_back({measure, staff, std::int32_t(position), true, marks});
            } else {
                Skip(child.name());
            }
        }
        if (!words.empty()) expressions_.push_back({measure, staff, std::int32_t(position), false, words});
    }
}

void Reader::ReadPart(Part& part, int partIndex) {
    divisions_ = Fraction{0, 1};
    transpositions_.clear();
    tuplets_.clear();
    std::size_t next = 0;  // in children_
    auto notes = notes_.begin();
    for (std::size_t index = 0; index < part.measures.size(); ++index) {
        const pugi::xml_node node = part.measures[index];
        const int measure = int(index);
        Measure& model = measures_[index];
        if (!model.node) model.node = node;
        if (partIndex == 0) {
            const pugi::xml_attribute number = node.attribute("number");
            model.number = Trim(number.value());
            model.numbered = bool(number);
            model.implicit = std::strcmp(node.attribute("implicit").value(), "yes") == 0;
        }
        if (const pugi::xml_attribute width = node.attribute("width"); width && !model.width) {
            // Tenths of a staff space; a space is 24 EVPU.
            const Fraction tenths = DecimalOf(node, Trim(width.value()), 0, 1e6, "the measure width");
            const std::int64_t evpu = Round(tenths * Make(12, 5));
            if (evpu < 1 || evpu > 0x7FFF)
                Fail(node, "the measure width " + std::string(width.value()) +
                               " is out of the range a measure holds");
            model.width = std::int16_t(evpu);
        }
        Fraction cursor, end;
        chordBase_.reset();
        for (; next < childEnds_[index]; ++next) {
            const auto& [child, name] = children_[next];
            if (Named(name, {"note"})) {
                ReadNote(part, child, *notes++, measure, cursor, end);
            } else if (Named(name, {"backup", "forward"})) {
                CheckChildren(child, {"duration", "footnote", "level", "voice", "staff"});
                const pugi::xml_node durationNode = child.child("duration");
                if (!durationNode) Fail(child, Quoted(child) + " has no <duration>");
                if (divisions_.num == 0) Fail(child, Quoted(child) + " before any <divisions>");
                const Fraction amount =
                    DecimalOf(durationNode, Text(durationNode), 0, 1e12, "<duration>") / divisions_;
                if (Named(name, {"backup"})) {
                    cursor = cursor - amount;
                    if (cursor < Fraction{}) Fail(child, "<backup> goes back before the measure's start");
                } else {
                    cursor = cursor + amount;
                    if (end < cursor) end = cursor;
                }
                chordBase_.reset();
            } else if (Named(name, {"attributes"})) {
                ReadAttributes(part, child, measure, cursor);
            } else if (Named(name, {"direction"})) {
                ReadDirection(part, child, measure, cursor);
            } else if (Named(name, {"barline", "harmony", "figured-bass"})) {
                Skip(name);
            } else if (Named(name, {"print", "sound", "listening", "grouping", "link", "bookmark"})) {
                // Layout and playback: the host lays out and plays on its own.
            } else {
                FailUnknown(child);
            }
        }
        for (auto& [place, open] : tuplets_) CloseTuplets(open, true);
        if (model.end < end) model.end = end;
    }
}

Document Reader::Read() {
    if (Named(root_, {"score-timewise"}))
        Fail(root_, "score-timewise scores are not read; only score-partwise");
    if (!Named(root_, {"score-partwise"})) Fail(root_, Quoted(root_) + " is not a MusicXML score-partwise");
    ReadPartList();
    int staves = 0;
    // Each part is read right after its survey, while its nodes are still in the cache. Every
    // survey still comes before any reading in what fails the score: a part that cannot be read
    // fails it only when no later part fails its survey.
    std::exception_ptr unread;
    for (std::size_t partIndex = 0; partIndex < parts_.size(); ++partIndex) {
        Part& part = parts_[partIndex];
        Survey(part);
        if (part.measures.size() != parts_.front().measures.size())
            Fail(part.part, "part " + part.id + " has " + std::to_string(part.measures.size()) +
                                " measures where part " + parts_.front().id + " has " +
                                std::to_string(parts_.front().measures.size()));
        part.firstStaff = staves + 1;
        staves += part.staves;
        if (staves > MaxStaves)
            Fail(part.part, "the score has more than " + std::to_string(MaxStaves) + " staves");
        for (int index = 0; index < part.staves; ++index) {
            Staff staff;
            staff.partStaff = index;
            staff.partStaves = part.staves;
            if (index == 0) {
                staff.named = true;
                staff.name = Shown(Text(part.scorePart.child("part-name")));
                if (part.scorePart.child("part-abbreviation")) Skip("part-abbreviation");
            }
            staves_.push_back(staff);
        }
        if (unread) continue;
        if (partIndex == 0) {
            for (const ClefShape& clef : StandardClefs) clefShapes_.push_back(clef);
            measures_.resize(part.measures.size());
        }
        try {
            ReadPart(part, int(partIndex));
        } catch (...) {
            unread = std::current_exception();
        }
    }
    if (unread) std::rethrow_exception(unread);
    return Build();
}

// ---------------------------------------------------------------------------------------------
// The model as records.

// A measure number split into what the host's regions hold: "X12b" is "X", 12, "b".
struct NumberParts {
    std::string prefix, suffix;
    std::int64_t number = 0;
    bool digits = false;
};

NumberParts SplitNumber(const std::string& text) {
    NumberParts parts;
    const auto first = text.find_first_of("0123456789");
    if (first == std::string::npos) return parts;
    auto last = text.find_first_not_of("0123456789", first);
    if (last == std::string::npos) last = text.size();
    std::size_t start = first;
    if (first == 1 && text[0] == '-') start = 0;
    parts.prefix = text.substr(0, start);
    parts.suffix = text.substr(last);
    parts.digits = true;
    const std::string_view digits = std::string_view(text).substr(first, last - first);
    if (digits.size() > 6)
        parts.number = std::numeric_limits<std::int64_t>::max();
    else
        parts.number = ParseDecimal(digits)->num * (start < first ? -1 : 1);
    return parts;
}

Document Reader::Build() {
    Document document;
    document.AddFont(0, "Times New Roman");
    document.AddFont(1, "Bravura");
    for (std::size_t index = 0; index < clefShapes_.size(); ++index) {
        const ClefShape& shape = clefShapes_[index];
        RecordBytes record(clef_definition::Size, 0);
        PutWord(record, clef_definition::ClefOffset, ClefOffset(shape));
        record[score_clef::Sign] = std::uint8_t(shape.sign);
        record[score_clef::Line] = std::uint8_t(std::int8_t(shape.line));
        record[score_clef::OctaveChange] = std::uint8_t(std::int8_t(shape.octave));
        document.Store(clef_definition::Tag, RecordKey::Of(std::uint16_t(index)), std::move(record));
    }

    // Staves, with their clef changes in time order.
    for (std::size_t index = 0; index < staves_.size(); ++index) {
        Staff& staff = staves_[index];
        const int number = int(index) + 1;
        std::stable_sort(staff.clefs.begin(), staff.clefs.end(),
                         [](const ClefChange& a, const ClefChange& b) {
                             return a.measure != b.measure ? a.measure < b.measure : a.at < b.at;
                         });
        document.AddStaff(number);
        RecordBytes record(staff_record::Size, 0);
        if (staff.transposition) {
            const int interval = -staff.transposition->diatonic;
            const int alteration = 7 * -staff.transposition->chromatic - 12 * interval;
            PutWord(record, staff_record::Transposition, PackTransposition(interval, alteration));
        }
        PutWord(record, score_staff::PartStaff, staff.partStaff);
        PutWord(record, score_staff::PartStaves, staff.partStaves);
        int initial = 0;
        for (const ClefChange& change : staff.clefs)
            if (change.measure == 0 && change.at == Fraction{}) initial = change.clef;
        PutWord(record, score_staff::InitialClef, initial);
        document.SetStaffRecord(number, record);
        if (staff.named)
            document.SetStaffFullName(number, "^fontTxt(Font0)^size(12)^nfx(0)" + EnigmaEscaped(staff.name));
    }

    // Measures, with the key and time signature in force.
    std::int16_t key = 0;
    std::pair<int, int> time{0, 0};
    std::vector<std::int16_t> keys;
    RecordBytes measureRecord;  // of one measure at a time, its storage kept for the next
    for (std::size_t index = 0; index < measures_.size(); ++index) {
        const Measure& measure = measures_[index];
        if (measure.key) key = *measure.key;
        if (measure.time) time = *measure.time;
        keys.push_back(key);
        std::int64_t duration = Round(measure.end * Make(EduPerQuarter, 1));
        if (duration <= 0) duration = time.first > 0 ? std::int64_t(time.first) * 4096 / time.second : 4096;
        if (duration <= 0 || duration > 0x3FFFFFFF)
            Fail(measure.node, "the measure is too long for the host");
        document.AddMeasure(measure.width.value_or(0), std::int32_t(duration));
        const RecordKey recordKey = RecordKey::Of(std::uint16_t(index + 1));
        measureRecord = *document.Find(measure_record::Tag, recordKey);
        PutWord(measureRecord, measure_record::KeySignature, key);
        PutWord(measureRecord, score_measure::TimeBeats, time.first);
        PutWord(measureRecord, score_measure::TimeBeatType, time.second);
        measureRecord[score_measure::Flags] = measure.implicit ? score_measure::Implicit : 0;
        document.Store(measure_record::Tag, recordKey, measureRecord.data(), measureRecord.size());
    }

    // Entries in the order of staff, measure, layer and position, so that entry numbers (and the
    // records keyed by them) do not depend on the order the file gives its voices in.
    std::vector<std::size_t> order(entries_.size());
    std::iota(order.begin(), order.end(), 0);
    const auto before = [&](std::size_t a, std::size_t b) {
        const Entry& x = entries_[a];
        const Entry& y = entries_[b];
        return std::tie(x.staff, x.measure, x.layer, x.position) <
               std::tie(y.staff, y.measure, y.layer, y.position);
    };
    // Files of one staff and voice per part give their entries in this order already.
    if (!std::is_sorted(order.begin(), order.end(), before))
        std::stable_sort(order.begin(), order.end(), before);
    std::map<Articulation, std::uint16_t> definitions;
    std::vector<std::int16_t> displacements;  // of one entry at a time, kept for its storage
    for (std::size_t index : order) {
        const Entry& model = entries_[index];
        const std::int16_t entryKey = keys[std::size_t(model.measure)];
        const int root = 28 + KeyRootStep(entryKey);
        const Pitch* const pitches = pitches_.data() + model.firstNote;
        displacements.clear();
        for (int k = 0; k < model.noteCount; ++k)
            displacements.push_back(std::int16_t(pitches[k].diatonic - root));
        EXENTRY& entry = document.AddEntry(model.staff, model.measure + 1, model.layer, model.position,
                                           model.duration, displacements);
        for (int k = 0; k < model.noteCount; ++k) {
            const Pitch& pitch = pitches[k];
            EXNOTE& note = entry.notes[k];
            note.raiseLower =
                std::int16_t(pitch.alter - KeyAlteration(entryKey, ((pitch.diatonic % 7) + 7) % 7));
            std::uint32_t flags = note.noteFlags;
            if (pitch.tie) flags |= NoteFlagTie;
            if (pitch.accidental) flags |= 0x01000000;
            note.noteFlags = flags;
        }
        // The clef in force: the last change at or before the entry.
        const Staff& staff = staves_[std::size_t(model.staff - 1)];
        const auto after = std::upper_bound(
            staff.clefs.begin(), staff.clefs.end(), model, [](const Entry& at, const ClefChange& change) {
                return at.measure != change.measure ? at.measure < change.measure : at.start < change.at;
            });
        entry.clefIndex = std::int16_t(after == staff.clefs.begin() ? 0 : std::prev(after)->clef);
        std::uint32_t flags = entry.flags;
        if (model.tuplet) {
            RecordBytes tuplet(tuplet_detail::Size, 0);
            PutWord(tuplet, tuplet_fields::Actual, model.tuplet->actual);
            PutWord(tuplet, tuplet_fields::Unit, model.tuplet->unit);
            PutWord(tuplet, tuplet_fields::Normal, model.tuplet->normal);
            PutWord(tuplet, tuplet_fields::NormalUnit, model.tuplet->unit);
            document.Store(tuplet_detail::Tag, EntryDetailKey(entry.entryNumber, 0), std::move(tuplet));
            flags |= EntryFlagTuplet;
        }
        std::int16_t incidence = 0;
        for (const Articulation& articulation : model.articulations) {
            auto [found, added] = definitions.emplace(articulation, std::uint16_t(definitions.size() + 1));
            if (added) {
                RecordBytes definition(articulation_definition::Size, 0);
                PutWord(definition, articulation_definition::Kind, articulation.kind + 1);
                definition[articulation_definition::MainSymbolFont] = 1;
                definition[articulation_definition::FermataInverted] = std::uint8_t(articulation.inverted);
                definition[articulation_definition::FermataShape] = std::uint8_t(articulation.shape);
                PutWord(definition, articulation_definition::PositioningFlags,
                        articulation_definition::AutomaticPositioning);
                document.Store(articulation_definition::Tag, RecordKey::Of(found->second),
                               std::move(definition));
            }
            RecordBytes record(articulation_detail::Size, 0);
            PutWord(record, 0, found->second);
            document.Store(articulation_detail::Tag, EntryDetailKey(entry.entryNumber, incidence++),
                           std::move(record));
            flags |= 0x00200000;
        }
        entry.flags = flags;
    }

    // Expressions of each measure by staff and position; definitions by first use.
    std::stable_sort(expressions_.begin(), expressions_.end(), [](const Expression& a, const Expression& b) {
        return std::tie(a.measure, a.staff, a.position) < std::tie(b.measure, b.staff, b.position);
    });
    std::map<std::pair<bool, std::string>, std::uint16_t> texts;
    std::map<int, std::int16_t> incidences;
    for (const Expression& expression : expressions_) {
        auto [found, added] = texts.emplace(std::make_pair(expression.dynamics, expression.text),
                                            std::uint16_t(texts.size() + 1));
        if (added) {
            const std::string tags =
                expression.dynamics ? "^fontMus(Font1)^size(24)^nfx(0)" : "^fontTxt(Font0)^size(12)^nfx(0)";
            const std::int16_t raw =
                document.AddRawText(raw_text::ExpressionTag, tags + EnigmaEscaped(expression.text));
            RecordBytes block(text_block::Size, 0);
            PutWord(block, text_block::RawTextNumber, raw);
            const auto blockNumber = std::uint16_t(document.LastItem(text_block::Tag) + 1);
            document.Store(text_block::Tag, RecordKey::Of(blockNumber), std::move(block));
            RecordBytes definition(text_expression_definition::Size, 0);
            PutWord(definition, text_expression_definition::TextBlock, blockNumber);
            document.Store(text_expression_definition::Tag, RecordKey::Of(found->second),
                           std::move(definition));
        }
        RecordBytes record(expression_record::Size, 0);
        PutWord(record, expression_record::Definition, found->second);
        PutLong(record, expression_record::Position, expression.position);
        PutWord(record, expression_record::Staff, expression.staff);
        std::int16_t& incidence = incidences[expression.measure];
        document.Store(expression_record::Tag,
                       RecordKey::Of(std::uint16_t(expression.measure + 1), incidence++), std::move(record));
    }

    // Measure numbers: runs of measures whose printed numbers go up by one with the same
    // prefix and suffix share a region.
    struct Region {
        int first = 0, last = 0;
        std::int64_t offset = 0;
        std::string prefix, suffix;
    };
    std::vector<Region> regions;
    std::int64_t previous = 0;
    for (std::size_t index = 0; index < measures_.size(); ++index) {
        const Measure& measure = measures_[index];
        const int number = int(index) + 1;
        NumberParts parts = SplitNumber(measure.number);
        if (!parts.digits) {
            if (measure.numbered && !measure.number.empty()) Skip("measure number without digits");
            parts = NumberParts{};
            parts.number = previous + 1;
        }
        previous = parts.number;
        const std::int64_t offset = parts.number - number;
        if (offset < -32768 || offset > 32767)
            Fail(measure.node,
                 "the measure number " + measure.number + " is out of the range the host numbers");
        if (parts.prefix.size() >= measure_number_region::PrefixSize ||
            parts.suffix.size() >= measure_number_region::SuffixSize)
            Fail(measure.node, "the measure number " + measure.number + " is too long");
        if (!regions.empty() && regions.back().last == number - 1 && regions.back().offset == offset &&
            regions.back().prefix == parts.prefix && regions.back().suffix == parts.suffix) {
            regions.back().last = number;
        } else {
            regions.push_back({number, number, offset, parts.prefix, parts.suffix});
        }
    }
    for (std::size_t index = 0; index < regions.size(); ++index) {
        const Region& region = regions[index];
        RecordBytes record(measure_number_region::Size, 0);
        PutWord(record, measure_number_region::StartMeasure, region.first);
        PutWord(record, measure_number_region::EndLimit, region.last + 1);
        PutWord(record, measure_number_region::NumberOffset, int(region.offset));
        std::memcpy(&record[measure_number_region::Prefix], region.prefix.data(), region.prefix.size());
        std::memcpy(&record[measure_number_region::Suffix], region.suffix.data(), region.suffix.size());
        document.Store(measure_number_region::Tag, RecordKey::Of(std::uint16_t(index + 1)),
                       std::move(record));
    }

    // Measures the file gives no width take the host's note spacing.
    for (std::size_t index = 0; index < measures_.size(); ++index) {
        if (measures_[index].width) continue;
        document.Select(int(index) + 1, int(index) + 1);
        ApplyNoteSpacing(document);
    }
    document.Select(1, document.MeasureCount());
    return document;
}

std::string SkippedLine(const Skipped& skipped) {
    std::vector<std::pair<std::string, int>> counts(skipped.begin(), skipped.end());
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string line;
    for (const auto& [what, count] : counts) {
        if (!line.empty()) line += ", ";
        line += std::to_string(count) + " " + what;
    }
    return line;
}

// The score inside a compressed archive: the first score its META-INF/container.xml names.
// `place` and `text` follow what is being read, for the messages; `held` keeps that text.
std::string Unpack(const std::string& bytes, const std::string& name, std::string& place, std::string& held,
                   std::string_view& text) {
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zipError);
    ZipArchive archive;
    if (source) archive.archive = zip_open_from_source(source, ZIP_RDONLY, &zipError);
    if (!archive.archive) {
        if (source) zip_source_free(source);
        const std::string why = zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        FailAnywhere("not a readable compressed score (" + why + ")");
    }
    zip_error_fini(&zipError);

    const std::string containerName = "META-INF/container.xml";
    auto container = ReadArchived(archive.archive, containerName, containerName);
    if (!container) FailAnywhere("the archive has no " + containerName);
    place = name + ":" + containerName;
    held = std::move(*container);
    text = ToUtf8(held, held);
    pugi::xml_document containerDocument;
    ParseXml(containerDocument, text);
    std::string root;
    for (pugi::xml_node rootFile :
         containerDocument.child("container").child("rootfiles").children("rootfile")) {
        const std::string type = rootFile.attribute("media-type").value();
        if (type.empty() || type == "application/vnd.recordare.musicxml+xml") {
            root = rootFile.attribute("full-path").value();
            break;
        }
    }
    if (root.empty()) FailAnywhere("the container names no score");
    place = name;
    text = {};
    const auto score = ReadArchived(archive.archive, root, root);
    if (!score) FailAnywhere("the archive has no " + root + ", which its container names");
    place = name + ":" + root;
    return *score;
}

ScoreImport ReadScore(const std::string& bytes, const std::string& name) {
    ScoreImport result;
    std::string place = name;
    // The text being read, whose lines the messages count: the bytes themselves, or what `held`
    // keeps where they had to be unpacked or converted.
    std::string held;
    std::string_view text;
    Skipped skipped;
    try {
        try {
            if (IsArchive(bytes)) held = Unpack(bytes, name, place, held, text);
            text = ToUtf8(IsArchive(bytes) ? held : bytes, held);
            pugi::xml_document document;
            ParseXml(document, text);
            if (!document.document_element()) FailAnywhere("the file holds no XML element");
            Reader reader(document.document_element(), skipped);
            result.document = reader.Read();
        } catch (const ImportError& error) {
            std::string where = place;
            if (error.offset >= 0 && !text.empty())
                where += ":" + std::to_string(Lines(text).LineOf(error.offset));
            result.error = where + ": " + error.message;
        }
    } catch (const std::bad_alloc&) {
        result.error = place + ": out of memory";
    } catch (const std::exception& error) {
        result.error = place + ": " + error.what();
    } catch (...) {
        result.error = place + ": cannot be read";
    }
    if (!result.error.empty()) {
        result.document.reset();
        return result;
    }
    result.skipped = SkippedLine(skipped);
    return result;
}

}  // namespace

ScoreImport ImportScore(const std::string& bytes, const std::string& name) {
    try {
        return ReadScore(bytes, name);
    } catch (...) {
        ScoreImport failed;
        failed.error = name + ": cannot be read";
        return failed;
    }
}

ScoreImport ImportScoreFile(const std::string& path) {
    std::string bytes;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            ScoreImport failed;
            failed.error = path + ": cannot be opened";
            return failed;
        }
        std::ostringstream contents;
        contents << in.rdbuf();
        if (in.bad()) {
            ScoreImport failed;
            failed.error = path + ": cannot be read";
            return failed;
        }
        bytes = contents.str();
    } catch (...) {
        ScoreImport failed;
        failed.error = path + ": cannot be read";
        return failed;
    }
    return ImportScore(bytes, path);
}

}  // namespace fxhost
