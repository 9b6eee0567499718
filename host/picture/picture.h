// Pictures of a document as the host lays it out: staff systems with their staff lines,
// barlines at the measure widths, noteheads at their positions and heights, and measure numbers.
#pragma once

#include <string>
#include <vector>

#include "hostdocument.h"
#include "outputfile.h"

namespace fxhost {

// One state of a score to draw, under its title.
struct PictureState {
    std::string title;
    const Document* document;
};

// The states one above the other, as an SVG document.
std::string DrawScore(const std::vector<PictureState>& states);

// Writes the picture through a temporary file, so that no half-written picture is left.
FileResult WritePicture(const std::string& path, const std::vector<PictureState>& states);

}  // namespace fxhost
