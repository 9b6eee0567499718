// The cleaning step run over an entry frame before the host stores or reshapes it.
#include "pdk/fxentryframes.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "pdk/finalepdk.h"

namespace {

// The smallest positive identifier that none of the first `notes` notes holds.
std::int16_t LowestFreeID(const EXENTRY& entry, int notes) {
    std::int16_t candidate = 1;
    for (int k = 0; k < notes;) {
        if (entry.notes[k].noteID == candidate) {
            ++candidate;
            k = 0;
        } else {
            ++k;
        }
    }
    return candidate;
}

void CleanEntry(EXENTRY& entry) {
    // A count outside 0 to 12 is taken as the nearest bound, so that no step reaches past the
    // twelve note slots.
    const int notes = std::clamp<int>(entry.noteCount, 0, EXENTRY_NOTE_SLOTS);

    std::int16_t highest = 0;
    for (int k = 0; k < notes; ++k) {
        const std::int16_t id = entry.notes[k].noteID;
        highest = std::max(highest, id);
    }

    // A note without an identifier, or sharing it with another note, gets one more than the
    // highest. The comparison sees earlier renumberings: of two equal identifiers the earlier
    // note is renumbered and the later keeps its own. Example: 3, 0, 3 becomes 4, 5, 3. Past
    // the top of the range it gets the lowest positive identifier not in use instead, so that
    // 32767, 0 becomes 32767, 1 rather than wrapping to a negative one.
    for (int k = 0; k < notes; ++k) {
        const std::int16_t id = entry.notes[k].noteID;
        bool shared = false;
        for (int m = 0; m < notes && !shared; ++m) shared = m != k && entry.notes[m].noteID == id;
        if (id != 0 && !shared) continue;
        if (highest < std::numeric_limits<std::int16_t>::max())
            entry.notes[k].noteID = ++highest;
        else
            entry.notes[k].noteID = LowestFreeID(entry, notes);
    }

    for (int k = 0; k < notes; ++k) {
        const std::uint32_t idBits =
            (static_cast<std::uint32_t>(entry.notes[k].noteID) << 16) & NoteFlagIdBits;
        entry.notes[k].noteFlags = (entry.notes[k].noteFlags & ~NoteFlagIdBits) | idBits;
    }

    std::memset(&entry.notes[notes], 0,
                sizeof(EXNOTE) * static_cast<std::size_t>(EXENTRY_NOTE_SLOTS - notes));

    if (notes == 0 && CanAddNoteRecordToRests) {
        entry.flags |= EntryFlagPlaceholderNote;
        entry.noteCount = 1;
        entry.notes[0].noteFlags = NoteFlagNewNote;
    }
}

}  // namespace

void CleanTGF(EXTGF2005a* frame) {
    if (!frame || !frame->entries) return;
    EXENTRY* entries = frame->entries;
    for (int i = 0; i < frame->entryCount; ++i) CleanEntry(entries[i]);
}
