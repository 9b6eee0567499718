// Engraved pictures of a document as the host lays it out: staff systems of the measures at
// their widths, each entry at its place on its measure's beat chart, for one or more states of
// the document one above the other.
#pragma once

#include <string>
#include <vector>

#include "document/hostdocument.h"
#include "output/outputfile.h"

namespace fxhost {

// One state of the document to draw: `name` is what the picture's structure calls it
// ("loaded", "spacing", "plugin"), `title` what a reader sees above its systems.
struct PictureState {
    std::string name;
    std::string title;
    const Document* document;
};

// What to draw: every system of the score, or only the systems that hold the first state's
// selected measures, trimmed to a measure of context either side.
enum class PictureScope { WholeScore, Selection };

// The states as an SVG document. The systems are those of the first state; each is drawn once
// for every state, one below the other, each at its own state's widths, with a guide through
// them all at each barline of the selected measures where the first state has it.
std::string DrawScore(const std::vector<PictureState>& states, PictureScope scope);

// Writes the picture through a temporary file, so that no half-written picture is left.
Result WritePicture(const std::string& path, const std::vector<PictureState>& states, PictureScope scope);

}  // namespace fxhost
