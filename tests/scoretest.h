// What the MusicXML suites share: inline scores, reading record fields, comparing documents, and
// the fixture that imports a score into a fresh host document.
#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "framework/finaleframework.h"
#include "musicxml/musicxmlimport.h"
#include "tests/testfiles.h"
#include "tests/testhost.h"

using fxhost::Document;
using fxhost::RecordBytes;
using fxhost::RecordKey;

// A score of one part whose first measure starts with `attributes`; every other line of the
// text is one of `lines`, so the first line of the music is line 6.
std::string OnePart(const std::string& music, const std::string& attributes = "<divisions>1</divisions>",
                    const std::string& name = "Flute");

std::string Note(const std::string& step, int octave, int duration, const std::string& more = "");

// A chord of `notes` notes, one a line.
std::string Chord(int notes);

// Fields of a record; 0 where the record is missing or too short.
std::int16_t Word(const RecordBytes* record, std::size_t offset);
std::int32_t Long(const RecordBytes* record, std::size_t offset);

// The text as a parsed document, which it must be.
pugi::xml_document Parsed(const std::string& text);

// The second document holds the same records, measures and entries as the first, byte for byte.
void ExpectSameDocument(const Document& first, const Document& second);

// What the framework makes of one note of the document.
struct Heard {
    char letter = 0;
    int alter = 0;
    int actualDisplacement = 0;
};

class Score : public HostTest {
protected:
    // Imports the text and makes it the host's current document.
    Document& Import(const std::string& xml) {
        fxhost::ScoreImport score = fxhost::ImportScore(xml, "snippet.xml");
        skipped = score.skipped;
        changed = score.changed;
        notices = score.repairs;
        EXPECT_TRUE(score.message.empty()) << score.message;
        if (!score.document) score.document = Document{};
        host.SetCurrent(host.Open(std::move(*score.document)));
        return host.Current();
    }
    std::string ImportError(const std::string& xml) {
        const fxhost::ScoreImport score = fxhost::ImportScore(xml, "snippet.xml");
        EXPECT_FALSE(score.document.has_value());
        return score.message;
    }
    const std::vector<EXENTRY>& Entries(int staff, int measure = 1, int layer = 0) {
        static const std::vector<EXENTRY> none;
        const auto* entries = host.Current().FindEntries(staff, measure, layer);
        return entries ? *entries : none;
    }
    const RecordBytes* Record(std::uint32_t tag, const RecordKey& key) {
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
    std::vector<std::string> notices;
};
