// The cleaning step on arbitrary entry records: it must stay within each entry's note slots
// and leave every cleaned entry with unique identifiers.
#include <cstring>
#include <vector>

#include "pdk/finalepdk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    CanAddNoteRecordToRests = (data[0] & 1) != 0;
    const std::size_t count = (size - 1) / sizeof(EXENTRY);
    std::vector<EXENTRY> entries(count);
    if (count) std::memcpy(entries.data(), data + 1, count * sizeof(EXENTRY));
    EXTGF2005a frame{};
    frame.entries = entries.data();
    frame.entryCount = static_cast<std::int16_t>(count);
    CleanTGF(&frame);
    for (const EXENTRY& entry : entries) {
        const int notes = entry.noteCount < 0 ? 0 : entry.noteCount > 12 ? 12 : entry.noteCount;
        for (int k = 0; k < notes; ++k)
            for (int m = k + 1; m < notes; ++m)
                if (entry.notes[k].noteID == entry.notes[m].noteID && entry.notes[k].noteID > 0 &&
                    entry.notes[k].noteID < 32000)
                    __builtin_trap();
    }
    return 0;
}
