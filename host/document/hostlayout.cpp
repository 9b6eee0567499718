// The host's page layout: the page from the score's defaults, measures into systems at the
// score's breaks and by their widths, systems into pages, and the page records.
#include "document/hostlayout.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/keptxml.h"
#include "document/recordfields.h"

namespace fxhost {

namespace {

// Divides a document's measures into systems and the systems into pages, then writes a page record
// for each page. LayOutSystems picks one of two ways: a score that was read in follows its own
// breaks, margins and multi-measure rests, while any other document is filled to fixed sizes. Both
// take their distances from PageFormatOf. Nothing is cached, so each call works from the current
// measure widths, and LayOutPages is the step that changes the document; it has to run again after
// widths change for the page records to follow.
constexpr double EvpuPerTenth = 2.4;  // a staff space is 24 EVPU and 10 tenths
// Four staff spaces of 24 EVPU, the height of a five-line staff.
constexpr double StaffHeight = 96;

// Sets `value` from the number at `path` of `xml`, in tenths, where the element is there.
void TakeTenths(std::string_view xml, std::string_view path, double& value) {
    // 70 tenths become 168 EVPU. Without a number the caller's value stands, which is how defaults
    // survive a partial layout.
    if (const auto tenths = NumberAt(xml, path)) value = *tenths * EvpuPerTenth;
}

// The system and staff layout of `<defaults>` or `<print>`.
void TakeSystemLayout(std::string_view xml, double& left, double& right, double& distance,
                      double& topDistance, double& staffDistance) {
    const std::string_view system = ElementAt(xml, "system-layout");
    TakeTenths(system, "system-margins/left-margin", left);
    TakeTenths(system, "system-margins/right-margin", right);
    TakeTenths(system, "system-distance", distance);
    TakeTenths(system, "top-system-distance", topDistance);
    // The staff distance is looked up in the outer element because it stands beside the system
    // layout, not inside it.
    TakeTenths(xml, "staff-layout/staff-distance", staffDistance);
}

// The `<print>` that a measure of the score's first part holds, if any.
std::string_view PrintOf(const Document& document, int measure) {
    // Only the first part is asked, so breaks written in other parts alone have no effect. The
    // view returned borrows text that the document holds.
    const KeptMaterial& kept = document.Kept();
    if (kept.parts.empty()) return {};
    const KeptMeasure* held = kept.FindMeasure(kept.parts.begin()->first, measure);
    if (!held) return {};
    for (const KeptEvent& event : held->events)
        if (event.kind == KeptEvent::Kind::Element && ElementName(event.xml) == "print") return event.xml;
    return {};
}

bool Says(std::string_view print, const char* attribute) { return AttributeOf(print, attribute) == "yes"; }

// The generated document's systems: measures fill the standard width, four systems a page.
std::vector<LaidSystem> StandardSystems(const Document& document, const PageFormat& page) {
    std::vector<LaidSystem> systems;
    int used = 0;
    for (int measure = 1; measure <= document.MeasureCount(); ++measure) {
        const int width = std::max<int>(document.MeasureWidth(measure), 0);
        // The test on used keeps a system whose measures so far have no width from being closed,
        // so even a measure wider than the limit joins it.
        if (systems.empty() || (used > 0 && used + width > SystemWidth)) {
            LaidSystem system;
            system.first = measure;
            // The count is taken before the system is added: with four to a page, the fifth system
            // sees 4, which gives page 2 and a remainder of 0, so it opens that page.
            system.page = int(systems.size()) / SystemsPerPage + 1;
            system.newPage = systems.size() % SystemsPerPage == 0;
            system.distance = system.newPage ? page.topSystemDistance : page.systemDistance;
            system.staffDistance = page.staffDistance;
            systems.push_back(system);
            used = 0;
        }
        systems.back().last = measure;
        used += width;
    }
    return systems;
}

// A score's systems, at its breaks and by the widths of its page.
std::vector<LaidSystem> ScoreSystems(const Document& document, const PageFormat& page) {
    const std::map<int, int> rests = MultipleRests(document);
    int restEnd = 0;  // the last measure of the multi-measure rest under way
    std::vector<LaidSystem> systems;
    const double staves = std::max(document.SlotCount(), 1);
    double used = 0, width = 0, bottom = 0;  // of the system being filled, and where the page's last ends
    for (int measure = 1; measure <= document.MeasureCount(); ++measure) {
        if (measure <= restEnd) {
            // Measures inside a rest only extend the system. Their widths and breaks are ignored,
            // so a rest is never split. A system exists by now, because the rest's first measure
            // went through the code below.
            systems.back().last = measure;
            continue;
        }
        // A rest of 4 measures at measure 5 ends at 8, so 6, 7 and 8 are skipped.
        if (const auto rest = rests.find(measure); rest != rests.end()) restEnd = measure + rest->second - 1;
        const std::string_view print = PrintOf(document, measure);
        const double measureWidth = std::max<int>(document.MeasureWidth(measure), 0);
        // Measure 1 opens the first page anyway, so a page break there adds nothing.
        const bool pageBreak = measure > 1 && Says(print, "new-page");
        // Allows one tenth, 2.4 EVPU, for each measure from the system's first to this one: 9.6
        // for measure 8 of a system that starts at 5. On the first measure used is 0, which
        // settles the test before it reaches back() on an empty list.
        const bool fits =
            used == 0 || used + measureWidth <= width + EvpuPerTenth * (measure - systems.back().first + 1);
        if (systems.empty() || pageBreak || Says(print, "new-system") || !fits) {
            LaidSystem system;
            system.first = measure;
            // Each system starts again from the page's values, so what a print element changes
            // holds for that one system only.
            system.systemLeft = page.systemLeft, system.systemRight = page.systemRight;
            double distance = page.systemDistance, topDistance = page.topSystemDistance;
            system.staffDistance = page.staffDistance;
            TakeSystemLayout(ElementAt(print, ""), system.systemLeft, system.systemRight, distance,
                             topDistance, system.staffDistance);
            // Two staves 168 apart take 2 * 96 + 168 = 360.
            const double height = staves * StaffHeight + (staves - 1) * system.staffDistance;
            // The room left is tested with the ordinary distance, as if the system followed on the
            // same page; the top distance applies only once it has moved. A system taller than the
            // page is still placed, on a page of its own.
            system.newPage =
                systems.empty() || pageBreak || bottom + distance + height > page.height - page.bottom;
            system.page = systems.empty() ? 1 : systems.back().page + (system.newPage ? 1 : 0);
            system.distance = system.newPage ? topDistance : distance;
            // Measured down from the page's top edge: with a top margin of 100, a top distance of
            // 50 and a height of 360, the system ends at 510.
            bottom = (system.newPage ? page.top : bottom) + system.distance + height;
            // The width can differ from system to system, because a print element may change the
            // margins.
            width = page.width - page.left - page.right - system.systemLeft - system.systemRight;
            systems.push_back(system);
            used = 0;
        }
        systems.back().last = measure;
        used += measureWidth;
    }
    return systems;
}

}  // namespace

// Maps the first measure of each multi-measure rest to its length, as given in the first part. The
// ranges never overlap and never run past the last measure, which ScoreSystems relies on when it
// skips measures.
std::map<int, int> MultipleRests(const Document& document) {
    std::map<int, int> rests;
    const KeptMaterial& kept = document.Kept();
    if (kept.parts.empty()) return rests;
    const int part = kept.parts.begin()->first;
    for (int measure = 1; measure <= document.MeasureCount(); ++measure) {
        const KeptMeasure* held = kept.FindMeasure(part, measure);
        if (!held) continue;
        for (const KeptPiece& piece : held->startAttributes) {
            if (ElementName(piece.xml) != "measure-style") continue;
            const double given = NumberAt(piece.xml, "multiple-rest").value_or(0);
            // A rest of 6 at measure 8 of a 10-measure score is cut to the 3 measures left.
            // Missing numbers and lengths below 2 make no rest.
            const int count = int(std::clamp(given, 0.0, double(document.MeasureCount() - measure + 1)));
            if (count < 2) continue;
            rests[measure] = count;
            // The loop adds the last step itself, so the next measure looked at is the one after
            // the rest. The break must follow, because the attributes in hand belong to the rest's
            // first measure.
            measure += count - 1;
            break;
        }
    }
    return rests;
}

// Every value the score's defaults leave out keeps the initial value of PageFormat.
PageFormat PageFormatOf(const Document& document) {
    PageFormat page;
    const std::string& defaults = document.Kept().defaults;
    if (defaults.empty()) return page;
    const std::string_view layout = ElementAt(defaults, "page-layout");
    TakeTenths(layout, "page-width", page.width);
    TakeTenths(layout, "page-height", page.height);
    TakeTenths(layout, "page-margins/left-margin", page.left);
    TakeTenths(layout, "page-margins/right-margin", page.right);
    TakeTenths(layout, "page-margins/top-margin", page.top);
    TakeTenths(layout, "page-margins/bottom-margin", page.bottom);
    TakeSystemLayout(defaults, page.systemLeft, page.systemRight, page.systemDistance, page.topSystemDistance,
                     page.staffDistance);
    return page;
}

std::vector<LaidSystem> LayOutSystems(const Document& document) {
    const PageFormat page = PageFormatOf(document);
    return document.Kept().fromScore ? ScoreSystems(document, page) : StandardSystems(document, page);
}

std::vector<int> SystemStarts(const Document& document) {
    std::vector<int> starts;
    for (const LaidSystem& system : LayOutSystems(document)) starts.push_back(system.first);
    return starts;
}

// All systems are laid out from the start even for a later page, because page and system numbers
// depend on everything before them. Records of pages before fromPage are left as they are.
void LayOutPages(Document& document, int fromPage) {
    const int first = std::max(fromPage, 1);
    const std::vector<LaidSystem> systems = LayOutSystems(document);
    // Page numbers never fall from one system to the next, so the last system has the highest.
    const int pages = systems.empty() ? 0 : systems.back().page;
    for (std::size_t k = 0; k < systems.size(); ++k) {
        const int page = systems[k].page;
        // Only the system that opens a page writes its record.
        if (!systems[k].newPage || page < first) continue;
        const RecordKey key = RecordKey::Of(static_cast<std::uint16_t>(page));
        const RecordBytes* stored = document.Find(page_record::Tag, key);
        // Starting from the stored bytes keeps the record's other fields, and the resize can
        // lengthen a record but never cuts one.
        RecordBytes bytes = stored ? *stored : RecordBytes();
        bytes.resize(std::max(bytes.size(), page_record::Size));
        PutWord(bytes, page_record::FirstSystem, int(k) + 1);
        PutWord(bytes, page_record::FirstMeasure, systems[k].first);
        document.Store(page_record::Tag, key, std::move(bytes));
    }
    // Pages the score no longer fills go, but only from the first page laid out.
    const RecordKey last = RecordKey::Of(static_cast<std::uint16_t>(std::max(first - 1, pages)));
    std::vector<RecordKey> surplus;
    for (auto key = document.Next(page_record::Tag, last); key; key = document.Next(page_record::Tag, *key))
        surplus.push_back(*key);
    for (const RecordKey& key : surplus) document.Erase(page_record::Tag, key);
}

}  // namespace fxhost
