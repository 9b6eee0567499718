// The host's page layout: a page and its margins, measures laid into staff systems by the
// score's breaks and their widths, systems into pages, and the page records that result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "document/hostdocument.h"

namespace fxhost {

// The host's standard page, which a generated document gets: a US Letter page whose systems
// hold measures of 1600 EVPU together, four systems to a page, as its export writes them.
constexpr int SystemWidth = 1600;
constexpr int SystemsPerPage = 4;

// A page and the distances between what it holds, in EVPU (a staff space is 24): each
// distance runs from the bottom line above to the top line below, the top system's from the
// top margin.
struct PageFormat {
    double width = 2448, height = 3168;
    double left = 424, right = 424, top = 144, bottom = 144;  // the page's margins
    double systemLeft = 0, systemRight = 0;                   // each system's, inside them
    double topSystemDistance = 168, systemDistance = 216, staffDistance = 156;
    double SystemWidth() const { return width - left - right - systemLeft - systemRight; }
};

// The page a score's defaults give, or the standard page.
PageFormat PageFormatOf(const Document& document);

// The runs of measures that the score condenses into one multi-measure rest: by the run's first
// measure, how many it holds (at least two, and none past the score's end).
std::map<int, int> MultipleRests(const Document& document);

// One staff system: its measures, its page (from 1), and its own margins and distances where
// the score gives them for it.
struct LaidSystem {
    int first = 1, last = 1;
    int page = 1;
    double systemLeft = 0, systemRight = 0;
    double distance = 0;  // from the system above, or the top system's from the top margin
    double staffDistance = 0;
    bool newPage = false;  // the first system of its page
};

// The systems of the document in order. A score's systems start where it breaks them and
// otherwise where the next measure would not fit the system's width (a multi-measure rest as
// wide as its first measure) (a tenth of a space per
// measure allowed for the widths' rounding); a page holds the systems that fit its height
// below one another, or up to the score's page break. A generated document fills systems of
// the standard width, four to a page.
std::vector<LaidSystem> LayOutSystems(const Document& document);

// The first measure of each system, in order.
std::vector<int> SystemStarts(const Document& document);

// Lays out the document and writes the page records from `fromPage` on (1 for a page number
// below 1): each page gets its first system and measure, missing pages are created and pages
// past the last one are removed. Pages before `fromPage` stay as they are. Systems count from 1.
void LayOutPages(Document& document, int fromPage);

}  // namespace fxhost
