// The score reader: the model a score is read into, part by part, before it is laid down as
// host records, and the reader that fills it. Its pieces are the part survey, the measures, the
// notes, what the records do not model (kept as the score wrote it) and the building of
// records, each in a file of its own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "document/hostdocument.h"
#include "document/keptmaterial.h"
#include "document/scorerecords.h"
#include "musicxml/fraction.h"
#include "musicxml/keptslots.h"
#include "musicxml/xmlreading.h"

namespace fxhost::musicxml {

// The staff's transposition: what is added to written notes to give concert pitch.
struct Transposition {
    int diatonic = 0;
    int chromatic = 0;
    bool operator==(const Transposition& o) const {
        return diatonic == o.diatonic && chromatic == o.chromatic;
    }
};

// A note's kept pieces, from `first` in the reader's store.
struct Kept {
    std::uint32_t first = 0, count = 0;
};

struct Pitch {
    int diatonic = 0;  // octave * 7 + step from C, at concert pitch
    int alter = 0;     // semitones
    bool tie = false;
    bool accidental = false;
    // The transposition in force where the note was read, and the note, for a message where a
    // later change of transposition (which the staff record does not keep) leaves it unwritable.
    Transposition transposition;
    pugi::xml_node note;
    std::int32_t written = 0;  // the pitch as the score writes it: PitchState
    bool saysMore = false;     // its alteration is written otherwise than its semitones
    Kept kept;                 // the note's kept pieces
};

struct Articulation {
    int kind = 0;  // index in ArticulationKinds
    int inverted = 0;
    int shape = 0;
    bool operator<(const Articulation& o) const {
        return std::tie(kind, inverted, shape) < std::tie(o.kind, o.inverted, o.shape);
    }
    bool operator==(const Articulation& o) const {
        return kind == o.kind && inverted == o.inverted && shape == o.shape;
    }
};

struct Tuplet {
    int actual = 0, unit = 0, normal = 0;
};

// A lyric syllable of an entry.
struct Lyric {
    int verse = 1;
    int syllabic = 0;  // index in Syllabics
    int flags = 0;     // lyric_detail::Extend
    std::string text;
};

struct Entry {
    int staff = 0, measure = 0, layer = 0;
    Fraction start;  // quarters from the measure's start
    std::int32_t position = 0;
    std::int16_t duration = 0;  // EDU, as written: tuplets keep their written value
    bool rest = false;
    // Its notes: `noteCount` of the reader's pitches from `firstNote`. A chord's notes are read one
    // after another into the entry read last, so they lie together.
    std::size_t firstNote = 0;
    int noteCount = 0;
    std::vector<Articulation> articulations;
    std::optional<Tuplet> tuplet;
    std::uint32_t flags = 0;  // grace, cue size, stem and beam group, as the entry record holds them
    std::vector<Lyric> lyrics;
    Kept keptRest;  // a rest's kept pieces
};

struct Expression {
    int measure = 0, staff = 0;
    std::int32_t position = 0;
    bool dynamics = false;
    std::string text;
};

struct ClefChange {
    int measure = 0;
    Fraction at;
    int clef = 0;
};

// A key as the file gives it, which may lie beyond seven sharps or flats.
struct Key {
    int fifths = 0;   // at concert pitch
    int written = 0;  // as written, in a transposing part
    bool minor = false;
};

struct Measure {
    std::optional<std::int16_t> width;
    std::string number;
    bool implicit = false;
    std::optional<Key> key;                   // at the measure's start
    std::optional<Key> laterKey;              // a change within the measure, the last one the part gives
    int laterKeyStaff = 0;                    // the first staff of the part that gives it
    std::optional<std::pair<int, int>> time;  // beats and beat type
    Fraction end;                             // the latest point any part reaches
    pugi::xml_node node;
};

struct Staff {
    int partStaff = 0, partStaves = 1;
    std::string name;  // for the part's first staff
    bool named = false;
    std::optional<Transposition> transposition;  // the staff record's
    std::vector<ClefChange> clefs;
};

// The children of a note; all of them are in the reader's list from `first`, `count` of them.
struct NoteChildren {
    Child grace, chord, pitch, unpitched, rest, tie, duration, voice, type, accidental, timeModification,
        staff, notations, lyric, unknown;
    std::uint32_t first = 0, count = 0;
};
inline constexpr auto NoteNames = Names<NoteChildren>({{"grace", &NoteChildren::grace},
                                                       {"cue"},
                                                       {"chord", &NoteChildren::chord},
                                                       {"pitch", &NoteChildren::pitch},
                                                       {"unpitched", &NoteChildren::unpitched},
                                                       {"rest", &NoteChildren::rest},
                                                       {"tie", &NoteChildren::tie},
                                                       {"duration", &NoteChildren::duration},
                                                       {"instrument"},
                                                       {"footnote"},
                                                       {"level"},
                                                       {"voice", &NoteChildren::voice},
                                                       {"type", &NoteChildren::type},
                                                       {"dot"},
                                                       {"accidental", &NoteChildren::accidental},
                                                       {"time-modification", &NoteChildren::timeModification},
                                                       {"stem"},
                                                       {"notehead"},
                                                       {"notehead-text"},
                                                       {"staff", &NoteChildren::staff},
                                                       {"beam"},
                                                       {"notations", &NoteChildren::notations},
                                                       {"lyric", &NoteChildren::lyric},
                                                       {"play"},
                                                       {"listen"}});

// What the document leaves out of the score, with how often; looked up by views, so that
// counting one more makes no string. The plural's ending is in brackets: "nested tuplet[s]".
using Skipped = std::map<std::string, int, std::less<>>;

class Reader {
public:
    // `text` is the XML that `root` was parsed from: what the score keeps is copied from it.
    Reader(const pugi::xml_node& root, std::string_view text, Skipped& skipped)
        : root_(root), text_(text), skipped_(skipped) {}

    Document Read();
    // What the document holds otherwise than the file spells it, a phrase each: "key -11
    // respelled as 1 in measures 1-2", "key change within measure 3 moved to measure 4".
    const std::vector<std::string>& Changes() const { return changes_; }

private:
    struct Part {
        std::string id;
        pugi::xml_node scorePart, part;
        int firstStaff = 0, staves = 1;
        std::vector<pugi::xml_node> measures;
        // (staff in part, voice) -> layer
        std::map<std::pair<int, int>, int> layers;
        KeptPart kept;
    };

    // A kept element of the measure being read, with the staff it belongs to.
    struct MeasureEvent {
        int staff = 0;
        KeptEvent event;
    };
    // Whether a beam is open in a layer of a staff, and in which measure it was opened.
    struct OpenBeam {
        int measure = -1;
        bool open = false;
    };

    // A tuplet being read in one layer of one staff.
    struct OpenTuplet {
        int number = 1;
        std::size_t first = 0;  // entry index
        int actual = 1, normal = 1;
        Fraction accumulated;  // written EDU so far
        bool implicit = false;
        bool nested = false;      // inside another: kept out of the records
        std::int64_t target = 0;  // for an implicit group: the written EDU it spans
    };

    void ReadPartList();
    void Survey(Part& part);
    void ReadPart(Part& part, int partIndex);
    void ReadAttributes(Part& part, const pugi::xml_node& attributes, int measure, const Fraction& cursor);
    void ReadNote(Part& part, const pugi::xml_node& note, const NoteChildren& children, int measure,
                  Fraction& cursor, Fraction& end);
    void ReadDirection(Part& part, const pugi::xml_node& direction, int measure, const Fraction& cursor);
    void CloseTuplets(std::vector<OpenTuplet>& open, bool all);
    int ClefIndex(const ClefShape& shape);
    ClefShape ReadClefShape(const pugi::xml_node& clef);
    Pitch ReadPitch(const pugi::xml_node& pitch, bool unpitched, const Transposition& transposition);
    void Skip(std::string_view what) {
        auto found = skipped_.find(what);
        if (found == skipped_.end()) found = skipped_.emplace(what, 0).first;
        ++found->second;
    }
    Document Build();
    void CheckWritable(const Pitch& pitch, const Staff& staff) const;

    // Keeping what the records do not model (keeping.cpp).
    // The element as the score wrote it, in the text being read; and a lasting copy of a text
    // among the kept pieces' texts.
    std::string_view Raw(const pugi::xml_node& node) const { return RawElement(text_, node); }
    std::string_view Lasting(std::string_view text) { return kept_.texts->Add(text); }
    void KeepHeader();
    void KeepListing(Part& part, const pugi::xml_node& scorePart, std::string& listedBefore);
    void StartKeptMeasure(const Part& part, const pugi::xml_node& node, int measure);
    void SawMusic() {
        musicSeen_ = true;
        lastMusic_ = measureEvents_.size();
    }
    void KeepEvent(const Part& part, const pugi::xml_node& element, const Fraction& cursor);
    void KeepDirection(const Part& part, const pugi::xml_node& direction, const Fraction& cursor,
                       std::size_t firstExpression);
    void KeepAttributes(const Part& part, const pugi::xml_node& attributes, int measure,
                        const Fraction& cursor);
    void FinishKeptMeasure(int measure);
    // Reads what the note says of its entry beyond pitch and time (stem, beam, cue size, lyrics;
    // `first` for the note that speaks for its entry) and keeps the rest; answers the index of
    // its kept pieces.
    Kept KeepNote(const Part& part, const pugi::xml_node& note, const NoteChildren& children, Entry& entry,
                  const Pitch* pitch, bool first);
    Lyric ReadLyric(const pugi::xml_node& lyric, bool& modelled);
    // Adds the pitch to the chord of the entry read last, which the note joins, and answers
    // that entry; refuses a rest in a chord and a chord of more notes than an entry holds.
    Entry& JoinChord(const pugi::xml_node& note, bool rest, const Pitch& pitch);
    void ReadGrace(Part& part, const pugi::xml_node& note, const NoteChildren& children, int measure,
                   const Fraction& cursor);
    // Laying down what was kept: an entry's flags, lyrics and kept notes once it has its number,
    // then the rest with the document.
    void LayDownEntry(Document& document, const Entry& model, EXENTRY& entry, bool nextContinues);
    void LayDownKept(Document& document);

    pugi::xml_node root_;
    std::string_view text_;
    Skipped& skipped_;
    std::vector<std::string> changes_;
    std::vector<Part> parts_;
    std::vector<Staff> staves_;  // staff n at index n - 1
    std::vector<Measure> measures_;
    std::vector<Entry> entries_;
    std::vector<Pitch> pitches_;  // of every entry, in the order read
    std::vector<Expression> expressions_;
    std::vector<ClefShape> clefShapes_;

    // What the survey found of the part it looked at last, which is read next: the element
    // children of its measures with their names, in order (those of measure m end at
    // childEnds_[m]), so that reading them asks the parser no more, and the children of its notes.
    std::vector<std::pair<pugi::xml_node, const char*>> children_;
    std::vector<std::size_t> childEnds_;
    std::vector<NoteChildren> notes_;
    std::vector<IndexedChild> noteChildren_;

    // Per part, while it is read.
    Fraction divisions_;
    std::map<int, Transposition> transpositions_;  // by staff in part, in force
    // By (staff, layer): the open tuplets, outermost first, at most one of each number; those
    // never stopped end with their measure.
    std::map<std::pair<int, int>, std::vector<OpenTuplet>> tuplets_;
    std::optional<std::size_t> chordBase_;

    // What is kept while it is read.
    KeptMaterial kept_;
    std::vector<MeasureEvent> measureEvents_;
    bool musicSeen_ = false;  // whether the measure being read has had a note, backup or forward
    bool opened_ = false;     // and an attributes block before them
    bool divisionsSeen_ = false;

    std::size_t lastMusic_ = 0;  // events kept before its last one
    // By staff and layer, grace notes apart: at (staff - 1) * 2 * Layers + 2 * layer, plus 1 for
    // grace notes. Every entry asks, so the question is an index.
    std::vector<OpenBeam> beams_;
    std::map<std::string, int, std::less<>> verses_;                  // lyric numbers that are not numbers
    std::map<std::string, std::int16_t, std::less<>> syllableTexts_;  // raw text numbers by text
    std::vector<int> clefMiddles_;  // the note on the middle line of each clef, once laid down
};

inline constexpr int MaxStavesPerPart = 16;
inline constexpr int MaxStaves = 999;
inline constexpr int MaxMeasures = 32767;
inline constexpr int MaxNotesPerEntry = EXENTRY_NOTE_SLOTS;
inline constexpr int Layers = 4;
// Raw text numbers and the incidences of a measure's expressions are signed 16-bit: at most
// 32767 distinct expression texts, and 32767 expressions in a measure (incidences 0 to 32766).
inline constexpr std::size_t MaxExpressionTexts = 32767;
inline constexpr int MaxExpressionsPerMeasure = 32767;

inline const ClefShape StandardClefs[] = {{'G', 2, 0}, {'C', 3, 0}, {'C', 4, 0}, {'F', 4, 0}};

}  // namespace fxhost::musicxml
