// The texts a score prints at the top of its first page, its title and composer among them:
// its credits where it has them, else its title and composer from its work and creators.
#pragma once

#include <string>
#include <vector>

#include "document/hostdocument.h"

namespace fxhost {

// One line of text on the page, in pixels from the page's top left corner.
struct Credit {
    std::string text;
    std::string type;               // "title", "composer", ... where the score says
    double x = 0, y = 0;            // of the baseline, where `anchor` puts the text
    std::string anchor = "middle";  // "start", "middle" or "end"
    double fontSize = 12;
};

// The first page's credits; `pixelsPerEvpu` scales the page.
std::vector<Credit> FirstPageCredits(const Document& document, double pixelsPerEvpu);

}  // namespace fxhost
