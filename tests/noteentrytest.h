// What the note entry suites share: note and entry records with a pattern in the bytes the
// framework does not interpret, frames the tests own, and the fixture of entries as a layer
// makes them.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "framework/finaleframework.h"
#include "tests/recordconstants.h"
#include "tests/testhost.h"

inline EXNOTE Note(std::int16_t displacement, std::int16_t raiseLower = 0, std::int16_t id = 0,
                   std::uint32_t flags = 0) {
    EXNOTE note{};
    note.displacement = displacement;
    note.raiseLower = raiseLower;
    note.noteID = id;
    note.noteFlags = flags;
    return note;
}

// An entry record with the given notes; the bytes the framework does not interpret hold a
// pattern, so that a test sees them survive.
inline EXENTRY Entry(const std::vector<EXNOTE>& notes, std::uint32_t flags = NoteEntryFlag,
                     std::int16_t duration = 1024) {
    EXENTRY entry;
    std::memset(&entry, 0x5A, sizeof entry);
    entry.entryNumber = 0;
    entry.duration = duration;
    entry.flags = flags;
    entry.extraFlags = 0;
    entry.noteCount = static_cast<std::int16_t>(notes.size());
    for (std::size_t k = 0; k < notes.size(); ++k) entry.notes[k] = notes[k];
    entry.position = 0;
    entry.clefIndex = 0;
    return entry;
}

// n notes with IDs 1 to n, a step apart.
inline EXENTRY Chord(int n, std::uint32_t flags = NoteEntryFlag) {
    std::vector<EXNOTE> notes;
    for (int k = 0; k < n; ++k) notes.push_back(Note(std::int16_t(k), 0, std::int16_t(k + 1)));
    return Entry(notes, flags);
}

template <class Record>
inline std::vector<std::uint8_t> Bytes(const Record& record) {
    std::vector<std::uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

inline std::vector<std::int16_t> Ids(const EXENTRY& entry) {
    std::vector<std::int16_t> ids;
    for (int k = 0; k < entry.noteCount; ++k) ids.push_back(entry.notes[k].noteID);
    return ids;
}

// More packed fields, read by value.
inline int EntryCountOf(const EXTGF2005a& frame) { return frame.entryCount; }
inline std::uint32_t NoteFlagsOf(const EXNOTE& note) { return note.noteFlags; }

inline FCNote* NoteAt(const FCNoteEntry& entry, int index) {
    return static_cast<FCNote*>(entry.GetItemAt(index));
}

// A frame the test owns: the frame points at the records of `entries` and `tuplets`.
struct TestFrame {
    TestFrame(std::int16_t staff, std::int16_t measure, std::vector<EXENTRY> records,
              std::vector<EXTUPLET> tupletRecords = {})
        : entries(std::move(records)), tuplets(std::move(tupletRecords)) {
        frame.staff = staff;
        frame.measure = measure;
        frame.entries = entries.empty() ? nullptr : entries.data();
        frame.entryCount = static_cast<std::int16_t>(entries.size());
        frame.tuplets = tuplets.empty() ? nullptr : tuplets.data();
        frame.tupletCount = static_cast<std::int16_t>(tuplets.size());
    }
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;

    std::vector<EXENTRY> entries;
    std::vector<EXTUPLET> tuplets;
    EXTGF2005a frame{};
};

// Entries as a layer makes them: each over its record, chained to the one made before. Note
// editing works on the records in memory only, so no test of this fixture reaches the host.
class NoteEntries : public HostTest {
protected:
    FCNoteEntry& Over(EXENTRY& record, EXTGF2005a* frame = nullptr) {
        FCNoteEntry* previous = made.empty() ? nullptr : made.back().get();
        made.push_back(std::make_unique<FCNoteEntry>(&record, frame, previous));
        return *made.back();
    }
    void TearDown() override { EXPECT_TRUE(host.Calls().empty()); }

    std::vector<std::unique_ptr<FCNoteEntry>> made;
};
