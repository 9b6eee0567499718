// A rest of several measures, condensed into one.
#include <algorithm>
#include <string>

#include "picture/engraver.h"

namespace fxhost {

// Draws the rest as one group: a thick bar about the staff's middle line, an upright line at each
// end, and the count of measures centred over the bar. The bar's ends `a` and `b` are settled
// first, since the digits are centred between them. The count must not be negative, as each
// character is taken as an offset from `Digit0`.
void Engraver::MultipleRest(int count, double left, double right, double top) {
    const std::string number = std::to_string(count);
    device_.BeginGroup("multiple-rest", {{"data-measures", number}});
    const double inset = std::min(1.5 * Space, (right - left) / 4);
    const double a = left + inset, b = std::max(right - inset, a + Space);
    const double middle = StepY(top, 4);
    device_.Path("M" + SvgDevice::Number(a) + " " + SvgDevice::Number(middle - 0.4 * Space) + "H" +
                     SvgDevice::Number(b) + "V" + SvgDevice::Number(middle + 0.4 * Space) + "H" +
                     SvgDevice::Number(a) + "Z",
                 "rest");
    device_.Line(a, StepY(top, 6), a, StepY(top, 2), "multiple-rest-end");
    device_.Line(b, StepY(top, 6), b, StepY(top, 2), "multiple-rest-end");
    double width = 0;
    // Sums the same advances the drawing loop makes, so that a number of several digits is centred
    // as a whole.
    for (char c : number) width += OutlineOf(Glyph(int(Glyph::Digit0) + c - '0')).right * Space;
    double x = (a + b - width) / 2;
    for (char c : number) {
        const Glyph digit = Glyph(int(Glyph::Digit0) + c - '0');
        device_.Glyph(digit, x, top - Space, "glyph");
        x += OutlineOf(digit).right * Space;
    }
    device_.EndGroup();
}

}  // namespace fxhost
