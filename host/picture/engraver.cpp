// One measure of one staff: noteheads, rests, stems, flags, beams, accidentals, dots, ledger
// lines, ties, tuplets and articulations, at the places the host's layout gives the entries.
#include "picture/engraver.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "document/scorerecords.h"
#include "picture/entrylayout.h"
#include "picture/textsetting.h"

namespace fxhost {

namespace {

constexpr double LedgerReach = 0.35 * Space;  // how far a ledger line reaches past the notehead
constexpr double TieThickness = 0.16 * Space;

std::string Path(std::initializer_list<std::pair<char, std::initializer_list<double>>> commands) {
    std::string path;
    for (const auto& [command, numbers] : commands) {
        path += command;
        bool first = true;
        for (double number : numbers) {
            if (!first) path += ' ';
            path += SvgDevice::Number(number);
            first = false;
        }
    }
    return path;
}

// A parallelogram from x1 to x2 whose upper edge runs from y1 to y2.
std::string Slab(double x1, double y1, double x2, double y2, double thickness) {
    return Path({{'M', {x1, y1}},
                 {'L', {x2, y2}},
                 {'L', {x2, y2 + thickness}},
                 {'L', {x1, y1 + thickness}},
                 {'Z', {}}});
}

class MeasureEngraver {
public:
    MeasureEngraver(SvgDevice& device, const Document& document, const MeasurePlace& place)
        : device_(device), document_(document), place_(place) {}

    std::vector<LaidLayer> Draw() {
        layers_ = LayOutMeasure(document_, place_);
        DrawClefChanges();
        for (const LaidLayer& layer : layers_) {
            device_.BeginGroup("layer", {{"data-layer", std::to_string(layer.layer + 1)}});
            for (const Placed& placed : layer.entries)
                placed.rest ? DrawRest(layer, placed) : DrawChord(placed);
            for (const auto& group : layer.beamGroups) DrawBeams(layer, group);
            DrawTies(layer);
            DrawTuplets(layer);
            for (const Placed& placed : layer.entries) DrawArticulations(layer, placed);
            DrawLyrics(layer);
            device_.EndGroup();
        }
        return std::move(layers_);
    }

private:
    double Top() const { return place_.top; }

    // A clef where the clef in force changes between two entries of the measure.
    void DrawClefChanges() {
        std::vector<const Placed*> inTime;
        for (const LaidLayer& layer : layers_)
            for (const Placed& placed : layer.entries) inTime.push_back(&placed);
        std::stable_sort(inTime.begin(), inTime.end(),
                         [](const Placed* a, const Placed* b) { return a->position < b->position; });
        int clef = ClefAtStart(document_, place_.staff, place_.measure);
        std::set<std::int32_t> drawn;
        for (const Placed* placed : inTime) {
            if (placed->clefIndex == clef) continue;
            clef = placed->clefIndex;
            if (!drawn.insert(placed->position).second) continue;
            const ClefLook look = ClefOf(document_, clef);
            const double width = ClefWidth(look, true);
            Engraver(device_, document_).Clef(look, placed->LeftmostX() - width, Top(), true);
        }
    }

    void DrawChord(const Placed& placed) {
        // Ledger lines above and below the staff, as wide as the chord's noteheads.
        const double scale = placed.scale;
        const char* ledger = scale < 1 ? "ledger small" : "ledger";
        const double left = placed.LeftmostX() - LedgerReach * scale;
        const double right = placed.RightmostX() + LedgerReach * scale;
        // Those of a cross-staff note go with the staff it stands on: by the steps to it, the
        // highest and lowest note there.
        std::map<int, std::pair<int, int>> reach;
        for (const Head& head : placed.heads) {
            auto& [highest, lowest] = reach.try_emplace(head.staffShift, 8, 0).first->second;
            highest = std::max(highest, head.step - head.staffShift);
            lowest = std::min(lowest, head.step - head.staffShift);
        }
        for (const auto& [shift, steps] : reach) {
            for (int step = 10; step <= steps.first; step += 2)
                device_.Line(left, StepY(Top(), step + shift), right, StepY(Top(), step + shift), ledger);
            for (int step = -2; step >= steps.second; step -= 2)
                device_.Line(left, StepY(Top(), step + shift), right, StepY(Top(), step + shift), ledger);
        }

        for (const Head& head : placed.heads) {
            if (!head.accidental) continue;
            const Glyph glyph = Glyph(int(Glyph::DoubleFlat) + std::clamp(*head.accidental, -2, 2) + 2);
            const double x = placed.AccidentalX(head.accidentalColumn), y = StepY(Top(), head.step);
            if (head.enclosure) {
                Engraver(device_, document_).EnclosedAccidental(glyph, head.enclosure, x, y, scale);
            } else {
                device_.Glyph(glyph, x, y, "accidental", scale);
            }
        }
        for (const Head& head : placed.heads)
            device_.Glyph(placed.headGlyph, head.x, StepY(Top(), head.step), "notehead", scale);
        DrawDots(placed);
        if (!placed.hasStem) return;
        device_.Line(placed.stemX, placed.stemBaseY, placed.stemX, placed.stemEndY,
                     scale < 1 ? "stem small" : "stem");
        if (!placed.beamed && placed.value.Beams() > 0) {
            const int beams = std::min(placed.value.Beams(), 8);
            const Glyph flag = Glyph(int(placed.stemUp ? Glyph::FlagUp8th : Glyph::FlagDown8th) + beams - 1);
            device_.Glyph(flag, placed.stemX - StemWidth * scale / 2, placed.stemEndY, "flag", scale);
        }
        if (placed.slashed)
            device_.Glyph(placed.stemUp ? Glyph::GraceSlashUp : Glyph::GraceSlashDown,
                          placed.stemX - StemWidth * scale / 2, placed.stemEndY, "grace-slash", scale);
    }

    // Dots right of the chord, in the space of each note, or the space above one on a line
    // (below in a lower voice).
    void DrawDots(const Placed& placed) {
        if (placed.value.dots == 0) return;
        std::set<int> steps;
        for (const Head& head : placed.heads)
            steps.insert(head.step % 2 != 0 ? head.step : head.step + (placed.lowerVoice ? -1 : 1));
        const double scale = placed.scale;
        const double x = placed.RightmostX() + 0.35 * Space * scale;
        for (int step : steps)
            for (int dot = 0; dot < placed.value.dots; ++dot)
                device_.Glyph(Glyph::AugmentationDot, x + dot * 0.5 * Space * scale, StepY(Top(), step),
                              "dot", scale);
    }

    // How a rest is drawn: its value, glyph, staff step and x.
    struct RestLook {
        NoteValue value;
        Glyph glyph;
        int step;
        double x;
    };
    RestLook RestOf(const LaidLayer& layer, const Placed& placed) const {
        // A rest alone in its layer for the whole of a measure shorter than a breve is a
        // whole rest, whatever the time signature.
        const std::int32_t length = document_.MeasureDuration(place_.measure);
        const bool wholeMeasure = layer.entries.size() == 1 && placed.position == 0 &&
                                  placed.entry->duration >= length && length < 8192;
        const NoteValue value = wholeMeasure ? NoteValue{4096, 0} : placed.value;
        // Whole rests hang from the fourth line, the others are centred on the middle line;
        // each voice of several moves two spaces its way.
        int step = value.base == 4096 ? 6 : 4;
        if (layer.voiceUp) step += *layer.voiceUp ? 4 : -4;
        int index = 0;
        for (std::int32_t at = 4; at < std::min<std::int32_t>(value.base, 16384); at *= 2) ++index;
        const Glyph glyph = Glyph(int(Glyph::Rest1024th) + index);
        // A rest of the whole measure stands in its middle.
        const GlyphOutline& outline = OutlineOf(glyph);
        const double x = wholeMeasure ? (place_.left + place_.right) / 2 -
                                            (outline.left + outline.right) / 2 * Space * placed.scale
                                      : placed.x;
        return {value, glyph, step, x};
    }

    void DrawRest(const LaidLayer& layer, const Placed& placed) {
        const auto [value, glyph, step, restX] = RestOf(layer, placed);
        const double scale = placed.scale;
        const GlyphOutline& outline = OutlineOf(glyph);
        device_.Glyph(glyph, restX, StepY(Top(), step), "rest", scale);
        const double x = restX + (outline.right + 0.3) * Space * scale;
        for (int dot = 0; dot < value.dots; ++dot)
            device_.Glyph(Glyph::AugmentationDot, x + dot * 0.5 * Space * scale, StepY(Top(), step | 1),
                          "dot", scale);
    }

    void DrawBeams(const LaidLayer& layer, const std::vector<std::size_t>& group) {
        if (group.size() < 2) return;
        const Placed& first = layer.entries[group.front()];
        const Placed& last = layer.entries[group.back()];
        const double x0 = first.stemX, x1 = last.stemX;
        const double slope = x1 > x0 ? (last.stemEndY - first.stemEndY) / (x1 - x0) : 0;
        auto lineY = [&](double x) { return first.stemEndY + slope * (x - x0); };
        const double inward = first.stemUp ? 1 : -1;  // from the beam's outer edge toward the notes
        const double scale = first.scale;
        const double thickness = BeamThickness * scale, stub = Space * scale;
        int levels = 0;
        for (std::size_t index : group) levels = std::max(levels, layer.entries[index].value.Beams());
        device_.BeginGroup("beam-group");
        for (int level = 0; level < levels; ++level) {
            const double offset = inward * level * BeamDistance * scale - (first.stemUp ? 0 : thickness);
            auto slab = [&](double a, double b) {
                device_.Path(Slab(a, lineY(a) + offset, b, lineY(b) + offset, thickness), "beam");
            };
            for (std::size_t k = 0; k < group.size();) {
                if (layer.entries[group[k]].value.Beams() <= level) {
                    ++k;
                    continue;
                }
                std::size_t end = k;
                while (end + 1 < group.size() && layer.entries[group[end + 1]].value.Beams() > level) ++end;
                const double a = layer.entries[group[k]].stemX, b = layer.entries[group[end]].stemX;
                const double halfStem = StemWidth * scale / 2;
                if (end > k) {
                    slab(a - halfStem, b + halfStem);
                } else if (k + 1 == group.size()) {
                    slab(a - stub, a + halfStem);  // a stub toward the note before
                } else {
                    slab(a - halfStem, a + stub);
                }
                k = end + 1;
            }
        }
        device_.EndGroup();
    }

    // A tie from each tied note to the same pitch in the layer's next entry; into a measure the
    // system does not hold, to the system's end.
    void DrawTies(const LaidLayer& layer) {
        for (std::size_t i = 0; i < layer.entries.size(); ++i) {
            const Placed& placed = layer.entries[i];
            for (std::size_t k = 0; k < placed.heads.size(); ++k) {
                const Head& head = placed.heads[k];
                if (!head.tie) continue;
                const bool up = TieUp(layer, placed, k);
                const double y = StepY(Top(), head.step) + (up ? -0.45 : 0.45) * Space;
                const double x1 = head.x + placed.headWidth + 0.1 * Space;
                std::optional<double> x2;
                if (i + 1 < layer.entries.size()) {
                    x2 = TieTarget(layer.entries[i + 1], head.diatonic);
                } else if (place_.nextLeft) {
                    const auto found = layer.nextHeads.find(head.diatonic);
                    if (found != layer.nextHeads.end()) x2 = found->second;
                } else {
                    x2 = place_.systemEnd;
                }
                const double end = std::max(x2.value_or(x1 + 1.6 * Space) - 0.1 * Space, x1 + 0.5 * Space);
                device_.Path(TiePath(x1, end, y, up), "tie");
            }
        }
    }

    static std::optional<double> TieTarget(const Placed& next, int diatonic) {
        for (const Head& head : next.heads)
            if (head.diatonic == diatonic) return head.x;
        return std::nullopt;
    }

    // Ties bow away from the stem; in a chord the upper half bows up and the lower half down.
    static bool TieUp(const LaidLayer& layer, const Placed& placed, std::size_t k) {
        if (layer.voiceUp) return *layer.voiceUp;
        const std::size_t n = placed.heads.size();
        if (2 * k + 1 == n) return !placed.stemUp;
        return 2 * k + 1 > n;
    }

    // A bracket with the tuplet's number over (or under) its entries, on the stem side.
    void DrawTuplets(const LaidLayer& layer) {
        for (const LaidTuplet& tuplet : layer.tuplets) {
            const Placed& first = layer.entries[tuplet.first];
            const Placed& last = layer.entries[tuplet.last];
            const bool above = tuplet.above;
            double y = above ? Top() - 1.2 * Space : StepY(Top(), 0) + 1.2 * Space;
            for (std::size_t i = tuplet.first; i <= tuplet.last; ++i) {
                const Placed& placed = layer.entries[i];
                const double reach =
                    placed.rest ? StepY(Top(), above ? 7 : 1)
                    : placed.hasStem && placed.stemUp == above
                        ? placed.stemEndY
                        : StepY(Top(), above ? placed.heads.back().step : placed.heads.front().step);
                y = above ? std::min(y, reach - 1.2 * Space) : std::max(y, reach + 1.2 * Space);
            }
            const double left = first.LeftmostX() - 0.2 * Space;
            const double right = last.RightmostX() + 0.2 * Space;
            const TupletDisplay& display = tuplet.display;
            // The number as the score shows it: the actual notes, the ratio (a colon between), or none.
            const std::string number = display.number == "none"   ? ""
                                       : display.number == "both" ? std::to_string(tuplet.look.actual) + ":" +
                                                                        std::to_string(tuplet.look.normal)
                                                                  : std::to_string(tuplet.look.actual);
            constexpr double scale = 0.6;
            const double colonWidth = 0.5 * Space * scale;
            double numberWidth = 0;
            for (char c : number)
                numberWidth += c == ':'
                                   ? colonWidth
                                   : OutlineOf(Glyph(int(Glyph::Digit0) + c - '0')).right * Space * scale;
            const double middle = (left + right) / 2;
            const double gap = number.empty() ? 0 : numberWidth / 2 + 0.3 * Space;
            const double hook = (above ? 1 : -1) * 0.6 * Space;
            device_.BeginGroup("tuplet", {{"data-actual", std::to_string(tuplet.look.actual)},
                                          {"data-normal", std::to_string(tuplet.look.normal)},
                                          {"data-number", display.number},
                                          {"data-bracket", display.bracket ? "yes" : "no"}});
            if (display.bracket) {
                device_.Path(Path({{'M', {left, y + hook}}, {'L', {left, y}}, {'L', {middle - gap, y}}}),
                             "bracket");
                device_.Path(Path({{'M', {middle + gap, y}}, {'L', {right, y}}, {'L', {right, y + hook}}}),
                             "bracket");
            }
            double x = middle - numberWidth / 2;
            for (char c : number) {
                if (c == ':') {
                    for (const double dotY : {y - 0.25 * Space * scale, y + 0.45 * Space * scale})
                        device_.Glyph(Glyph::AugmentationDot, x + 0.1 * Space * scale, dotY, "glyph", scale);
                    x += colonWidth;
                    continue;
                }
                const Glyph digit = Glyph(int(Glyph::Digit0) + c - '0');
                device_.Glyph(digit, x, y + Space * scale, "glyph", scale);
                x += OutlineOf(digit).right * Space * scale;
            }
            device_.EndGroup();
        }
    }

    void DrawArticulations(const LaidLayer& layer, const Placed& placed) {
        const std::vector<ArticulationLook> marks = ArticulationsOf(document_, *placed.entry);
        if (marks.empty()) return;
        // A rest takes its fermata over (or under) the staff, at the middle of the rest.
        double center = (placed.LeftmostX() + placed.RightmostX()) / 2;
        if (placed.rest) {
            const RestLook rest = RestOf(layer, placed);
            const GlyphOutline& outline = OutlineOf(rest.glyph);
            center = rest.x + (outline.left + outline.right) / 2 * Space * placed.scale;
        }
        const int highest = placed.rest ? 8 : placed.heads.back().step;
        const int lowest = placed.rest ? 0 : placed.heads.front().step;
        // Marks go on the notehead's side, or the stem's where voices share the staff; each
        // further mark one step out from the last.
        double above = std::min(StepY(Top(), highest) - 0.8 * Space,
                                placed.hasStem && placed.stemUp ? placed.stemEndY - 0.6 * Space : 1e9);
        double below = std::max(StepY(Top(), lowest) + 0.8 * Space,
                                placed.hasStem && !placed.stemUp ? placed.stemEndY + 0.6 * Space : -1e9);
        for (const ArticulationLook& mark : marks) {
            const auto chosen = ArticulationGlyph(mark, layer, placed);
            if (!chosen || (placed.rest && mark.kind != int(FermataKind))) continue;
            const auto [glyph, onTop] = *chosen;
            const GlyphOutline& outline = OutlineOf(glyph);
            const double x = center - (outline.left + outline.right) / 2 * Space;
            double& edge = onTop ? above : below;
            // Marks that sit beside the staff lines keep out of the staff.
            if (mark.kind == 0 || mark.kind == 1 || mark.kind == int(FermataKind))
                edge = onTop ? std::min(edge, Top() - 0.6 * Space)
                             : std::max(edge, StepY(Top(), 0) + 0.6 * Space);
            const double y = onTop ? edge + outline.bottom * Space : edge + outline.top * Space;
            device_.Glyph(glyph, x, y,
                          mark.kind == int(FermataKind) ? "articulation fermata" : "articulation");
            edge = onTop ? y - outline.top * Space - 0.3 * Space : y - outline.bottom * Space + 0.3 * Space;
        }
    }

    // The glyph of an articulation and whether it goes above the entry; none for a kind the
    // font draws no glyph for.
    static std::optional<std::pair<Glyph, bool>> ArticulationGlyph(const ArticulationLook& mark,
                                                                   const LaidLayer& layer,
                                                                   const Placed& placed) {
        const bool onTop = layer.voiceUp ? *layer.voiceUp : !(placed.hasStem && placed.stemUp);
        auto sided = [&](Glyph upper, Glyph lower) { return std::make_pair(onTop ? upper : lower, onTop); };
        switch (mark.kind) {
            case 0:
                return std::make_pair(Glyph::Accent, onTop);
            case 1:
                return sided(Glyph::MarcatoAbove, Glyph::MarcatoBelow);
            case 2:
                return std::make_pair(Glyph::Staccato, onTop);
            case 3:
                return std::make_pair(Glyph::Tenuto, onTop);
            case 4:
                return sided(Glyph::PortatoAbove, Glyph::PortatoBelow);
            case 5:
            case 6:
                return sided(Glyph::StaccatissimoAbove, Glyph::StaccatissimoBelow);
            case int(FermataKind): {
                const bool under = mark.inverted;
                const Glyph shapes[][2] = {{Glyph::FermataAbove, Glyph::FermataBelow},
                                           {Glyph::ShortFermataAbove, Glyph::ShortFermataBelow},
                                           {Glyph::LongFermataAbove, Glyph::LongFermataBelow}};
                const int shape = mark.shape >= 0 && mark.shape < 3 ? mark.shape : 0;
                return std::make_pair(shapes[shape][under ? 1 : 0], !under);
            }
            default:
                return std::nullopt;
        }
    }

    // Each verse's syllables on its line, centred under their notes; a hyphen between the
    // syllables of a word, and an extender line under the notes a syllable is held over.
    void DrawLyrics(const LaidLayer& layer) {
        struct Sung {
            std::size_t entry;
            Syllable syllable;
            double center, halfWidth;
        };
        std::map<int, std::vector<Sung>> byVerse;
        for (std::size_t i = 0; i < layer.entries.size(); ++i) {
            const Placed& placed = layer.entries[i];
            for (Syllable& syllable : SyllablesOf(document_, *placed.entry)) {
                const double center = placed.x + placed.headWidth / 2;
                const double halfWidth = TextWidth(syllable.text, LyricFontSize, false) / 2;
                byVerse[syllable.verse].push_back({i, std::move(syllable), center, halfWidth});
            }
        }
        const double measureEnd = place_.nextLeft.value_or(place_.systemEnd);
        for (auto& sungVerse : byVerse) {
            const int verse = sungVerse.first;
            std::vector<Sung>& sung = sungVerse.second;
            // Under notes set closer than their syllables, each moves right to keep a word
            // space from the one before, or room for a hyphen within a word; then those pushed
            // past the measure's end move back left, so as not to run into the next measure's.
            const auto gapAfter = [&](std::size_t k) {
                const int syllabic = sung[k].syllable.syllabic;
                return (syllabic == 1 || syllabic == 2 ? 1.2 : 0.5) * LyricFontSize;
            };
            // The first keeps right of where the measure begins and of where the measure
            // before ran on to; where the measure cannot hold them all, they run on past its end
            // rather than onto each other.
            const LyricLine sungLine{layer.layer, verse};
            double start = place_.left;
            if (place_.lyricsEnd && place_.lyricsEnd->count(sungLine))
                start = std::max(start, place_.lyricsEnd->at(sungLine));
            const auto spreadRight = [&] {
                sung[0].center = std::max(sung[0].center, start + sung[0].halfWidth);
                for (std::size_t k = 1; k < sung.size(); ++k)
                    sung[k].center = std::max(sung[k].center, sung[k - 1].center + sung[k - 1].halfWidth +
                                                                  gapAfter(k - 1) + sung[k].halfWidth);
            };
            spreadRight();
            double limit = measureEnd - 0.3 * Space;
            for (std::size_t k = sung.size(); k-- > 0;) {
                sung[k].center = std::min(sung[k].center, limit - sung[k].halfWidth);
                if (k > 0) limit = sung[k].center - sung[k].halfWidth - gapAfter(k - 1);
            }
            spreadRight();
            if (place_.lyricsEnd && !sung.empty())
                (*place_.lyricsEnd)[sungLine] =
                    sung.back().center + sung.back().halfWidth + gapAfter(sung.size() - 1);
            const auto& lines = place_.lyricLines;
            const auto line = std::find(lines.begin(), lines.end(), sungLine);
            const double y = place_.lyricsY + double(line - lines.begin()) * LyricSpacing;
            for (std::size_t k = 0; k < sung.size(); ++k) {
                const Sung& one = sung[k];
                device_.Text(one.center, y, one.syllable.text, "lyric");
                const double textEnd = one.center + one.halfWidth;
                const bool last = k + 1 == sung.size();
                const double nextStart = last ? measureEnd : sung[k + 1].center - sung[k + 1].halfWidth;
                const int syllabic = one.syllable.syllabic;
                if ((syllabic == 1 || syllabic == 2) && nextStart - textEnd > 0.6 * Space) {
                    const double middle = (textEnd + nextStart) / 2, hyphenY = y - 0.3 * LyricFontSize;
                    device_.Line(middle - 0.3 * Space, hyphenY, middle + 0.3 * Space, hyphenY,
                                 "lyric-hyphen");
                }
                if (!(one.syllable.flags & lyric_detail::Extend)) continue;
                // Over the notes up to the next syllable's; from the measure's last note on
                // toward the next measure.
                const std::size_t next = last ? layer.entries.size() : sung[k + 1].entry;
                if (next <= one.entry + 1 && !last) continue;
                const double end =
                    next > one.entry + 1 ? layer.entries[next - 1].RightmostX() : measureEnd - Space;
                if (end > textEnd + 0.5 * Space)
                    device_.Line(textEnd + 0.2 * Space, y + 1, end, y + 1, "lyric-extender");
            }
        }
    }

    SvgDevice& device_;
    const Document& document_;
    const MeasurePlace& place_;
    std::vector<LaidLayer> layers_;
};

}  // namespace

std::string TiePath(double x1, double x2, double y, bool up) {
    const double length = std::max(x2 - x1, 0.5 * Space);
    const double height = std::clamp(0.15 * length, 0.35 * Space, 0.9 * Space) * (up ? -1 : 1);
    const double inner = height - TieThickness * (up ? -1 : 1);
    const double in = length * 0.25;
    return Path({{'M', {x1, y}},
                 {'C', {x1 + in, y + height, x2 - in, y + height, x2, y}},
                 {'C', {x2 - in, y + inner, x1 + in, y + inner, x1, y}},
                 {'Z', {}}});
}

std::vector<LaidLayer> Engraver::Measure(const MeasurePlace& place) {
    return MeasureEngraver(device_, document_, place).Draw();
}

}  // namespace fxhost
