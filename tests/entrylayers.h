// What the entry-layer suites share: the shape of an entry as a test compares it, hosts that
// answer reloads short or hide a layer once, a recording handler, and a fixture that checks
// every frame went back.
#pragma once

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "framework/finaleframework.h"
#include "tests/recordconstants.h"
#include "tests/testhost.h"

using Lines = std::vector<std::string>;

inline FCNoteEntry* EntryAt(const __FCCollection& collection, int index) {
    return static_cast<FCNoteEntry*>(collection.GetItemAt(index));
}

// What a test compares of an entry: its place in the measure, its length and, for a note
// entry, its pitches. Rests are compared without notes, since saving gives them a placeholder.
struct Shape {
    std::int32_t position = 0;
    std::int16_t duration = 0;
    bool notes = false;
    std::vector<std::pair<std::int16_t, std::int16_t>> pitches;

    bool operator==(const Shape& other) const {
        return position == other.position && duration == other.duration && notes == other.notes &&
               pitches == other.pitches;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Shape& shape) {
    out << "{at " << shape.position << " for " << shape.duration << (shape.notes ? " notes" : " rest");
    for (const auto& pitch : shape.pitches) out << " " << pitch.first << "/" << pitch.second;
    return out << "}";
}

// The shape as the document holds it.
inline Shape ShapeOf(const EXENTRY& record) {
    Shape shape;
    shape.position = record.position;
    shape.duration = record.duration;
    shape.notes = (FlagsOf(record) & NoteEntryFlag) != 0;
    if (shape.notes)
        for (int k = 0; k < record.noteCount; ++k)
            shape.pitches.emplace_back(record.notes[k].displacement, record.notes[k].raiseLower);
    return shape;
}

// The shape as the entry object reads it, pitches through its note objects.
inline Shape ShapeOf(const FCNoteEntry& entry) {
    Shape shape;
    shape.position = entry.entryRecord->position;
    shape.duration = entry.entryRecord->duration;
    shape.notes = (FlagsOf(*entry.entryRecord) & NoteEntryFlag) != 0;
    if (shape.notes)
        for (int k = 0; k < entry.count; ++k) {
            const EXNOTE* note = static_cast<FCNote*>(entry.GetItemAt(k))->noteRecord;
            shape.pitches.emplace_back(note->displacement, note->raiseLower);
        }
    return shape;
}

// A document entry with the measure it lies in.
struct Stored {
    int measure;
    EXENTRY record;
};

// A host whose quiet loads (reloads and redirections) answer one entry fewer than the place
// holds, as a host might after dropping an entry on saving.
inline fxword FXCALL LoadOneEntryShort(fxword loadArgument, fxword slot, fxword measure, fxword layer,
                                       fxword flag, fxword) {
    EXTGF2005a* frame = fxhost::Host::Active()->LendFrame(
        static_cast<std::uint16_t>(loadArgument), static_cast<std::int16_t>(slot),
        static_cast<std::int16_t>(measure), static_cast<std::int16_t>(layer));
    if (frame && static_cast<std::int16_t>(flag) == 0 && frame->entryCount > 0)
        frame->entryCount = static_cast<std::int16_t>(frame->entryCount - 1);
    return reinterpret_cast<fxword>(frame);
}

// A host that hides the layer on one chosen call of FX_GetShowLayer only.
inline int showLayerCalls = 0;
inline int hiddenOnCall = 0;
inline fxword FXCALL ShowLayerButOnce(fxword, fxword) { return ++showLayerCalls == hiddenOnCall ? 0 : 1; }

// Records the entries it is given; refuses the one it is told to.
class RecordingHandler : public FCIteratorHandler {
public:
    bool Iterate(__FCBase* object) override {
        seen.push_back(static_cast<FCNoteEntry*>(object));
        return static_cast<int>(seen.size()) != refuseCall;
    }
    std::vector<FCNoteEntry*> seen;
    int refuseCall = -1;
};

class EntryLayers : public HostTest {
protected:
    void TearDown() override {
        EXPECT_EQ(host.OutstandingLoans(), 0u);
        EXPECT_EQ(host.UnknownFrameCalls(), 0);
    }

    Lines TraceOf(const std::string& service) const {
        Lines lines;
        for (const fxhost::ServiceCall& call : host.CallsOf(service)) lines.push_back(call.text);
        return lines;
    }

    std::vector<Stored> StoredEntries(int staff, int first, int last, int layer) {
        std::vector<Stored> stored;
        for (int measure = first; measure <= last; ++measure)
            if (const auto* entries = host.Current().FindEntries(staff, measure, layer))
                for (const EXENTRY& record : *entries) stored.push_back({measure, record});
        return stored;
    }

    // Expects the layer's entries to be the document's, in order, over their own records and
    // chained one to the next.
    void ExpectEntriesOf(const FCNoteEntryLayer& layer, const std::vector<Stored>& stored) {
        ASSERT_EQ(layer.count, static_cast<int>(stored.size()));
        for (int i = 0; i < layer.count; ++i) {
            const FCNoteEntry* entry = EntryAt(layer, i);
            const Stored& expected = stored[static_cast<std::size_t>(i)];
            EXPECT_EQ(entry->measure, expected.measure) << "entry " << i;
            EXPECT_EQ(entry->staff, layer.staff) << "entry " << i;
            EXPECT_EQ(NumberOf(*entry->entryRecord), NumberOf(expected.record)) << "entry " << i;
            EXPECT_EQ(ShapeOf(*entry), ShapeOf(expected.record)) << "entry " << i;
            EXPECT_EQ(entry->previous, i > 0 ? EntryAt(layer, i - 1) : nullptr) << "entry " << i;
            EXPECT_EQ(entry->next, EntryAt(layer, i + 1)) << "entry " << i;
        }
    }

    // Makes one entry of the measure's frame look new to the layer, so that saving reloads it.
    static void Unnumber(FCNoteEntryLayer& layer, int measure, int indexInMeasure) {
        int seen = 0;
        for (int i = 0; i < layer.count; ++i) {
            FCNoteEntry* entry = EntryAt(layer, i);
            if (entry->measure == measure && seen++ == indexInMeasure) entry->entryRecord->entryNumber = 0;
        }
    }
};
