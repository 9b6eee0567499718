// Scores for the MusicXML suites: short inline snippets of one behaviour, and the fixture that
// reads one into the host's current document and looks at it as the framework does.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "finaleframework.h"
#include "hostdocument.h"
#include "musicxmlimport.h"
#include "testhost.h"

// A score of one part whose first measure starts with `attributes`; every other line of the
// text is one of `lines`, so the first line of the music is line 6.
inline std::string OnePart(const std::string& music,
                           const std::string& attributes = "<divisions>1</divisions>",
                           const std::string& name = "Flute") {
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

inline std::string Note(const std::string& step, int octave, int duration, const std::string& more = "") {
    return "<note><pitch><step>" + step + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration>" + more + "</note>";
}

inline std::int16_t Word(const fxhost::RecordBytes* record, std::size_t offset) {
    if (!record || record->size() < offset + 2) return 0;
    std::int16_t value;
    std::memcpy(&value, record->data() + offset, 2);
    return value;
}

inline std::int32_t Long(const fxhost::RecordBytes* record, std::size_t offset) {
    if (!record || record->size() < offset + 4) return 0;
    std::int32_t value;
    std::memcpy(&value, record->data() + offset, 4);
    return value;
}

// What the framework makes of one note of the document.
struct Heard {
    char letter = 0;
    int alter = 0;
    int actualDisplacement = 0;
};

class Score : public HostTest {
protected:
    // Imports the text and makes it the host's current document.
    fxhost::Document& Import(const std::string& xml) {
        fxhost::ScoreImport score = fxhost::ImportScore(xml, "snippet.xml");
        skipped = score.skipped;
        changed = score.changed;
        EXPECT_TRUE(score.error.empty()) << score.error;
        if (!score.document) score.document = fxhost::Document{};
        host.SetCurrent(host.Open(std::move(*score.document)));
        return host.Current();
    }
    std::string ImportError(const std::string& xml) {
        const fxhost::ScoreImport score = fxhost::ImportScore(xml, "snippet.xml");
        EXPECT_FALSE(score.document.has_value());
        return score.error;
    }
    const std::vector<EXENTRY>& Entries(int staff, int measure = 1, int layer = 0) {
        static const std::vector<EXENTRY> none;
        const auto* entries = host.Current().FindEntries(staff, measure, layer);
        return entries ? *entries : none;
    }
    const fxhost::RecordBytes* Record(std::uint32_t tag, const fxhost::RecordKey& key) {
        return host.Current().Find(tag, key);
    }

    // The note through the framework's own classes, over a frame that holds the entry alone.
    Heard Hear(const EXENTRY& record, int staff, int measure, int note) {
        EXENTRY copy = record;
        EXTGF2005a frame{};
        frame.staff = std::int16_t(staff);
        frame.measure = std::int16_t(measure);
        frame.entries = &copy;
        frame.entryCount = 1;
        FCNoteEntry entry(&copy, &frame, nullptr);
        FCNote view(note, &copy.notes[note], &entry);
        return {view.CalcPitchChar(), view.CalcPitchRaiseLower(), view.CalcActualDisplacement()};
    }

    // What the import summed up of the score it read last.
    std::string skipped, changed;
};
