// Laying out the entries of a measure: the horizontal places are the host's, everything else
// follows the usual rules of engraving.
#include "picture/entrylayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <set>

#include "document/scorerecords.h"
#include "picture/scorelooks.h"

namespace fxhost {

namespace {

constexpr int MiddleLine = 4;
constexpr double GraceScale = 0.6;
constexpr double CueScale = 0.75;
constexpr double AccidentalColumnWidth = 1.15 * Space;

// Stems go down from notes on and above the middle line, up from those below it; a chord
// follows the note further from the middle line.
bool StemUpByMiddleLine(int lowest, int highest) { return highest - MiddleLine < MiddleLine - lowest; }

// A cross-staff note stands on the staff the score puts it on, under that staff's clef: its
// step counts from the entry's staff.
void PlaceOnItsStaff(const Document& document, const MeasurePlace& place, const EXENTRY& entry, int note,
                     Head& head) {
    if (!place.staffTops || document.Kept().notePieces.empty()) return;
    const std::optional<int> staff = CrossStaffOf(document, entry, note, place.staff);
    if (!staff) return;
    const auto top = place.staffTops->find(*staff);
    if (top == place.staffTops->end()) return;
    head.staffShift = int(std::lround((place.top - top->second) / (Space / 2)));
    head.step = StaffStep(head.diatonic, ClefOf(document, ClefAtStart(document, *staff, place.measure))) +
                head.staffShift;
}

Placed PlaceEntry(const Document& document, const MeasurePlace& place, const StaffKey& key,
                  const EXENTRY& entry) {
    Placed placed;
    placed.entry = &entry;
    placed.position = entry.position;
    placed.clefIndex = entry.clefIndex;
    placed.x = place.X(placed.position);
    placed.value = ValueOf(entry.duration);
    placed.rest = IsRest(entry);
    placed.grace = (entry.flags & EntryFlagGrace) != 0;
    placed.slashed = placed.grace && (entry.flags & EntryFlagGraceSlash);
    placed.scale = placed.grace ? GraceScale : (entry.flags & EntryFlagCueSize) ? CueScale : 1;
    placed.headGlyph = HeadGlyph(placed.value);
    placed.headWidth = OutlineOf(placed.headGlyph).right * Space * placed.scale;
    placed.hasStem = !placed.rest && placed.value.base < 4096;
    const ClefLook clef = ClefOf(document, placed.clefIndex);
    for (int k = 0; k < NoteCount(entry); ++k) {
        if (NoteHidden(document, entry, k)) continue;
        Head head;
        head.diatonic = DiatonicOf(entry.notes[k], key);
        head.step = StaffStep(head.diatonic, clef);
        PlaceOnItsStaff(document, place, entry, k, head);
        head.x = placed.x;
        head.note = k;
        head.tie = (entry.notes[k].noteFlags & NoteFlagTie) != 0;
        head.enclosure = AccidentalEnclosure(document, entry, k);
        placed.heads.push_back(head);
    }
    std::stable_sort(placed.heads.begin(), placed.heads.end(),
                     [](const Head& a, const Head& b) { return a.step < b.step; });
    return placed;
}

// The diatonic pitches the entry ties into the next one.
std::set<int> TiedPitches(const EXENTRY& entry, const StaffKey& key) {
    std::set<int> tied;
    for (int k = 0; k < NoteCount(entry); ++k)
        if (entry.notes[k].noteFlags & NoteFlagTie) tied.insert(DiatonicOf(entry.notes[k], key));
    return tied;
}

// Accidentals through the measure in time order over every layer; a note tied over from the
// layer's entry before it (in this measure or at the end of the last) shows none.
void MarkAccidentals(const Document& document, const MeasurePlace& place, const StaffKey& key,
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
                    tiedIn =
                        TiedPitches(before->back(), KeyOnStaff(document, place.staff, place.measure - 1));
        for (std::size_t e = 0; e < layers[l].entries.size(); ++e) {
            const Placed& placed = layers[l].entries[e];
            for (std::size_t n = 0; n < placed.heads.size(); ++n)
                notes.push_back({placed.position, l, e, n, tiedIn.count(placed.heads[n].diatonic) > 0});
            tiedIn = TiedPitches(*placed.entry, key);
        }
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note& a, const Note& b) { return a.position < b.position; });
    AccidentalTracker tracker(key.key);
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
    const double shift = placed.headWidth - StemWidth * placed.scale;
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

// Accidentals left of the chord, in columns so that those less than a sixth apart do not
// touch: the highest first, each further left while it would meet one already placed.
void PlaceAccidentals(Placed& placed) {
    std::vector<std::pair<int, int>> taken;  // (column, step)
    for (auto head = placed.heads.rbegin(); head != placed.heads.rend(); ++head) {
        if (!head->accidental) continue;
        // An enclosed accidental takes two columns side by side and is placed by the left one.
        const int span = head->enclosure ? 2 : 1;
        const auto free = [&](int column) {
            return std::none_of(taken.begin(), taken.end(), [&](const auto& at) {
                return at.first == column && std::abs(at.second - head->step) < 6;
            });
        };
        int column = 0;
        while (!free(column) || (span == 2 && !free(column + 1))) ++column;
        for (int k = 0; k < span; ++k) taken.push_back({column + k, head->step});
        head->accidentalColumn = column + span - 1;
    }
}

void MoveEntry(Placed& placed, double dx) {
    placed.x += dx;
    for (Head& head : placed.heads) head.x += dx;
}

// Grace notes go before the note they lead to, right to left from its accidentals; those at
// the end of a measure follow the note before them.
void PlaceGraces(LaidLayer& layer) {
    auto& entries = layer.entries;
    const double gap = 0.25 * Space;
    for (std::size_t i = 0; i < entries.size();) {
        if (!entries[i].grace) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < entries.size() && entries[end].grace) ++end;
        if (end < entries.size()) {
            double right = entries[end].AccidentalsLeft() - gap;
            for (std::size_t k = end; k-- > i;) {
                MoveEntry(entries[k], right - entries[k].RightmostX());
                right = entries[k].AccidentalsLeft() - gap;
            }
        } else if (i > 0) {
            double left = entries[i - 1].RightmostX() + 2 * gap;
            for (std::size_t k = i; k < end; ++k) {
                MoveEntry(entries[k], left - entries[k].AccidentalsLeft());
                left = entries[k].RightmostX() + gap;
            }
        }
        i = end;
    }
}

// The stem's x and where it leaves the chord: at the notehead's right edge going up, at its
// left edge going down.
void PlaceStemRoot(Placed& placed, double top) {
    const double halfStem = StemWidth * placed.scale / 2;
    placed.stemX = placed.stemUp ? placed.x + placed.headWidth - halfStem : placed.x + halfStem;
    const double root = 0.2 * Space * placed.scale;
    placed.stemBaseY = placed.stemUp ? StepY(top, placed.heads.front().step) - root
                                     : StepY(top, placed.heads.back().step) + root;
}

// The y of the chord's note nearest to the stem's end.
double FarY(const Placed& placed, double top) {
    return StepY(top, placed.stemUp ? placed.heads.back().step : placed.heads.front().step);
}

// An unbeamed stem: three and a half spaces, longer for flags past two, and at least to the
// middle line, which a grace note's short stem need not reach.
void PlaceFreeStem(Placed& placed, double top) {
    const int beams = placed.value.Beams();
    const double length = (StemLength + (beams > 2 ? (beams - 2) * BeamDistance : 0)) * placed.scale;
    placed.stemEndY = FarY(placed, top) + (placed.stemUp ? -length : length);
    if (placed.grace) return;
    const double middle = StepY(top, MiddleLine);
    placed.stemEndY = placed.stemUp ? std::min(placed.stemEndY, middle) : std::max(placed.stemEndY, middle);
}

// The beam of a group: sloped with its outer notes by at most a space, flat where an inner
// note reaches past both, and placed so that every stem keeps its shortest length and, but for
// grace notes, reaches the middle line.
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
    const double scale = first.scale;
    const auto outward = [up](double a, double b) { return up ? std::min(a, b) : std::max(a, b); };
    double start = FarY(first, top) + (up ? -StemLength : StemLength) * scale;
    for (std::size_t index : group) {
        const Placed& placed = layer.entries[index];
        const double shortest = (2.75 * Space + (placed.value.Beams() - 1) * BeamDistance) * scale;
        const double along = slope * (placed.stemX - x0);
        start = outward(start, FarY(placed, top) + (up ? -shortest : shortest) - along);
        if (!first.grace) start = outward(start, StepY(top, MiddleLine) - along);
    }
    for (std::size_t index : group) {
        Placed& placed = layer.entries[index];
        placed.stemEndY = start + slope * (placed.stemX - x0);
        placed.beamed = true;
    }
}

// The way the stems of a run of entries go (a beam group's, or one entry's): as the score
// says where it says, else the voice's way where voices share the staff, else up for grace
// notes, else away from the middle line.
bool ChosenStemUp(const LaidLayer& layer, const std::vector<std::size_t>& run) {
    for (std::size_t index : run) {
        const EXENTRY& entry = *layer.entries[index].entry;
        if (entry.flags & EntryFlagStemGiven) return (entry.flags & EntryFlagStemUp) != 0;
    }
    if (layer.voiceUp) return *layer.voiceUp;
    if (layer.entries[run.front()].grace) return true;
    int lowest = 1000, highest = -1000;
    for (std::size_t index : run) {
        lowest = std::min(lowest, layer.entries[index].heads.front().step);
        highest = std::max(highest, layer.entries[index].heads.back().step);
    }
    return StemUpByMiddleLine(lowest, highest);
}

// Stem directions first, then the noteheads and accidentals that follow from them.
void LayOutHeads(LaidLayer& layer) {
    std::vector<bool> inGroup(layer.entries.size(), false);
    for (const auto& group : layer.beamGroups) {
        if (group.size() < 2) continue;
        const bool up = ChosenStemUp(layer, group);
        for (std::size_t index : group) {
            inGroup[index] = true;
            layer.entries[index].stemUp = up;
        }
    }
    for (std::size_t i = 0; i < layer.entries.size(); ++i) {
        Placed& placed = layer.entries[i];
        placed.lowerVoice = layer.voiceUp && !*layer.voiceUp;
        if (placed.rest) continue;
        if (!inGroup[i]) placed.stemUp = ChosenStemUp(layer, {i});
        PlaceHeads(placed);
        PlaceAccidentals(placed);
    }
}

// Where a voice with stems up meets one with stems down a second apart, or at one pitch in
// noteheads of another kind, the upper voice's chord stands right of the lower one's, its
// notehead against theirs, so that neither hides the other and the stems keep clear.
void OffsetVoices(std::vector<LaidLayer>& layers) {
    const auto meet = [](const Placed& upper, const Placed& lower) {
        for (const Head& a : upper.heads)
            for (const Head& b : lower.heads)
                if (std::abs(a.step - b.step) == 1 ||
                    (a.step == b.step && upper.headGlyph != lower.headGlyph))
                    return true;
        return false;
    };
    for (LaidLayer& upper : layers) {
        if (!upper.voiceUp || !*upper.voiceUp) continue;
        for (const LaidLayer& lower : layers) {
            if (!lower.voiceUp || *lower.voiceUp) continue;
            for (Placed& up : upper.entries) {
                if (up.rest || up.grace) continue;
                for (const Placed& down : lower.entries)
                    if (!down.rest && !down.grace && down.position == up.position && meet(up, down))
                        MoveEntry(up, std::max(down.RightmostX() - up.LeftmostX(), 0.0));
            }
        }
    }
}

// The grace notes before their notes, and last the stems and beams at the places that gives.
void LayOutStems(LaidLayer& layer, double top) {
    PlaceGraces(layer);
    for (Placed& placed : layer.entries) {
        if (placed.rest || !placed.hasStem) continue;
        PlaceStemRoot(placed, top);
        PlaceFreeStem(placed, top);
    }
    for (const auto& group : layer.beamGroups) {
        if (group.size() < 2) continue;
        PlaceBeam(layer, group, top);
        for (std::size_t k = 1; k < group.size(); ++k) layer.entries[group[k]].slashed = false;
    }
}

// Each tuplet runs from its entry over as many entries as fill its span of written durations.
void FindTuplets(const Document& document, LaidLayer& layer) {
    for (std::size_t i = 0; i < layer.entries.size(); ++i) {
        const auto look = TupletOf(document, *layer.entries[i].entry);
        if (!look) continue;
        std::size_t last = i;
        // Grace notes take no time of the tuplet's.
        const auto lasting = [&](std::size_t k) {
            return layer.entries[k].grace ? 0 : layer.entries[k].entry->duration;
        };
        std::int32_t filled = lasting(i);
        while (filled < look->span && last + 1 < layer.entries.size()) filled += lasting(++last);
        LaidTuplet tuplet{i, last, *look, true, TupletDisplayOf(document, *layer.entries[i].entry)};
        if (tuplet.display.above) {
            tuplet.above = *tuplet.display.above;
        } else if (layer.voiceUp) {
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
    const StaffKey key = KeyOnStaff(document, place.staff, place.measure + 1);
    const double x = place.NextX(first.position);
    for (int k = 0; k < NoteCount(first); ++k) layer.nextHeads[DiatonicOf(first.notes[k], key)] = x;
}

}  // namespace

Glyph HeadGlyph(const NoteValue& value) {
    if (value.base >= 8192) return Glyph::NoteheadBreve;
    if (value.base == 4096) return Glyph::NoteheadWhole;
    if (value.base == 2048) return Glyph::NoteheadHalf;
    return Glyph::NoteheadBlack;
}

double Placed::LeftmostX() const {
    double left = x;
    for (const Head& head : heads) left = std::min(left, head.x);
    return left;
}

double Placed::AccidentalX(int column) const {
    return LeftmostX() - (0.2 * Space + (column + 1) * AccidentalColumnWidth) * scale;
}

double Placed::AccidentalsLeft() const {
    int columns = -1;
    for (const Head& head : heads)
        if (head.accidental) columns = std::max(columns, head.accidentalColumn);
    return columns < 0 ? LeftmostX() : AccidentalX(columns);
}

double Placed::RightmostX() const {
    if (heads.empty()) return x + headWidth;
    double right = x;
    for (const Head& head : heads) right = std::max(right, head.x + headWidth);
    return right;
}

std::vector<LaidLayer> LayOutMeasure(const Document& document, const MeasurePlace& place) {
    const StaffKey key = KeyOnStaff(document, place.staff, place.measure);
    const TimeSignature time = TimeOf(document, place.measure);
    std::vector<LaidLayer> layers;
    for (int layer = 0; layer < 4; ++layer) {
        const auto* entries = document.FindEntries(place.staff, place.measure, layer);
        if (!document.LayerShown(layer) || !entries || entries->empty()) continue;
        // What the score hides takes no place: a layer of hidden rests is no voice.
        LaidLayer laid;
        laid.layer = layer;
        std::vector<std::size_t> shownIndex(entries->size(), entries->size());
        for (std::size_t k = 0; k < entries->size(); ++k) {
            if (EntryHidden(document, (*entries)[k])) continue;
            shownIndex[k] = laid.entries.size();
            laid.entries.push_back(PlaceEntry(document, place, key, (*entries)[k]));
        }
        if (laid.entries.empty()) continue;
        for (const auto& group : BeamGroups(*entries, time, place.scoreGivesBeams)) {
            std::vector<std::size_t> shown;
            for (std::size_t k : group)
                if (shownIndex[k] < entries->size()) shown.push_back(shownIndex[k]);
            if (!shown.empty()) laid.beamGroups.push_back(std::move(shown));
        }
        layers.push_back(std::move(laid));
    }
    // Voices sharing the staff: the first up, the next down, and so on.
    if (layers.size() > 1)
        for (std::size_t k = 0; k < layers.size(); ++k) layers[k].voiceUp = k % 2 == 0;
    MarkAccidentals(document, place, key, layers);
    for (LaidLayer& layer : layers) LayOutHeads(layer);
    OffsetVoices(layers);
    for (LaidLayer& layer : layers) {
        LayOutStems(layer, place.top);
        FindTuplets(document, layer);
        FindNextHeads(document, place, layer);
    }
    return layers;
}

double LeadingGraceRoom(const Document& document, int staff, int measure, const MeasureColumns& columns) {
    bool graces = false;
    for (int layer = 0; layer < 4 && !graces; ++layer)
        if (const auto* entries = document.FindEntries(staff, measure, layer))
            graces = std::any_of(entries->begin(), entries->end(),
                                 [](const EXENTRY& entry) { return entry.flags & EntryFlagGrace; });
    if (!graces) return 0;
    MeasurePlace place;
    place.staff = staff;
    place.measure = measure;
    place.columns = &columns;
    double left = 0;
    for (const LaidLayer& layer : LayOutMeasure(document, place))
        for (const Placed& placed : layer.entries)
            if (placed.grace) left = std::min(left, placed.AccidentalsLeft());
    return left < 0 ? 0.3 * Space - left : 0;
}

}  // namespace fxhost
