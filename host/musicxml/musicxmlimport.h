// Reading MusicXML scores (score-partwise, plain or compressed) into host documents; the records
// they are made of are laid out in scorerecords.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "document/hostdocument.h"
#include "output/result.h"

namespace fxhost {

// What an import gives: a document, or the reason there is none (the message
// "NAME:LINE: what is wrong", without the line where none is known). No exception leaves the
// importer; every failure, down to memory running out, ends as a message.
struct ScoreImport : Result {
    std::optional<Document> document;
    // What the document leaves out of the score and does not keep either, as one line:
    // "2 nested tuplets, 1 incomplete tuplet". Empty when nothing was left out.
    std::string skipped;
    // What the document holds otherwise than the score spells it, as one line: "key -11
    // respelled as 1 in measure 1, key change within measure 3 moved to measure 4".
    std::string changed;
    // Each repair the reading made of a malformed score, and what it kept beside the records
    // where they cannot hold it, as the line that tells it: "NAME:LINE: a note before any
    // <divisions>: read with 1 division to the quarter, as the part gives none".
    std::vector<std::string> repairs;

    // Both as the one line a reader of the score is told: "skipped 90 lyric; key -11 respelled
    // as 1 in measure 1". Empty when the document holds the score as it is.
    std::string Summary() const;
};

// Reads a score file: MusicXML text, or a compressed score (a zip archive whose
// META-INF/container.xml names the score inside). Messages name the file as given.
ScoreImport ImportScoreFile(const std::string& path);
// The same from bytes already in memory; `name` stands for the file in messages.
ScoreImport ImportScore(const std::string& bytes, const std::string& name);

}  // namespace fxhost
