// The music of the records, as the engraver reads it.
#include "picture/notation.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>

#include "document/recordfields.h"
#include "document/scorerecords.h"
#include "musicxml/keptslots.h"

namespace fxhost {

namespace {

// Turns the document's records and entries into what the engraver draws: clefs, keys, times, note
// values, beams, lyrics, tuplets, articulations and the names and numbers printed with them. Most
// functions find a record by staff, measure, clef or entry number and read its fields. For pitch,
// `KeyOnStaff` gives the written key, `DiatonicOf` and `AlterationOf` place a note in it, and
// `StaffStep` sets it against the look from `ClefOf`. `AccidentalTracker` alone keeps state
// between calls, so notes must reach it in the order they are read.
int InitialClef(const Document& document, int staff) {
    return Word(document.Find(staff_record::Tag, RecordKey::Of(std::uint16_t(staff))),
                score_staff::InitialClef);
}

}  // namespace

// The offset is read in either case because `StaffStep` and `KeySteps` work from it, while sign,
// line and octave say what is drawn. With offset -12, G2 (diatonic 18) comes to 18 - 30 + 12 = 0,
// the bottom line.
ClefLook ClefOf(const Document& document, int clefIndex) {
    const RecordBytes* record = document.Find(clef_definition::Tag, RecordKey::Of(std::uint16_t(clefIndex)));
    ClefLook look;
    look.offset = Word(record, clef_definition::ClefOffset);
    // A zero sign byte means the record names no clef. Line and octave are read as signed bytes,
    // so an octave change downward stays negative.
    if (const char sign = char(Byte(record, score_clef::Sign))) {
        look.sign = sign;
        look.line = std::int8_t(Byte(record, score_clef::Line));
        look.octave = std::int8_t(Byte(record, score_clef::OctaveChange));
        return look;
    }
    // A clef the records do not describe: the usual clef of its offset.
    switch (look.offset) {
        case -6:
            look.sign = 'C', look.line = 3;
            break;
        case -8:
            look.sign = 'C', look.line = 4;
            break;
        case -12:
            look.sign = 'F', look.line = 4;
            break;
        default:
            break;
    }
    return look;
}

// Gives the staff a note is drawn on when a kept piece moves it off its entry's own. The piece
// counts staves within the part, so the answer is turned back into a document staff: for staff 5
// with index 2, a note on part staff 1 gives 5 - 2 + 1 = 4.
std::optional<int> CrossStaffOf(const Document& document, const EXENTRY& entry, int note, int staff) {
    const KeptSpan kept = document.Kept().FindNote(entry.entryNumber, entry.notes[note].noteID);
    const int index =
        Word(document.Find(staff_record::Tag, RecordKey::Of(std::uint16_t(staff))), score_staff::PartStaff);
    // The staff the piece was kept for must still match the entry's index; otherwise the distance
    // worked out from it would be wrong.
    for (const KeptPiece* piece = kept.begin; piece != kept.end; ++piece)
        if (piece->slot == musicxml::SlotOf(musicxml::NoteSlot::Staff) && piece->kind == PieceKind::Shows &&
            musicxml::CrossStaffEntry(piece->state) == index)
            return staff - index + musicxml::CrossStaffNote(piece->state);
    return std::nullopt;
}

int ClefAtStart(const Document& document, int staff, int measure) {
    const auto entries = EntriesInTime(document, staff, measure);
    // An entry that begins later may follow a clef change inside the measure, so only one at
    // position 0 speaks for the start. Otherwise the last entry of the nearest earlier measure
    // that has any decides, and failing that the staff's initial clef.
    if (!entries.empty() && entries.front()->position == 0) return entries.front()->clefIndex;
    for (int earlier = measure - 1; earlier >= 1; --earlier) {
        const auto before = EntriesInTime(document, staff, earlier);
        if (!before.empty()) return before.back()->clefIndex;
    }
    return InitialClef(document, staff);
}

int ClefAtEnd(const Document& document, int staff, int measure) {
    const auto entries = EntriesInTime(document, staff, measure);
    return entries.empty() ? ClefAtStart(document, staff, measure) : entries.back()->clefIndex;
}

std::int16_t KeyOf(const Document& document, int measure) {
    return Word(document.Find(measure_record::Tag, RecordKey::Of(std::uint16_t(measure))),
                measure_record::KeySignature);
}

StaffKey KeyOnStaff(const Document& document, int staff, int measure) {
    const std::int16_t concert = KeyOf(document, measure);
    const StaffTransposition transposition = UnpackTransposition(std::uint16_t(Word(
        document.Find(staff_record::Tag, RecordKey::Of(std::uint16_t(staff))), staff_record::Transposition)));
    // A staff that does not transpose, or a score kept at concert pitch, is written in the concert
    // key with no shift.
    if ((transposition.interval == 0 && transposition.alteration == 0) ||
        document.Kept().defaults.find("<concert-score") != std::string::npos)
        return {concert, 0};
    // No key signature has more than seven accidentals, so six sharps raised by three stay at
    // seven.
    const int fifths = std::clamp(KeyFifths(concert) + transposition.alteration, -7, 7);
    StaffKey written;
    // Replaces only the fifths and keeps the key's other bits. Negative fifths are masked to their
    // low bits, and `KeyFifths` restores the sign through a signed byte.
    written.key = std::int16_t((std::uint16_t(concert) & ~std::uint16_t(key_signature::FifthsBits)) |
                               (fifths & key_signature::FifthsBits));
    // `DiatonicOf` adds the written key's root and then this shift, so the written root cancels
    // out and the note lands at the concert root plus the interval, whatever the clamp did.
    written.shift = KeyRootStep(concert) + transposition.interval - KeyRootStep(written.key);
    return written;
}

int KeyFifths(std::int16_t key) { return std::int8_t(std::uint16_t(key) & key_signature::FifthsBits); }

// Steps count up from the staff's bottom line and come in the order the accidentals are drawn.
// Fifths beyond seven either way give seven, and zero gives an empty list.
std::vector<int> KeySteps(int fifths, const ClefLook& clef) {
    // How far a letter sits from where it sits on a treble staff, in steps folded into -3 to 3:
    // -2 for the bass clef, -1 for the alto, 1 for the tenor.
    const int shift = ((-clef.offset + 3) % 7 + 7) % 7 - 3;
    // Each accidental sits at its letter's place within a window of seven steps: on the treble
    // staff sharps from A4 (step 3) up, flats from F4 (step 1) up. Windows that would climb past
    // the staff go down a third, as the tenor clef's sharps do.
    int lowest = fifths > 0 ? 3 + shift : 1 + shift;
    if (fifths > 0 && lowest > 3) lowest -= 2;
    const int first = fifths > 0 ? 8 : 4;  // F5 for sharps, B4 for flats, on the treble staff
    const int next = fifths > 0 ? 4 : 3;   // a fifth up (as steps, folded) for sharps, down for flats
    std::vector<int> steps;
    for (int n = 0; n < std::min(std::abs(fifths), 7); ++n) {
        const int letter = first + shift + n * next;
        // Folds the letter into the seven steps from `lowest`. Two sharps on a treble staff start
        // as 8 and 12; 12 folds to 3 + 9 % 7 = 5, so C sharp stands below F sharp.
        steps.push_back(lowest + ((letter - lowest) % 7 + 7) % 7);
    }
    return steps;
}

TimeSignature TimeOf(const Document& document, int measure) {
    const RecordBytes* record = document.Find(measure_record::Tag, RecordKey::Of(std::uint16_t(measure)));
    const int beats = Word(record, score_measure::TimeBeats);
    const int beatType = Word(record, score_measure::TimeBeatType);
    if (beats > 0 && beatType > 0) return {beats, beatType};
    // Without a stated time, the measure's length decides, with 4096 to a whole note. A length of
    // 3072 gives 3/4 and 1536 gives 3/8. Quarters are tried first, so a length that would also
    // suit 6/8 reads as 3/4.
    const std::int32_t length = document.MeasureDuration(measure);
    for (const int type : {4, 8, 16})
        if (length > 0 && length % (4096 / type) == 0) return {int(length / (4096 / type)), type};
    return {};
}

bool TimeStarts(const Document& document, int measure) {
    return measure <= 1 || TimeOf(document, measure) != TimeOf(document, measure - 1);
}

std::int32_t BeatOf(const TimeSignature& time) {
    const std::int32_t unit = 4096 / std::max(time.beatType, 1);
    // Three units make a beat in 6/8, 3 × 512 = 1536, and 3/8 is a single beat. 3/4 keeps its
    // quarter of 1024. The result is at least 1 because `BeamGroups` divides by it.
    const bool compound = time.beatType >= 8 && time.beats % 3 == 0;
    return std::max<std::int32_t>(compound ? 3 * unit : unit, 1);
}

int NoteValue::Beams() const { return BeamsOf(base); }

// Finds the largest plain value that fits, from 16384 down to 4, then up to three dots, each half
// the one before. 1792 gives base 1024 and leaves 768, which takes dots of 512 and 256. What no
// dot can take is dropped, and a duration under 4 becomes a plain 4.
NoteValue ValueOf(std::int32_t duration) {
    NoteValue value;
    value.base = 16384;
    while (value.base > 4 && value.base > duration) value.base /= 2;
    std::int32_t rest = duration - value.base;
    for (std::int32_t dot = value.base / 2; dot > 0 && rest >= dot && value.dots < 3; dot /= 2) {
        rest -= dot;
        ++value.dots;
    }
    return value;
}

bool IsRest(const EXENTRY& entry) { return !(entry.flags & EntryFlagNotes) || entry.noteCount <= 0; }

int NoteCount(const EXENTRY& entry) {
    // The stored count may exceed the slots an entry has, so it is cut to keep loops over the
    // notes inside the array.
    return IsRest(entry) ? 0 : std::min<int>(entry.noteCount, EXENTRY_NOTE_SLOTS);
}

// 28 is C4, counting seven letters to the octave from C0; displacement counts steps from the key's
// root.
int DiatonicOf(const EXNOTE& note, std::int16_t key) { return 28 + KeyRootStep(key) + note.displacement; }

int AlterationOf(const EXNOTE& note, std::int16_t key) {
    const int diatonic = DiatonicOf(note, key);
    // The second modulo keeps the letter within 0 (C) to 6 (B) even when the diatonic number is
    // negative.
    return note.raiseLower + KeyAlteration(key, ((diatonic % 7) + 7) % 7);
}

int DiatonicOf(const EXNOTE& note, const StaffKey& key) { return DiatonicOf(note, key.key) + key.shift; }

// The shift is left out: one of whole octaves leaves the letter, and so the key's alteration, as
// it was.
int AlterationOf(const EXNOTE& note, const StaffKey& key) { return AlterationOf(note, key.key); }

// E4 (30) is the bottom line of a treble staff; every clef's offset moves that.
int StaffStep(int diatonic, const ClefLook& clef) { return diatonic - 30 - clef.offset; }

// Alterations are remembered by diatonic number, so one octave does not affect another. In C major
// a first F sharp returns 1, a repeat returns nothing, and an F natural after it returns 0, which
// means a natural sign and not the lack of one.
std::optional<int> AccidentalTracker::Shown(int diatonic, int alteration, bool asked, bool tiedOver) {
    auto found = altered_.find(diatonic);
    const int current =
        found != altered_.end() ? found->second : KeyAlteration(key_, ((diatonic % 7) + 7) % 7);
    // Stored before the early return, so a tied note that shows nothing still sets what the next
    // note at its place is compared with.
    altered_[diatonic] = alteration;
    if (tiedOver || (alteration == current && !asked)) return std::nullopt;
    return alteration;
}

// The flags count as beaming only if some entry starts a group and some other continues one; if
// all start or none do, they tell nothing. The answer holds for the whole document, and a false
// one has scanned every entry, so it is better asked once than for each measure.
bool ScoreGivesBeams(const Document& document) {
    bool starts = false, continues = false;
    for (int slot = 1; slot <= document.SlotCount(); ++slot)
        for (int measure = 1; measure <= document.MeasureCount(); ++measure)
            for (int layer = 0; layer < 4; ++layer)
                if (const auto* entries = document.FindEntries(document.StaffAt(slot), measure, layer))
                    for (std::size_t i = 0; i < entries->size(); ++i) {
                        const bool start = ((*entries)[i].flags & EntryFlagGroupStart) != 0;
                        starts |= start;
                        // The first entry of a layer has nothing before it to continue, so a
                        // missing start flag there proves nothing.
                        continues |= i > 0 && !start;
                        if (starts && continues) return true;
                    }
    return false;
}

// Groups hold indices into `entries`, not copies. Either way of grouping can leave a group too
// small for a beam, so a caller must check its size.
std::vector<std::vector<std::size_t>> BeamGroups(const std::vector<EXENTRY>& entries,
                                                 const TimeSignature& time, bool scoreGivesBeams) {
    if (scoreGivesBeams) {
        // An entry that says it has notes but holds none is drawn as a rest, which a beam passes.
        auto runs = BeamedRuns(entries);
        for (auto& run : runs)
            run.erase(
                std::remove_if(run.begin(), run.end(), [&](std::size_t i) { return IsRest(entries[i]); }),
                run.end());
        return runs;
    }
    const std::int32_t beat = BeatOf(time);
    std::vector<std::vector<std::size_t>> groups;
    std::optional<std::size_t> before;  // the last note of the open group
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EXENTRY& entry = entries[i];
        if (IsRest(entry) || BeamsOf(entry.duration) == 0) {
            // A rest or an unbeamed value closes the group, so the next short note opens a new one
            // even within the same beat.
            before.reset();
            continue;
        }
        // Whole division numbers the beats: with a beat of 1024, eighths at 0 and 512 share beat 0
        // and one at 1024 opens the next group. Grace notes never share a group with ordinary
        // ones, even at the same position.
        if (!before || entries[*before].position / beat != entry.position / beat ||
            ((entries[*before].flags ^ entry.flags) & EntryFlagGrace))
            groups.emplace_back();
        groups.back().push_back(i);
        before = i;
    }
    return groups;
}

std::vector<LyricLine> LyricLines(const Document& document, int staff, int first, int last) {
    // The set keeps one line for each pair of layer and verse however many syllables it has, so
    // the same verse in two layers makes two lines.
    std::set<LyricLine> lines;
    for (int measure = first; measure <= last; ++measure)
        for (int layer = 0; layer < 4; ++layer)
            if (const auto* entries = document.FindEntries(staff, measure, layer))
                for (const EXENTRY& entry : *entries)
                    for (const Syllable& syllable : SyllablesOf(document, entry))
                        lines.insert({layer, syllable.verse});
    return {lines.begin(), lines.end()};
}

std::optional<TupletLook> TupletOf(const Document& document, const EXENTRY& entry) {
    if (!(entry.flags & EntryFlagTuplet)) return std::nullopt;
    const RecordBytes* record = document.Find(tuplet_detail::Tag, EntryDetailKey(entry.entryNumber, 0));
    const int actual = Word(record, tuplet_fields::Actual);
    const int unit = Word(record, tuplet_fields::Unit);
    const int normal = Word(record, tuplet_fields::Normal);
    if (actual <= 0 || unit <= 0 || normal <= 0) return std::nullopt;
    // The last field is the written length the tuplet covers: three units of 512 in the time of
    // two give 1536.
    return TupletLook{actual, normal, std::int32_t(actual) * unit};
}

std::vector<ArticulationLook> ArticulationsOf(const Document& document, const EXENTRY& entry) {
    std::vector<ArticulationLook> marks;
    // Marks are numbered from 0 without gaps, so the first number not found ends the list.
    for (std::int16_t incidence = 0; incidence < INT16_MAX; ++incidence) {
        const RecordBytes* record =
            document.Find(articulation_detail::Tag, EntryDetailKey(entry.entryNumber, incidence));
        if (!record) break;
        const RecordBytes* definition =
            document.Find(articulation_definition::Tag,
                          RecordKey::Of(std::uint16_t(Word(record, articulation_detail::Definition))));
        ArticulationLook mark;
        // Kinds are stored from 1. One outside the table leaves the look's default kind, but the
        // mark is still listed.
        const int kind = Word(definition, articulation_definition::Kind) - 1;
        if (kind >= 0 && kind < int(std::size(ArticulationKinds))) mark.kind = kind;
        mark.inverted = Byte(definition, articulation_definition::FermataInverted) != 0;
        mark.shape = Byte(definition, articulation_definition::FermataShape);
        marks.push_back(mark);
    }
    return marks;
}

std::string StaffName(const Document& document, int staff) {
    const RecordBytes* record = document.Find(staff_record::Tag, RecordKey::Of(std::uint16_t(staff)));
    // The name is reached in two hops, from the staff to a text block and from there to the raw
    // text. Block 0 means no name, and a broken link gives an empty string.
    const auto block = std::uint16_t(Word(record, staff_record::FullNameTextBlock));
    if (!block) return {};
    const RecordBytes* blockRecord = document.Find(text_block::Tag, RecordKey::Of(block));
    const auto raw = std::uint16_t(Word(blockRecord, text_block::RawTextNumber));
    const RecordBytes* text = blockRecord ? document.Find(raw_text::Tag, RecordKey::Of(raw)) : nullptr;
    return text ? WithoutTags(Chars(text, 0, text->size())) : std::string();
}

std::string MeasureNumber(const Document& document, int measure) {
    const RecordBytes* record = document.Find(measure_record::Tag, RecordKey::Of(std::uint16_t(measure)));
    if (Byte(record, score_measure::Flags) & score_measure::Implicit) return {};
    const auto& records = document.AllRecords();
    const auto regions = records.find(measure_number_region::Tag);
    if (regions != records.end())
        for (const auto& [key, bytes] : regions->second) {
            const int first = Word(&bytes, measure_number_region::StartMeasure);
            const int endLimit = Word(&bytes, measure_number_region::EndLimit);
            // The end limit is exclusive and the first region that holds the measure wins. With
            // start 5, limit 9 and offset -4, measures 5 to 8 are numbered 1 to 4, between the
            // region's prefix and suffix.
            if (measure < first || measure >= endLimit) continue;
            return Chars(&bytes, measure_number_region::Prefix, measure_number_region::PrefixSize) +
                   std::to_string(measure + Word(&bytes, measure_number_region::NumberOffset)) +
                   Chars(&bytes, measure_number_region::Suffix, measure_number_region::SuffixSize);
        }
    return std::to_string(measure);
}

}  // namespace fxhost
