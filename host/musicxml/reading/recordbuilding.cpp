// The score model as host records, a family at a time: clefs, staves, measures and keys,
// entries, expressions and number regions.
#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <limits>
#include <numeric>

#include "document/recordfields.h"
#include "document/scorerecords.h"
#include "musicxml/keptslots.h"
#include "musicxml/reading/recordbuilding.h"
#include "musicxml/reading/xmlreading.h"

namespace fxhost::musicxml {

namespace {

// Raw texts carry Enigma tags, so a caret of the text itself is written twice.
std::string EnigmaEscaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        escaped += c;
        if (c == '^') escaped += '^';
    }
    return escaped;
}

// The clef's offset as the host adds it to displacements: 0 for the treble clef, -6 for the alto
// clef, -12 for the bass clef: minus how far middle C sits above its place on a treble staff.
std::int16_t ClefOffset(const ClefShape& clef) {
    int reference = 0;  // the clef's own note, in steps from middle C
    switch (clef.sign) {
        case 'G':
            reference = 4;
            break;
        case 'F':
            reference = -4;
            break;
        case 'C':
            reference = 0;
            break;
        default:
            return 0;
    }
    const int middleC = (clef.line - 3) * 2 - (reference + 7 * clef.octave);  // from the middle line
    return std::int16_t(-6 - middleC);
}

// A measure number split into what the host's regions hold: "X12b" is "X", 12, "b".
struct NumberParts {
    std::string prefix, suffix;
    std::int64_t number = 0;
    bool digits = false;
};

NumberParts SplitNumber(const std::string& text) {
    NumberParts parts;
    const auto first = text.find_first_of("0123456789");
    if (first == std::string::npos) return parts;
    auto last = text.find_first_not_of("0123456789", first);
    if (last == std::string::npos) last = text.size();
    std::size_t start = first;
    if (first == 1 && text[0] == '-') start = 0;
    parts.prefix = text.substr(0, start);
    parts.suffix = text.substr(last);
    parts.digits = true;
    const std::string_view digits = std::string_view(text).substr(first, last - first);
    if (digits.size() > 6)
        parts.number = std::numeric_limits<std::int64_t>::max();
    else
        parts.number = ParseDecimal(digits)->num * (start < first ? -1 : 1);
    return parts;
}

// The pitch with the same sound spelled `cycles` steps higher, as its key moves by twelve fifths
// down per cycle: G sharp in G-sharp major (8) is A flat in A-flat major (-4), one cycle on.
Pitch Respelled(Pitch pitch, int cycles) {
    const auto natural = [](int diatonic) {
        return FloorDiv(diatonic, 7) * 12 + StepSemitones(((diatonic % 7) + 7) % 7);
    };
    const int semitones = natural(pitch.diatonic) + pitch.alter;
    pitch.diatonic += cycles;
    pitch.alter = semitones - natural(pitch.diatonic);
    return pitch;
}

// A key the file gives beyond seven, the key it is held as, and the measures that give it.
struct Respelling {
    int fifths = 0, written = 0, held = 0;
    std::vector<int> measures;
};

// "13 (written 7)": the concert key, and the written one where the part transposes.
std::string KeyText(int fifths, int written) {
    std::string text = std::to_string(fifths);
    if (written != fifths) text += " (written " + std::to_string(written) + ")";
    return text;
}

// "measure 3", "measures 1-2, 5".
std::string MeasureList(const std::vector<int>& numbers) {
    std::string text = numbers.size() == 1 ? "measure " : "measures ";
    for (std::size_t first = 0; first < numbers.size();) {
        std::size_t last = first;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
        if (first > 0) text += ", ";
        text += std::to_string(numbers[first]);
        if (last > first) text += "-" + std::to_string(numbers[last]);
        first = last + 1;
    }
    return text;
}

}  // namespace

// Notes are written back under the staff record's transposition, the first the staff had. A
// note read under a later one is written at another written pitch, which must still be one a
// score can hold (octaves 0 to 9, at most a triple sharp or flat), or the export could not be
// read again; such a score is refused.
void RecordBuilder::CheckWritable(const Pitch& pitch, const Staff& staff) const {
    const Transposition kept = staff.transposition.value_or(Transposition{});
    if (pitch.transposition == kept) return;
    const SpelledPitch written = WrittenUnder(pitch, kept);
    const int octave = written.octave, alter = written.alter;
    if (octave >= 0 && octave <= 9 && alter >= -3 && alter <= 3) return;
    Fail(pitch.note,
         "under the staff's first transposition, which its record holds, "
         "this note would be written " +
             (octave < 0 || octave > 9 ? "in octave " + std::to_string(octave)
                                       : "altered by " + std::to_string(alter) + " semitones"));
}

Document RecordBuilder::Build() {
    document_.AddFont(0, "Times New Roman");
    document_.AddFont(1, "Bravura");
    BuildClefs();
    BuildStaves();
    BuildMeasures();
    BuildEntries();
    BuildExpressions();
    BuildNumberRegions();
    document_.Select(1, document_.MeasureCount());
    return std::move(document_);
}

void RecordBuilder::BuildClefs() {
    for (std::size_t index = 0; index < model_.clefShapes.size(); ++index) {
        const ClefShape& shape = model_.clefShapes[index];
        RecordBytes record(clef_definition::Size, 0);
        PutWord(record, clef_definition::ClefOffset, ClefOffset(shape));
        record[score_clef::Sign] = std::uint8_t(shape.sign);
        record[score_clef::Line] = std::uint8_t(std::int8_t(shape.line));
        record[score_clef::OctaveChange] = std::uint8_t(std::int8_t(shape.octave));
        document_.Store(clef_definition::Tag, RecordKey::Of(std::uint16_t(index)), std::move(record));
    }
}

// Staves, with their clef changes in time order.
void RecordBuilder::BuildStaves() {
    for (std::size_t index = 0; index < model_.staves.size(); ++index) {
        Staff& staff = model_.staves[index];
        const int number = int(index) + 1;
        std::stable_sort(staff.clefs.begin(), staff.clefs.end(),
                         [](const ClefChange& a, const ClefChange& b) {
                             return a.measure != b.measure ? a.measure < b.measure : a.at < b.at;
                         });
        document_.AddStaff(number);
        RecordBytes record(staff_record::Size, 0);
        if (staff.transposition) {
            const int interval = -staff.transposition->diatonic;
            const int alteration = 7 * -staff.transposition->chromatic - 12 * interval;
            PutWord(record, staff_record::Transposition, PackTransposition(interval, alteration));
        }
        PutWord(record, score_staff::PartStaff, staff.partStaff);
        PutWord(record, score_staff::PartStaves, staff.partStaves);
        // The first clef at the start is the staff's; one after it at the same time is a change
        // the first entries already show.
        int initial = 0;
        if (!staff.clefs.empty() && staff.clefs.front().measure == 0 && staff.clefs.front().at == Fraction{})
            initial = staff.clefs.front().clef;
        PutWord(record, score_staff::InitialClef, initial);
        document_.SetStaffRecord(number, record);
        if (staff.named)
            document_.SetStaffFullName(number, "^fontTxt(Font0)^size(12)^nfx(0)" + EnigmaEscaped(staff.name));
    }
}

// Measures, with the key and time signature in force. A key beyond seven sharps or flats is held
// as the one within seven that sounds the same, and its notes are respelled with it.
void RecordBuilder::BuildMeasures() {
    std::int16_t key = 0;
    int cycles = 0;  // how far the key in force is respelled, in twelve fifths
    std::pair<int, int> time{0, 0};
    std::vector<Respelling> respellings;
    std::vector<std::string> moves;
    std::optional<Key> carried;  // a change within the measure before
    RecordBytes measureRecord;   // of one measure at a time, its storage kept for the next
    for (std::size_t index = 0; index < model_.measures.size(); ++index) {
        const Measure& measure = model_.measures[index];
        const int number = int(index) + 1;
        if (carried)
            moves.push_back("key change within measure " + std::to_string(number - 1) +
                            (measure.key ? " left out, as measure " + std::to_string(number) + " sets its own"
                                         : " moved to measure " + std::to_string(number)));
        const std::optional<Key> given = measure.key ? measure.key : carried;
        carried = measure.laterKey;
        if (given) {
            const int held = WithinSeven(given->fifths);
            cycles = (given->fifths - held) / 12;
            key = std::int16_t((given->minor ? key_signature::MinorMode << key_signature::ModeShift : 0) |
                               (held & key_signature::FifthsBits));
            if (cycles) {
                auto found = std::find_if(respellings.begin(), respellings.end(), [&](const Respelling& r) {
                    return r.fifths == given->fifths && r.written == given->written;
                });
                if (found == respellings.end())
                    found = respellings.insert(respellings.end(), {given->fifths, given->written, held, {}});
                found->measures.push_back(number);
            }
        }
        if (measure.time) time = *measure.time;
        keys_.push_back(key);
        keyCycles_.push_back(cycles);
        std::int64_t duration = Round(measure.end * Make(EduPerQuarter, 1));
        if (duration <= 0) duration = time.first > 0 ? std::int64_t(time.first) * 4096 / time.second : 4096;
        if (duration <= 0 || duration > 0x3FFFFFFF)
            Fail(measure.node, "the measure is too long for the host");
        document_.AddMeasure(measure.width.value_or(0), std::int32_t(duration));
        const RecordKey recordKey = RecordKey::Of(std::uint16_t(index + 1));
        measureRecord = *document_.Find(measure_record::Tag, recordKey);
        PutWord(measureRecord, measure_record::KeySignature, key);
        PutWord(measureRecord, score_measure::TimeBeats, time.first);
        PutWord(measureRecord, score_measure::TimeBeatType, time.second);
        measureRecord[score_measure::Flags] = measure.implicit ? score_measure::Implicit : 0;
        document_.Store(measure_record::Tag, recordKey, measureRecord.data(), measureRecord.size());
    }
    if (carried) moves.push_back("key change within the last measure left out");
    for (const Respelling& r : respellings)
        changes_.push_back("key " + KeyText(r.fifths, r.written) + " respelled as " +
                           KeyText(r.held, r.held + r.written - r.fifths) + " in " + MeasureList(r.measures));
    changes_.insert(changes_.end(), moves.begin(), moves.end());
}

// Entries in the order of staff, measure, layer and position, so that entry numbers (and the
// records keyed by them) do not depend on the order the file gives its voices in.
void RecordBuilder::BuildEntries() {
    const std::vector<Entry>& entries = model_.entries;
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    const auto before = [&](std::size_t a, std::size_t b) {
        const Entry& x = entries[a];
        const Entry& y = entries[b];
        return std::tie(x.staff, x.measure, x.layer, x.position) <
               std::tie(y.staff, y.measure, y.layer, y.position);
    };
    // Files of one staff and voice per part give their entries in this order already.
    if (!std::is_sorted(order.begin(), order.end(), before))
        std::stable_sort(order.begin(), order.end(), before);
    // Whether the next entry of each one's layer continues its beam, as the group-start flags
    // tell the writer.
    std::vector<bool> continues(entries.size());
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        const Entry& x = entries[order[i]];
        const Entry& y = entries[order[i + 1]];
        continues[order[i]] =
            std::tie(x.staff, x.measure, x.layer) == std::tie(y.staff, y.measure, y.layer) &&
            !(y.flags & EntryFlagGroupStart);
    }
    for (std::size_t index : order) {
        const Entry& model = entries[index];
        EXENTRY& entry = AddEntry(model);
        BuildTuplet(model, entry);
        BuildArticulations(model, entry);
        entry.flags |= model.flags;
        ChooseStem(model, entry);
        BuildLyrics(model, entry);
        LayDownKeptNotes(model, entry, continues[index]);
    }
}

// The note's kept pieces show the pitch as the records write it: respelled, so that the score's
// spelling, kept, is written while the note keeps its pitch.
void RecordBuilder::Respell(Pitch& pitch, int cycles, const Staff& staff) {
    const std::int32_t read = pitch.written;
    pitch = Respelled(pitch, cycles);
    const SpelledPitch held = WrittenUnder(pitch, staff.transposition.value_or(Transposition{}));
    pitch.written = PitchState(held.diatonic - 7 * held.octave, held.octave, held.alter);
    KeptPiece* const pieces = kept_.notePieces.data() + pitch.kept.first;
    for (KeptPiece* piece = pieces; piece != pieces + pitch.kept.count; ++piece)
        if (piece->state == read && (piece->kind == PieceKind::Shows || piece->kind == PieceKind::TieStart ||
                                     piece->kind == PieceKind::TieStop))
            piece->state = pitch.written;
}

// The entry with its notes at their displacements from the key's root, respelled with the key,
// their alterations from the key, ties and accidentals, and the clef in force.
EXENTRY& RecordBuilder::AddEntry(const Entry& model) {
    const std::int16_t entryKey = keys_[std::size_t(model.measure)];
    const int root = 28 + KeyRootStep(entryKey);
    const int respelling = keyCycles_[std::size_t(model.measure)];
    Pitch* const pitches = model_.pitches.data() + model.firstNote;
    const Staff& staff = model_.staves[std::size_t(model.staff - 1)];
    displacements_.clear();
    for (int k = 0; k < model.noteCount; ++k) {
        if (respelling) Respell(pitches[k], respelling, staff);
        CheckWritable(pitches[k], staff);
        displacements_.push_back(std::int16_t(pitches[k].diatonic - root));
    }
    EXENTRY& entry = document_.AddEntry(model.staff, model.measure + 1, model.layer, model.position,
                                        model.duration, displacements_);
    for (int k = 0; k < model.noteCount; ++k) {
        const Pitch& pitch = pitches[k];
        EXNOTE& note = entry.notes[k];
        note.raiseLower = std::int16_t(pitch.alter - KeyAlteration(entryKey, ((pitch.diatonic % 7) + 7) % 7));
        std::uint32_t flags = note.noteFlags;
        if (pitch.tie) flags |= NoteFlagTie;
        if (pitch.accidental) flags |= NoteFlagAccidental;
        note.noteFlags = flags;
    }
    // The clef in force: the last change at or before the entry.
    const auto after = std::upper_bound(
        staff.clefs.begin(), staff.clefs.end(), model, [](const Entry& at, const ClefChange& change) {
            return at.measure != change.measure ? at.measure < change.measure : at.start < change.at;
        });
    entry.clefIndex = std::int16_t(after == staff.clefs.begin() ? 0 : std::prev(after)->clef);
    return entry;
}

void RecordBuilder::BuildTuplet(const Entry& model, EXENTRY& entry) {
    if (!model.tuplet) return;
    RecordBytes tuplet(tuplet_detail::Size, 0);
    PutWord(tuplet, tuplet_fields::Actual, model.tuplet->actual);
    PutWord(tuplet, tuplet_fields::Unit, model.tuplet->unit);
    PutWord(tuplet, tuplet_fields::Normal, model.tuplet->normal);
    PutWord(tuplet, tuplet_fields::NormalUnit, model.tuplet->unit);
    document_.Store(tuplet_detail::Tag, EntryDetailKey(entry.entryNumber, 0), std::move(tuplet));
    entry.flags |= EntryFlagTuplet;
}

// The entry's marks, each with a definition made at its first use.
void RecordBuilder::BuildArticulations(const Entry& model, EXENTRY& entry) {
    std::int16_t incidence = 0;
    for (const Articulation& articulation : model.articulations) {
        auto [found, added] = articulations_.emplace(articulation, std::uint16_t(articulations_.size() + 1));
        if (added) {
            RecordBytes definition(articulation_definition::Size, 0);
            PutWord(definition, articulation_definition::Kind, articulation.kind + 1);
            definition[articulation_definition::MainSymbolFont] = 1;
            definition[articulation_definition::FermataInverted] = std::uint8_t(articulation.inverted);
            definition[articulation_definition::FermataShape] = std::uint8_t(articulation.shape);
            PutWord(definition, articulation_definition::PositioningFlags,
                    articulation_definition::AutomaticPositioning);
            document_.Store(articulation_definition::Tag, RecordKey::Of(found->second),
                            std::move(definition));
        }
        RecordBytes record(articulation_detail::Size, 0);
        PutWord(record, 0, found->second);
        document_.Store(articulation_detail::Tag, EntryDetailKey(entry.entryNumber, incidence++),
                        std::move(record));
        entry.flags |= EntryFlagArticulations;
    }
}

// Without a stem from the score, the host chooses one: up when the notes lie below the middle
// line, on average.
void RecordBuilder::ChooseStem(const Entry& model, EXENTRY& entry) {
    if (!(entry.flags & EntryFlagNotes) || (entry.flags & EntryFlagStemGiven) || model.noteCount == 0) return;
    if (clefMiddles_.empty())
        for (std::size_t clef = 0; clef < model_.clefShapes.size(); ++clef)
            clefMiddles_.push_back(
                34 + Word(document_.Find(clef_definition::Tag, RecordKey::Of(std::uint16_t(clef))),
                          clef_definition::ClefOffset));
    const int middle = entry.clefIndex >= 0 && std::size_t(entry.clefIndex) < clefMiddles_.size()
                           ? clefMiddles_[std::size_t(entry.clefIndex)]
                           : 34;
    const auto& transposition = model_.staves[std::size_t(model.staff - 1)].transposition;
    const int shift = transposition ? transposition->diatonic : 0;
    const Pitch* const pitches = model_.pitches.data() + model.firstNote;
    int high = INT_MIN, low = INT_MAX;
    for (int k = 0; k < model.noteCount; ++k) {
        high = std::max(high, pitches[k].diatonic - shift);
        low = std::min(low, pitches[k].diatonic - shift);
    }
    if (high + low < 2 * middle) entry.flags |= EntryFlagStemUp;
}

// The entry's syllables, a verse each; texts are shared by every syllable that spells them.
void RecordBuilder::BuildLyrics(const Entry& model, EXENTRY& entry) {
    for (std::size_t verse = 0; verse < model.lyrics.size(); ++verse) {
        const Lyric& lyric = model.lyrics[verse];
        auto text = syllableTexts_.find(lyric.text);
        if (text == syllableTexts_.end()) {
            if (syllableTexts_.size() >= 0x7FFF)
                FailAnywhere("the score has more lyric syllables than the host numbers");
            text = syllableTexts_.emplace(lyric.text, document_.AddRawText(lyric_detail::TextTag, lyric.text))
                       .first;
        }
        RecordBytes record(lyric_detail::Size, 0);
        PutWord(record, lyric_detail::Verse, lyric.verse);
        PutWord(record, lyric_detail::Syllabic, lyric.syllabic);
        PutWord(record, lyric_detail::Flags, lyric.flags);
        PutWord(record, lyric_detail::Text, text->second);
        document_.Store(lyric_detail::Tag, EntryDetailKey(entry.entryNumber, std::int16_t(verse)),
                        std::move(record));
        entry.flags |= EntryFlagLyrics;
    }
}

// The kept notes, once the entry has its number, with the states that only the whole entry and
// its layer tell.
void RecordBuilder::LayDownKeptNotes(const Entry& model, const EXENTRY& entry, bool nextContinues) {
    const std::int32_t marks = MarksHash(model.articulations);
    const auto beam = std::int32_t(BeamStateOf(entry.flags & EntryFlagGroupStart, nextContinues));
    const auto lay = [&](Kept kept, std::int16_t noteID) {
        if (kept.count == 0) return;
        KeptPiece* first = kept_.notePieces.data() + kept.first;
        for (KeptPiece* piece = first; piece != first + kept.count; ++piece)
            if (piece->kind == PieceKind::Marks)
                piece->state = marks;
            else if (piece->slot == SlotOf(NoteSlot::Beam))
                piece->state = beam;
        kept_.AddNote(entry.entryNumber, noteID, kept.first, kept.count);
    };
    lay(model.keptRest, 0);
    const Pitch* const pitches = model_.pitches.data() + model.firstNote;
    for (int k = 0; k < model.noteCount; ++k) lay(pitches[k].kept, entry.notes[k].noteID);
}

// Expressions of each measure by staff and position; definitions by first use.
void RecordBuilder::BuildExpressions() {
    std::vector<Expression>& expressions = model_.expressions;
    std::stable_sort(expressions.begin(), expressions.end(), [](const Expression& a, const Expression& b) {
        return std::tie(a.measure, a.staff, a.position) < std::tie(b.measure, b.staff, b.position);
    });
    std::map<std::pair<bool, std::string>, std::uint16_t> texts;
    std::map<int, int> counts;  // by measure
    for (const Expression& expression : expressions) {
        // An expression that would need a text or an incidence past the host's numbering is
        // left out, and counted, rather than given a number that wraps.
        int& count = counts[expression.measure];
        auto found = texts.find(std::make_pair(expression.dynamics, expression.text));
        if (count >= MaxExpressionsPerMeasure ||
            (found == texts.end() && texts.size() >= MaxExpressionTexts)) {
            Count(skipped_, "expression[s] beyond the host's numbering");
            continue;
        }
        if (found == texts.end()) {
            found = texts
                        .emplace(std::make_pair(expression.dynamics, expression.text),
                                 std::uint16_t(texts.size() + 1))
                        .first;
            const std::string tags =
                expression.dynamics ? "^fontMus(Font1)^size(24)^nfx(0)" : "^fontTxt(Font0)^size(12)^nfx(0)";
            const std::int16_t raw =
                document_.AddRawText(raw_text::ExpressionTag, tags + EnigmaEscaped(expression.text));
            RecordBytes block(text_block::Size, 0);
            PutWord(block, text_block::RawTextNumber, raw);
            const auto blockNumber = std::uint16_t(document_.LastItem(text_block::Tag) + 1);
            document_.Store(text_block::Tag, RecordKey::Of(blockNumber), std::move(block));
            RecordBytes definition(text_expression_definition::Size, 0);
            PutWord(definition, text_expression_definition::TextBlock, blockNumber);
            document_.Store(text_expression_definition::Tag, RecordKey::Of(found->second),
                            std::move(definition));
        }
        RecordBytes record(expression_record::Size, 0);
        PutWord(record, expression_record::Definition, found->second);
        PutLong(record, expression_record::Position, expression.position);
        PutWord(record, expression_record::Staff, expression.staff);
        document_.Store(expression_record::Tag,
                        RecordKey::Of(std::uint16_t(expression.measure + 1), std::int16_t(count++)),
                        std::move(record));
    }
}

// Measure numbers: runs of measures whose printed numbers go up by one with the same prefix and
// suffix share a region.
void RecordBuilder::BuildNumberRegions() {
    struct Region {
        int first = 0, last = 0;
        std::int64_t offset = 0;
        std::string prefix, suffix;
    };
    std::vector<Region> regions;
    std::int64_t previous = 0;
    for (std::size_t index = 0; index < model_.measures.size(); ++index) {
        const Measure& measure = model_.measures[index];
        const int number = int(index) + 1;
        NumberParts parts = SplitNumber(measure.number);
        if (!parts.digits) {
            parts = NumberParts{};
            parts.number = previous + 1;
        }
        previous = parts.number;
        // The region keeps the offset in 16 bits, and the framework prints a measure from the
        // start number, offset + 1, also in 16 bits: so the offset runs to 32766.
        const std::int64_t offset = parts.number - number;
        if (offset < -32768 || offset > 32766)
            Fail(measure.node,
                 "the measure number " + measure.number + " is out of the range the host numbers");
        if (parts.prefix.size() >= measure_number_region::PrefixSize ||
            parts.suffix.size() >= measure_number_region::SuffixSize)
            Fail(measure.node, "the measure number " + measure.number + " is too long");
        if (!regions.empty() && regions.back().last == number - 1 && regions.back().offset == offset &&
            regions.back().prefix == parts.prefix && regions.back().suffix == parts.suffix) {
            regions.back().last = number;
        } else {
            regions.push_back({number, number, offset, parts.prefix, parts.suffix});
        }
    }
    for (std::size_t index = 0; index < regions.size(); ++index) {
        const Region& region = regions[index];
        RecordBytes record(measure_number_region::Size, 0);
        PutWord(record, measure_number_region::StartMeasure, region.first);
        PutWord(record, measure_number_region::EndLimit, region.last + 1);
        PutWord(record, measure_number_region::NumberOffset, int(region.offset));
        std::memcpy(&record[measure_number_region::Prefix], region.prefix.data(), region.prefix.size());
        std::memcpy(&record[measure_number_region::Suffix], region.suffix.data(), region.suffix.size());
        document_.Store(measure_number_region::Tag, RecordKey::Of(std::uint16_t(index + 1)),
                        std::move(record));
    }
}

void LayDownKept(Document& document, KeptMaterial kept) {
    // A measure keeps its number as written where the records number it otherwise.
    const std::vector<std::string> numbers = MeasureNumberTexts(document);
    for (auto& [place, measure] : kept.Measures()) {
        if (measure.number.empty() || place.second >= int(numbers.size())) continue;
        const std::string& shown = numbers[std::size_t(place.second)];
        if (Trim(measure.number) == shown)
            measure.number.clear();
        else
            measure.numberShown = shown;
    }
    // The layout each measure was read with, after the host spaced those the score gave no width.
    kept.layouts.resize(std::size_t(document.MeasureCount()) + 1);
    for (int measure = 1; measure <= document.MeasureCount(); ++measure) {
        const Document::BeatChart* chart = document.FindBeatChart(measure);
        kept.layouts[std::size_t(measure)] = {document.MeasureWidth(measure), chart ? chart->generation : 0};
    }
    document.Kept() = std::move(kept);
}

}  // namespace fxhost::musicxml
