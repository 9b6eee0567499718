// Generated scores: varied rhythms, chords, rests, ties, a second voice and a few tuplets on
// every staff, with starting widths that note spacing visibly changes.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "document/notespacing.h"
#include "document/recordfields.h"

namespace fxhost {

namespace {

// Rhythms of one 4/4 measure, in EDU.
const std::vector<std::int16_t> rhythms[] = {
    {1024, 1024, 1024, 1024},
    {2048, 1024, 1024},
    {512, 512, 512, 512, 512, 512, 512, 512},
    {1536, 512, 2048},
    {4096},
    {1024, 512, 512, 2048},
    {256, 256, 256, 256, 1024, 2048},
    {3072, 1024},
    {768, 256, 768, 256, 2048},
};

// A small deterministic generator, so that a document of N measures is always the same.
struct Lcg {
    std::uint32_t state;
    std::uint32_t Next() { return state = state * 1664525u + 1013904223u, state >> 8; }
    int Below(int n) { return int(Next() % std::uint32_t(n)); }
};

// Odd staves read in the treble clef (index 0), even ones in the bass clef (index 3).
std::int16_t ClefIndexOf(int staff) { return std::int16_t(staff % 2 == 0 ? 3 : 0); }

// A triplet of eighth notes in the time of a quarter: three entries and the tuplet definition
// stored for the first of them.
void AddTriplet(Document& document, int staff, int measure, std::int32_t position,
                std::int16_t displacement) {
    const std::int32_t offsets[] = {0, 341, 683};
    for (int k = 0; k < 3; ++k) {
        EXENTRY& entry = document.AddEntry(staff, measure, 0, position + offsets[k], 512,
                                           {std::int16_t(displacement + k)});
        entry.clefIndex = ClefIndexOf(staff);
        if (k > 0) continue;
        entry.flags |= EntryFlagTuplet | EntryFlagGroupStart;
        // Three eighths in the time of two: count, unit, in the time of, unit.
        const std::int16_t definition[] = {3, 512, 2, 512};
        RecordBytes tuplet(tuplet_detail::Size, 0);
        std::memcpy(tuplet.data(), definition, sizeof definition);
        document.Store(tuplet_detail::Tag, EntryDetailKey(entry.entryNumber, 0), tuplet);
    }
}

void AddLayerOne(Document& document, Lcg& random, int staff, int measure) {
    const bool tuplets = random.Below(6) == 0;
    const auto& rhythm = tuplets ? rhythms[0] : rhythms[random.Below(int(std::size(rhythms)))];
    const std::uint32_t stem = random.Below(2) ? EntryFlagStemUp : 0;
    // The measure's entries in one block of their final size (a triplet takes the place of one
    // quarter): grown entry by entry, each measure of each staff would leave the blocks it
    // outgrew behind as a hole too small for the next, and a heap that searches its holes in
    // turn (the one the 32-bit build has under Wine) would slow with every measure made.
    document.Entries(staff, measure, 0).reserve(rhythm.size() + (tuplets ? 2 : 0));
    std::int32_t position = 0;
    EXENTRY* last = nullptr;
    for (std::size_t i = 0; i < rhythm.size(); ++i) {
        // Around the middle of the staff: treble staves from A3 up, bass staves from C2 up.
        const std::int16_t base = std::int16_t(random.Below(13) - (ClefIndexOf(staff) == 3 ? 14 : 4));
        if (tuplets && i == 2) {
            AddTriplet(document, staff, measure, position, base);
            position += rhythm[i];
            last = nullptr;
            continue;
        }
        std::vector<std::int16_t> chord;
        if (random.Below(8) != 0) {
            const int notes = 1 + random.Below(3);
            for (int k = 0; k < notes; ++k) chord.push_back(std::int16_t(base + 2 * k));
        }
        EXENTRY& entry = document.AddEntry(staff, measure, 0, position, rhythm[i], chord);
        entry.clefIndex = ClefIndexOf(staff);
        entry.flags |= stem | (i == 0 ? EntryFlagGroupStart : 0);
        if (!chord.empty() && random.Below(6) == 0)
            entry.notes[0].raiseLower = std::int16_t(random.Below(2) ? 1 : -1);
        last = &entry;
        position += rhythm[i];
    }
    // Now and then the last chord of a measure is tied over the barline.
    if (last && last->noteCount > 0 && random.Below(5) == 0)
        for (int k = 0; k < last->noteCount; ++k) last->notes[k].noteFlags |= NoteFlagTie;
}

// Articulation definitions 1 to 3, each naming a font of the table or none, with automatic
// positioning on or off; and MIDI expressions in the odd measures of the first staff (two,
// at the start and half-way) and in measure 2 of the second (one, at beat 4). Nothing here
// draws on the generator, so the rest of the document stays as it was.
void AddArticulationsAndMidiExpressions(Document& document, int measures, int staves) {
    struct Definition {
        std::uint8_t font;
        std::uint16_t positioningFlags;  // automatic positioning, and a side code
        std::uint8_t mainSymbolFlags;
    };
    const Definition definitions[] = {{1, articulation_definition::AutomaticPositioning, 0},
                                      {2, articulation_definition::AutomaticPositioning | 4, 0},
                                      {0, 3, articulation_definition::MainSymbolHasNoFont}};
    for (std::uint16_t number = 1; number <= std::size(definitions); ++number) {
        const Definition& definition = definitions[number - 1];
        RecordBytes record(articulation_definition::Size, 0);
        record[articulation_definition::MainSymbolFont] = definition.font;
        std::memcpy(&record[articulation_definition::PositioningFlags], &definition.positioningFlags,
                    sizeof definition.positioningFlags);
        record[articulation_definition::MainSymbolFlags] = definition.mainSymbolFlags;
        document.Store(articulation_definition::Tag, RecordKey::Of(number), record);
    }
    const auto addExpression = [&](int staff, int measure, std::int16_t incidence, std::int32_t position) {
        RecordKey key = RecordKey::Of(std::uint16_t(staff), std::int16_t(measure));
        std::memcpy(&key.bytes[4], &incidence, sizeof incidence);
        RecordBytes record(midi_expression::Size, 0);
        std::memcpy(record.data(), &position, sizeof position);
        document.Store(midi_expression::Tag, key, record);
    };
    for (int measure = 1; measure <= measures; measure += 2) {
        addExpression(1, measure, 0, 0);
        addExpression(1, measure, 1, 2048);
    }
    if (staves >= 2 && measures >= 2) addExpression(2, 2, 0, 3072);
}

// One measure number region over every measure, in the 196-byte layout: the first measure and
// the last plus 1; the number offset (start number minus 1) stays 0, so measures print as their
// numbers, without prefix or suffix.
void AddMeasureNumberRegion(Document& document, int measures) {
    if (measures < 1) return;
    RecordBytes record(measure_number_region::Size, 0);
    PutWord(record, measure_number_region::StartMeasure, 1);
    PutWord(record, measure_number_region::EndLimit, measures + 1);
    document.Store(measure_number_region::Tag, RecordKey::Of(1), record);
}

}  // namespace

Document GenerateDocument(int measures, int staves, std::uint32_t seed) {
    Document document;
    Lcg random{seed};
    document.AddFont(0, "Times New Roman");
    document.AddFont(1, "Arial");
    document.AddFont(2, "Courier New");
    // Treble, alto, tenor and bass clefs.
    const std::int16_t clefOffsets[] = {0, -6, -8, -12};
    for (int clef = 0; clef < 4; ++clef) document.SetClefOffset(clef, clefOffsets[clef]);
    for (int staff = 1; staff <= staves; ++staff) {
        document.AddStaff(staff);
        document.SetStaffFullName(staff, "^fontTxt(Font0)^size(12)^nfx(0)Staff " + std::to_string(staff));
    }
    for (int measure = 1; measure <= measures; ++measure) {
        document.AddMeasure(0, 4096);
        for (int staff = 1; staff <= staves; ++staff) {
            AddLayerOne(document, random, staff, measure);
            // A second voice in half notes on the first staff, now and then.
            if (staff == 1 && random.Below(4) == 0) {
                document.AddEntry(staff, measure, 1, 0, 2048, {-2});
                document.AddEntry(staff, measure, 1, 2048, 2048, {-3});
            }
        }
        // A width that note spacing will change: the natural width, off by 20 to 119 EVPU.
        const int offBy = 20 + random.Below(100);
        const std::int32_t natural = NaturalWidth(document, measure);
        document.SetMeasureWidth(
            measure, std::int16_t(random.Below(2) ? natural + offBy : std::max(natural - offBy, 40)));
    }
    AddArticulationsAndMidiExpressions(document, measures, staves);
    AddMeasureNumberRegion(document, measures);
    document.Select(1, std::max(measures, 1));
    return document;
}

}  // namespace fxhost
