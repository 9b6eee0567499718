// Text widths and the stacking of marks beside a staff.
#include "picture/textsetting.h"

#include <algorithm>

#include "picture/textwidths.h"

namespace fxhost {

namespace {

// The code points of UTF-8 text; a broken sequence counts as one character each byte.
template <typename Visit>
void ForEachCharacter(std::string_view text, Visit visit) {
    // The step is chosen inside the loop, because it depends on whether the sequence turned out
    // whole.
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80         ? 1
                           : (lead >> 5) == 6  ? 2
                           : (lead >> 4) == 14 ? 3
                           : (lead >> 3) == 30 ? 4
                                               : 1;
        // The mask drops the length bits of the lead byte and keeps its payload: 0x1F, 0x0F and
        // 0x07 for lengths 2, 3 and 4. The bytes C3 A9 give 3 from the lead, then 3 << 6 | 0x29 =
        // 0xE9.
        char32_t code = length == 1 ? lead : char32_t(lead & (0x3F >> (length - 1)));
        // Checked before the inner loop, so that a sequence cut off by the end of the text is not
        // read past it.
        bool whole = i + std::size_t(length) <= text.size();
        for (int k = 1; whole && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + std::size_t(k)]);
            whole = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        visit(whole ? code : char32_t(lead));
        // After a broken sequence just the lead byte is skipped, so a valid character right behind
        // it is still found.
        i += whole ? std::size_t(length) : 1;
    }
}

}  // namespace

// Advances are summed per unit of font size and scaled once at the end; empty text gives 0.
double TextWidth(std::string_view text, double size, bool italic) {
    double width = 0;
    ForEachCharacter(text, [&](char32_t code) { width += TextAdvance(code, italic); });
    return width * size;
}

// A collision moves the box outward, never back toward the staff, because its new edge lies beyond
// the one that collided. Above the staff with nearest 100, height 10 and gap 2, the box starts at
// 90 to 100; a taken box from 85 to 95 sends it to 73 to 83.
Box Stacking::Place(double left, double right, double height, double nearest, double gap) {
    Box box{left, above_ ? nearest - height : nearest, right, above_ ? nearest : nearest + height};
    // Each move clears one box and may meet another further out: at most one move per box.
    for (std::size_t pass = 0; pass <= boxes_.size(); ++pass) {
        bool moved = false;
        for (const Box& taken : boxes_) {
            // The comparisons are strict, so boxes exactly one gap apart do not collide; otherwise
            // a box just moved clear would be moved again.
            const bool across = taken.left < box.right + gap && box.left < taken.right + gap;
            const bool along = taken.top < box.bottom + gap && box.top < taken.bottom + gap;
            if (!across || !along) continue;
            if (above_) {
                box.bottom = taken.top - gap;
                box.top = box.bottom - height;
            } else {
                box.top = taken.bottom + gap;
                box.bottom = box.top + height;
            }
            moved = true;
        }
        if (!moved) break;
    }
    // The placed box joins the taken ones, so the order of calls decides which mark lies nearer
    // the staff.
    boxes_.push_back(box);
    return box;
}

// Takes no gap into account, and boxes that merely touch the range at an edge do not count. With y
// downwards, farthest means the smallest top above the staff and the largest bottom below it.
double Stacking::Reach(double left, double right, double nearest) const {
    double reach = nearest;
    for (const Box& taken : boxes_)
        if (taken.left < right && left < taken.right)
            reach = above_ ? std::min(reach, taken.top) : std::max(reach, taken.bottom);
    return reach;
}

}  // namespace fxhost
