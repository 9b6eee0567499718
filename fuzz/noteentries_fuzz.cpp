// Note-entry editing on arbitrary frames: FCNoteEntry objects over fuzzed entry records, edited
// and asked in a fuzzed order. Whatever the records hold (note counts out of range, duplicate
// IDs, any flags), every operation stays within the note slots of its own entry record, leaves
// the other records alone, and keeps the note objects pointing at the records they stand for.
//
// Input: a byte with the entry and tuplet counts, two bytes of frame staff and measure, the entry
// records (146 bytes each, short ones padded with zeros), the tuplets (40 bytes each), then the
// operations, two bytes each.
#include <cstring>
#include <memory>
#include <vector>

#include "framework/fcnoteentries.h"
#include "fuzz/fuzzhost.h"

namespace {

// The pitch questions load the entry's clef, staff and measure: a host with a small score.
void OpenScore(fxhost::Host& host) { host.SetCurrent(host.Open(fxhost::GenerateDocument(3, 2))); }

// Every field of an entry record that no note operation may change.
bool SameOutsideNotes(const EXENTRY& a, const EXENTRY& b) {
    return a.entryNumber == b.entryNumber && a.duration == b.duration &&
           std::memcmp(a.hostReserved1, b.hostReserved1, sizeof a.hostReserved1) == 0 &&
           a.extraFlags == b.extraFlags && a.position == b.position &&
           std::memcmp(a.hostReserved2, b.hostReserved2, sizeof a.hostReserved2) == 0 &&
           a.clefIndex == b.clefIndex;
}

void CheckNotes(const FCNoteEntry& entry) {
    Require(entry.count >= 0 && entry.count <= EXENTRY_NOTE_SLOTS);
    for (int i = 0; i < entry.count; ++i) {
        const auto* note = static_cast<const FCNote*>(entry.GetItemAt(i));
        Require(note && note->entry == &entry && note->index >= 0 && note->index < EXENTRY_NOTE_SLOTS);
        Require(note->noteRecord == &entry.entryRecord->notes[note->index]);
    }
}

FCNote* NoteOf(const FCNoteEntry& entry, int pick) {
    return entry.count ? static_cast<FCNote*>(entry.GetItemAt(pick % entry.count)) : nullptr;
}

bool InCollection(const FCNoteEntry& entry, const FCNote* note) {
    for (int i = 0; i < entry.count; ++i)
        if (entry.GetItemAt(i) == note) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzHost(&OpenScore);
    FuzzInput in{data, size};
    const std::uint8_t counts = in.Byte();
    const int entryCount = 1 + counts % 4;
    const int tupletCount = (counts >> 2) % 4;

    std::vector<EXENTRY> records(static_cast<std::size_t>(entryCount));
    std::vector<EXTUPLET> tuplets(static_cast<std::size_t>(tupletCount));
    EXTGF2005a frame{};
    frame.staff = std::int16_t(1 + in.Byte() % 3);
    frame.measure = std::int16_t(in.Byte() % 5);
    for (EXENTRY& record : records) in.Bytes(&record, sizeof record);
    for (EXTUPLET& tuplet : tuplets) in.Bytes(&tuplet, sizeof tuplet);
    frame.entries = records.data();
    frame.entryCount = std::int16_t(entryCount);
    frame.tuplets = tuplets.empty() ? nullptr : tuplets.data();
    frame.tupletCount = std::int16_t(tupletCount);

    std::vector<std::unique_ptr<FCNoteEntry>> entries;
    for (EXENTRY& record : records)
        entries.push_back(
            std::make_unique<FCNoteEntry>(&record, &frame, entries.empty() ? nullptr : entries.back().get()));

    while (!in.Done()) {
        const std::uint8_t op = in.Byte(), argument = in.Byte();
        const int target = argument % entryCount, other = (argument >> 4) % entryCount;
        FCNoteEntry& entry = *entries[std::size_t(target)];
        FCNoteEntry& source = *entries[std::size_t(other)];
        const std::vector<EXENTRY> before = records;

        switch (op % 16) {
            case 0: {
                if (FCNote* note = entry.AddNewNote()) {
                    Require(InCollection(entry, note) && note->noteRecord->noteID > 0);
                    Require((note->noteRecord->noteFlags & NoteFlagNewNote) != 0);
                    for (int i = 0; i < entry.count; ++i)
                        Require(entry.GetItemAt(i) == note ||
                                static_cast<FCNote*>(entry.GetItemAt(i))->noteRecord->noteID !=
                                    note->noteRecord->noteID);
                }
                break;
            }
            case 1: {
                // A note of another entry is not this entry's to delete.
                FCNote* note = NoteOf(source, argument >> 2);
                const bool own = InCollection(entry, note);
                Require(entry.DeleteNote(note) == own);
                if (!own)
                    Require(std::memcmp(&before[std::size_t(target)], &records[std::size_t(target)],
                                        sizeof(EXENTRY)) == 0);
                break;
            }
            case 2:
                entry.CopyNotes(&source);
                break;
            case 3:
                entry.CopyNote(NoteOf(source, argument >> 2));
                break;
            case 4:
                Require(entry.AddPitches(&source) <= EXENTRY_NOTE_SLOTS);
                break;
            case 5:
                entry.MakeRest();
                Require(entry.count == 0 && !entry.IsTied());
                break;
            case 6:
                entry.TieAll((argument & 0x80) != 0);
                break;
            case 7:
                entry.SetAccidentals((argument & 0x80) != 0);
                break;
            case 8: {
                const FCNote* high = entry.FindHighestNote();
                const FCNote* low = entry.FindLowestNote();
                Require(!high || InCollection(entry, high));
                Require(!low || InCollection(entry, low));
                if (high) Require(entry.CalcHighestDisplacement() == high->noteRecord->displacement);
                // The searches start at +-10000, beyond any displacement a staff can show.
                bool real = true;
                for (int i = 0; i < entry.count; ++i) {
                    const int displacement =
                        static_cast<FCNote*>(entry.GetItemAt(i))->noteRecord->displacement;
                    real = real && displacement > -10000 && displacement < 10000;
                }
                if (real) {
                    Require((high != nullptr) == (entry.count > 0) && (low != nullptr) == (entry.count > 0));
                    Require(entry.CalcDisplacementRange() >= 0);
                    if (high) Require(high->noteRecord->displacement >= low->noteRecord->displacement);
                }
                const FCNote* found = entry.FindPitch(NoteOf(source, argument >> 2));
                Require(!found || InCollection(entry, found));
                break;
            }
            case 9:
                entry.IsTied();
                entry.CalcFlippable();
                entry.CalcStemUp();
                Require(entry._CalcTGFIndex() == target);
                break;
            case 10: {
                EDTTuplet2005 tuplet;
                entry._GetTupletDef(std::int16_t(argument >> 4), &tuplet);
                break;
            }
            case 11: {
                const std::int16_t id = entry._FindUniqueNoteID();
                Require(id > 0);
                for (int i = 0; i < entry.count; ++i)
                    Require(static_cast<FCNote*>(entry.GetItemAt(i))->noteRecord->noteID != id);
                break;
            }
            case 12:
                entry._UpdateNoteCollection();
                break;
            case 13:
                if (FCNote* note = NoteOf(entry, argument >> 2)) note->deleted = true;
                entry._PackEXENTRYNotes();
                break;
            case 14:
                if (const FCNote* note = NoteOf(entry, argument >> 2)) {
                    note->CalcActualDisplacement();
                    const char letter = note->CalcPitchChar();
                    Require(letter == 0 || (letter >= 'A' && letter <= 'G'));
                    note->CalcPitchRaiseLower();
                }
                break;
            default:
                if (FCNote* note = NoteOf(entry, argument >> 2)) {
                    note->_SetNoteDetailEntryFlag((argument & 1) != 0);
                    note->_SetSpecialAltsEntryFlag((argument & 2) != 0);
                    note->_SetArticulationEntryFlag((argument & 4) != 0);
                    Require(note->IsIdenticalPitch(note));
                }
                break;
        }

        // Only the target's record changes, and only in its flags, note count and notes.
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (int(i) != target) Require(std::memcmp(&before[i], &records[i], sizeof(EXENTRY)) == 0);
            Require(SameOutsideNotes(before[i], records[i]));
        }
        for (const auto& each : entries) CheckNotes(*each);
    }
    return 0;
}
