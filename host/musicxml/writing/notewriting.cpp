// Writing an entry's notes: each child in the order MusicXML gives them, from the records, or as
// the score wrote it while it shows what the records still hold, with the children the records
// hold nothing of where they stood.
#include <algorithm>
#include <iterator>

#include "musicxml/musicxmlnames.h"
#include "musicxml/writing/scorewriter.h"
#include "output/textformat.h"

namespace fxhost::musicxml {

namespace {

// The beams of a note beamed to its neighbours: each level continues, ends or begins where
// they have it too, and becomes a hook where neither has.
void WriteBeams(XmlOut& out, const Event& event) {
    if (event.beams == 0 || (event.beamsBefore == 0 && event.beamsAfter == 0)) return;
    for (int level = 1; level <= event.beams; ++level) {
        const bool before = event.beamsBefore >= level, after = event.beamsAfter >= level;
        const char* value = before && after        ? "continue"
                            : before               ? "end"
                            : after                ? "begin"
                            : event.beamsAfter > 0 ? "forward hook"
                                                   : "backward hook";
        out << "<beam number=\"" << level << "\">" << value << "</beam>";
    }
}

// Ties of one slot: the kept ones while the note keeps its tie and pitch, and the records'
// where none of those says the same.
std::string Ties(KeptSpan kept, const char* name, std::int32_t pitch, bool start, bool stop) {
    bool startKept = false, stopKept = false;
    std::string keptTies;
    for (const KeptPiece* piece = kept.begin; piece != kept.end; ++piece)
        if (piece->kind == PieceKind::TieStart && start && piece->state == pitch) {
            startKept = true;
            keptTies += piece->xml;
        } else if (piece->kind == PieceKind::TieStop && piece->state == pitch) {
            stopKept = true;
            keptTies += piece->xml;
        }
    std::string ties;
    if (stop && !stopKept) ties += std::string("<") + name + " type=\"stop\"/>";
    ties += keptTies;
    if (start && !startKept) ties += std::string("<") + name + " type=\"start\"/>";
    return ties;
}

// The tuplet notation the records give an entry.
std::int32_t TupletStateOf(const Event& event) {
    return TupletState(event.tupletStart, event.tupletStop,
                       event.tupletActual ? RatioState(event.tupletActual, event.tupletNormal) : 0);
}

}  // namespace

std::string Tenths(double evpu) { return Decimal(evpu * 5.0 / 12.0, 4); }

std::string Writer::Notations(const Event& event, int k, KeptSpan pieces, std::int32_t pitch, bool tieStop,
                              bool marksKept, bool tupletKept) {
    const bool rest = event.pitches.empty();
    const bool tieStart = !rest && (event.entry->notes[k].noteFlags & NoteFlagTie);
    const std::int32_t marks = MarksHash(event.marks);
    const std::int32_t tuplet = TupletStateOf(event);

    // What the records say that no kept notation shows.
    std::string derived;
    {
        // Only the records' ties here: the kept ones are written where they stood.
        bool startKept = false, stopKept = false;
        for (const KeptPiece* piece = pieces.begin; piece != pieces.end; ++piece) {
            startKept |= piece->kind == PieceKind::TieStart && tieStart && piece->state == pitch;
            stopKept |= piece->kind == PieceKind::TieStop && piece->state == pitch;
        }
        if (tieStop && !stopKept) derived += "<tied type=\"stop\"/>";
        if (tieStart && !startKept) derived += "<tied type=\"start\"/>";
    }
    if (k == 0 && !tupletKept) {
        if (event.tupletStart) derived += "<tuplet type=\"start\"/>";
        if (event.tupletStop) derived += "<tuplet type=\"stop\"/>";
    }
    if (k == 0 && !marksKept) {
        // In the entry's order: marks in a row share one <articulations>, fermatas stand alone.
        std::string articulations;
        for (const ArticulationMark& mark : event.marks) {
            if (mark.kind == int(FermataKind)) {
                if (!articulations.empty()) derived += "<articulations>" + articulations + "</articulations>";
                articulations.clear();
                derived += std::string("<fermata") + (mark.inverted ? " type=\"inverted\"" : "") + ">" +
                           (mark.shape ? FermataShapes[mark.shape] : "") + "</fermata>";
            } else {
                articulations += std::string("<") +
                                 (mark.kind >= 0 ? ArticulationKinds[mark.kind] : "other-articulation") +
                                 "/>";
            }
        }
        if (!articulations.empty()) derived += "<articulations>" + articulations + "</articulations>";
    }

    // The score's <notations> elements with the children that still hold; the records' own go
    // into the first.
    std::string written, body, open;
    bool grouped = false;
    const auto flush = [&] {
        if (!grouped) return;
        body = derived + body;
        derived.clear();
        if (!body.empty()) written += open + body + "</notations>";
        body.clear();
        grouped = false;
    };
    for (const KeptPiece* piece = pieces.begin; piece != pieces.end; ++piece) {
        switch (piece->kind) {
            case PieceKind::GroupOpen:
                flush();
                open = piece->xml;
                grouped = true;
                continue;
            case PieceKind::TieStart:
                if (tieStart && piece->state == pitch) body += piece->xml;
                break;
            case PieceKind::TieStop:
                if (piece->state == pitch) body += piece->xml;
                break;
            case PieceKind::TupletMark:
                if (piece->state == tuplet) body += piece->xml;
                break;
            case PieceKind::Marks:
                if (piece->state == marks) body += piece->xml;
                break;
            default:
                body += piece->xml;
        }
    }
    flush();
    if (!derived.empty()) written += "<notations>" + derived + "</notations>";
    return written;
}

std::string Writer::Lyrics(const Event& event, const std::vector<KeptSpan>& kept) {
    // The kept lyrics of the entry's notes, in their order, each found by the syllable it shows.
    keptLyrics_.clear();
    lyricHashes_.clear();
    for (const KeptSpan& pieces : kept)
        for (const KeptPiece* piece = pieces.begin; piece != pieces.end; ++piece)
            if (piece->kind == PieceKind::Lyric) {
                keptLyrics_.push_back(piece);
                lyricHashes_.push_back(std::uint32_t(piece->state));
            }
    untakenLyrics_.Match(lyricHashes_);
    std::string lyrics;
    const EXENTRY& entry = *event.entry;
    for (const auto& [verse, syllabic, flags, text] : SyllablesOf(document_, entry)) {
        // The score's lyric while the syllable is as it was read.
        const std::ptrdiff_t found =
            untakenLyrics_.Take(std::uint32_t(LyricHash(verse, syllabic, flags, text)));
        if (found >= 0) {
            lyrics += keptLyrics_[std::size_t(found)]->xml;
            continue;
        }
        lyrics += "<lyric number=\"" + std::to_string(verse) + "\">";
        if (!text.empty()) {
            if (syllabic >= 0 && syllabic < int(std::size(Syllabics)))
                lyrics += std::string("<syllabic>") + Syllabics[syllabic] + "</syllabic>";
            lyrics += "<text>" + XmlText(text) + "</text>";
        }
        if ((flags & lyric_detail::Extend) || text.empty()) lyrics += "<extend/>";
        lyrics += "</lyric>";
    }
    return lyrics;
}

void Writer::WriteEntry(XmlOut& out, const Event& event, std::size_t part, int measure) {
    const EXENTRY& entry = *event.entry;
    const bool rest = event.pitches.empty();
    const int notes = rest ? 1 : int(event.pitches.size());
    keptNotes_.clear();
    for (int k = 0; k < notes; ++k)
        keptNotes_.push_back(
            kept_.FindNote(entry.entryNumber, rest ? std::int16_t(0) : entry.notes[k].noteID));
    for (int k = 0; k < notes; ++k) WriteNote(out, event, k, part, measure, keptNotes_);
}

// A note's children slot by slot, as the score kept them or from the records.
class NoteSlots {
public:
    NoteSlots(XmlOut& to, KeptSpan pieces) : out(to), slots_(pieces) {}

    template <typename Slot>
    KeptSpan Take(Slot slot) {
        return slots_.Take(slot);
    }
    // The slot's pieces that the records hold nothing of, as the score wrote them.
    void Own(NoteSlot slot) {
        const KeptSpan range = slots_.Take(slot);
        for (const KeptPiece* piece = range.begin; piece != range.end; ++piece)
            if (piece->kind == PieceKind::Own) out << piece->xml;
    }
    // The kept pieces of a slot while all of them show what the records hold (`state`); else
    // what `derived` writes from the records. Answers whether the kept ones were written.
    template <typename Derived>
    bool Shows(KeptSpan range, std::int32_t state, Derived derived) {
        bool any = false, all = true;
        for (const KeptPiece* piece = range.begin; piece != range.end; ++piece)
            if (piece->kind == PieceKind::Shows) {
                any = true;
                all = all && piece->state == state;
            }
        if (!any || !all) {
            derived();
            return false;
        }
        for (const KeptPiece* piece = range.begin; piece != range.end; ++piece)
            if (piece->kind == PieceKind::Shows) out << piece->xml;
        return true;
    }
    template <typename Derived>
    bool Shows(NoteSlot slot, std::int32_t state, Derived derived) {
        return Shows(slots_.Take(slot), state, derived);
    }

    XmlOut& out;

private:
    Slots slots_;
};

void Writer::WriteNote(XmlOut& out, const Event& event, int k, std::size_t part, int measure,
                       const std::vector<KeptSpan>& kept) {
    const KeptSpan pieces = kept[std::size_t(k)];
    WriteNoteStart(out, event, pieces, measure);
    NoteSlots note(out, pieces);
    const NoteTies ties = WritePitchAndDuration(note, event, k, part);
    WriteTypeAndModification(note, event, k, ties.pitchState);
    WriteStemAndBeams(note, event, k, part);
    WriteNotationsAndLyrics(note, event, k, ties, kept);
    out << "</note>\n";
}

// The note's own attributes; its place as the score gave it (or none where it gave none) while
// the measure is laid out as it was read.
void Writer::WriteNoteStart(XmlOut& out, const Event& event, KeptSpan pieces, int measure) {
    const std::string_view* x = nullptr;
    std::string attributes;
    for (const KeptPiece* piece = pieces.begin; piece != pieces.end; ++piece) {
        if (piece->kind == PieceKind::Attributes) attributes += piece->xml;
        if (piece->kind == PieceKind::DefaultX) x = &piece->xml;
    }
    out << "      <note";
    if (!LaidOutAsRead(measure))
        out << " default-x=\"" << Tenths(event.offset) << "\"";
    else if (x)
        out << " default-x=\"" << *x << "\"";
    out << attributes << ">";
}

// From <grace> to <voice>: what kind of note it is, its pitch, duration and ties.
Writer::NoteTies Writer::WritePitchAndDuration(NoteSlots& note, const Event& event, int k, std::size_t part) {
    XmlOut& out = note.out;
    const EXENTRY& entry = *event.entry;
    const bool rest = event.pitches.empty();
    const bool grace = entry.flags & EntryFlagGrace;
    const bool cue = entry.flags & EntryFlagCueSize;
    note.Shows(NoteSlot::Grace, GraceState(entry.flags), [&] {
        if (grace) out << (entry.flags & EntryFlagGraceSlash ? "<grace slash=\"yes\"/>" : "<grace/>");
    });
    note.Shows(NoteSlot::Cue, cue ? 1 : 0, [&] {
        if (cue) out << "<cue/>";
    });
    if (k > 0) out << "<chord/>";
    NoteTies ties;
    const KeptSpan pitched = note.Take(NoteSlot::Pitch);
    const KeptSpan unpitched = note.Take(NoteSlot::Unpitched);
    const KeptSpan restKept = note.Take(NoteSlot::Rest);
    if (rest) {
        note.Shows(restKept, 1, [&] { out << "<rest/>"; });
    } else {
        const Written& pitch = event.pitches[std::size_t(k)];
        ties.pitchState = PitchState(pitch.step, pitch.octave, pitch.alter);
        const char step = "CDEFGAB"[pitch.step];
        if (!unpitched.empty()) {
            note.Shows(unpitched, ties.pitchState, [&] {
                out << "<unpitched><display-step>" << step << "</display-step><display-octave>"
                    << pitch.octave << "</display-octave></unpitched>";
            });
        } else {
            note.Shows(pitched, ties.pitchState, [&] {
                out << "<pitch><step>" << step << "</step>";
                if (pitch.alter) out << "<alter>" << pitch.alter << "</alter>";
                out << "<octave>" << pitch.octave << "</octave></pitch>";
            });
        }
    }
    if (!grace) out << "<duration>" << Divisions(event.amount) << "</duration>";
    ties.stop = !rest && event.tieStops[std::size_t(k)];
    ties.start = !rest && (entry.notes[k].noteFlags & NoteFlagTie);
    // A cue note has no <tie>: its ties are notations alone.
    if (const KeptSpan kept = note.Take(NoteSlot::Tie); !kept.empty() || ((ties.start || ties.stop) && !cue))
        out << Ties(kept, "tie", ties.pitchState, ties.start && !cue, ties.stop && !cue);
    note.Own(NoteSlot::Instrument);
    note.Own(NoteSlot::Footnote);
    note.Own(NoteSlot::Level);
    note.Shows(NoteSlot::Voice, event.layer, [&] { out << "<voice>" << VoiceOf(event, part) << "</voice>"; });
    return ties;
}

// From <type> to <time-modification>: how the note is written, its accidental and its tuplet
// ratio.
void Writer::WriteTypeAndModification(NoteSlots& note, const Event& event, int k, std::int32_t pitchState) {
    XmlOut& out = note.out;
    const EXENTRY& entry = *event.entry;
    const bool rest = event.pitches.empty();
    int dots = 0;
    const char* type = TypeName(entry.duration, dots);
    const KeptSpan types = note.Take(NoteSlot::Type);
    const bool typeKept = note.Shows(types, entry.duration, [&] {
        if (type) out << "<type>" << type << "</type>";
    });
    const bool untyped = typeKept && std::all_of(types.begin, types.end,
                                                 [](const KeptPiece& piece) { return piece.xml.empty(); });
    // The dots the score wrote belong to the type it wrote: a kept type has its own.
    const KeptSpan keptDots = note.Take(NoteSlot::Dot);
    if (typeKept && !untyped && !keptDots.empty())
        note.Shows(keptDots, keptDots.begin->state, [] {});
    else
        note.Shows(keptDots, dots, [&] {
            for (int d = 0; d < dots && !untyped; ++d) out << "<dot/>";
        });
    const bool accidental = !rest && (entry.notes[k].noteFlags & NoteFlagAccidental);
    note.Shows(NoteSlot::Accidental, accidental ? pitchState : 0, [&] {
        if (const char* name = accidental ? AccidentalName(event.pitches[std::size_t(k)].alter) : nullptr)
            out << "<accidental>" << name << "</accidental>";
    });
    note.Shows(NoteSlot::TimeModification,
               event.tupletActual ? RatioState(event.tupletActual, event.tupletNormal) : 0, [&] {
                   if (event.tupletActual)
                       out << "<time-modification><actual-notes>" << event.tupletActual
                           << "</actual-notes><normal-notes>" << event.tupletNormal
                           << "</normal-notes></time-modification>";
               });
}

// From <stem> to <beam>.
void Writer::WriteStemAndBeams(NoteSlots& note, const Event& event, int k, std::size_t part) {
    XmlOut& out = note.out;
    const EXENTRY& entry = *event.entry;
    const bool rest = event.pitches.empty();
    const auto stem = std::int32_t(entry.flags & (EntryFlagStemGiven | EntryFlagStemUp));
    const KeptSpan stems = note.Take(NoteSlot::Stem);
    const bool stemSaidAgain = std::any_of(
        stems.begin, stems.end, [](const KeptPiece& piece) { return piece.kind == PieceKind::Marker; });
    note.Shows(stems, stem, [&] {
        if ((k == 0 || stemSaidAgain) && !rest && (stem & EntryFlagStemGiven))
            out << "<stem>" << ((stem & EntryFlagStemUp) ? "up" : "down") << "</stem>";
    });
    note.Own(NoteSlot::Notehead);
    note.Own(NoteSlot::NoteheadText);
    const KeptSpan staff = note.Take(NoteSlot::Staff);
    const KeptPiece* cross = std::find_if(staff.begin, staff.end, [&](const KeptPiece& piece) {
        return piece.kind == PieceKind::Shows && CrossStaffEntry(piece.state) == event.staffIndex;
    });
    if (cross != staff.end)
        out << cross->xml;
    else if (parts_[part].staves.size() > 1 || !staff.empty())
        out << "<staff>" << event.staffIndex + 1 << "</staff>";
    note.Shows(NoteSlot::Beam, std::int32_t(event.beam), [&] {
        if (k == 0 && !rest) WriteBeams(out, event);
    });
}

// From <notations> to the end. The marks and tuplet of the entry are written as the score wrote
// them, on whichever note they stood, while the entry keeps them.
void Writer::WriteNotationsAndLyrics(NoteSlots& note, const Event& event, int k, const NoteTies& ties,
                                     const std::vector<KeptSpan>& kept) {
    XmlOut& out = note.out;
    const bool rest = event.pitches.empty();
    const std::int32_t marks = MarksHash(event.marks);
    const std::int32_t tuplet = TupletStateOf(event);
    bool marksKept = false, tupletKept = false;
    for (const KeptSpan& other : kept)
        for (const KeptPiece* piece = other.begin; piece != other.end; ++piece) {
            marksKept |= piece->kind == PieceKind::Marks && piece->state == marks;
            tupletKept |= piece->kind == PieceKind::TupletMark && piece->state == tuplet;
        }
    if (const KeptSpan notations = note.Take(NoteSlot::Notations);
        !notations.empty() || (!rest && (ties.start || ties.stop)) ||
        (k == 0 && (event.tupletStart || event.tupletStop || !event.marks.empty())))
        out << Notations(event, k, notations, ties.pitchState, ties.stop, marksKept, tupletKept);
    if (k == 0 && (event.entry->flags & EntryFlagLyrics)) out << Lyrics(event, kept);
    note.Own(NoteSlot::Lyric);
    note.Own(NoteSlot::Play);
    note.Own(NoteSlot::Listen);
}

}  // namespace fxhost::musicxml
