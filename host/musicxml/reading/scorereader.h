// The score reader: a score read into the score model, part by part, with what the records
// do not model kept as the score wrote it. The reader of the whole score reads its part list
// and header; a part reader owns one part's parse state. Their pieces are the part survey, the
// measures, the notes and the keeping of what the records do not model, each in a file of its
// own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/keptmaterial.h"
#include "musicxml/fraction.h"
#include "musicxml/keptslots.h"
#include "musicxml/reading/scoremodel.h"
#include "musicxml/reading/xmlreading.h"

namespace fxhost::musicxml {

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

// Where a voice's entries go: the staff in the part it belongs to and its layer there; whether
// it shares the layer with a voice before it, which never sounds at the same time.
struct VoicePlace {
    int staff = 1, layer = 0;
    bool shares = false;
};

// A note that takes time, as the survey sees it: the voice it is written in, on which staff,
// and from when to when in its measure (in quarters as far as the divisions read so far tell).
struct SoundingNote {
    std::uint32_t note = 0;  // among the part's notes
    pugi::xml_node node;
    int measure = 0, staff = 1, voice = 1;
    double start = 0, end = 0;
};

// A part as the part list and the survey find it.
struct ListedPart {
    std::string id;
    pugi::xml_node scorePart, part;
    int firstStaff = 0, staves = 1;
    std::vector<pugi::xml_node> measures;
    // voice -> the staff in the part it starts on; 0 for a voice that sounds on two staves at
    // once, which is a voice of each staff it writes on.
    std::map<int, int> homes;
    // (staff in part, voice) -> its place, by the staff it belongs to
    std::map<std::pair<int, int>, VoicePlace> layers;
    KeptPart kept;
};

// A repair of a malformed score, or what the reading kept beside the records where they cannot
// hold it: where (a byte offset in the text read), and what was assumed there.
struct Repair {
    std::ptrdiff_t offset = -1;
    std::string assumed;
};

// What reading a score gives: the model, what the records do not model, and the repairs made.
struct ScoreRead {
    ScoreModel model;
    KeptMaterial kept;
    std::vector<Repair> repairs;
};

// What the reading of every part adds to, and what the parts' readings share.
struct ScoreReading {
    // `text` is the XML being read: what the score keeps is copied from it.
    ScoreReading(std::string_view source, Skipped& counts) : text(source), skipped(counts) {}

    std::string_view text;
    Skipped& skipped;
    ScoreRead read;
    std::map<std::string, int, std::less<>> verses;  // lyric numbers that are not numbers
    bool divisionsSeen = false;                      // the score's first <divisions>

    // The element as the score wrote it, in the text being read; and a lasting copy of a text
    // among the kept pieces' texts.
    std::string_view Raw(const pugi::xml_node& node) const { return RawElement(text, node); }
    std::string_view Lasting(std::string_view kept) { return read.kept.texts->Add(kept); }
    void Skip(std::string_view what) { Count(skipped, what); }
    void Repaired(const pugi::xml_node& at, std::string assumed) {
        read.repairs.push_back({at.offset_debug(), std::move(assumed)});
    }
};

// Reads one part into the score: first its survey, then its measures.
class PartReader {
public:
    PartReader(ListedPart& part, ScoreReading& score)
        : part_(part), score_(score), model_(score.read.model) {}

    // The first look at the part: its measures, staves and voices (partsurvey.cpp).
    void Survey();
    // The number of a note's voice, 1 where it gives none. A voice named by a word (<voice>
    // FirstVoice</voice>) takes, in the order of first use, the lowest number no numbered voice
    // of the part uses: until the survey has numbered it, a stand-in above every voice number.
    int VoiceNumber(const pugi::xml_node& voice);
    static bool IsVoiceName(std::string_view text) { return !text.empty() && !ParseDecimal(text); }
    // Reads every measure of the part, the `partIndex`th of the score.
    void Read(int partIndex);

private:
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
        Fraction exact;        // and before rounding, by which the outermost's notes are rounded
        bool implicit = false;
        bool nested = false;      // inside another: kept out of the records
        std::int64_t target = 0;  // for an implicit group: the written EDU it spans
    };
    // What a note says of its entry's time: its staff and voice, and its pitch.
    struct NoteBasics;
    // A voice named by a word, with its number (0 until the survey gives it one) and the
    // element that first names it.
    struct NamedVoice {
        std::string_view name;
        int number = 0;
        pugi::xml_node first;
    };
    static constexpr int NamedVoiceStandIn = 100;
    // Gives the named voices their numbers, the lowest the part's numbered voices leave free, in
    // the voices' homes and in the notes the survey found.
    void NumberNamedVoices(std::vector<SoundingNote>& sounding);

    // Voices into layers (partsurvey.cpp), and the place of a voice's notes on a staff.
    void PlaceVoices(const std::vector<SoundingNote>& sounding);
    void ShareLayers(int staff, const std::map<int, std::vector<const SoundingNote*>>& voices);
    VoicePlace PlaceOf(int staff, int voice) const;

    // Measures (measurereading.cpp).
    void ReadMeasureWidth(Measure& model, const pugi::xml_node& node);
    void ReadMeasure(std::size_t index, std::size_t& next, std::vector<NoteChildren>::const_iterator& notes);
    void MoveCursor(const pugi::xml_node& move, bool back, Fraction& cursor, Fraction& end);
    void ReadAttributes(const pugi::xml_node& attributes, int measure, const Fraction& cursor);
    Fraction ReadDivisions(const pugi::xml_node& divisions);
    // Divisions for a note, backup, forward or offset: where none came before it, the part's
    // first, else 1 to the quarter (a repair).
    void NeedDivisions(const pugi::xml_node& at);
    void ReadTranspose(const pugi::xml_node& transpose);
    void ReadKey(const pugi::xml_node& key, int measure, const Fraction& cursor);
    void ReadTime(const pugi::xml_node& time, int measure);
    void ReadDirection(const pugi::xml_node& direction, int measure, const Fraction& cursor);
    ClefShape ReadClefShape(const pugi::xml_node& clef);
    // The staff in the part that an element's number attribute names; 0 where it names none.
    int NumberedStaff(const pugi::xml_node& node) const;

    // Notes (notereading.cpp).
    void ReadNote(const pugi::xml_node& note, const NoteChildren& children, int measure, Fraction& cursor,
                  Fraction& end);
    void ReadGrace(const pugi::xml_node& note, const NoteChildren& children, int measure,
                   const Fraction& cursor);
    // The note's duration in quarters.
    Fraction Quarters(const pugi::xml_node& note, const NoteChildren& children);
    // Keeps a note that no layer can take, at its place; answers whether the note is one.
    bool KeepApart(const pugi::xml_node& note, const NoteChildren& children, Fraction& cursor, Fraction& end);
    NoteBasics ReadBasics(const pugi::xml_node& note, const NoteChildren& children, bool grace);
    std::vector<Articulation> ReadNotations(const NoteChildren& children, Pitch& pitch,
                                            std::vector<pugi::xml_node>& tuplets);
    // The entry at the cursor that the note begins, with its pitch where it has one; answers it.
    Entry& AddEntry(const pugi::xml_node& note, const NoteChildren& children, const NoteBasics& basics,
                    int measure, int layer, const Fraction& cursor, std::int64_t written,
                    std::uint32_t flags);
    // Adds the pitch to the chord of the entry read last, which the note joins, and answers
    // that entry; refuses a rest in a chord and a chord of more notes than an entry holds.
    Entry& JoinChord(const pugi::xml_node& note, const NoteChildren& children, const NoteBasics& basics);
    // A pitch read with the transposition in force, and spelled as the staff's record, `held`,
    // writes it.
    Pitch ReadPitch(const pugi::xml_node& pitch, bool unpitched, const Transposition& transposition,
                    const Transposition& held);
    Lyric ReadLyric(const pugi::xml_node& lyric, bool& modelled);
    // Tuplets: those the note starts and stops, and the written duration it has in them.
    std::int64_t ReadTuplets(const NoteChildren& children, const std::vector<pugi::xml_node>& tupletNodes,
                             std::vector<OpenTuplet>& open, const Fraction& quarters,
                             std::vector<int>& stops);
    void StopTuplet(std::vector<OpenTuplet>& open, int number);
    void CloseTuplets(std::vector<OpenTuplet>& open, bool all);
    // Once an outermost tuplet ends: what the records say of each of its notes (the ratio, where
    // the records' tuplet starts and stops), which its kept pieces show.
    void ShowTupletInRecords(const OpenTuplet& tuplet, bool recorded);
    // Whether the entry starts a beam group, from the note's first beam.
    void ReadBeam(Entry& entry, std::string_view beam);

    // Keeping what the records do not model (keeping.cpp, notekeeping.cpp).
    std::string_view Lasting(std::string_view text) { return score_.Lasting(text); }
    std::string_view Raw(const pugi::xml_node& node) const { return score_.Raw(node); }
    void StartKeptMeasure(const pugi::xml_node& node, int measure);
    void SawMusic() {
        musicSeen_ = true;
        lastMusic_ = measureEvents_.size();
    }
    void KeepEvent(const pugi::xml_node& element, const Fraction& cursor);
    void KeepDirection(const pugi::xml_node& direction, const Fraction& cursor, std::size_t firstExpression);
    void KeepAttributes(const pugi::xml_node& attributes, int measure, const Fraction& cursor);
    std::int32_t HeldKeyState(const std::optional<Key>& key) const;
    void FinishKeptMeasure(int measure);
    // Reads what the note says of its entry beyond pitch and time (stem, beam, cue size, lyrics;
    // `first` for the note that speaks for its entry) and keeps the rest; answers the index of
    // its kept pieces.
    Kept KeepNote(const pugi::xml_node& note, const NoteChildren& children, Entry& entry, const Pitch* pitch,
                  bool first);
    void KeepNoteAttributes(const pugi::xml_node& note);
    void TellTypeOffTheDuration(const pugi::xml_node& type);
    void KeepTypeOffTheDuration(const pugi::xml_node& type, int dots, const Entry& entry, std::size_t from);
    // What keeping a note's children has seen of it.
    struct NoteSeen;
    // A child of the note, kept where it says more than the model holds.
    void KeepNoteChild(const IndexedChild& child, Entry& entry, const Pitch* pitch, bool first,
                       NoteSeen& seen);
    void KeepExactTime(const pugi::xml_node& note, const Entry& entry, bool first, const NoteSeen& seen);

    ListedPart& part_;
    ScoreReading& score_;
    ScoreModel& model_;

    // What the survey found: the element children of the part's measures with their names, in
    // order (those of measure m end at childEnds_[m]), so that reading them asks the parser no
    // more, and the children of its notes.
    std::vector<std::pair<pugi::xml_node, const char*>> children_;
    std::vector<std::size_t> childEnds_;
    std::vector<NoteChildren> notes_;
    std::vector<IndexedChild> noteChildren_;
    // The notes (indices in notes_, ascending) kept beside the layers, where more voices sound
    // at once than a staff has layers.
    std::vector<std::uint32_t> keptApart_;
    bool layersShared_ = false;  // whether voices that take turns share a layer

    Fraction divisions_;
    pugi::xml_node firstDivisions_;        // the part's, as the survey finds it
    std::vector<NamedVoice> namedVoices_;  // in the order of first use
    // Whether the part has given a key beyond seven, whose notes the records hold respelled: the
    // pitches are kept as the score spells them.
    bool keyBeyondSeven_ = false;
    // The notes whose type does not give their duration, told once for the part.
    int offTypes_ = 0;
    std::size_t offTypeRepair_ = 0;
    std::map<int, Transposition> transpositions_;  // by staff in part, in force
    // By (staff, layer): the open tuplets, outermost first, at most one of each number; those
    // never stopped end with their measure.
    std::map<std::pair<int, int>, std::vector<OpenTuplet>> tuplets_;
    // The exact duration (EDU) of the note being read where the records may not hold it (in a
    // tuplet, or not a whole number of EDU), which its kept pieces give back.
    std::optional<Fraction> exactTime_;
    std::optional<std::size_t> chordBase_;
    std::optional<std::size_t> apartEvent_;  // the measure event of a note kept apart, for its chord
    // By staff and layer, grace notes apart: at (staff - 1) * 2 * Layers + 2 * layer, plus 1 for
    // grace notes. Every entry asks, so the question is an index.
    std::vector<OpenBeam> beams_;

    // What is kept of the measure being read.
    std::vector<MeasureEvent> measureEvents_;
    bool musicSeen_ = false;     // whether the measure being read has had a note, backup or forward
    bool opened_ = false;        // and an attributes block before them
    std::size_t lastMusic_ = 0;  // events kept before its last one
};

// Reads a whole score: its part list and header, then each part.
class Reader {
public:
    // `text` is the XML that `root` was parsed from: what the score keeps is copied from it.
    Reader(const pugi::xml_node& root, std::string_view text, Skipped& skipped)
        : root_(root), score_(text, skipped) {}

    ScoreRead Read();

private:
    void ReadPartList();
    void AddStaves(const ListedPart& part);
    void KeepHeader();
    void KeepListing(ListedPart& part, const pugi::xml_node& scorePart, std::string& listedBefore);

    pugi::xml_node root_;
    ScoreReading score_;
    std::vector<ListedPart> parts_;
};

}  // namespace fxhost::musicxml
