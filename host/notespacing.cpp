// The host's note spacing (menu item 12106).
#include <algorithm>
#include <cmath>
#include <set>

#include "host.h"

namespace fxhost {

namespace {

// Spaces the selected measures by duration. ChartOf gathers the distinct positions, SliceWidth
// turns the gap after each into space, and ApplyNoteSpacing stores the resulting widths and charts
// in the document. NaturalWidth runs the same calculation but stores nothing.
constexpr double QuarterWidth = 72.0;  // EVPU for a quarter note (1024 EDU)
constexpr double GoldenRatio = 1.618;
constexpr std::int32_t LeftMargin = 24;
constexpr std::int32_t RightMargin = 12;

// The beat chart of one measure: every distinct entry position on all staves and layers.
Document::BeatChart ChartOf(const Document& document, int measure) {
    // Position 0 is seeded, so a measure without entries still gets one slice of its full
    // duration.
    std::set<std::int32_t> positions{0};
    const std::int32_t end = document.MeasureDuration(measure);
    for (int slot = 1; slot <= document.SlotCount(); ++slot)
        for (int layer = 0; layer < 4; ++layer)
            if (const auto* entries = document.FindEntries(document.StaffAt(slot), measure, layer))
                for (const EXENTRY& entry : *entries) {
                    const std::int32_t position = entry.position;  // a packed field, read by value
                    if (position >= 0 && position < end) positions.insert(position);
                }

    Document::BeatChart chart;
    double offset = LeftMargin;
    for (auto at = positions.begin(); at != positions.end(); ++at) {
        auto next = std::next(at);
        const std::int32_t sliceEnd = next == positions.end() ? end : *next;
        chart.positions.push_back(*at);
        // Only the stored copy is rounded; the running offset keeps its fraction, so rounding
        // errors don't add up.
        chart.offsets.push_back(std::int32_t(std::lround(offset)));
        offset += SliceWidth(sliceEnd - *at);
    }
    // An empty measure of 4096 EDU gives 24 + 188.49, rounded to 212, plus 12: 224.
    chart.naturalWidth = std::int32_t(std::lround(offset)) + RightMargin;
    return chart;
}

}  // namespace

double SliceWidth(std::int32_t duration) {
    if (duration <= 0) return 0.0;
    // Each doubling multiplies the width by 1.618: 512 gives about 44.5, 1024 gives 72, 2048 about
    // 116.5.
    return QuarterWidth * std::pow(GoldenRatio, std::log2(duration / 1024.0));
}

std::int32_t NaturalWidth(const Document& document, int measure) {
    return ChartOf(document, measure).naturalWidth;
}

void ApplyNoteSpacing(Document& document) {
    const int first = std::max<int>(document.selection.startMeasure, 1);
    const int last = std::min<int>(document.selection.endMeasure, document.MeasureCount());
    for (int measure = first; measure <= last; ++measure) {
        Document::BeatChart chart = ChartOf(document, measure);
        // Capped at 32767 before narrowing to 16 bits, and read before the chart is moved away.
        document.SetMeasureWidth(measure, std::int16_t(std::min(chart.naturalWidth, 0x7FFF)));
        document.SetBeatChart(measure, std::move(chart));
    }
}

}  // namespace fxhost
