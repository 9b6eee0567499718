// The one drawing layer of the pictures: SVG marks in classed groups, music glyphs written once
// into <defs> and placed with <use>, every number through one formatter and every text through
// one escaper.
#pragma once

#include <bitset>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "picture/musicglyphs.h"

namespace fxhost {

// Attributes of a mark or group beyond its class, as name and value: {"data-measure", "3"}.
using SvgAttributes = std::vector<std::pair<std::string, std::string>>;

class SvgDevice {
public:
    // `pixelsPerSpace` sizes the glyphs: a notehead is about one space high.
    explicit SvgDevice(double pixelsPerSpace) : pixelsPerSpace_(pixelsPerSpace) {}

    void BeginGroup(const std::string& classes, const SvgAttributes& attributes = {});
    void EndGroup();

    void Line(double x1, double y1, double x2, double y2, const char* classes,
              const SvgAttributes& attributes = {});
    void Rect(double x, double y, double width, double height, const char* classes);
    // A filled outline; `path` is SVG path data built with Number().
    void Path(const std::string& path, const char* classes);
    // A glyph with its origin at (x, y), at `scale` times its size.
    void Glyph(Glyph glyph, double x, double y, const char* classes, double scale = 1.0);
    void Text(double x, double y, const std::string& text, const char* classes,
              const SvgAttributes& attributes = {});

    // The whole picture: the glyphs used, the style and the marks drawn so far.
    std::string Svg(double width, double height, const std::string& style) const;

    // A coordinate in pixels, as exactly as a viewer can tell and never in exponent form.
    static std::string Number(double pixels);

private:
    static void Write(std::ostringstream& out, const SvgAttributes& attributes);

    double pixelsPerSpace_;
    std::ostringstream body_;
    std::bitset<GlyphCount> used_;
};

}  // namespace fxhost
