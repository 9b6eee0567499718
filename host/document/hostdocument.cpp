// The document store: records by tag and key, staves, layers, entries and the selection.
#include "document/hostdocument.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "document/recordfields.h"
#include "document/scorerecords.h"

namespace fxhost {

// Keeps a score in memory: byte records grouped into families by tag and ordered by key, beside
// separate containers for staff order, layers, entries, beat charts and fonts. Find, both forms of
// Store, and Next go through Locate, which tries a shared cursor before it searches the map. Code
// that erases or rebuilds records has to forget that cursor first, because it holds an iterator
// into a family. A measure lives in two places, a duration in a vector and a record under its
// number, and AddMeasure adds both together. Entry details use a second key layout, read and
// written by the EntryDetail functions.
RecordKey RecordKey::Of(std::uint16_t item, std::int16_t incidence) {
    RecordKey key;
    key.SetItem(item);
    key.SetIncidence(incidence);
    return key;
}

// The key must have eight readable bytes behind it; a null pointer gives the all-zero key, which
// is item 0, incidence 0.
RecordKey RecordKey::From(const void* key) {
    RecordKey result;
    if (key) std::memcpy(result.bytes.data(), key, result.bytes.size());
    return result;
}

void RecordKey::CopyTo(void* key) const {
    if (key) std::memcpy(key, bytes.data(), bytes.size());
}

// The low byte goes first whatever the machine's byte order, so item 258 is stored as 2, 1. Item()
// reads it back the same way.
void RecordKey::SetItem(std::uint16_t item) {
    bytes[0] = std::uint8_t(item);
    bytes[1] = std::uint8_t(item >> 8);
}

// The cast to unsigned comes before the shift so that a negative incidence splits into its two's
// complement bytes: -2 is stored as 0xFE, 0xFF.
void RecordKey::SetIncidence(std::int16_t incidence) {
    bytes[2] = std::uint8_t(std::uint16_t(incidence));
    bytes[3] = std::uint8_t(std::uint16_t(incidence) >> 8);
}

// Answers in one of three ways: no family when the tag is unknown, the family with its end when
// only the key is missing, or the record itself. Callers must check the family before they compare
// the record with its end.
Document::Place Document::Locate(std::uint32_t tag, const RecordKey& key) const {
    if (cursor_.family && cursor_.tag == tag) {
        Family& family = *cursor_.family;
        // The cursor's iterator can be dereferenced here because Set is only ever given an
        // existing record, never a family's end.
        if (cursor_.at->first == key) return {&family, cursor_.at};
        const auto after = std::next(cursor_.at);
        if (after != family.end() && after->first == key) {
            cursor_.at = after;
            return {&family, after};
        }
    }
    auto found = records_.find(tag);
    if (found == records_.end()) return {};
    // The family is the document's own; only this const lookup hands it out for changing.
    Family& family = const_cast<Family&>(found->second);
    const auto record = family.find(key);
    // A miss leaves the cursor where it was, so looking for an absent key does not lose the place
    // of a walk under way.
    if (record != family.end()) cursor_.Set(tag, family, record);
    return {&family, record};
}

const RecordBytes* Document::Find(std::uint32_t tag, const RecordKey& key) const {
    const Place place = Locate(tag, key);
    return place.family && place.record != place.family->end() ? &place.record->second : nullptr;
}

// Replaces the bytes of an existing record or adds a new one. Adding to a std::map moves no other
// record, so the cursor needs no forgetting here and simply moves to the new record.
void Document::Store(std::uint32_t tag, const RecordKey& key, RecordBytes bytes) {
    const Place place = Locate(tag, key);
    if (place.family && place.record != place.family->end()) {
        place.record->second = std::move(bytes);
        return;
    }
    // Indexing creates the family on the first record of a tag; Locate has no family to give in
    // that case.
    Family& family = records_[tag];
    cursor_.Set(tag, family, family.emplace(key, std::move(bytes)).first);
}

// Does the same from raw memory. The source must not lie inside the record being replaced, because
// assign requires a range from outside the vector.
void Document::Store(std::uint32_t tag, const RecordKey& key, const std::uint8_t* data, std::size_t size) {
    const Place place = Locate(tag, key);
    if (place.family && place.record != place.family->end()) {
        place.record->second.assign(data, data + size);  // a record saved again keeps its storage
        return;
    }
    Family& family = records_[tag];
    cursor_.Set(tag, family, family.emplace(key, RecordBytes(data, data + size)).first);
}

void Document::LayOutRecords() {
    Records laidOut;
    for (const auto& [tag, family] : records_) {
        Family& copy = laidOut[tag];
        // The source is walked in key order, so each record belongs at the end of the copy and the
        // hint spares a search for its place.
        for (const auto& [key, bytes] : family) copy.emplace_hint(copy.end(), key, bytes);
    }
    // The cursor points into the old families, which the next line replaces. Pointers that Find
    // gave out earlier end here too.
    cursor_.Forget();
    records_ = std::move(laidOut);
}

// The cursor is dropped even if nothing turns out to be erased. A family that loses its last
// record stays in the map, empty, which is why LastItem checks for an empty family as well as a
// missing one.
bool Document::Erase(std::uint32_t tag, const RecordKey& key) {
    cursor_.Forget();
    auto records = records_.find(tag);
    return records != records_.end() && records->second.erase(key) > 0;
}

std::optional<RecordKey> Document::Next(std::uint32_t tag, const RecordKey& after) const {
    const Place place = Locate(tag, after);
    if (!place.family) return std::nullopt;
    // The key need not name a record: stepping goes on from wherever it falls.
    const auto next =
        place.record != place.family->end() ? std::next(place.record) : place.family->upper_bound(after);
    if (next == place.family->end()) return std::nullopt;
    // Moving the cursor to the answer lets the caller's following Find or Store of that key skip
    // the search.
    cursor_.Set(tag, *place.family, next);
    return next->first;
}

// lower_bound gives the first key not below the given one, so the record just before it is the
// answer whether or not the given key exists. With items 2 and 5 stored, asking before 4 or before
// 5 gives 2, and asking before 2 gives nothing.
std::optional<RecordKey> Document::Previous(std::uint32_t tag, const RecordKey& before) const {
    auto records = records_.find(tag);
    if (records == records_.end()) return std::nullopt;
    auto first = records->second.lower_bound(before);
    if (first == records->second.begin()) return std::nullopt;
    return std::prev(first)->first;
}

// Keys order by unsigned item first, so the last record of the family carries the largest item.
std::uint16_t Document::LastItem(std::uint32_t tag) const {
    auto records = records_.find(tag);
    if (records == records_.end() || records->second.empty()) return 0;
    return records->second.rbegin()->first.Item();
}

// With incidences 0, 1 and 2 under item 5, the search for item 6 at the lowest incidence lands
// just past (5, 2), and the answer is 3. An item without records gives 0.
std::int16_t Document::NextIncidence(std::uint32_t tag, std::uint16_t item) const {
    auto records = records_.find(tag);
    if (records == records_.end()) return 0;
    // The last incidence of the item is the one just below the first key of the next item.
    auto beyond = records->second.lower_bound(RecordKey::Of(std::uint16_t(item + 1), INT16_MIN));
    // For the largest item, adding one wraps to 0 and the search above would land at the front, so
    // the family's end is used instead.
    if (item == 0xFFFF) beyond = records->second.end();
    if (beyond == records->second.begin()) return 0;
    const RecordKey& last = std::prev(beyond)->first;
    return last.Item() == item ? std::int16_t(last.Incidence() + 1) : 0;
}

std::size_t Document::RecordCount() const {
    std::size_t count = 0;
    for (const auto& records : records_) count += records.second.size();
    return count;
}

int Document::MeasureCount() const { return int(measureDurations_.size()); }

// The width is the record's first word, low byte first. A missing or too short record counts as
// width 0.
std::int16_t Document::MeasureWidth(int measure) const {
    const RecordBytes* record = Find(measure_record::Tag, RecordKey::Of(std::uint16_t(measure)));
    if (!record || record->size() < 2) return 0;
    return std::int16_t((*record)[0] | ((*record)[1] << 8));
}

// Writes into the stored record and leaves its other bytes alone. It never creates a record, so a
// measure that has none is passed over.
void Document::SetMeasureWidth(int measure, std::int16_t width) {
    auto records = records_.find(measure_record::Tag);
    if (records == records_.end()) return;
    auto record = records->second.find(RecordKey::Of(std::uint16_t(measure)));
    if (record == records->second.end() || record->second.size() < 2) return;
    record->second[0] = std::uint8_t(std::uint16_t(width));
    record->second[1] = std::uint8_t(std::uint16_t(width) >> 8);
}

// The duration is added first, because the vector's new size is the new measure's number. The
// record must be stored before the width is set, since SetMeasureWidth only changes records that
// exist.
void Document::AddMeasure(std::int16_t width, std::int32_t duration) {
    measureDurations_.push_back(duration);
    RecordBytes record(measure_record::Size, 0);
    Store(measure_record::Tag, RecordKey::Of(std::uint16_t(measureDurations_.size())), record);
    SetMeasureWidth(MeasureCount(), width);
}

std::int32_t Document::MeasureDuration(int measure) const {
    if (measure < 1 || measure > MeasureCount()) return 0;
    return measureDurations_[std::size_t(measure - 1)];
}

int Document::StaffAt(int slot) const {
    if (slot < 1 || slot > SlotCount()) return 0;
    return staffOrder_[std::size_t(slot - 1)];
}

// Slots count from 1, which leaves 0 free to mean that the staff is not shown. If a staff stands
// in the order twice, the first slot is the answer.
int Document::SlotOf(int staff) const {
    if (staffOrderInNumbers_) return staff >= 1 && staff <= SlotCount() ? staff : 0;
    auto found = std::find(staffOrder_.begin(), staffOrder_.end(), staff);
    return found == staffOrder_.end() ? 0 : int(found - staffOrder_.begin()) + 1;
}

void Document::AddStaff(int staff) {
    staffOrder_.push_back(staff);
    // SlotCount() already includes the staff just added. Adding 1 then 2 keeps the flag; adding 5
    // next clears it for good, and SlotOf searches from then on.
    staffOrderInNumbers_ = staffOrderInNumbers_ && staff == SlotCount();
}

void Document::SetStaffRecord(int staff, const RecordBytes& record) {
    Store(staff_record::Tag, RecordKey::Of(std::uint16_t(staff)), record);
}

// The text is stored with a closing zero byte. A number above 32767 comes back negative, and
// casting it to unsigned 16-bit, as SetStaffFullName does, restores it.
std::int16_t Document::AddRawText(std::uint32_t tag, const std::string& text) {
    const auto number = std::uint16_t(LastItem(tag) + 1);
    RecordBytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    Store(tag, RecordKey::Of(number), std::move(bytes));
    return std::int16_t(number);
}

// Builds the chain from its far end: the raw text, then a block holding the text's number, then
// the staff record holding the block's number.
void Document::SetStaffFullName(int staff, const std::string& text) {
    RecordBytes block(text_block::Size, 0);
    PutWord(block, text_block::RawTextNumber, std::uint16_t(AddRawText(raw_text::Tag, text)));
    const auto blockNumber = std::uint16_t(LastItem(text_block::Tag) + 1);
    Store(text_block::Tag, RecordKey::Of(blockNumber), block);

    const RecordBytes* existing = Find(staff_record::Tag, RecordKey::Of(std::uint16_t(staff)));
    // SetStaffRecord replaces the whole record, so the existing bytes are copied first to keep the
    // staff's other fields.
    RecordBytes record = existing ? *existing : RecordBytes(staff_record::Size, 0);
    PutWord(record, staff_record::FullNameTextBlock, blockNumber);
    SetStaffRecord(staff, record);
}

void Document::SetClefOffset(int clefIndex, std::int16_t offset) {
    RecordBytes record(clef_definition::Size, 0);
    PutWord(record, clef_definition::ClefOffset, std::uint16_t(offset));
    Store(clef_definition::Tag, RecordKey::Of(std::uint16_t(clefIndex)), record);
}

const std::string* Document::FontName(int number) const {
    auto found = fonts_.find(number);
    return found == fonts_.end() ? nullptr : &found->second;
}

// The table is walked by rising number, so the lowest number wins when two fonts share a name.
int Document::FontNumber(const std::string& name) const {
    for (const auto& font : fonts_)
        if (font.second == name) return font.first;
    return -1;
}

bool Document::LayerShown(int layer) const {
    return layer >= 0 && layer < int(layersShown_.size()) && layersShown_[std::size_t(layer)];
}

void Document::ShowLayer(int layer, bool shown) {
    if (layer >= 0 && layer < int(layersShown_.size())) layersShown_[std::size_t(layer)] = shown;
}

// Creates an empty list when there is none yet; FindEntries looks without adding one.
std::vector<EXENTRY>& Document::Entries(int staff, int measure, int layer) {
    return entries_[{staff, measure, layer}];
}

const std::vector<EXENTRY>* Document::FindEntries(int staff, int measure, int layer) const {
    auto found = entries_.find({staff, measure, layer});
    return found == entries_.end() ? nullptr : &found->second;
}

// The entry goes to the end of its list without sorting, so callers must add in position order.
// The returned reference lasts only until the same list grows again, which may move its entries.
EXENTRY& Document::AddEntry(int staff, int measure, int layer, std::int32_t position, std::int16_t duration,
                            const std::vector<std::int16_t>& displacements) {
    EXENTRY entry{};
    entry.entryNumber = TakeEntryNumber();
    entry.duration = duration;
    entry.position = position;
    // Displacements beyond the slots of an entry record are dropped.
    const int notes = std::min<int>(int(displacements.size()), EXENTRY_NOTE_SLOTS);
    entry.noteCount = std::int16_t(notes);
    if (notes > 0) entry.flags = EntryFlagNotes;
    for (int k = 0; k < notes; ++k) {
        entry.notes[k].displacement = displacements[std::size_t(k)];
        entry.notes[k].noteID = std::int16_t(k + 1);
        // The note's number, counted from 1, is repeated in the upper half of the flags: the first
        // note has 0x10000 there, the second 0x20000.
        entry.notes[k].noteFlags = NoteFlagNewNote | (std::uint32_t(k + 1) << 16);
    }
    auto& entries = Entries(staff, measure, layer);
    entries.push_back(entry);
    return entries.back();
}

// The number is copied in the machine's own byte order. On a little-endian machine entry 65537
// therefore reads as item 1, incidence 1, and sorts between entries 1 and 2; one entry's records
// still stay together.
RecordKey EntryDetailKey(std::int32_t entryNumber, std::int16_t incidence) {
    RecordKey key;
    std::memcpy(key.bytes.data(), &entryNumber, 4);
    std::memcpy(key.bytes.data() + 4, &incidence, 2);
    return key;
}

bool IsEntryDetailTag(std::uint32_t tag) {
    static constexpr std::uint32_t entryDetailTags[] = {articulation_detail::Tag, tuplet_detail::Tag,
                                                        note_detail::Tag, lyric_detail::Tag};
    return std::find(std::begin(entryDetailTags), std::end(entryDetailTags), tag) !=
           std::end(entryDetailTags);
}

std::int32_t EntryDetailNumber(const RecordKey& key) {
    std::int32_t number = 0;
    std::memcpy(&number, key.bytes.data(), 4);
    return number;
}

std::int16_t EntryDetailIncidence(const RecordKey& key) {
    std::int16_t incidence = 0;
    std::memcpy(&incidence, key.bytes.data() + 4, 2);
    return incidence;
}

void SetEntryDetailIncidence(RecordKey& key, std::int16_t incidence) {
    std::memcpy(key.bytes.data() + 4, &incidence, 2);
}

namespace {

// The records of one entry: the keys share bytes 0-3, which the store orders by first, so
// they sit together from the entry's key with bytes 4-7 zero on.
template <class Records, class Visit>
void ForEachOfEntry(Records& records, std::int32_t entryNumber, Visit visit) {
    // The visitor must not erase the record it is given, because the loop steps on from it.
    RecordKey first = EntryDetailKey(entryNumber, 0);
    for (auto record = records.lower_bound(first);
         record != records.end() && EntryDetailNumber(record->first) == entryNumber; ++record)
        visit(*record);
}

}  // namespace

// Every record of the entry is looked at, because the last one need not have the highest
// incidence: keys compare bytes 4 and 5 in that order, so on a little-endian machine 256 sorts
// before 1.
std::int16_t Document::NextEntryDetailIncidence(std::uint32_t tag, std::int32_t entryNumber) const {
    auto records = records_.find(tag);
    if (records == records_.end()) return 0;
    std::int16_t next = 0;
    ForEachOfEntry(records->second, entryNumber, [&](const auto& record) {
        const std::int16_t incidence = EntryDetailIncidence(record.first);
        // Negative incidences never raise the count, and the largest 16-bit value is passed over
        // so that adding one cannot wrap.
        if (incidence >= next && incidence < INT16_MAX) next = std::int16_t(incidence + 1);
    });
    return next;
}

// Erasing incidence 1 of 0, 1, 2, 3 turns 2 into 1 and 3 into 2. The later records are copied out
// before anything is changed, since the walk must not run over a family being altered.
bool Document::EraseEntryDetail(std::uint32_t tag, const RecordKey& key) {
    if (!Erase(tag, key)) return false;
    const std::int16_t erased = EntryDetailIncidence(key);
    // A record stored outside the running incidences leaves no gap to close.
    if (erased < 0) return true;
    auto& records = records_[tag];
    std::vector<std::pair<RecordKey, RecordBytes>> later;
    ForEachOfEntry(records, EntryDetailNumber(key), [&](const auto& record) {
        if (EntryDetailIncidence(record.first) > erased) later.emplace_back(record.first, record.second);
    });
    // All later records leave first, then come back one lower: no moved record lands on one
    // that has not moved yet.
    cursor_.Forget();
    for (const auto& record : later) records.erase(record.first);
    for (auto& record : later) {
        RecordKey lowered = record.first;
        // Only the incidence changes; the entry number and bytes 6 and 7 of the key are kept.
        SetEntryDetailIncidence(lowered, std::int16_t(EntryDetailIncidence(lowered) - 1));
        records[lowered] = std::move(record.second);
    }
    return true;
}

const Document::BeatChart* Document::FindBeatChart(int measure) const {
    auto found = beatCharts_.find(measure);
    return found == beatCharts_.end() ? nullptr : &found->second;
}

void Document::SetBeatChart(int measure, BeatChart chart) {
    // Whatever generation the caller filled in is overwritten. The count runs over all measures
    // and starts at 1, so two measures' charts differ in it as well.
    chart.generation = ++beatChartsSet_;
    beatCharts_[measure] = std::move(chart);
}

EREGION Document::WholeDocument() const {
    EREGION region{};
    region.startSlot = 1;
    region.startMeasure = 1;
    region.startPosition = 0;
    // An empty document still gives slot 1 and measure 1, so the region's end never falls before
    // its start.
    region.endSlot = std::int16_t(std::max(SlotCount(), 1));
    region.endMeasure = std::int16_t(std::max(MeasureCount(), 1));
    region.endPosition = RegionMeasureEnd;
    return region;
}

// Only the slots treat 0 as a default; the measures are taken as given.
void Document::Select(int firstMeasure, int lastMeasure, int firstSlot, int lastSlot, std::int32_t from,
                      std::int32_t to) {
    selection = EREGION{};
    selection.startSlot = std::int16_t(firstSlot > 0 ? firstSlot : 1);
    selection.endSlot = std::int16_t(lastSlot > 0 ? lastSlot : std::max(SlotCount(), 1));
    selection.startMeasure = std::int16_t(firstMeasure);
    selection.endMeasure = std::int16_t(lastMeasure);
    selection.startPosition = from;
    selection.endPosition = to;
}

std::string WithoutTags(const std::string& text) {
    std::string plain;
    bool inTag = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (inTag) {
            // A tag ends at its first closing parenthesis, and one that is never closed swallows
            // the rest of the text.
            if (text[i] == ')') inTag = false;
        } else if (text[i] != '^') {
            plain += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '^') {
            plain += '^';
            // Steps over the second caret of the pair, which would otherwise open a tag.
            ++i;
        } else {
            inTag = true;
        }
    }
    return plain;
}

}  // namespace fxhost
