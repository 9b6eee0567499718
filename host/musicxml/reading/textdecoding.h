// Score bytes as UTF-8 text. The parser reads UTF-8; other encodings are turned into it first,
// so that the byte offsets it reports fall into text whose lines are known.
#pragma once

#include <string>
#include <string_view>

namespace fxhost::musicxml {

// Sets `text` to the bytes as UTF-8: UTF-16 of either order by its mark (or by the first
// characters of its declaration), UTF-8 with or without a mark, and the encoding the XML
// declaration names otherwise, converted by the system. Bytes that are UTF-8 already are read
// where they lie, without a copy, and must be valid UTF-8; the text of others is made in `held`,
// which may itself be `bytes`. Where the bytes are not valid text of their encoding, the
// ImportError thrown gives the place of the fault as an offset into `text`.
void DecodeText(const std::string& bytes, std::string& held, std::string_view& text);

}  // namespace fxhost::musicxml
