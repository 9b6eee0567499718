// Accidentals in parentheses or brackets, as a score marks cautionary and editorial ones.
#include <string>

#include "picture/engraver.h"

namespace fxhost {

namespace {

// Draws an accidental with its two enclosing signs as one group, laid out left to right from the
// outlines' widths: side, gap, sign, gap, side.
constexpr double Gap = 0.1 * Space;

// A square bracket a space and a half high around y, its ends turned toward `inward`.
std::string BracketPath(double x, double y, double inward) {
    const double half = 0.75 * Space, reach = 0.25 * Space * inward, thick = 0.1 * Space;
    const auto n = [](double v) { return SvgDevice::Number(v); };
    // With `inward` 1 the outline runs right along the top arm to x + 0.25 Space, back to x + 0.1
    // Space, down the inner edge and out along the bottom arm; -1 mirrors it.
    return "M" + n(x) + " " + n(y - half) + "H" + n(x + reach) + "V" + n(y - half + thick) + "H" +
           n(x + (inward > 0 ? thick : -thick)) + "V" + n(y + half - thick) + "H" + n(x + reach) + "V" +
           n(y + half) + "H" + n(x) + "Z";
}

}  // namespace

// `x` is the left edge of the whole, not of the sign; any `enclosure` but '[' gives parentheses.
void Engraver::EnclosedAccidental(Glyph accidental, char enclosure, double x, double y, double scale) {
    device_.BeginGroup(enclosure == '[' ? "accidental-enclosure brackets"
                                        : "accidental-enclosure parentheses");
    const GlyphOutline& left = OutlineOf(Glyph::ParenthesisLeft);
    const GlyphOutline& sign = OutlineOf(accidental);
    // The left parenthesis sets the room for either side, brackets too, so the sign stands at the
    // same x in both.
    const double sideWidth = (left.right - left.left) * Space * scale;
    // Taking off `sign.left` puts the sign's visible edge, not its origin, one gap after the side.
    const double signX = x + sideWidth + Gap * scale - sign.left * Space * scale;
    const double rightX = signX + sign.right * Space * scale + Gap * scale;
    if (enclosure == '[') {
        device_.Path(BracketPath(x + 0.1 * Space * scale, y, 1), "enclosure");
        device_.Path(BracketPath(rightX + sideWidth - 0.1 * Space * scale, y, -1), "enclosure");
    } else {
        device_.Glyph(Glyph::ParenthesisLeft, x - left.left * Space * scale, y, "enclosure", scale);
        device_.Glyph(Glyph::ParenthesisRight,
                      rightX - OutlineOf(Glyph::ParenthesisRight).left * Space * scale, y, "enclosure",
                      scale);
    }
    device_.Glyph(accidental, signX, y, "accidental", scale);
    device_.EndGroup();
}

}  // namespace fxhost
