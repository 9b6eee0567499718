// Compressed scores: a zip archive whose META-INF/container.xml names the score inside.
#pragma once

#include <string>
#include <string_view>

namespace fxhost::musicxml {

// Whether the bytes are a zip archive rather than XML text.
bool IsArchive(const std::string& bytes);

// The bytes of the score inside the archive: the first score its container names. `name`
// stands for the archive in messages. `place` and `text` follow what is being read, so that a
// failure names the file inside the archive and its line; `held` keeps that text.
std::string Unpack(const std::string& bytes, const std::string& name, std::string& place, std::string& held,
                   std::string_view& text);

}  // namespace fxhost::musicxml
