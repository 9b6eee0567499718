// SVG output of the pictures.
#include "picture/svgdevice.h"

#include "output/outputfile.h"
#include "output/textformat.h"

namespace fxhost {

// Keeps two decimals, so coordinates land on steps of a hundredth of a pixel; scale factors go
// through Decimal directly because they need more digits.
std::string SvgDevice::Number(double pixels) { return Decimal(pixels, 2); }

// Each pair is written with a leading space, so it can follow directly on the class or coordinate
// attributes of an open tag. Values pass through XmlText, while names go out as given and must
// already be valid attribute names.
void SvgDevice::Write(std::ostringstream& out, const SvgAttributes& attributes) {
    for (const auto& [name, value] : attributes) out << ' ' << name << "=\"" << XmlText(value) << '"';
}

// Nothing counts open groups: the caller pairs each call with EndGroup before Svg, or the tags in
// the finished picture do not nest.
void SvgDevice::BeginGroup(const std::string& classes, const SvgAttributes& attributes) {
    body_ << "<g class=\"" << classes << '"';
    Write(body_, attributes);
    body_ << ">\n";
}

void SvgDevice::EndGroup() { body_ << "</g>\n"; }

void SvgDevice::Line(double x1, double y1, double x2, double y2, const char* classes,
                     const SvgAttributes& attributes) {
    body_ << "<line class=\"" << classes << "\" x1=\"" << Number(x1) << "\" y1=\"" << Number(y1) << "\" x2=\""
          << Number(x2) << "\" y2=\"" << Number(y2) << '"';
    Write(body_, attributes);
    body_ << "/>\n";
}

void SvgDevice::Rect(double x, double y, double width, double height, const char* classes) {
    body_ << "<rect class=\"" << classes << "\" x=\"" << Number(x) << "\" y=\"" << Number(y) << "\" width=\""
          << Number(width) << "\" height=\"" << Number(height) << "\"/>\n";
}

void SvgDevice::Path(const std::string& path, const char* classes) {
    body_ << "<path class=\"" << classes << "\" d=\"" << path << "\"/>\n";
}

// Draws a reference to the outline, not the outline itself. The id after the # must be the name
// that Svg writes into the defs, and both come from OutlineOf.
void SvgDevice::Glyph(fxhost::Glyph glyph, double x, double y, const char* classes, double scale) {
    // Marks the glyph so that Svg defines it; without this the reference would point at nothing.
    used_.set(std::size_t(glyph));
    body_ << "<use class=\"" << classes << "\" xlink:href=\"#" << OutlineOf(glyph).name << '"';
    // At full size x and y suffice. Otherwise translate stands before scale, so that the position
    // stays in picture pixels and the glyph alone shrinks or grows about its origin.
    if (scale == 1.0)
        body_ << " x=\"" << Number(x) << "\" y=\"" << Number(y) << '"';
    else
        body_ << " transform=\"translate(" << Number(x) << ' ' << Number(y) << ") scale(" << Decimal(scale, 4)
              << ")\"";
    body_ << "/>\n";
}

void SvgDevice::Text(double x, double y, const std::string& text, const char* classes,
                     const SvgAttributes& attributes) {
    body_ << "<text class=\"" << classes << "\" x=\"" << Number(x) << "\" y=\"" << Number(y) << '"';
    Write(body_, attributes);
    body_ << '>' << XmlText(text) << "</text>\n";
}

// Reads the state without changing it, so it can be called again after more marks are drawn.
std::string SvgDevice::Svg(double width, double height, const std::string& style) const {
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\""
        << Number(width) << "\" height=\"" << Number(height) << "\" viewBox=\"0 0 " << Number(width) << ' '
        << Number(height) << "\">\n<defs>\n";
    // Outlines are in the font's units, y downwards: one scale makes them staff spaces in pixels.
    const std::string scale = Decimal(pixelsPerSpace_ / GlyphUnitsPerSpace, 6);
    // Goes by glyph number, not by drawing order, so a glyph placed many times is defined once and
    // the order of definitions does not depend on the marks.
    for (int glyph = 0; glyph < GlyphCount; ++glyph)
        if (used_.test(std::size_t(glyph))) {
            const GlyphOutline& outline = OutlineOf(fxhost::Glyph(glyph));
            svg << "<path id=\"" << outline.name << "\" transform=\"scale(" << scale << ")\" d=\""
                << outline.path << "\"/>\n";
        }
    // SVG paints in document order, so the paper rectangle has to come before the body or it would
    // cover the marks.
    svg << "</defs>\n<style>" << style << "</style>\n"
        << "<rect class=\"paper\" width=\"" << Number(width) << "\" height=\"" << Number(height) << "\"/>\n"
        << CompleteText(body_) << "</svg>\n";
    return CompleteText(svg);
}

}  // namespace fxhost
