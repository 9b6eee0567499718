// Laying out the entries of a measure: the horizontal places are the host's, everything else
// follows the usual rules of engraving.
#include "entrylayout.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "notespacing.h"

namespace fxhost {

namespace {

constexpr std::uint32_t NoteFlagAccidental = 0x01000000;  // the note asks for its accidental
constexpr int MiddleLine = 4;

Glyph HeadGlyph(const NoteValue& value) {
    if (value.base >= 8192) return Glyph::NoteheadBreve;
    if (value.base == 4096) return Glyph::NoteheadWhole;
    if (value.base == 2048) return Glyph::NoteheadHalf;
    return Glyph::NoteheadBlack;
}

// Stems go down from notes on and above the middle line, up from those below it; a chord
// follows the note further from the middle line.
bool StemUpByMiddleLine(int lowest, int highest) { return highest - MiddleLine < MiddleLine - lowest; }

Placed PlaceEntry(const Document& document, const MeasurePlace& place, std::int16_t key,
                  const EXENTRY& entry) {
    Placed placed;
    placed.entry = &entry;
    placed.position = entry.position;
    placed.clefIndex = entry.clefIndex;
    placed.x = place.left + NoteOffset(document, place.measure, placed.position) * PixelsPerEvpu;
    placed.value = ValueOf(entry.duration);
    placed.rest = IsRest(entry);
    placed.headGlyph = HeadGlyph(placed.value);
    placed.headWidth = OutlineOf(placed.headGlyph).right * Space;
    placed.hasStem = !placed.rest && placed.value.base < 4096;
    const ClefLook clef = ClefOf(document, placed.clefIndex);
    for (int k = 0; k < NoteCount(entry); ++k) {
        Head head;
        head.diatonic = DiatonicOf(entry.notes[k], key);
        head.step = StaffStep(head.diatonic, clef);
        head.x = placed.x;
        head.note = k;
        head.tie = (entry.notes[k].noteFlags & NoteFlagTie) != 0;
        placed.heads.push_back(head);
    }
    std::stable_sort(placed.heads.begin(), placed.heads.end(),
                     [](const Head& a, const Head& b) { return a.step < b.step; });
    return placed;
}

// The diatonic pitches the entry ties into the next one.
std::set<int> TiedPitches(const EXENTRY& entry, std::int16_t key) {
    std::set<int> tied;
    for (int k = 0; k < NoteCount(entry); ++k)
        if (entry.notes[k].noteFlags & NoteFlagTie) tied.insert(DiatonicOf(entry.notes[k], key));
    return tied;
}

// Accidentals through the measure in time order over every layer; a note tied over from the
// layer's entry before it (in this measure or at the end of the last) shows none.
void MarkAccidentals(const Document& document, const MeasurePlace& place, std::int16_t key,
                     std::vector<LaidLayer>& layers) {
    struct Note {
        std::int32_t position;
        std::size_t layer, entry, note;
        bool tiedOver;
    };
    std::vector<Note> notes;
    for (std::size_t l = 0; l < layers.size(); ++l) {
        std::set<int> tiedIn;
        if (place.measure > 1)
            if (const auto* before = document.FindEntries(place.staff, place.measure - 1, layers[l].layer))
                if (!before->empty())
                    tiedIn = TiedPitches(before->back(), KeyOf(document, place.measure - 1));
        for (std::size_t e = 0; e < layers[l].entries.size(); ++e) {
            const Placed& placed = layers[l].entries[e];
            for (std::size_t n = 0; n < placed.heads.size(); ++n)
                notes.push_back({placed.position, l, e, n, tiedIn.count(placed.heads[n].diatonic) > 0});
            tiedIn = TiedPitches(*placed.entry, key);
        }
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note& a, const Note& b) { return a.position < b.position; });
    AccidentalTracker tracker(key);
    for (const Note& note : notes) {
        Placed& placed = layers[note.layer].entries[note.entry];
        Head& head = placed.heads[note.note];
        const EXNOTE& record = placed.entry->notes[head.note];
        head.accidental = tracker.Shown(head.diatonic, AlterationOf(record, key),
                                        (record.noteFlags & NoteFlagAccidental) != 0, note.tiedOver);
    }
}

// Notes a second apart cannot share a side of the stem: the upper of the two goes right of an
// up stem, the lower left of a down stem.
void PlaceHeads(Placed& placed) {
    const double shift = placed.headWidth - StemWidth;
    std::vector<bool> moved(placed.heads.size(), false);
    const int n = int(placed.heads.size());
    if (placed.stemUp) {
        for (int i = 1; i < n; ++i)
            if (placed.heads[i].step - placed.heads[i - 1].step == 1 && !moved[i - 1]) moved[i] = true;
    } else {
        for (int i = n - 2; i >= 0; --i)
            if (placed.heads[i + 1].step - placed.heads[i].step == 1 && !moved[i + 1]) moved[i] = true;
    }
    for (int i = 0; i < n; ++i)
        if (moved[i]) placed.heads[i].x += placed.stemUp ? shift : -shift;
}

// The stem's x and where it leaves the chord: at the notehead's right edge going up, at its
// left edge going down.
void PlaceStemRoot(Placed& placed, double top) {
    placed.stemX = placed.stemUp ? placed.x + placed.headWidth - StemWidth / 2 : placed.x + StemWidth / 2;
    placed.stemBaseY = placed.stemUp ? StepY(top, placed.heads.front().step) - 0.2 * Space
                                     : StepY(top, placed.heads.back().step) + 0.2 * Space;
}

// The y of the chord's note nearest to the stem's end.
double FarY(const Placed& placed, double top) {
    return StepY(top, placed.stemUp ? placed.heads.back().step : placed.heads.front().step);
}

// An unbeamed stem: three and a half spaces, longer for flags past two, and at least to the
// middle line.
void PlaceFreeStem(Placed& placed, double top) {
    const int beams = placed.value.Beams();
    const double length = StemLength + (beams > 2 ? (beams - 2) * BeamDistance : 0);
    const double middle = StepY(top, MiddleLine);
    placed.stemEndY = placed.stemUp ? std::min(FarY(placed, top) - length, middle)
                                    : std::max(FarY(placed, top) + length, middle);
}

// The beam of a group: sloped with its outer notes by at most a space, flat where an inner
// note reaches past both, and placed so that every stem keeps its shortest length and reaches
// the middle line.
void PlaceBeam(LaidLayer& layer, const std::vector<std::size_t>& group, double top) {
    Placed& first = layer.entries[group.front()];
    Placed& last = layer.entries[group.back()];
    const bool up = first.stemUp;
    const double x0 = first.stemX;
    const double span = std::max(last.stemX - x0, 1.0);
    double rise = std::clamp((FarY(last, top) - FarY(first, top)) / 2, -Space, Space);
    for (std::size_t k = 1; k + 1 < group.size(); ++k) {
        const double y = FarY(layer.entries[group[k]], top);
        const double ends[] = {FarY(first, top), FarY(last, top)};
        if (up ? y < std::min(ends[0], ends[1]) : y > std::max(ends[0], ends[1])) rise = 0;
    }
    const double slope = rise / span;
    const double middle = StepY(top, MiddleLine);
    double start = FarY(first, top) + (up ? -StemLength : StemLength);
    for (std::size_t index : group) {
        const Placed& placed = layer.entries[index];
        const double shortest = 2.75 * Space + (placed.value.Beams() - 1) * BeamDistance;
        const double along = slope * (placed.stemX - x0);
        const double need = FarY(placed, top) + (up ? -shortest : shortest);
        start = up ? std::min({start, need - along, middle - along})
                   : std::max({start, need - along, middle - along});
    }
    for (std::size_t index : group) {
        Placed& placed = layer.entries[index];
        placed.stemEndY = start + slope * (placed.stemX - x0);
        placed.beamed = true;
    }
}

void DirectStems(LaidLayer& layer, double top) {
    std::vector<bool> inGroup(layer.entries.size(), false);
    for (const auto& group : layer.beamGroups) {
        if (group.size() < 2) continue;
        int lowest = 1000, highest = -1000;
        for (std::size_t index : group) {
            inGroup[index] = true;
            lowest = std::min(lowest, layer.entries[index].heads.front().step);
            highest = std::max(highest, layer.entries[index].heads.back().step);
        }
        const bool up = layer.voiceUp ? *layer.voiceUp : StemUpByMiddleLine(lowest, highest);
        for (std::size_t index : group) layer.entries[index].stemUp = up;
    }
    for (std::size_t i = 0; i < layer.entries.size(); ++i) {
        Placed& placed = layer.entries[i];
        placed.lowerVoice = layer.voiceUp && !*layer.voiceUp;
        if (placed.rest) continue;
        if (!inGroup[i])
            placed.stemUp = layer.voiceUp
                                ? *layer.voiceUp
                                : StemUpByMiddleLine(placed.heads.front().step, placed.heads.back().step);
        PlaceHeads(placed);
        if (!placed.hasStem) continue;
        PlaceStemRoot(placed, top);
        PlaceFreeStem(placed, top);
    }
    for (const auto& group : layer.beamGroups)
        if (group.size() >= 2) PlaceBeam(layer, group, top);
}

// Each tuplet runs from its entry over as many entries as fill its span of written durations.
void FindTuplets(const Document& document, LaidLayer& layer) {
    for (std::size_t i = 0; i < layer.entries.size(); ++i) {
        const auto look = TupletOf(document, *layer.entries[i].entry);
        if (!look) continue;
        std::size_t last = i;
        std::int32_t filled = layer.entries[i].entry->duration;
        while (filled < look->span && last + 1 < layer.entries.size())
            filled += layer.entries[++last].entry->duration;
        LaidTuplet tuplet{i, last, *look, true};
        if (layer.voiceUp) {
            tuplet.above = *layer.voiceUp;
        } else {
            for (std::size_t k = i; k <= last; ++k)
                if (!layer.entries[k].rest) {
                    tuplet.above = layer.entries[k].stemUp;
                    break;
                }
        }
        layer.tuplets.push_back(tuplet);
    }
}

void FindNextHeads(const Document& document, const MeasurePlace& place, LaidLayer& layer) {
    if (!place.nextLeft || place.measure >= document.MeasureCount()) return;
    const auto* next = document.FindEntries(place.staff, place.measure + 1, layer.layer);
    if (!next || next->empty()) return;
    const EXENTRY& first = next->front();
    const std::int16_t key = KeyOf(document, place.measure + 1);
    const double x =
        *place.nextLeft + NoteOffset(document, place.measure + 1, first.position) * PixelsPerEvpu;
    for (int k = 0; k < NoteCount(first); ++k) layer.nextHeads[DiatonicOf(first.notes[k], key)] = x;
}

}  // namespace

double Placed::LeftmostX() const {
    double left = x;
    for (const Head& head : heads) left = std::min(left, head.x);
    return left;
}

double Placed::RightmostX() const {
    if (heads.empty()) return x + headWidth;
    double right = x;
    for (const Head& head : heads) right = std::max(right, head.x + headWidth);
    return right;
}

std::vector<LaidLayer> LayOutMeasure(const Document& document, const MeasurePlace& place) {
    const std::int16_t key = KeyOf(document, place.measure);
    const TimeSignature time = TimeOf(document, place.measure);
    std::vector<LaidLayer> layers;
    for (int layer = 0; layer < 4; ++layer) {
        const auto* entries = document.FindEntries(place.staff, place.measure, layer);
        if (!document.LayerShown(layer) || !entries || entries->empty()) continue;
        LaidLayer laid;
        laid.layer = layer;
        for (const EXENTRY& entry : *entries) laid.entries.push_back(PlaceEntry(document, place, key, entry));
        laid.beamGroups = BeamGroups(*entries, time);
        layers.push_back(std::move(laid));
    }
    // Voices sharing the staff: the first up, the next down, and so on.
    if (layers.size() > 1)
        for (std::size_t k = 0; k < layers.size(); ++k) layers[k].voiceUp = k % 2 == 0;
    MarkAccidentals(document, place, key, layers);
    for (LaidLayer& layer : layers) {
        DirectStems(layer, place.top);
        FindTuplets(document, layer);
        FindNextHeads(document, place, layer);
    }
    return layers;
}

}  // namespace fxhost
