// What the score reader asks of the parsed XML: elements and their children by name, texts and
// numbers checked against their range, and the failure that names the place in the text.
#pragma once

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "musicxml/fraction.h"

namespace fxhost::musicxml {

// A failure inside the reader: the message and, where known, the byte offset in the XML text
// that it concerns. The reader turns it into its result; it never leaves the reader.
struct ImportError {
    std::string message;
    std::ptrdiff_t offset = -1;
};

[[noreturn]] void Fail(const pugi::xml_node& at, const std::string& message);
[[noreturn]] void FailAnywhere(const std::string& message);

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Texts are views into the parsed document rather than copies: most are read once, as numbers.
inline std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The element's text, trimmed. It ends at a NUL, so it is measured while it is trimmed.
inline std::string_view Text(const pugi::xml_node& node) {
    const char* text = node.child_value();
    while (IsSpace(*text)) ++text;
    const char* end = text;
    for (const char* at = text; *at; ++at)
        if (!IsSpace(*at)) end = at + 1;
    return {text, std::size_t(end - text)};
}

// Text that the score shows, without the control characters XML does not allow.
std::string Shown(std::string_view text);

inline bool IsElement(const pugi::xml_node& node) { return node.type() == pugi::node_element; }

// Whether the node's name is `name`, compared where it lies: most names differ in their first
// letter, so measuring the node's name first would cost more than the comparison.
inline bool NameIs(const char* nodeName, std::string_view name) {
    for (char c : name)
        if (*nodeName++ != c) return false;
    return *nodeName == '\0';
}

inline bool Named(const char* name, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view known) { return NameIs(name, known); });
}

inline bool Named(const pugi::xml_node& node, std::initializer_list<std::string_view> names) {
    return Named(node.name(), names);
}

// Whether the node's attribute has the value: type="start".
inline bool AttributeIs(const pugi::xml_node& node, const char* attribute, std::string_view value) {
    return NameIs(node.attribute(attribute).value(), value);
}

// "<name>", for messages.
std::string Quoted(const pugi::xml_node& node);

[[noreturn]] void FailUnknown(const pugi::xml_node& child);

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
inline void CheckChildren(const pugi::xml_node& node, std::initializer_list<std::string_view> known) {
    ForEachElement(node, [&](const pugi::xml_node& child, const char* name) {
        if (!Named(name, known)) FailUnknown(child);
    });
}

// The parser's library makes each node by a call, even an empty one; copies of this one are made
// without.
inline const pugi::xml_node NoNode;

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
    constexpr std::string_view NameAt(std::size_t index) const { return names_[index].name; }
    const ChildName<Children>* Begin() const { return names_; }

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

// A child with the index of its name in the names it was found by.
struct IndexedChild {
    pugi::xml_node node;
    std::uint8_t index = 0;
};

// The same, with every child of a known name recorded in `all`, in order.
template <typename Children, std::size_t N>
Children FindChildren(const pugi::xml_node& node, const ChildNames<Children, N>& names,
                      std::vector<IndexedChild>& all) {
    Children children;
    ForEachElement(node, [&](const pugi::xml_node& child, const char* name) {
        const ChildName<Children>* known = names.Find(name);
        if (!known) {
            if (!children.unknown) children.unknown = Child(child);
            return;
        }
        all.push_back({child, std::uint8_t(known - names.Begin())});
        if (known->first && !(children.*known->first)) children.*known->first = Child(child);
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

// A decimal number as MusicXML writes it ("-1", "2.5", "+3"), exactly; none where the text is
// not one.
std::optional<Fraction> ParseDecimal(std::string_view text);

// The number `text` of `node`, from `low` to `high`; `what` names it in messages.
Fraction DecimalOf(const pugi::xml_node& node, std::string_view text, double low, double high,
                   std::string_view what);

// A whole number from `low` to `high`. `what` names the number in messages; without it, the
// element is named.
int IntegerOf(const pugi::xml_node& node, std::string_view text, int low, int high,
              std::string_view what = {});

// The element's own number: <octave>4</octave>.
inline int IntegerElement(const pugi::xml_node& node, int low, int high) {
    return IntegerOf(node, Text(node), low, high);
}

// Parses XML text into `document`, failing at the first fault. An element's text is kept in the
// element rather than in a node of its own, which reads the same (the reader reads text only by
// child_value()) with far fewer nodes to make and walk: most elements of a score hold text.
// Comments and processing instructions are left out, as ForEachElement expects.
// What XML forbids and the parser accepts is refused too (RefuseWhatXmlForbids).
void ParseXml(pugi::xml_document& document, std::string_view text);

// Refuses what XML 1.0 does not allow in a document that parses: a character outside XML's set,
// raw or as a reference (&#1;, &#xD800;); a reference to an entity other than XML's five
// (&nbsp;, or one the document type declares: no entity is expanded); a second root element and
// text after the root.
void RefuseWhatXmlForbids(std::string_view text);

// Line numbers of byte offsets in a text.
class Lines {
public:
    explicit Lines(std::string_view text);
    int LineOf(std::ptrdiff_t offset) const;

private:
    std::vector<std::size_t> breaks_;
};

// The text of an element as the score wrote it, from its start tag to its end tag: `text` is
// the XML the document was parsed from. Empty when the parser cannot say where the element lies.
std::string_view RawElement(std::string_view text, const pugi::xml_node& node);

// The element's attributes other than `except`, as XML writes them: ` name="value"...`.
std::string AttributesText(const pugi::xml_node& node, std::initializer_list<std::string_view> except = {});

}  // namespace fxhost::musicxml
