// The host's note spacing (menu item 12106) and the generated scores it is shown on.
#include <algorithm>
#include <cmath>
#include <set>

#include "host.h"

namespace fxhost {

namespace {

constexpr double QuarterWidth = 72.0;  // EVPU for a quarter note (1024 EDU)
constexpr double GoldenRatio = 1.618;
constexpr std::int32_t LeftMargin = 24;
constexpr std::int32_t RightMargin = 12;

// The beat chart of one measure: every distinct entry position on all staves and layers.
Document::BeatChart ChartOf(const Document& document, int measure) {
    std::set<std::int32_t> positions{0};
    const std::int32_t end = document.MeasureDuration(measure);
    for (int slot = 1; slot <= document.SlotCount(); ++slot)
        for (int layer = 0; layer < 4; ++layer)
            if (const auto* entries = document.FindEntries(document.StaffAt(slot), measure, layer))
                for (const HostEntry& entry : *entries)
                    if (entry.position >= 0 && entry.position < end) positions.insert(entry.position);

    Document::BeatChart chart;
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

}  // namespace

double SliceWidth(std::int32_t duration) {
    if (duration <= 0) return 0.0;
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
        document.SetMeasureWidth(measure, std::int16_t(std::min(chart.naturalWidth, 0x7FFF)));
        document.SetBeatChart(measure, std::move(chart));
    }
}

namespace {

// Rhythms of one 4/4 measure, in EDU.
const std::vector<std::int32_t> rhythms[] = {
    {1024, 1024, 1024, 1024},
    {2048, 1024, 1024},
    {512, 512, 512, 512, 512, 512, 512, 512},
    {1536, 512, 2048},
    {4096},
    {1024, 512, 512, 2048},
    {256, 256, 256, 256, 1024, 2048},
    {3072, 1024},
    {768, 256, 768, 256, 2048},
};

// A small deterministic generator, so that a document of N measures is always the same.
struct Lcg {
    std::uint32_t state;
    std::uint32_t Next() { return state = state * 1664525u + 1013904223u, state >> 8; }
    int Below(int n) { return int(Next() % std::uint32_t(n)); }
};

}  // namespace

Document GenerateDocument(int measures, int staves, std::uint32_t seed) {
    Document document;
    Lcg random{seed};
    document.AddFont(0, "Times New Roman");
    document.AddFont(1, "Arial");
    document.AddFont(2, "Courier New");
    // Treble, alto, tenor and bass clefs.
    const std::int16_t clefOffsets[] = {0, -6, -8, -12};
    for (int clef = 0; clef < 4; ++clef) document.SetClefOffset(clef, clefOffsets[clef]);
    for (int staff = 1; staff <= staves; ++staff) {
        document.AddStaff(staff);
        document.SetStaffFullName(staff, "^fontTxt(Font0)^size(12)^nfx(0)Staff " + std::to_string(staff));
    }
    for (int measure = 1; measure <= measures; ++measure) {
        document.AddMeasure(0, 4096);
        for (int staff = 1; staff <= staves; ++staff) {
            std::int32_t position = 0;
            auto& entries = document.Entries(staff, measure, 0);
            for (std::int32_t duration : rhythms[random.Below(int(std::size(rhythms)))]) {
                HostEntry entry;
                entry.position = position;
                entry.duration = duration;
                if (random.Below(8) != 0) entry.displacements.push_back(std::int16_t(random.Below(13) - 4));
                entries.push_back(entry);
                position += duration;
            }
        }
        // A width that note spacing will change: the natural width, off by 20 to 119 EVPU.
        const int offBy = 20 + random.Below(100);
        const std::int32_t natural = NaturalWidth(document, measure);
        document.SetMeasureWidth(
            measure, std::int16_t(random.Below(2) ? natural + offBy : std::max(natural - offBy, 40)));
    }
    document.Select(1, std::max(measures, 1));
    return document;
}

}  // namespace fxhost
