// Where a measure's entries stand across: the host's places on its beat chart, moved apart
// where the marks of two notes of one staff would meet.
#pragma once

#include <cstdint>
#include <vector>

#include "document/hostdocument.h"

namespace fxhost {

// The places of one measure's times across all staves, so that what sounds together stays
// one above the other. Where the host's spacing (or a measure kept narrower than it) sets a
// note so close after the note before it on its staff that the one's noteheads would meet the
// other's accidentals, grace notes or noteheads, the times from there on move right, and back
// left as far as the measure's end needs, taking the room from the wider slices; where the
// measure cannot hold every note apart, its times are spread evenly. The measure's width never
// changes.
class MeasureColumns {
public:
    MeasureColumns(const Document& document, int measure);

    // Pixels from the measure's start to where an entry at the position stands; a time between
    // two of the measure's notes moves with the note before it.
    double Offset(std::int32_t position) const;

private:
    // The host's places, unmoved: what the entries are first laid out at.
    struct HostPlaces {};
    MeasureColumns(const Document& document, int measure, HostPlaces)
        : document_(&document), measure_(measure) {}

    const Document* document_;
    int measure_;
    std::vector<std::int32_t> positions_;  // of the measure's notes, in order
    std::vector<double> shifts_;           // how far each moved right of the host's place
};

}  // namespace fxhost
