// Clefs, key signatures and time signatures.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "picture/engraver.h"

namespace fxhost {

namespace {

constexpr double ChangeScale = 0.8;  // a clef change inside the music is drawn smaller

Glyph SymbolGlyph(TimeSymbol symbol) {
    return symbol == TimeSymbol::Cut ? Glyph::TimeCut : Glyph::TimeCommon;
}

struct ClefGlyphs {
    char sign;
    Glyph full, change;
};
constexpr ClefGlyphs clefGlyphs[] = {{'G', Glyph::ClefG, Glyph::ClefGChange},
                                     {'F', Glyph::ClefF, Glyph::ClefFChange},
                                     {'C', Glyph::ClefC, Glyph::ClefCChange},
                                     {'P', Glyph::ClefPercussion, Glyph::ClefPercussionChange},
                                     {'T', Glyph::ClefTab, Glyph::ClefTabChange}};

// The clef's glyph; none for a clef that shows nothing (no clef, or a numbered-notation one).
std::optional<Glyph> ClefGlyph(const ClefLook& clef, bool change) {
    for (const ClefGlyphs& glyphs : clefGlyphs)
        if (glyphs.sign == clef.sign) return change ? glyphs.change : glyphs.full;
    return std::nullopt;
}

// Where the clef's glyph has its origin: the G, F and C clefs on their line, the percussion
// and tablature clefs on the middle of the staff.
double ClefY(const ClefLook& clef, double top) {
    if (clef.sign == 'G' || clef.sign == 'F' || clef.sign == 'C')
        return StepY(top, 2 * (std::clamp(clef.line, 1, 5) - 1));
    return StepY(top, 4);
}

Glyph Digit(int digit) { return Glyph(int(Glyph::Digit0) + digit); }

double DigitsWidth(const std::string& digits, double scale) {
    double width = 0;
    for (char c : digits) width += OutlineOf(Digit(c - '0')).right * Space * scale;
    return width;
}

// The accidentals the new key signature cancels: all of the old one when the key turns to the
// other kind or to none, else those past the new count.
std::vector<int> Cancelled(int fifths, int previousFifths, const ClefLook& clef) {
    std::vector<int> steps = KeySteps(previousFifths, clef);
    const bool sameKind = (fifths > 0) == (previousFifths > 0) && fifths != 0;
    if (sameKind)
        steps.erase(steps.begin(), steps.begin() + std::min<std::size_t>(std::abs(fifths), steps.size()));
    return steps;
}

}  // namespace

double ClefWidth(const ClefLook& clef, bool change) {
    const auto glyph = ClefGlyph(clef, change);
    if (!glyph) return 0;
    return OutlineOf(*glyph).right * Space * (change ? ChangeScale : 1.0) + Space * (change ? 0.4 : 1.0);
}

double KeyWidth(int fifths, int previousFifths) {
    const ClefLook treble;
    const std::size_t naturals = Cancelled(fifths, previousFifths, treble).size();
    const int count = std::min(std::abs(fifths), 7);
    if (count == 0 && naturals == 0) return 0;
    return double(naturals) * 0.8 * Space + count * (fifths > 0 ? 1.0 : 0.9) * Space + Space;
}

double TimeWidth(const TimeSignature& time, TimeSymbol symbol) {
    if (symbol != TimeSymbol::Numbers) return OutlineOf(SymbolGlyph(symbol)).right * Space + Space;
    const double width = std::max(DigitsWidth(std::to_string(time.beats), 1.0),
                                  DigitsWidth(std::to_string(time.beatType), 1.0));
    return width + Space;
}

void Engraver::Clef(const ClefLook& clef, double x, double top, bool change) {
    const auto glyph = ClefGlyph(clef, change);
    device_.BeginGroup("clef", {{"data-sign", std::string(1, clef.sign)}});
    if (glyph) {
        const double scale = change ? ChangeScale : 1.0;
        const double y = ClefY(clef, top);
        device_.Glyph(*glyph, x, y, "glyph", scale);
        if (clef.octave != 0) {
            // The octave's number, small and centred above or below the clef.
            const GlyphOutline& outline = OutlineOf(*glyph);
            const double digitScale = 0.45 * scale;
            const std::string number = std::to_string(std::abs(clef.octave) == 2 ? 15 : 8);
            double digitX =
                x + (outline.left + outline.right) / 2 * Space * scale - DigitsWidth(number, digitScale) / 2;
            const double digitY = clef.octave > 0 ? y - outline.top * Space * scale - 0.2 * Space
                                                  : y - outline.bottom * Space * scale + 1.0 * Space;
            for (char c : number) {
                device_.Glyph(Digit(c - '0'), digitX, digitY, "glyph", digitScale);
                digitX += OutlineOf(Digit(c - '0')).right * Space * digitScale;
            }
        }
    }
    device_.EndGroup();
}

void Engraver::Key(int fifths, int previousFifths, const ClefLook& clef, double x, double top) {
    device_.BeginGroup("key", {{"data-fifths", std::to_string(fifths)}});
    for (int step : Cancelled(fifths, previousFifths, clef)) {
        device_.Glyph(Glyph::Natural, x, StepY(top, step), "glyph");
        x += 0.8 * Space;
    }
    for (int step : KeySteps(fifths, clef)) {
        device_.Glyph(fifths > 0 ? Glyph::Sharp : Glyph::Flat, x, StepY(top, step), "glyph");
        x += (fifths > 0 ? 1.0 : 0.9) * Space;
    }
    device_.EndGroup();
}

void Engraver::Time(const TimeSignature& time, TimeSymbol symbol, double x, double top) {
    device_.BeginGroup("time", {{"data-beats", std::to_string(time.beats)},
                                {"data-beat-type", std::to_string(time.beatType)}});
    if (symbol != TimeSymbol::Numbers) {
        device_.Glyph(SymbolGlyph(symbol), x, StepY(top, 4), "glyph");
        device_.EndGroup();
        return;
    }
    const std::string numbers[] = {std::to_string(time.beats), std::to_string(time.beatType)};
    const double width = std::max(DigitsWidth(numbers[0], 1.0), DigitsWidth(numbers[1], 1.0));
    // Each number fills half the staff: the upper one stands on the middle line.
    const double baselines[] = {StepY(top, 4), StepY(top, 0)};
    for (int k = 0; k < 2; ++k) {
        double digitX = x + (width - DigitsWidth(numbers[k], 1.0)) / 2;
        for (char c : numbers[k]) {
            device_.Glyph(Digit(c - '0'), digitX, baselines[k], "glyph");
            digitX += OutlineOf(Digit(c - '0')).right * Space;
        }
    }
    device_.EndGroup();
}

}  // namespace fxhost
