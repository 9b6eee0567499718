// Barlines in the score's styles and the dots of repeats.
#include <string>
#include <string_view>

#include "picture/engraver.h"

namespace fxhost {

namespace {

constexpr double LineGap = 3.5;  // pixels from one line of a barline to the next
constexpr double HeavyGap = 5;   // after a heavy line

// The strokes of each style, left to right: 'l' light, 'h' heavy, 'd' dashed, 'o' dotted,
// 't' a tick through the top line, 's' a short line over the middle of the staff.
struct StyleStrokes {
    std::string_view style;
    std::string_view strokes;
};
constexpr StyleStrokes Styles[] = {
    {"regular", "l"},      {"dotted", "o"},       {"dashed", "d"},       {"heavy", "h"},
    {"light-light", "ll"}, {"light-heavy", "lh"}, {"heavy-light", "hl"}, {"heavy-heavy", "hh"},
    {"tick", "t"},         {"short", "s"},        {"none", ""},
};

std::string_view StrokesOf(const std::string& style) {
    for (const StyleStrokes& row : Styles)
        if (row.style == style) return row.strokes;
    return "l";
}

}  // namespace

double Engraver::Barline(const BarlineLook& look, bool opening, double x, double top, int measure) {
    const std::string_view strokes = StrokesOf(look.style);
    const SvgAttributes attributes = {{"data-measure", std::to_string(measure)},
                                      {"data-location", opening ? "left" : "right"},
                                      {"data-style", look.style}};
    const double bottom = top + 4 * Space;
    // A style without strokes still shows where the barline is, unseen.
    if (strokes.empty()) device_.Line(x, top, x, bottom, "barline invisible", attributes);
    // The repeat's dots stand inside the measure they repeat: before the lines that close it.
    double dotsX = opening ? 0 : x - 0.45 * Space - OutlineOf(Glyph::AugmentationDot).right * Space;
    double at = x;
    for (std::size_t k = 0; k < strokes.size(); ++k) {
        const char stroke = strokes[k];
        const bool heavy = stroke == 'h';
        const double y1 = stroke == 't' ? top - 0.5 * Space : stroke == 's' ? top + Space : top;
        const double y2 = stroke == 't' ? top + 0.5 * Space : stroke == 's' ? top + 3 * Space : bottom;
        const char* kind = heavy ? "heavy" : stroke == 'd' ? "dashed" : stroke == 'o' ? "dotted" : "";
        const std::string classes =
            std::string(k == 0 ? "barline" : "barline-part") + (*kind ? " " : "") + kind;
        device_.Line(at, y1, at, y2, classes.c_str(), k == 0 ? attributes : SvgAttributes());
        at += heavy ? HeavyGap : LineGap;
    }
    const double end = strokes.empty() ? x : at - (strokes.back() == 'h' ? HeavyGap : LineGap);
    if (opening) dotsX = end + 0.45 * Space;
    if (look.repeat) {
        device_.BeginGroup("repeat", {{"data-measure", std::to_string(measure)},
                                      {"data-direction", opening ? "forward" : "backward"}});
        for (int step : {3, 5}) device_.Glyph(Glyph::AugmentationDot, dotsX, StepY(top, step), "glyph");
        device_.EndGroup();
    }
    return end - x +
           (look.repeat && opening ? 0.45 * Space + OutlineOf(Glyph::AugmentationDot).right * Space : 0);
}

}  // namespace fxhost
