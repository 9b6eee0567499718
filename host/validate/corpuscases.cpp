// The cases of a run over real scores: the score files of a folder, the selections each is
// tried under, the names a case runs under, and what an invocation changed.
#include <algorithm>
#include <filesystem>
#include <map>

#include "validate/checkdocuments.h"
#include "validate/corpus.h"
#include "validate/session.h"

namespace fxhost::validation {

// Prepares the cases of a run over a folder of scores and puts into words what an invocation did.
// ScoresUnder finds the files, SelectionsOf gives each score three regions, and CaseCheckName
// packs a case into one string that the case's own process takes apart again. There ChangesOf
// compares the document before and after, together with the recorded calls. Choices depend on the
// seed and the score's name alone, so a run can be repeated.
std::vector<std::string> ScoresUnder(const std::string& folder) {
    std::vector<std::string> scores;
    std::error_code error;
    const std::filesystem::path root(folder);
    // The error code form keeps the walk from throwing; a folder that cannot be opened gives an
    // empty list.
    for (auto item = std::filesystem::recursive_directory_iterator(root, error);
         !error && item != std::filesystem::recursive_directory_iterator(); item.increment(error)) {
        const std::string extension = item->path().extension().string();
        if (extension != ".xml" && extension != ".musicxml" && extension != ".mxl") continue;
        if (item->is_directory(error)) continue;
        scores.push_back(item->path().lexically_relative(root).generic_string());
    }
    // Directory iteration has no specified order, so sorting is what makes the list the same from
    // run to run.
    std::sort(scores.begin(), scores.end());
    return scores;
}

namespace {

// A number from the seed and the score's name, the same on every machine (FNV-1a, then a
// step of a linear congruential generator).
std::uint32_t Choice(std::uint32_t seed, const std::string& score, std::uint32_t salt) {
    std::uint32_t hash = 2166136261u ^ seed;
    // Reading the characters as unsigned matters for names outside ASCII: a signed char would
    // extend its sign into the hash and give another number on platforms where char is signed.
    // Overflow wraps by the rules of unsigned arithmetic.
    for (const unsigned char c : score) hash = (hash ^ c) * 16777619u;
    return (hash ^ salt) * 1664525u + 1013904223u;
}

}  // namespace

std::vector<NamedRegion> SelectionsOf(const Document& document, const std::string& score,
                                      std::uint32_t seed) {
    // At least one measure and one slot are assumed, which keeps the remainders below from
    // dividing by zero.
    const int measures = std::max(document.MeasureCount(), 1), slots = std::max(document.SlotCount(), 1);
    // The salts 1 and 2 make two separate draws. With 10 measures, a first remainder of 3 gives
    // first = 4; seven measures are then left to end on, and a remainder of 6 gives last = 10, so
    // the run stays within the score.
    const int first = 1 + int(Choice(seed, score, 1) % std::uint32_t(measures));
    const int last = first + int(Choice(seed, score, 2) % std::uint32_t(measures - first + 1));
    const std::string run =
        "measures " + std::to_string(first) + (first == last ? "" : "-" + std::to_string(last));
    // Half the last measure's duration, so 3072 gives 1536; the floor of 1 keeps the end above
    // position 0 in very short or empty measures.
    const std::int32_t inside = std::max<std::int32_t>(document.MeasureDuration(last) / 2, 1);
    return {
        {"whole score", Region(1, measures, 1, slots)},
        {run, Region(first, last, 1, slots)},
        {run + ", ending at " + std::to_string(inside) + " in " + std::to_string(last),
         Region(first, last, 1, slots, 0, inside)},
    };
}

std::string Ranges(const std::vector<int>& numbers) {
    std::vector<int> sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::string text;
    // `j` moves to the end of the run that starts at `i`. From 7, 2, 1, 3, 5, 8, 2 the sorted list
    // is 1, 2, 3, 5, 7, 8, and the text becomes "1-3, 5, 7-8". An empty list gives an empty text.
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
        text += (text.empty() ? "" : ", ") + std::to_string(sorted[i]) +
                (j > i ? "-" + std::to_string(sorted[j]) : "");
        i = j + 1;
    }
    return text;
}

std::string CaseCheckName(std::size_t index, const CorpusCase& c) {
    const EREGION& r = c.region;
    std::string name = "score/" + std::to_string(index) + "/" + std::to_string(c.item);
    for (const long long number :
         {(long long)r.startMeasure, (long long)r.endMeasure, (long long)r.startSlot, (long long)r.endSlot,
          (long long)r.startPosition, (long long)r.endPosition})
        name += "/" + std::to_string(number);
    // The path goes last because it can contain slashes; ParseCase takes everything after the
    // eighth number as the path.
    return name + "/" + c.path;
}

std::string PictureName(std::size_t index, int state) {
    return "pictures/case-" + std::to_string(index) + "-" + std::to_string(state) + ".svg";
}

std::string PicturePath(const std::string& report, std::size_t index, int state) {
    // Built on PictureName so that the file written and the name used beside the page agree.
    return (std::filesystem::path(report) / PictureName(index, state)).string();
}

namespace {

// What a record tag stands for in a sentence: "measure", or the tag itself.
std::string KindOf(std::uint32_t tag) { return tag == measure_record::Tag ? "measure" : QuotedTag(tag); }

}  // namespace

Changes ChangesOf(const Document& before, const Document& after, const std::vector<ServiceCall>& calls) {
    std::vector<std::string> parts;
    // The saves, by kind: "saved 6 measure records (5-10)".
    std::map<std::uint32_t, std::vector<int>> saved;
    int frames = 0;
    for (const ServiceCall& call : calls) {
        // Repeated saves of a record are kept: items 5, 5 and 6 count as three records, while
        // Ranges shows them as "5-6". Saves are told even if they left the record's bytes as they
        // were.
        if (call.service == "FX_SaveEData") saved[call.tag].push_back(call.item);
        if (call.service == "FX_SaveTGF") ++frames;
    }
    for (const auto& [tag, items] : saved)
        parts.push_back(
            "saved " +
            Plural(items.size(), (KindOf(tag) + " record").c_str(), (KindOf(tag) + " records").c_str()) +
            " (" + Ranges(items) + ")");
    if (frames) parts.push_back("saved " + Plural(std::size_t(frames), "entry frame", "entry frames"));

    // What differs: widths, where the notes sit, the entries, and other records.
    std::set<int> measures;
    std::vector<std::string> widths;
    std::vector<int> respaced, entries;
    std::map<std::uint32_t, std::vector<int>> others;
    FirstRecordChange(
        before, after,
        [&](std::uint32_t tag, const RecordKey& key, const RecordBytes* was, const RecordBytes* is) {
            // A width can be compared only when the record exists on both sides. Measure records
            // that were added or removed, or that differ in something other than width, are told
            // among the other records and do not mark their measure as changed.
            if (tag == measure_record::Tag && was && is && WidthOf(was) != WidthOf(is)) {
                widths.push_back("measure " + std::to_string(key.Item()) + "'s width " + WidthOf(was) +
                                 " -> " + WidthOf(is));
                measures.insert(key.Item());
            } else {
                others[tag].push_back(key.Item());
            }
            // The empty answer keeps the walk going to the last record.
            return std::string();
        });
    const int count = std::max(before.MeasureCount(), after.MeasureCount());
    for (int measure = 1; measure <= count; ++measure) {
        const auto* was = before.FindBeatChart(measure);
        const auto* is = after.FindBeatChart(measure);
        // A chart present on one side only counts as moved; with both present, positions and
        // offsets are compared.
        const bool moved = (was == nullptr) != (is == nullptr) ||
                           (was && (was->positions != is->positions || was->offsets != is->offsets));
        if (moved || before.MeasureWidth(measure) != after.MeasureWidth(measure)) respaced.push_back(measure);
    }
    FirstEntryChange(before, after, [&](int, int measure, int) {
        entries.push_back(measure);
        return std::string();
    });
    for (const std::string& width : widths) parts.push_back(width);
    if (!respaced.empty()) parts.push_back("entries' positions in measures " + Ranges(respaced));
    if (!entries.empty()) parts.push_back("the entries of measures " + Ranges(entries));
    for (const auto& [tag, items] : others) {
        parts.push_back(KindOf(tag) + " records " + Ranges(items) + " changed");
    }
    // The set merges measures found in several ways and hands them on in ascending order without
    // repeats.
    measures.insert(respaced.begin(), respaced.end());
    measures.insert(entries.begin(), entries.end());
    return {parts.empty() ? "nothing" : Join(parts, "; "), {measures.begin(), measures.end()}};
}

}  // namespace fxhost::validation
