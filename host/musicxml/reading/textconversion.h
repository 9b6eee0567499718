// Text of a named encoding as UTF-8, by the system's own conversion: the C library's iconv, and
// on Windows the code-page conversion of the system.
#pragma once

#include <string>
#include <string_view>

namespace fxhost::musicxml {

enum class Conversion {
    Done,
    UnknownEncoding,  // the system converts no text of that name
    Invalid,          // a byte sequence that is no character of the encoding
    Truncated,        // the text ends inside a character
};

// Appends `bytes`, text in `encoding` (a name as an XML declaration gives it, or UTF-16LE or
// UTF-16BE), to `out` as UTF-8. Where the text is not valid, `out` holds what was converted
// before the fault, at least every line before the one the fault lies on.
Conversion ConvertToUtf8(std::string_view bytes, const std::string& encoding, std::string& out);

}  // namespace fxhost::musicxml
