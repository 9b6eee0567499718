// The MusicXML suites' shared helpers.
#include "tests/scoretest.h"

#include <cstring>
#include <fstream>
#include <sstream>

// Builds small MusicXML scores as text, reads numbers out of raw records and compares two
// documents. OnePart wraps the music that Note and Chord produce, putting every string into the
// markup unescaped, so callers pass ready XML. The functions share no state, and the checks report
// through the running test.
std::string OnePart(const std::string& music, const std::string& attributes, const std::string& name) {
    return "<score-partwise version=\"4.0\">\n"
           "<part-list><score-part id=\"P1\"><part-name>" +
           name +
           "</part-name></score-part></part-list>\n"
           "<part id=\"P1\">\n"
           "<measure number=\"1\">\n"
           "<attributes>" +
           attributes + "</attributes>\n" + music +
           "\n</measure>\n"
           "</part>\n"
           "</score-partwise>\n";
}

std::string Note(const std::string& step, int octave, int duration, const std::string& more) {
    return "<note><pitch><step>" + step + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration>" + more + "</note>";
}

std::string Chord(int notes) {
    std::string music = Note("C", 4, 4);
    // The first note has no chord mark because the mark joins a note to the one before it.
    // Chord(3) gives one C and two Ds, and Chord(0) still gives the C.
    for (int k = 1; k < notes; ++k) music += "\n" + Note("D", 4, 4, "<chord/>");
    return music;
}

std::int16_t Word(const RecordBytes* record, std::size_t offset) {
    if (!record || record->size() < offset + 2) return 0;
    std::int16_t value;
    // Copying the bytes allows any offset, aligned or not; a four-byte record yields a value at
    // offset 2 but 0 at offset 3.
    std::memcpy(&value, record->data() + offset, 2);
    return value;
}

std::int32_t Long(const RecordBytes* record, std::size_t offset) {
    if (!record || record->size() < offset + 4) return 0;
    std::int32_t value;
    std::memcpy(&value, record->data() + offset, 4);
    return value;
}

pugi::xml_document Parsed(const std::string& text) {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str()));
    return document;
}

void ExpectSameDocument(const Document& first, const Document& second) {
    // A failed ASSERT leaves only this function, so the caller's test goes on.
    ASSERT_EQ(second.MeasureCount(), first.MeasureCount());
    ASSERT_EQ(second.SlotCount(), first.SlotCount());
    for (const auto& [tag, records] : first.AllRecords()) {
        const auto other = second.AllRecords().find(tag);
        ASSERT_NE(other, second.AllRecords().end()) << QuotedTag(tag);
        EXPECT_EQ(records.size(), other->second.size()) << QuotedTag(tag);
        for (const auto& [key, bytes] : records) {
            const RecordBytes* copy = second.Find(tag, key);
            ASSERT_NE(copy, nullptr) << QuotedTag(tag) << " " << key.Item() << " " << key.Incidence();
            EXPECT_EQ(*copy, bytes) << QuotedTag(tag) << " " << key.Item() << " " << key.Incidence();
        }
    }
    // The loop above walks only the first document's tags, so a tag found only in the second shows
    // up here as a differing count.
    EXPECT_EQ(second.AllRecords().size(), first.AllRecords().size());
    for (int measure = 1; measure <= first.MeasureCount(); ++measure) {
        EXPECT_EQ(second.MeasureDuration(measure), first.MeasureDuration(measure)) << measure;
        for (int slot = 1; slot <= first.SlotCount(); ++slot)
            for (int layer = 0; layer < 4; ++layer) {
                const auto* a = first.FindEntries(first.StaffAt(slot), measure, layer);
                // The staff comes from the first document's slot for both lookups. A missing entry
                // list counts as an empty one.
                const auto* b = second.FindEntries(first.StaffAt(slot), measure, layer);
                // Equal sizes must hold before the loop below, which indexes both lists by the
                // first one's length.
                ASSERT_EQ(a ? a->size() : 0u, b ? b->size() : 0u) << measure << " " << slot << " " << layer;
                for (std::size_t i = 0; a && i < a->size(); ++i)
                    EXPECT_EQ(std::memcmp(&(*a)[i], &(*b)[i], sizeof(EXENTRY)), 0)
                        << measure << " " << slot << " " << i;
            }
    }
}
