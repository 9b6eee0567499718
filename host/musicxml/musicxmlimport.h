// Reading MusicXML scores (score-partwise, plain or compressed) into host documents; the records
// they are made of are laid out in scorerecords.h.
#pragma once

#include <optional>
#include <string>

#include "hostdocument.h"

namespace fxhost {

// What an import gives: a document, or the reason there is none. No exception leaves the
// importer; every failure, down to memory running out, ends as an error message.
struct ScoreImport {
    std::optional<Document> document;
    // "NAME:LINE: what is wrong" (without the line where none is known); empty on success.
    std::string error;
    // What the document leaves out of the score and does not keep either, as one line:
    // "2 nested tuplet, 1 change of transposition". Empty when nothing was left out.
    std::string skipped;
};

// Reads a score file: MusicXML text, or a compressed score (a zip archive whose
// META-INF/container.xml names the score inside). Messages name the file as given.
ScoreImport ImportScoreFile(const std::string& path);
// The same from bytes already in memory; `name` stands for the file in messages.
ScoreImport ImportScore(const std::string& bytes, const std::string& name);

}  // namespace fxhost
