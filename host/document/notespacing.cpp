// The host's note spacing (menu item 12106).
#include <algorithm>
#include <cmath>
#include <set>

#include "document/notespacing.h"

namespace fxhost {

namespace {

// Gives measures a beat chart, the offset of each distinct entry position, and turns positions
// into horizontal places on it. ChartOf gathers positions from all staves and layers and adds up
// SliceWidth for the time between them; SpaceMeasure stores the chart and its natural width in the
// document. NoteOffset later reads the stored chart and stretches it to the measure's current
// width. NaturalWidth computes a chart but stores nothing.
constexpr double QuarterWidth = 72.0;  // EVPU for a quarter note (1024 EDU)
constexpr double GoldenRatio = 1.618;
constexpr std::int32_t LeftMargin = 24;
constexpr std::int32_t RightMargin = 12;

// The beat chart of one measure: every distinct entry position on all staves and layers.
Document::BeatChart ChartOf(const Document& document, int measure) {
    // Position 0 is put in first, so even a measure without entries gets a chart with one slice.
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
    // The sum stays unrounded and only its copies are rounded, so rounding errors do not add up.
    // Four quarters in 4096 EDU get offsets 24, 96, 168 and 240 and a natural width of 312 + 12 =
    // 324.
    double offset = LeftMargin;
    for (auto at = positions.begin(); at != positions.end(); ++at) {
        auto next = std::next(at);
        const std::int32_t sliceEnd = next == positions.end() ? end : *next;
        chart.positions.push_back(*at);
        chart.offsets.push_back(std::int32_t(std::lround(offset)));
        offset += SliceWidth(sliceEnd - *at);
    }
    chart.naturalWidth = std::int32_t(std::lround(offset)) + RightMargin;
    return chart;
}

// A beat chart from the measure's entries, and its natural width.
void SpaceMeasure(Document& document, int measure) {
    Document::BeatChart chart = ChartOf(document, measure);
    // The width is stored in 16 bits, so it is capped at 32767, while the chart keeps its full
    // natural width.
    document.SetMeasureWidth(measure, std::int16_t(std::min(chart.naturalWidth, 0x7FFF)));
    document.SetBeatChart(measure, std::move(chart));
}

}  // namespace

double SliceWidth(std::int32_t duration) {
    if (duration <= 0) return 0.0;
    // The logarithm counts doublings from a quarter: a half note (2048 EDU) gives 1 and about
    // 116.5 EVPU, an eighth gives -1 and about 44.5.
    return QuarterWidth * std::pow(GoldenRatio, std::log2(duration / 1024.0));
}

std::int32_t NaturalWidth(const Document& document, int measure) {
    return ChartOf(document, measure).naturalWidth;
}

double NoteOffset(const Document& document, int measure, std::int32_t position) {
    const double width = document.MeasureWidth(measure);
    const Document::BeatChart* chart = document.FindBeatChart(measure);
    if (!chart || chart->positions.empty() || chart->naturalWidth <= 0) {
        // At least 1, so that a measure without duration does not divide by zero.
        const double duration = std::max(document.MeasureDuration(measure), 1);
        return LeftMargin + (width - LeftMargin - RightMargin) * position / duration;
    }
    // The last charted position at or before the note, and how far the note lies past it.
    auto at = std::upper_bound(chart->positions.begin(), chart->positions.end(), position);
    const std::size_t slice =
        at == chart->positions.begin() ? 0 : std::size_t(at - chart->positions.begin()) - 1;
    const std::int32_t sliceStart = chart->positions[slice];
    // The last slice has no next position or offset: it ends at the measure's duration and at the
    // natural width less the right margin.
    const bool last = slice + 1 == chart->positions.size();
    const std::int32_t sliceEnd = last ? document.MeasureDuration(measure) : chart->positions[slice + 1];
    const double sliceWidth =
        (last ? chart->naturalWidth - RightMargin : chart->offsets[slice + 1]) - chart->offsets[slice];
    const double within =
        sliceEnd > sliceStart ? double(position - sliceStart) / (sliceEnd - sliceStart) : 0.0;
    // Margins scale along with the notes. In the chart of four quarters, position 1536 lies
    // halfway through the second slice, at 96 + 72 * 0.5 = 132; a measure widened from 324 to 648
    // puts it at 264.
    return (chart->offsets[slice] + sliceWidth * within) * width / chart->naturalWidth;
}

void ApplyNoteSpacing(Document& document) {
    // The selection is cut to the measures that exist; if nothing is left, last is below first and
    // the loop does not run.
    const int first = std::max<int>(document.selection.startMeasure, 1);
    const int last = std::min<int>(document.selection.endMeasure, document.MeasureCount());
    for (int measure = first; measure <= last; ++measure) SpaceMeasure(document, measure);
}

void SpaceMeasuresWithoutWidth(Document& document) {
    for (int measure = 1; measure <= document.MeasureCount(); ++measure)
        if (document.MeasureWidth(measure) == 0) SpaceMeasure(document, measure);
}

}  // namespace fxhost
