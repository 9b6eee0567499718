// The braces and brackets that join staves at the start of each system.
#include <string>

#include "picture/engraver.h"

namespace fxhost {

namespace {

// With a space of 12 pixels, the brace is 13.2 wide and the bracket's bar 6.
constexpr double BraceWidth = 1.1 * Space;
constexpr double BracketWidth = 0.5 * Space;
// Measured from the bar's centre line, so 10.2 of its 13.2 pixels show beyond the bar's right
// edge.
constexpr double HookReach = 1.1 * Space;  // how far right a bracket's ends curl

// Spaces go only between the numbers, so a path letter can stand directly before the result. The
// numbers are x and y in turn: two make a point, six a cubic curve.
std::string Curve(std::initializer_list<double> numbers) {
    std::string path;
    for (double number : numbers) path += (path.empty() ? "" : " ") + SvgDevice::Number(number);
    return path;
}

}  // namespace

void Engraver::Brace(double right, double top, double bottom) {
    const double left = right - BraceWidth, middle = (top + bottom) / 2, height = bottom - top;
    // Added to the x of the control points alone on the way back: the halves swell between their
    // ends but still close to a point at the tips and the middle.
    const double thick = 0.65 * BraceWidth;
    // Each half an S from its end to the point at the middle, drawn there and back thicker.
    std::string path;
    for (const double end : {top, bottom}) {
        // Turns the offsets towards the middle from either end. From 100 to 200, the control
        // points nearest the ends lie at y 108 and 192.
        const double sign = end < middle ? 1 : -1;
        path += "M" + Curve({right, end}) + "C" +
                Curve({left + 0.2 * BraceWidth, end + sign * 0.08 * height, right - 0.1 * BraceWidth,
                       middle - sign * 0.14 * height, left, middle}) +
                "C" +
                Curve({right - 0.1 * BraceWidth + thick, middle - sign * 0.14 * height,
                       left + 0.2 * BraceWidth + thick, end + sign * 0.08 * height, right, end}) +
                "Z";
    }
    device_.Path(path, "brace");
}

void Engraver::Bracket(const std::string& symbol, double x, double top, double bottom) {
    // A plain stroke from staff line to staff line, without the overhang the other styles get.
    if (symbol == "line") {
        device_.Line(x, top, x, bottom, "group-bracket line");
        return;
    }
    const double left = x - BracketWidth / 2, right = x + BracketWidth / 2;
    const double upper = top - 0.5 * Space, lower = bottom + 0.5 * Space;
    std::string path = "M" + Curve({left, upper}) + "L" + Curve({left, lower}) + "L" + Curve({right, lower}) +
                       "L" + Curve({right, upper}) + "Z";
    // Any symbol besides "line" and "square" gets the curled ends.
    if (symbol == "square") {
        path += "M" + Curve({left, upper}) + "H" + SvgDevice::Number(x + HookReach) + "V" +
                SvgDevice::Number(upper + 0.15 * Space) + "H" + SvgDevice::Number(left) + "Z";
        path += "M" + Curve({left, lower}) + "H" + SvgDevice::Number(x + HookReach) + "V" +
                SvgDevice::Number(lower - 0.15 * Space) + "H" + SvgDevice::Number(left) + "Z";
    } else {
        // The ends curl right, away from the staves' start.
        for (const double end : {upper, lower}) {
            // Only the upper end lies above `top`, by half a space, so the sign points outwards at
            // both ends. With `top` at 100, the bar starts at 94 and the curl's tip is at 85.6.
            const double sign = end < top ? -1 : 1;
            path += "M" + Curve({left, end}) + "C" +
                    Curve({x + 0.4 * HookReach, end, x + 0.8 * HookReach, end + sign * 0.3 * Space,
                           x + HookReach, end + sign * 0.7 * Space}) +
                    "C" +
                    Curve({x + 0.7 * HookReach, end + sign * 0.2 * Space, x + 0.3 * HookReach,
                           end - sign * 0.2 * Space, left, end - sign * 0.25 * Space}) +
                    "Z";
        }
    }
    device_.Path(path, "group-bracket");
}

}  // namespace fxhost
