// The cleaning step run over an entry frame before the host stores or reshapes it.
#pragma once

#include "pdk/fxrecords.h"

// Cleans every entry of the frame: each note gets a unique positive ID (its low five bits
// mirrored in the note's flags), the note slots past the entry's notes are zeroed, and while
// CanAddNoteRecordToRests a rest gets one placeholder note record. A null frame, or one without
// entries, is left alone.
void CleanTGF(EXTGF2005a* frame);
