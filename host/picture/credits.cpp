// The first page's texts, placed as the score places them.
#include "picture/credits.h"

#include <optional>
#include <string_view>

#include "document/hostlayout.h"
#include "document/keptxml.h"

namespace fxhost {

namespace {

// Turns the score's kept credit elements into texts placed in pixels on the first page, and falls
// back to the work's title and composer when they yield no text. Positions in tenths go through
// EvpuPerTenth and then the caller's pixelsPerEvpu, while font sizes in points first need the
// length of a tenth in millimetres, taken from the score's scaling.
constexpr double EvpuPerTenth = 2.4;
constexpr double MillimetresPerPoint = 25.4 / 72;

// Pixels of a font size in points, on a page where a tenth is `millimetres` long.
double FontPixels(double points, double millimetres, double pixelsPerEvpu) {
    // At 7 mm to 40 tenths a tenth is 0.175 mm, so 12 points are 4.233 mm, or 24.19 tenths, or
    // 58.06 before pixelsPerEvpu is applied.
    return points * MillimetresPerPoint / millimetres * EvpuPerTenth * pixelsPerEvpu;
}

std::optional<double> AttributeNumber(std::string_view xml, const char* name) {
    const auto value = AttributeOf(xml, name);
    return value ? NumberOf(*value) : std::nullopt;
}

std::string AnchorOf(std::string_view words) {
    // The justify attribute wins over halign; with neither, or with any value but left and right,
    // the text is centred.
    const std::string justify =
        AttributeOf(words, "justify").value_or(AttributeOf(words, "halign").value_or(""));
    return justify == "left" ? "start" : justify == "right" ? "end" : "middle";
}

// A title centred and a composer at the right margin, below the top margin.
std::vector<Credit> FromWorkAndCreators(const Document& document, const PageFormat& page, double millimetres,
                                        double pixelsPerEvpu) {
    const KeptMaterial& kept = document.Kept();
    std::string title, composer;
    for (const std::string_view element : ElementsIn(kept.header)) {
        // A movement title is taken only while no title is known, so a work title that comes
        // before it wins.
        if (ElementName(element) == "movement-title" && title.empty()) title = TextOf(element);
        if (ElementName(element) == "work") title = TextOf(ElementAt(element, "work-title"));
    }
    for (const std::string_view element : ElementsIn(kept.identification))
        if (ElementName(element) == "creator" && AttributeOf(element, "type") == "composer")
            composer = TextOf(element);
    std::vector<Credit> credits;
    const double titleSize = FontPixels(20, millimetres, pixelsPerEvpu);
    const double top = page.top * pixelsPerEvpu;
    if (!title.empty())
        credits.push_back(
            {title, "title", page.width / 2 * pixelsPerEvpu, top + titleSize, "middle", titleSize});
    // Room for the title is kept even when there is none: the composer's y is 1.6 * 20 + 11 = 43
    // points below the top margin either way.
    const double composerSize = FontPixels(11, millimetres, pixelsPerEvpu);
    if (!composer.empty())
        credits.push_back({composer, "composer", (page.width - page.right) * pixelsPerEvpu,
                           top + titleSize * 1.6 + composerSize, "end", composerSize});
    return credits;
}

}  // namespace

std::vector<Credit> FirstPageCredits(const Document& document, double pixelsPerEvpu) {
    const KeptMaterial& kept = document.Kept();
    const PageFormat page = PageFormatOf(document);
    const double millimetres = NumberAt(kept.defaults, "scaling/millimeters").value_or(7) /
                               NumberAt(kept.defaults, "scaling/tenths").value_or(40);
    std::vector<Credit> credits;
    for (const std::string_view credit : ElementsIn(kept.credits)) {
        // A credit that names no page counts as one for page 1.
        if (ElementName(credit) != "credit" || AttributeOf(credit, "page").value_or("1") != "1") continue;
        const std::string type = TextOf(ElementAt(credit, "credit-type"));
        double lastY = page.top * pixelsPerEvpu;
        // Cutting after the first '>' drops the credit's own opening tag, so that the loop walks
        // its children.
        for (const std::string_view words : ElementsIn(credit.substr(credit.find('>') + 1))) {
            if (ElementName(words) != "credit-words") continue;
            Credit line;
            line.text = TextOf(words);
            line.type = type;
            line.anchor = AnchorOf(words);
            line.fontSize =
                FontPixels(AttributeNumber(words, "font-size").value_or(12), millimetres, pixelsPerEvpu);
            const auto x = AttributeNumber(words, "default-x"), y = AttributeNumber(words, "default-y");
            line.x = x ? *x * EvpuPerTenth * pixelsPerEvpu
                       : (line.anchor == "start" ? page.left
                          : line.anchor == "end" ? page.width - page.right
                                                 : page.width / 2) *
                             pixelsPerEvpu;
            // default-y counts upwards from the page's bottom while pixels count downwards, hence
            // the subtraction: on a page 4000 high, 1500 tenths give 4000 - 3600 = 400 before
            // scaling.
            line.y = y ? (page.height - *y * EvpuPerTenth) * pixelsPerEvpu : lastY;
            // Text hung from its y stands a font size lower.
            if (AttributeOf(words, "valign").value_or("") == "top") line.y += line.fontSize * 0.8;
            // The next words without a default-y stand 1.2 font sizes below these; empty words
            // move the position on too, though they add no credit.
            lastY = line.y + line.fontSize * 1.2;
            if (!line.text.empty()) credits.push_back(line);
        }
    }
    return credits.empty() ? FromWorkAndCreators(document, page, millimetres, pixelsPerEvpu) : credits;
}

}  // namespace fxhost
