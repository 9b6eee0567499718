// The host's note spacing: beat charts from the entries, and where notes sit on them.
#pragma once

#include <cstdint>

#include "document/hostdocument.h"

namespace fxhost {

// Runs the host's note spacing on the document's selection: every selected measure gets a
// beat chart from its entries and its natural width.
void ApplyNoteSpacing(Document& document);
// Runs the host's note spacing on every measure that has no width yet, as a score read without
// widths needs, whatever the selection.
void SpaceMeasuresWithoutWidth(Document& document);
// The width a slice of the given duration (EDU) gets: 72 EVPU for a quarter note, 1.618 times
// wider for each doubling.
double SliceWidth(std::int32_t duration);
// Where a note at the position (EDU) sits in its measure, in EVPU from the measure's start: on
// the measure's beat chart scaled to its width, or spread evenly when it has none yet.
double NoteOffset(const Document& document, int measure, std::int32_t position);
// The width note spacing gives a measure: its beat chart plus margins.
std::int32_t NaturalWidth(const Document& document, int measure);

}  // namespace fxhost
