// The host's page layout: measures into systems, systems into pages, and the page records.
#include "document/hostlayout.h"

#include <algorithm>
#include <string>
#include <vector>

#include "document/recordfields.h"

namespace fxhost {

std::vector<int> SystemStarts(const Document& document) {
    std::vector<int> starts;
    int used = 0;
    for (int measure = 1; measure <= document.MeasureCount(); ++measure) {
        const int width = std::max<int>(document.MeasureWidth(measure), 0);
        if (starts.empty() || (used > 0 && used + width > SystemWidth)) {
            starts.push_back(measure);
            used = 0;
        }
        used += width;
    }
    return starts;
}

void LayOutPages(Document& document, int fromPage) {
    const int first = std::max(fromPage, 1);
    const std::vector<int> systems = SystemStarts(document);
    const int pages = (static_cast<int>(systems.size()) + SystemsPerPage - 1) / SystemsPerPage;
    for (int page = first; page <= pages; ++page) {
        const RecordKey key = RecordKey::Of(static_cast<std::uint16_t>(page));
        const RecordBytes* stored = document.Find(page_record::Tag, key);
        RecordBytes bytes = stored ? *stored : RecordBytes();
        bytes.resize(std::max(bytes.size(), page_record::Size));
        const int firstSystem = (page - 1) * SystemsPerPage;
        PutWord(bytes, page_record::FirstSystem, firstSystem + 1);
        PutWord(bytes, page_record::FirstMeasure, systems[static_cast<std::size_t>(firstSystem)]);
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
