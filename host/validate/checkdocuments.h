// The documents the checks invoke on, and how they compare a document before and after.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/hostdocument.h"
#include "validate/validate.h"

namespace fxhost::validation {

// The standard document of the invocation checks: six measures on two staves.
Document StandardDocument(const ValidateSettings& settings);

// The largest document a selection can name: 32767 measures on one staff, of which only the
// last few hold notes, so that it is quick to build.
Document LargestDocument();

bool SameEntries(const std::vector<EXENTRY>* a, const std::vector<EXENTRY>* b);
// The staves of either document.
std::set<int> StavesOf(const Document& a, const Document& b);

// Walks the records of two documents together; `judge` sees each record that differs (null on
// the side that lacks it) and answers why that is wrong, or nothing when it is allowed.
template <class Judge>
std::string FirstRecordChange(const Document& before, const Document& after, Judge judge) {
    static const std::map<RecordKey, RecordBytes> none;
    std::set<std::uint32_t> tags;
    for (const auto& kind : before.AllRecords()) tags.insert(kind.first);
    for (const auto& kind : after.AllRecords()) tags.insert(kind.first);
    for (const std::uint32_t tag : tags) {
        const auto was = before.AllRecords().find(tag), now = after.AllRecords().find(tag);
        const auto& old = was == before.AllRecords().end() ? none : was->second;
        const auto& current = now == after.AllRecords().end() ? none : now->second;
        auto o = old.begin();
        auto c = current.begin();
        while (o != old.end() || c != current.end()) {
            const RecordKey* key = nullptr;
            const RecordBytes* oldBytes = nullptr;
            const RecordBytes* newBytes = nullptr;
            if (c == current.end() || (o != old.end() && o->first < c->first)) {
                key = &o->first;
                oldBytes = &(o++)->second;
            } else if (o == old.end() || c->first < o->first) {
                key = &c->first;
                newBytes = &(c++)->second;
            } else {
                key = &o->first;
                oldBytes = &(o++)->second;
                newBytes = &(c++)->second;
                if (*oldBytes == *newBytes) continue;
            }
            std::string reason = judge(tag, *key, oldBytes, newBytes);
            if (!reason.empty()) return reason;
        }
    }
    return "";
}

// The same for the note entries of every staff, measure and layer.
template <class Judge>
std::string FirstEntryChange(const Document& before, const Document& after, Judge judge) {
    const int measures = std::max(before.MeasureCount(), after.MeasureCount());
    for (const int staff : StavesOf(before, after))
        for (int measure = 1; measure <= measures; ++measure)
            for (int layer = 0; layer < 4; ++layer) {
                if (SameEntries(before.FindEntries(staff, measure, layer),
                                after.FindEntries(staff, measure, layer)))
                    continue;
                std::string reason = judge(staff, measure, layer);
                if (!reason.empty()) return reason;
            }
    return "";
}

// "added", "removed" or "changed"
std::string HowChanged(const RecordBytes* before, const RecordBytes* after);
// The width a measure record holds, or "none".
std::string WidthOf(const RecordBytes* record);
// Empty when the document's records and entries are exactly as they were.
std::string Untouched(const Document& before, const Document& after);
// A fingerprint of the records and entries, to compare runs with.
std::uint64_t Fingerprint(const Document& document);

}  // namespace fxhost::validation
