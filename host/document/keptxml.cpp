// A scan for the tags of kept elements.
#include "document/keptxml.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace fxhost {

namespace {

// Finds elements, attributes, text and numbers in XML by scanning for tags, with no tree built.
// StartTagEnd and ElementEnd find where a tag and a whole element stop; FirstChild and ElementsIn
// cut elements out with them, and TextOf and AttributeOf decode what lies within. Elements are
// returned as views into the caller's text, which must outlive them, while decoded text is a new
// string. EndsName tells whether a character ends a name, which keeps a search for part from
// matching part-list.
bool EndsName(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>'; }

// Where the start tag of `xml`'s element ends (after its '>'), and whether it closes itself.
std::size_t StartTagEnd(std::string_view xml, bool& empty) {
    // The quote character that is open, or 0 outside an attribute value. A '>' within quotes does
    // not end the tag: with b="x>y" the first '>' is passed over.
    char quote = 0;
    for (std::size_t k = 1; k < xml.size(); ++k) {
        const char c = xml[k];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            empty = xml[k - 1] == '/';
            return k + 1;
        }
    }
    // Without a closing '>' the whole text counts as the tag, and reporting it as empty keeps
    // callers from looking for content behind it.
    empty = true;
    return xml.size();
}

// Where `name`'s element that starts at `from` ends: past its end tag, elements of the same name
// inside it counted.
std::size_t ElementEnd(std::string_view xml, std::size_t from, std::string_view name) {
    // Counts open elements of this name only. Where one holds another of the same name, depth goes
    // 1, 2, 1, 0, and the element ends after the second end tag.
    int depth = 0;
    for (std::size_t k = from; k < xml.size(); ++k) {
        if (xml[k] != '<') continue;
        const bool closing = k + 1 < xml.size() && xml[k + 1] == '/';
        const std::size_t at = k + (closing ? 2 : 1);
        if (xml.compare(at, name.size(), name) != 0 || at + name.size() >= xml.size() ||
            !EndsName(xml[at + name.size()]))
            continue;
        if (closing) {
            // If the end tag lacks its '>', find gives npos and the minimum turns that into the
            // end of the text.
            if (--depth == 0) return std::min(xml.find('>', at), xml.size() - 1) + 1;
            continue;
        }
        bool empty = false;
        const std::size_t end = k + StartTagEnd(xml.substr(k), empty);
        if (!empty) ++depth;
        // Depth is 0 here only when the element closes itself, so its start tag is all of it.
        if (depth == 0) return end;
        k = end - 1;
    }
    return xml.size();
}

// The first element named `name` inside `xml`'s element, whole.
std::string_view FirstChild(std::string_view xml, std::string_view name) {
    bool empty = false;
    const std::size_t inside = StartTagEnd(xml, empty);
    if (empty) return {};
    // Every '<' behind the start tag is tried, so a match at any depth counts, not just a direct
    // child, and the first in text order wins.
    for (std::size_t k = xml.find('<', inside); k != std::string_view::npos; k = xml.find('<', k + 1)) {
        if (xml.compare(k + 1, name.size(), name) != 0 || k + 1 + name.size() >= xml.size() ||
            !EndsName(xml[k + 1 + name.size()]))
            continue;
        return xml.substr(k, ElementEnd(xml, k, name) - k);
    }
    return {};
}

// Replaces the five named XML entities and numeric references. A '&' with no ';' after it, or with
// a name not in the table, is kept as it stands, and the scan goes on with the next character.
void AppendDecoded(std::string& out, std::string_view text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const std::size_t end = text[k] == '&' ? text.find(';', k) : std::string_view::npos;
        if (end == std::string_view::npos) {
            out += text[k];
            continue;
        }
        const std::string_view entity = text.substr(k + 1, end - k - 1);
        static const std::pair<const char*, char> named[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        bool known = false;
        for (const auto& [name, c] : named)
            if (entity == name) {
                out += c;
                known = true;
            }
        if (!known && entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            unsigned long code =
                std::strtoul(std::string(entity.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10);
            // Writes the code as UTF-8 in one to four bytes. A reference to 233 (0xE9) is below
            // 0x800 and gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            if (code < 0x80) {
                out += char(code);
            } else if (code < 0x800) {
                out += char(0xC0 | code >> 6), out += char(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                out += char(0xE0 | code >> 12), out += char(0x80 | (code >> 6 & 0x3F)),
                    out += char(0x80 | (code & 0x3F));
            } else {
                out += char(0xF0 | code >> 18), out += char(0x80 | (code >> 12 & 0x3F)),
                    out += char(0x80 | (code >> 6 & 0x3F)), out += char(0x80 | (code & 0x3F));
            }
            known = true;
        }
        if (!known) {
            out += '&';
            continue;
        }
        k = end;
    }
}

}  // namespace

std::string_view ElementName(std::string_view xml) {
    if (xml.empty() || xml[0] != '<') return {};
    std::size_t end = 1;
    while (end < xml.size() && !EndsName(xml[end])) ++end;
    return xml.substr(1, end - 1);
}

std::optional<std::string> AttributeOf(std::string_view xml, std::string_view name) {
    bool empty = false;
    const std::string_view tag = xml.substr(0, StartTagEnd(xml, empty));
    for (std::size_t k = tag.find(name); k != std::string_view::npos; k = tag.find(name, k + 1)) {
        const std::size_t equals = k + name.size();
        // A hit counts only as a whole name, with a blank before it and '=' right after: a search
        // for x passes over default-x because '-' stands before the x.
        if (!EndsName(tag[k - 1]) || equals + 1 >= tag.size() || tag[equals] != '=') continue;
        const char quote = tag[equals + 1];
        const std::size_t close = tag.find(quote, equals + 2);
        if (close == std::string_view::npos) return std::nullopt;
        std::string value;
        AppendDecoded(value, tag.substr(equals + 2, close - equals - 2));
        return value;
    }
    return std::nullopt;
}

// Goes down one name each turn: page-layout/page-width finds page-layout in xml, then page-width
// in that result. A name that is not found ends the loop with an empty view, and an empty path
// gives back xml itself.
std::string_view ElementAt(std::string_view xml, std::string_view path) {
    std::string_view found = xml;
    while (!path.empty() && !found.empty()) {
        const std::size_t slash = path.find('/');
        found = FirstChild(found, path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return found;
}

std::vector<std::string_view> ElementsIn(std::string_view text) {
    std::vector<std::string_view> elements;
    for (std::size_t k = text.find('<'); k != std::string_view::npos; k = text.find('<', k)) {
        const std::string_view name = ElementName(text.substr(k));
        // An end tag, comment or processing instruction starts no element. Stepping past its '<'
        // is needed, or the next find would stop at the same place.
        if (name.empty() || name[0] == '/' || name[0] == '!' || name[0] == '?') {
            ++k;
            continue;
        }
        const std::size_t end = ElementEnd(text, k, name);
        elements.push_back(text.substr(k, end - k));
        // Goes on behind the whole element, so its children are not listed on their own.
        k = end;
    }
    return elements;
}

std::string TextOf(std::string_view xml) {
    bool empty = false;
    const std::size_t inside = StartTagEnd(xml, empty);
    std::string text;
    if (empty) return text;
    // The last end tag in xml is taken for the element's own, so xml must stop where the element
    // does.
    const std::string_view content = xml.substr(inside, xml.rfind("</") - inside);
    for (std::size_t k = 0; k < content.size();) {
        // Each turn adds the text up to the next tag and then steps over that tag, so text between
        // a child's tags is added too. With no tag left, both ends fall on content.size() and the
        // loop finishes.
        const std::size_t tag = std::min(content.find('<', k), content.size());
        AppendDecoded(text, content.substr(k, tag - k));
        k = std::min(content.find('>', tag), content.size() - 1) + 1;
    }
    return text;
}

// Locale-free: a score's numbers are written with a point whatever the reader's locale says.
std::optional<double> NumberOf(std::string_view text) {
    std::size_t k = text.find_first_not_of(" \t\r\n");
    if (k == std::string_view::npos) return std::nullopt;
    const bool negative = text[k] == '-';
    if (negative || text[k] == '+') ++k;
    // Digits are gathered as one whole number, and scale shrinks tenfold for each digit after the
    // point: "12.5" gives 125 * 0.1.
    double number = 0, scale = 1;
    bool digits = false, point = false;
    for (; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (point) scale /= 10;
            number = number * 10 + (c - '0');
        } else {
            // Whatever follows the number is ignored, a second point or an exponent included.
            break;
        }
    }
    // A sign or a point alone is no number.
    if (!digits) return std::nullopt;
    return (negative ? -1 : 1) * number * scale;
}

std::optional<double> NumberAt(std::string_view xml, std::string_view path) {
    const std::string_view element = ElementAt(xml, path);
    if (element.empty()) return std::nullopt;
    return NumberOf(TextOf(element));
}

}  // namespace fxhost
