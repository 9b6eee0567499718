// Score bytes as UTF-8 text. The parser reads UTF-8; other encodings are turned into it first,
// so that the byte offsets it reports fall into text whose lines are known.
#pragma once

#include <string>
#include <string_view>

namespace fxhost::musicxml {

// The bytes as UTF-8 text: UTF-16 of either order by its mark, UTF-8 with or without a mark, a
// declared Latin-1 or Windows-1252, and otherwise UTF-8 with every stray byte read as Latin-1.
// Bytes that are UTF-8 already are read where they are, without a copy; the text of others is
// made in `held`, which may itself be `bytes`.
std::string_view ToUtf8(const std::string& bytes, std::string& held);

}  // namespace fxhost::musicxml
