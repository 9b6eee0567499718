// Reading the parsed XML: numbers, texts, failures with their place.
#include "musicxml/reading/xmlreading.h"

#include <cctype>

#include "output/textformat.h"

namespace fxhost::musicxml {

void Fail(const pugi::xml_node& at, const std::string& message) {
    throw ImportError{message, at ? at.offset_debug() : -1};
}

void FailAnywhere(const std::string& message) { throw ImportError{message, -1}; }

std::string Shown(std::string_view text) {
    std::string shown;
    for (char c : text)
        if (std::uint8_t(c) >= 0x20 || c == '\t' || c == '\n') shown += c;
    return shown;
}

std::string Quoted(const pugi::xml_node& node) { return std::string("<") + node.name() + ">"; }

void FailUnknown(const pugi::xml_node& child) {
    Fail(child, Quoted(child.parent()) + " holds an unknown element " + Quoted(child));
}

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

namespace {

// A range as messages give it: "from -3.5 to 3.5".
std::string Range(double low, double high) { return "from " + Decimal(low, 6) + " to " + Decimal(high, 6); }

}  // namespace

Fraction DecimalOf(const pugi::xml_node& node, std::string_view text, double low, double high,
                   std::string_view what) {
    const auto value = ParseDecimal(text);
    if (!value) Fail(node, std::string(what) + " must be a number, not '" + std::string(text) + "'");
    const double number = double(value->num) / double(value->den);
    if (number < low || number > high)
        Fail(node, std::string(what) + " must be " + Range(low, high) + ", not " + std::string(text));
    return *value;
}

int IntegerOf(const pugi::xml_node& node, std::string_view text, int low, int high, std::string_view what) {
    const auto value = ParseDecimal(text);
    if (value && value->den == 1 && value->num >= low && value->num <= high) return int(value->num);
    // Messages are made only here, off the path of a number that is as it should be.
    const std::string subject = what.empty() ? Quoted(node) : std::string(what);
    if (!value || value->den != 1)
        Fail(node, subject + " must be a whole number, not '" + std::string(text) + "'");
    Fail(node, subject + " must be " + Range(low, high) + ", not " + std::string(text));
}

void ParseXml(pugi::xml_document& document, std::string_view text) {
    // XML allows no NUL byte, and the parser ends its text at one: refused here, so that every
    // build says the same.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        throw ImportError{"not well-formed XML: a NUL byte, which XML does not allow", std::ptrdiff_t(nul)};
    const pugi::xml_parse_result parsed = document.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_embed_pcdata, pugi::encoding_utf8);
    if (!parsed) {
        std::string what = parsed.description();
        if (!what.empty()) what[0] = char(std::tolower(static_cast<unsigned char>(what[0])));
        throw ImportError{"not well-formed XML: " + what, parsed.offset};
    }
    RefuseWhatXmlForbids(text);
}

Lines::Lines(std::string_view text) {
    // A line ends in a line feed, a carriage return and line feed, or a carriage return alone.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            breaks_.push_back(i);
}

int Lines::LineOf(std::ptrdiff_t offset) const {
    return int(std::lower_bound(breaks_.begin(), breaks_.end(), std::size_t(offset)) - breaks_.begin()) + 1;
}

namespace {

// The offset just past the markup that starts at `at` (a '<'), and whether it opens an element
// (+1), closes one (-1) or neither (0): a comment, a processing instruction, CDATA or an empty
// element.
std::size_t SkipMarkup(std::string_view text, std::size_t at, int& depth) {
    const auto past = [&](std::string_view end) {
        const std::size_t found = text.find(end, at);
        return found == std::string_view::npos ? text.size() : found + end.size();
    };
    const std::string_view rest = text.substr(at);
    if (rest.rfind("<!--", 0) == 0) return past("-->");
    if (rest.rfind("<![CDATA[", 0) == 0) return past("]]>");
    if (rest.rfind("<?", 0) == 0) return past("?>");
    if (rest.rfind("</", 0) == 0) {
        --depth;
        return past(">");
    }
    // A start tag ends at the first '>' outside its attribute values.
    char quote = 0;
    std::size_t i = at + 1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    if (i >= text.size()) return text.size();
    if (text[i - 1] != '/') ++depth;
    return i + 1;
}

}  // namespace

std::string_view RawElement(std::string_view text, const pugi::xml_node& node) {
    const std::ptrdiff_t name = node.offset_debug();
    if (name < 1 || std::size_t(name) > text.size() || text[std::size_t(name) - 1] != '<') return {};
    const std::size_t start = std::size_t(name) - 1;
    int depth = 0;
    std::size_t at = start;
    do {
        at = SkipMarkup(text, at, depth);
        if (depth <= 0) break;
        at = text.find('<', at);
    } while (at != std::string_view::npos);
    if (at == std::string_view::npos) at = text.size();
    return text.substr(start, at - start);
}

std::string AttributesText(const pugi::xml_node& node, std::initializer_list<std::string_view> except) {
    std::string out;
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        if (Named(attribute.name(), except)) continue;
        out += ' ';
        out += attribute.name();
        out += "=\"";
        out += XmlText(attribute.value());
        out += '"';
    }
    return out;
}

}  // namespace fxhost::musicxml
