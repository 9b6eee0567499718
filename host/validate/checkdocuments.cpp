// The checks' documents and their comparison.
#include "validate/checkdocuments.h"

#include <cstring>

#include "validate/verdict.h"

namespace fxhost::validation {

// Builds the documents the checks run on and tells how two documents differ. One builder generates
// a document from the settings' seed, the other makes one with as many measures as a signed 16-bit
// number can count. The comparison helpers look at records and entries and put a difference into
// words, with an empty string for none. Fingerprint condenses a document's records and entries to
// one number that can be compared later without keeping a copy.
Document StandardDocument(const ValidateSettings& settings) { return GenerateDocument(6, 2, settings.seed); }

Document LargestDocument() {
    Document document;
    document.AddStaff(1);
    constexpr int measures = 0x7FFF;
    for (int measure = 1; measure <= measures; ++measure)
        document.AddMeasure(std::int16_t(180 + measure % 97));
    // Only measures 32765 to 32767 get entries, so the highest measure numbers are in use without
    // filling all the others.
    for (int measure = measures - 2; measure <= measures; ++measure) {
        const std::int16_t rhythm[] = {512, 512, 1024, 2048};
        std::int32_t position = 0;
        // The entries start at 0, 512, 1024 and 2048, and the last one ends at 4096.
        for (std::int16_t duration : rhythm) {
            document.AddEntry(1, measure, 0, position, duration, {std::int16_t(measure % 5)});
            position += duration;
        }
    }
    return document;
}

bool SameEntries(const std::vector<EXENTRY>* a, const std::vector<EXENTRY>* b) {
    const std::size_t countA = a ? a->size() : 0, countB = b ? b->size() : 0;
    if (countA != countB) return false;
    // A missing list equals an empty one, and the zero test keeps a null list from being read. The
    // entries are compared byte for byte.
    return countA == 0 || std::memcmp(a->data(), b->data(), countA * sizeof(EXENTRY)) == 0;
}

std::set<int> StavesOf(const Document& a, const Document& b) {
    std::set<int> staves;
    for (const Document* document : {&a, &b})
        for (int slot = 1; slot <= document->SlotCount(); ++slot) staves.insert(document->StaffAt(slot));
    return staves;
}

std::string HowChanged(const RecordBytes* before, const RecordBytes* after) {
    if (!before) return "added";
    if (!after) return "removed";
    return "changed";
}

std::string WidthOf(const RecordBytes* record) {
    if (!record || record->size() < 2) return "none";
    // The low byte comes first and the value is signed: bytes 0x2C 0x01 give 300, and 0xFF 0xFF
    // give -1.
    return std::to_string(std::int16_t(std::uint16_t((*record)[0] | ((*record)[1] << 8))));
}

std::string Untouched(const Document& before, const Document& after) {
    std::string reason = FirstRecordChange(
        before, after,
        [](std::uint32_t tag, const RecordKey& key, const RecordBytes* was, const RecordBytes* now) {
            return RecordName(tag, key) + " " + HowChanged(was, now);
        });
    // Entries are compared only when no record differs, so a record change is the one reported
    // when both kinds changed.
    if (!reason.empty()) return reason;
    return FirstEntryChange(before, after, [](int staff, int measure, int layer) {
        return "the entries of staff " + std::to_string(staff) + ", measure " + std::to_string(measure) +
               ", layer " + std::to_string(layer) + " changed";
    });
}

std::uint64_t Fingerprint(const Document& document) {
    // The 64-bit FNV-1a hash: each byte is mixed in before the multiplication, so the order of the
    // bytes matters.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    const auto mix = [&](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    };
    for (const auto& kind : document.AllRecords())
        for (const auto& record : kind.second) {
            mix(&kind.first, sizeof kind.first);
            mix(record.first.bytes.data(), record.first.bytes.size());
            // The length goes in ahead of the bytes, so bytes moving from one record to the next
            // still change what is hashed. Its fixed 64-bit width feeds the same number of bytes
            // whatever the size of size_t.
            const std::uint64_t size = record.second.size();
            mix(&size, sizeof size);
            mix(record.second.data(), record.second.size());
        }
    for (int slot = 1; slot <= document.SlotCount(); ++slot)
        for (int measure = 1; measure <= document.MeasureCount(); ++measure)
            for (int layer = 0; layer < 4; ++layer)
                if (const auto* entries = document.FindEntries(document.StaffAt(slot), measure, layer)) {
                    mix(&measure, sizeof measure);
                    mix(entries->data(), entries->size() * sizeof(EXENTRY));
                }
    return hash;
}

}  // namespace fxhost::validation
