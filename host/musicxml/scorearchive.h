// Compressed scores: a zip archive whose META-INF/container.xml names the score inside.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fxhost::musicxml {

// The most bytes a score's text may have, in a file of its own or packed in an archive: more
// than the host writes for the largest document it generates (about 360 MB of text).
constexpr std::size_t LargestScore = std::size_t(512) << 20;

// What a score beyond that is told: "larger than 512 MB, the most a score may be".
std::string LargerThanAScore();

// Whether the bytes are a zip archive rather than XML text.
bool IsArchive(const std::string& bytes);

// The bytes of the score inside the archive: the first score its container names. `name`
// stands for the archive in messages. `place` and `text` follow what is being read, so that a
// failure names the file inside the archive and its line; `held` keeps that text.
std::string Unpack(const std::string& bytes, const std::string& name, std::string& place, std::string& held,
                   std::string_view& text);

// The score text as a compressed archive, made in memory: the entry "mimetype" first and
// stored, as readers of the format look for it, then META-INF/container.xml naming the score,
// and the score. The same text always gives the same bytes. A failure of the archive library
// is thrown as std::runtime_error.
std::string Pack(const std::string& score);

}  // namespace fxhost::musicxml
