// Setting texts and marks beside a staff: widths of the text font the pictures name, and the
// stacking that keeps marks above or below the staff from landing on each other.
#pragma once

#include <string_view>
#include <vector>

namespace fxhost {

// The width (pixels) of UTF-8 text set at `size` pixels in the text font the pictures' style
// names (Liberation Serif), from its advance widths taken at build time.
double TextWidth(std::string_view text, double size, bool italic);

// A box in the picture's pixels, y downwards.
struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// The boxes taken on one side of a staff, the staff's own notes among them, for marks to be
// stacked outward from the staff without overlap: the first mark placed at an x goes nearest
// the staff, each later one past whatever it would meet.
class Stacking {
public:
    explicit Stacking(bool above) : above_(above) {}

    void Take(const Box& box) { boxes_.push_back(box); }
    // Places a box `height` high across [left, right] as near the staff as `nearest` (its edge
    // toward the staff may come no nearer) and the boxes taken allow, with `gap` between it and
    // them; takes it and gives it back.
    Box Place(double left, double right, double height, double nearest, double gap);
    // The farthest any box reaches from the staff across [left, right], or `nearest` when
    // none reaches past it.
    double Reach(double left, double right, double nearest) const;

private:
    bool above_;
    std::vector<Box> boxes_;
};

}  // namespace fxhost
