// Reading the few values that the host's layout and pictures take from elements a score kept
// whole (its defaults, prints, barlines, credits). The kept text is well-formed XML as the reader
// kept it, so a scan for tags is enough.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fxhost {

// The name of the element that `xml` starts with: "print" for `<print new-system="yes"/>`.
std::string_view ElementName(std::string_view xml);

// The value of an attribute of the element that `xml` starts with, entities decoded; none
// where the element has no such attribute.
std::optional<std::string> AttributeOf(std::string_view xml, std::string_view name);

// The first element named by `path` ("page-layout/page-width": each name the first element of
// that name inside the one before) inside the element that `xml` starts with, whole; empty
// where there is none.
std::string_view ElementAt(std::string_view xml, std::string_view path);

// The elements of a text that holds several one after another, each whole.
std::vector<std::string_view> ElementsIn(std::string_view text);

// The text of the element that `xml` starts with, its child elements left out and entities
// decoded.
std::string TextOf(std::string_view xml);

// The number a text starts with (after blanks), written with a point whatever the locale.
std::optional<double> NumberOf(std::string_view text);

// The number that the element at `path` holds; none where there is no such element or it holds
// no number.
std::optional<double> NumberAt(std::string_view xml, std::string_view path);

}  // namespace fxhost
