// How the host writes text and numbers into every file it makes (MusicXML, SVG, JUnit, JSON):
// always valid UTF-8, escaped for the format, numbers locale-free.
#pragma once

#include <string>
#include <string_view>

namespace fxhost {

// The text as UTF-8: valid sequences are kept, every other byte is read as Latin-1, so that
// 8-bit host text ("caf\xE9") comes out as "café" and nothing written is ever invalid.
std::string AsUtf8(std::string_view text);

// Text for XML content and attribute values: the markup characters &, <, > and " escaped,
// the control characters XML does not allow left out, and the rest as AsUtf8 gives it.
std::string XmlText(std::string_view text);

// A JSON string literal with its quotes: ", \ and control characters escaped.
std::string JsonString(std::string_view text);

// Text for one line of a plain report, so that a line break in it cannot start another: a
// backslash as \\, a line break as \n, a carriage return as \r, a tab as \t, every other
// control character as \xHH ("\x1B"); every other byte as it is.
std::string OneLineText(std::string_view text);

// A number with at most `places` decimals and no trailing zeros, with a point whatever the
// process locale: Decimal(12.5, 4) is "12.5", Decimal(40, 4) is "40", Decimal(-0.00001, 2) is
// "0", Decimal(1000100, 2) is "1000100".
std::string Decimal(double value, int places);

}  // namespace fxhost
