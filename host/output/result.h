// What every read or write of the host's files answers: success, or a failure of a kind with
// a message that names the file (and the line, where one is known): "score.musicxml:12: ...",
// "cannot write out.svg: No space left on device". The command line turns it into its message
// and exit status.
#pragma once

#include <string>
#include <utility>

namespace fxhost {

struct Result {
    enum class Kind {
        Done,
        Unreadable,  // an input that cannot be read: missing, damaged, not a score the host reads
        Unwritable,  // an output that cannot be written or made
    };
    Kind kind = Kind::Done;
    std::string message;  // empty on success

    bool Succeeded() const { return kind == Kind::Done; }
    explicit operator bool() const { return Succeeded(); }

    static Result Unreadable(std::string message) { return {Kind::Unreadable, std::move(message)}; }
    static Result Unwritable(std::string message) { return {Kind::Unwritable, std::move(message)}; }
};

}  // namespace fxhost
