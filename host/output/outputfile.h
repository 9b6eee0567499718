// Writing an output whole or not at all.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "output/result.h"

namespace fxhost {

// Puts an output's text into the stream it is given, as the text is produced.
using TextProducer = std::function<void(std::ostream&)>;

// Writes what `produce` puts into its stream to `path`, according to what is there:
// - nothing yet, or a regular file we may write: a temporary file of a unique name in the same
//   folder, renamed over the path once complete, so that the old file stays whole until the new
//   one is; the file replaced keeps its owner, group and mode (where this program may not give
//   the file to its owner, the complete text is copied into it in place instead);
// - a regular file we may not write: nothing is written ("Permission denied"), as with a shell;
// - a symbolic link: the same for the file the link names, and the link stays;
// - one of this program's own descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N): written
//   through that descriptor, after what was printed before, so that a file opened for appending
//   (`>> log.txt`), a pipe or a terminal gets the text where it belongs;
// - a character device or a pipe (/dev/null, a FIFO): written in place;
// - anything else, such as a directory: nothing is written.
// Every write and the close are checked. A failure gives "cannot write PATH: REASON" ("...: no
// file can be made in its folder (REASON)" where the folder takes no temporary file), and
// running out of memory while producing (std::bad_alloc) gives "PATH: out of memory"; either
// way the path keeps what it had and no temporary file is left, nor when SIGTERM, SIGHUP or
// SIGINT ends the program while the temporary file is written.
Result WriteWholeFile(const std::string& path, const TextProducer& produce);
Result WriteWholeFile(const std::string& path, std::string_view text);

// Writes to standard output, in place and checked as a file is: "cannot write standard output:
// REASON", "standard output: out of memory".
Result WriteStandardOutput(const TextProducer& produce);

// The text a string stream built. A string stream that cannot grow only sets its bad bit and
// keeps what it has, so a text built in memory is complete only when its stream is good: this
// throws std::bad_alloc when it is not.
std::string CompleteText(const std::ostringstream& stream);

}  // namespace fxhost
