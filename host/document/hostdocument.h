// The substitute host's score document: records by tag and key, staves in their order, the
// note entries of each staff, measure and layer, and the selection.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "document/keptmaterial.h"
#include "pdk/fxrecords.h"

namespace fxhost {

// A record key as the plug-in passes it: 8 bytes, the first two 16-bit words being the item
// number (unsigned) and the incidence (signed) in every family the host orders by.
struct RecordKey {
    std::array<std::uint8_t, 8> bytes{};

    static RecordKey Of(std::uint16_t item, std::int16_t incidence = 0);
    static RecordKey From(const void* key);
    void CopyTo(void* key) const;
    std::uint16_t Item() const { return std::uint16_t(bytes[0] | (bytes[1] << 8)); }
    std::int16_t Incidence() const { return std::int16_t(bytes[2] | (bytes[3] << 8)); }
    void SetItem(std::uint16_t item);
    void SetIncidence(std::int16_t incidence);
    // The key's place in the host's order as one number: item, then incidence (its sign bit
    // flipped so that negative incidences come first), then bytes 4 to 7.
    std::uint64_t Rank() const {
        return std::uint64_t(Item()) << 48 | std::uint64_t(std::uint16_t(Incidence()) ^ 0x8000u) << 32 |
               std::uint64_t(bytes[4]) << 24 | std::uint64_t(bytes[5]) << 16 | std::uint64_t(bytes[6]) << 8 |
               bytes[7];
    }
};

// Records step in ascending order: item number as unsigned 16-bit, then incidence, then the
// remaining key bytes.
inline bool operator<(const RecordKey& a, const RecordKey& b) { return a.Rank() < b.Rank(); }
inline bool operator==(const RecordKey& a, const RecordKey& b) { return a.Rank() == b.Rank(); }

using RecordBytes = std::vector<std::uint8_t>;

// The plain text of a raw text: Enigma tags removed, doubled carets made single, so
// "^fontTxt(Font0)^size(12)Oboe ^^1" is "Oboe ^1".
std::string WithoutTags(const std::string& text);

// A key for the records of one entry: its number, then an incidence.
RecordKey EntryDetailKey(std::int32_t entryNumber, std::int16_t incidence);

// Whether records of the tag are entry details, keyed by entry number (bytes 0-3) and incidence
// (bytes 4-5) rather than by item and incidence. The host knows this only from its own table
// of tags (articulations, tuplets, note details, lyric syllables): creating such a record with an open
// incidence and deleting one follow that layout.
bool IsEntryDetailTag(std::uint32_t tag);
std::int32_t EntryDetailNumber(const RecordKey& key);
std::int16_t EntryDetailIncidence(const RecordKey& key);
void SetEntryDetailIncidence(RecordKey& key, std::int16_t incidence);

class Document {
public:
    // Records of all kinds.
    const RecordBytes* Find(std::uint32_t tag, const RecordKey& key) const;
    void Store(std::uint32_t tag, const RecordKey& key, RecordBytes bytes);
    void Store(std::uint32_t tag, const RecordKey& key, const std::uint8_t* data, std::size_t size);
    bool Erase(std::uint32_t tag, const RecordKey& key);
    // Copies every record afresh, family by family in key order, as a host reading its file
    // does: walking a family then reads memory in order instead of wherever the records were
    // made between other data.
    void LayOutRecords();
    // The first record of the tag whose key is above the given one.
    std::optional<RecordKey> Next(std::uint32_t tag, const RecordKey& after) const;
    std::optional<RecordKey> Previous(std::uint32_t tag, const RecordKey& before) const;
    // Largest item number in use for the tag (0 when none), and the number of incidences of
    // one item (incidences run from 0 without gaps).
    std::uint16_t LastItem(std::uint32_t tag) const;
    std::int16_t NextIncidence(std::uint32_t tag, std::uint16_t item) const;
    // For entry details: one past the highest incidence stored under the entry's number (0
    // when there is none), and erasing one record with the later incidences of the same entry
    // moved down by one, so that the entry's incidences stay without gaps. Erasing a record
    // that is not there changes nothing and answers false.
    std::int16_t NextEntryDetailIncidence(std::uint32_t tag, std::int32_t entryNumber) const;
    bool EraseEntryDetail(std::uint32_t tag, const RecordKey& key);
    std::size_t RecordCount() const;
    // Every record, by tag and then key: a snapshot to compare a document with.
    using Records = std::map<std::uint32_t, std::map<RecordKey, RecordBytes>>;
    const Records& AllRecords() const { return records_; }

    // Measures: item numbers 1 to MeasureCount().
    int MeasureCount() const;
    std::int16_t MeasureWidth(int measure) const;
    void SetMeasureWidth(int measure, std::int16_t width);
    void AddMeasure(std::int16_t width, std::int32_t duration = 4096);
    std::int32_t MeasureDuration(int measure) const;

    // Staves: slot s (from 1) shows staff StaffAt(s).
    int SlotCount() const { return static_cast<int>(staffOrder_.size()); }
    int StaffAt(int slot) const;
    int SlotOf(int staff) const;  // 0 when the staff is not in the order
    void AddStaff(int staff);

    // Staff records. The full name is stored as a raw text under a new text block, both with
    // the next free numbers; it may hold Enigma tags.
    void SetStaffRecord(int staff, const RecordBytes& record);
    void SetStaffFullName(int staff, const std::string& text);
    // Stores a raw text under the next free number of the tag and answers that number.
    std::int16_t AddRawText(std::uint32_t tag, const std::string& text);
    void SetClefOffset(int clefIndex, std::int16_t offset);

    // The font table: names by font number.
    void AddFont(int number, std::string name) { fonts_[number] = std::move(name); }
    const std::string* FontName(int number) const;
    int FontNumber(const std::string& name) const;  // -1 when the table has no such font

    // Layers 0 to 3, each shown or hidden.
    bool LayerShown(int layer) const;
    void ShowLayer(int layer, bool shown);

    // Entries of one staff, measure and layer, in position order, as entry records.
    std::vector<EXENTRY>& Entries(int staff, int measure, int layer);
    const std::vector<EXENTRY>* FindEntries(int staff, int measure, int layer) const;
    // Appends an entry numbered by the document: a rest when no displacements are given.
    EXENTRY& AddEntry(int staff, int measure, int layer, std::int32_t position, std::int16_t duration,
                      const std::vector<std::int16_t>& displacements = {});
    // The number the next new entry gets; numbers start at 1 and are never reused.
    std::int32_t TakeEntryNumber() { return nextEntryNumber_++; }

    // The measure's beat chart from the last note spacing: positions (EDU) and their offsets
    // (EVPU) from the measure's start at its natural width.
    struct BeatChart {
        std::vector<std::int32_t> positions;
        std::vector<std::int32_t> offsets;
        std::int32_t naturalWidth = 0;
        // A number of its own for each chart set, so that whoever kept one can tell it is new.
        std::uint32_t generation = 0;
    };
    const BeatChart* FindBeatChart(int measure) const;
    void SetBeatChart(int measure, BeatChart chart);

    EREGION selection{};
    // The region covering every measure and slot of the document.
    EREGION WholeDocument() const;
    // Whole measures M1 to M2 on slots S1 to S2 (0 for the first or last of the document).
    void Select(int firstMeasure, int lastMeasure, int firstSlot = 0, int lastSlot = 0, std::int32_t from = 0,
                std::int32_t to = RegionMeasureEnd);

    // What the score this document was read from held beyond the records: the host's own,
    // never shown to a plug-in.
    const KeptMaterial& Kept() const { return kept_; }
    KeptMaterial& Kept() { return kept_; }

private:
    using Family = Records::mapped_type;
    // A record of a family, or the family's end when the family lacks it; no family at all
    // when the document holds no record of the tag.
    struct Place {
        Family* family = nullptr;
        Family::iterator record;
    };
    Place Locate(std::uint32_t tag, const RecordKey& key) const;

    // Where the last lookup ended. A plug-in walks a family record by record, loading,
    // stepping and saving each in turn, so the next lookup nearly always names that record or
    // the one after it, and the cursor answers it without a search. Every erase forgets the
    // cursor; a copied or moved document starts without one.
    struct Cursor {
        Cursor() = default;
        Cursor(const Cursor&) {}
        Cursor& operator=(const Cursor&) {
            Forget();
            return *this;
        }
        void Set(std::uint32_t familyTag, Family& records, Family::iterator record) {
            tag = familyTag;
            family = &records;
            at = record;
        }
        void Forget() { family = nullptr; }
        std::uint32_t tag = 0;
        Family* family = nullptr;
        Family::iterator at;
    };

    Records records_;
    mutable Cursor cursor_;
    std::vector<int> staffOrder_;
    // While slot s shows staff s, as in most scores, a staff's slot is its number.
    bool staffOrderInNumbers_ = true;
    std::array<bool, 4> layersShown_{true, true, true, true};
    std::map<std::array<int, 3>, std::vector<EXENTRY>> entries_;
    std::int32_t nextEntryNumber_ = 1;
    std::map<int, BeatChart> beatCharts_;
    std::uint32_t beatChartsSet_ = 0;
    std::vector<std::int32_t> measureDurations_;
    std::map<int, std::string> fonts_;
    KeptMaterial kept_;
};

// A generated score: measures of varied rhythms on each staff, with starting widths that are
// not what note spacing gives, so that spacing visibly changes them.
Document GenerateDocument(int measures, int staves = 1, std::uint32_t seed = 1);

}  // namespace fxhost
