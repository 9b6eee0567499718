// Writing an output file whole or not at all, and what every read or write of the host's
// files answers.
#pragma once

#include <string>

namespace fxhost {

// What reading or writing one of the host's files gives: success, or a message that names the
// file (and the line, where one is known): "score.musicxml:12: ...", "cannot write out.svg".
// The command line turns it into its message and exit status.
struct FileResult {
    std::string error;  // empty on success
    explicit operator bool() const { return error.empty(); }
    static FileResult Failure(std::string message) { return {std::move(message)}; }
};

// Writes the text through a temporary file renamed into place, so that no half-written file
// is ever left; "cannot write PATH" when it cannot be written.
FileResult WriteWholeFile(const std::string& path, const std::string& text);

}  // namespace fxhost
