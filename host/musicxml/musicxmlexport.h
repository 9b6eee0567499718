// Writing host documents as MusicXML (score-partwise): the music with the measure widths and note
// positions as the host lays them out, and what the score it was read from kept beside the
// records, where it stood.
#pragma once

#include <string>

#include "document/hostdocument.h"
#include "output/result.h"

namespace fxhost {

// A document as MusicXML text, or why it cannot be written (`text` then empty).
struct ScoreExport : Result {
    std::string text;
};

// Staves at written pitch with their transposition, measures with their widths and printed
// numbers, and each note where the host places it (default-x, in tenths of a staff space).
// Durations are written in divisions chosen so that every position comes out exact (the score's
// own where they are fine enough), so reading the text back gives the same document. What the
// score kept is written where it stood, as it was written, while the records still show what it
// shows; what a plug-in changed is written from the records.
ScoreExport ExportScore(const Document& document);

// Writes the score to `path` through a temporary file beside it, renamed into place only when
// complete: no half-written score is ever left. A path ending in .mxl gets a compressed score
// (a zip archive whose META-INF/container.xml names the score inside), any other the text.
Result WriteScore(const std::string& path, const Document& document);

}  // namespace fxhost
