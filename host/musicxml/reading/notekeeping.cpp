// Keeping what a note holds beyond the model, as the score wrote it, with the model's values it
// shows; cue size, stems, beams and lyrics are read into the entry on the way.
#include <algorithm>
#include <cstring>
#include <optional>

#include "document/scorerecords.h"
#include "musicxml/musicxmlnames.h"
#include "musicxml/reading/scorereader.h"
#include "output/textformat.h"

namespace fxhost::musicxml {

static_assert(NoteNames.NameAt(SlotOf(NoteSlot::Grace)) == "grace" &&
                  NoteNames.NameAt(SlotOf(NoteSlot::Tie)) == "tie" &&
                  NoteNames.NameAt(SlotOf(NoteSlot::Stem)) == "stem" &&
                  NoteNames.NameAt(SlotOf(NoteSlot::Beam)) == "beam" &&
                  NoteNames.NameAt(SlotOf(NoteSlot::Listen)) == "listen",
              "note slots follow the names a note may hold");

namespace {

// A tie or tied start shows the note's tie; a stop, or a tie that lets ring, belongs to its
// pitch alone.
PieceKind TieKind(const pugi::xml_node& tie) {
    return AttributeIs(tie, "type", "start") ? PieceKind::TieStart : PieceKind::TieStop;
}

// The entry flags a stem gives: none and double are drawn as the score says, with no stem up.
std::uint32_t StemFlags(std::string_view stem) {
    return stem == "up" ? EntryFlagStemGiven | EntryFlagStemUp : EntryFlagStemGiven;
}

// A <notations> element: its start tag, then each child, as `text` (the score's XML) has them,
// copied into `texts`.
void KeepNotations(std::string_view text, const pugi::xml_node& notations, std::int32_t pitch,
                   KeptTexts& texts, KeptPieces& pieces) {
    const auto slot = SlotOf(NoteSlot::Notations);
    pieces.push_back(
        {slot, PieceKind::GroupOpen, 0, texts.Add("<notations" + AttributesText(notations) + ">")});
    ForEachElement(notations, [&](const pugi::xml_node& child, const char* name) {
        KeptPiece piece{slot, PieceKind::Own, 0, texts.Add(RawElement(text, child))};
        if (Named(name, {"tied"})) {
            piece.kind = TieKind(child);
            piece.state = pitch;
        } else if (Named(name, {"tuplet"})) {
            // Shown while the records start and stop a tuplet where they did when read: set once
            // the note's tuplet ends; outside every tuplet, while the records have none there.
            piece.kind = PieceKind::TupletMark;
            piece.state = TupletState(false, false, 0);
        } else if (Named(name, {"articulations", "fermata"})) {
            piece.kind = PieceKind::Marks;  // its state is the entry's, known once it is read
        }
        pieces.push_back(std::move(piece));
    });
}

// An accidental is kept where it says more than the alteration it shows.
bool AccidentalSaysMore(const pugi::xml_node& accidental, std::int32_t written) {
    const char* shown = AccidentalName(std::int8_t(written & 0xFF));
    return accidental.first_attribute() || !shown || Text(accidental) != shown;
}

// A time modification is kept where it says more than its two numbers (a normal type, dots),
// with the ratio it shows.
std::optional<std::int32_t> ModificationSaysMore(const pugi::xml_node& modification) {
    const pugi::xml_node actual = modification.child("actual-notes"),
                         normal = modification.child("normal-notes");
    if (!modification.first_attribute() && actual.next_sibling() == normal && !normal.next_sibling())
        return std::nullopt;
    const auto actualNotes = ParseDecimal(Text(actual)), normalNotes = ParseDecimal(Text(normal));
    return actualNotes && normalNotes ? RatioState(int(actualNotes->num), int(normalNotes->num)) : 0;
}

// A time modification of its two numbers alone, as the records' own is written.
std::string PlainModification(const pugi::xml_node& modification) {
    const auto actual = ParseDecimal(Text(modification.child("actual-notes")));
    const auto normal = ParseDecimal(Text(modification.child("normal-notes")));
    return "<time-modification><actual-notes>" + std::to_string(actual ? actual->num : 0) +
           "</actual-notes><normal-notes>" + std::to_string(normal ? normal->num : 0) +
           "</normal-notes></time-modification>";
}

}  // namespace

struct PartReader::NoteSeen {
    std::string_view beam;  // the first beam's value
    int dots = 0;
    bool typed = false, voiced = false;
    pugi::xml_node type;
    bool typeKept = false;
};

void PartReader::KeepNoteAttributes(const pugi::xml_node& note) {
    KeptPieces& pieces = score_.read.kept.notePieces;
    const pugi::xml_attribute attribute = note.first_attribute();
    if (!attribute) return;
    const bool placedOnly = NameIs(attribute.name(), "default-x") && !attribute.next_attribute();
    if (!placedOnly)
        pieces.push_back({0, PieceKind::Attributes, 0, Lasting(AttributesText(note, {"default-x"}))});
    if (const pugi::xml_attribute x = placedOnly ? attribute : note.attribute("default-x"))
        pieces.push_back({0, PieceKind::DefaultX, 0, Lasting(XmlText(x.value()))});
}

void PartReader::KeepNoteChild(const IndexedChild& indexed, Entry& entry, const Pitch* pitch, bool first,
                               NoteSeen& seen) {
    KeptPieces& pieces = score_.read.kept.notePieces;
    const pugi::xml_node& child = indexed.node;
    const int index = indexed.index;
    const std::int32_t written = pitch ? pitch->written : 0;
    const auto keep = [&](PieceKind kind, std::int32_t state) {
        pieces.push_back({std::uint8_t(index), kind, state, Lasting(Raw(child))});
    };
    const auto mark = [&] { pieces.push_back({std::uint8_t(index), PieceKind::Marker, 0, {}}); };
    const auto dressed = [&] { return child.first_attribute() || child.first_child(); };
    switch (NoteSlot(index)) {
        case NoteSlot::Grace:
            if (dressed()) keep(PieceKind::Shows, GraceState(entry.flags));
            break;
        case NoteSlot::Cue:
            if (first) entry.flags |= EntryFlagCueSize;
            [[fallthrough]];
        case NoteSlot::Rest:
            if (dressed()) keep(PieceKind::Shows, 1);
            break;
        case NoteSlot::Pitch:
            // Kept where it says more than its step, octave and alteration to the semitone: an
            // explicit natural, a microtone, an alteration written otherwise.
            if ((pitch && pitch->saysMore) || child.first_attribute()) keep(PieceKind::Shows, written);
            break;
        case NoteSlot::Unpitched:
            keep(PieceKind::Shows, written);
            break;
        case NoteSlot::Accidental:
            if (AccidentalSaysMore(child, written)) keep(PieceKind::Shows, written);
            break;
        case NoteSlot::Tie:
            keep(TieKind(child), written);
            break;
        case NoteSlot::Type:
            seen.typed = true;
            seen.type = child;
            seen.typeKept = bool(child.first_attribute());
            if (seen.typeKept) keep(PieceKind::Shows, entry.duration);
            break;
        case NoteSlot::Dot:
            ++seen.dots;
            if (child.first_attribute()) keep(PieceKind::Shows, 0);
            break;
        case NoteSlot::TimeModification: {
            // In a tuplet, kept whatever it says: the records hold one level of a nested tuplet,
            // and none of a tuplet whose notes do not fill its span. Its state is set once the
            // tuplet ends. A grace note's, while the records put it in no tuplet, as they never do.
            const bool grace = entry.flags & EntryFlagGrace;
            if (const auto state = ModificationSaysMore(child))
                keep(PieceKind::Shows, grace ? 0 : *state);
            else if (exactTime_ || grace)
                pieces.push_back(
                    {std::uint8_t(index), PieceKind::Shows, 0, Lasting(PlainModification(child))});
            break;
        }
        case NoteSlot::Stem: {
            const std::uint32_t flags = StemFlags(Text(child));
            if (first) entry.flags |= flags;
            if (child.first_attribute() || !(Text(child) == "up" || Text(child) == "down"))
                keep(PieceKind::Shows, std::int32_t(flags));
            else if (!first)  // the entry's stem, said again on a later note of the chord
                mark();
            break;
        }
        case NoteSlot::Staff: {
            if (part_.staves == 1) mark();
            // A cross-staff note: its entry stands in its voice's layer on the voice's staff.
            const int named = IntegerElement(child, 1, part_.staves) - 1,
                      own = entry.staff - part_.firstStaff;
            if (named != own) keep(PieceKind::Shows, CrossStaffState(own, named));
            break;
        }
        case NoteSlot::Beam:
            if (seen.beam.empty() && (!child.attribute("number") || AttributeIs(child, "number", "1")))
                seen.beam = Text(child);
            keep(PieceKind::Shows, 0);  // its state is the entry's, known once its layer is read
            break;
        case NoteSlot::Notations:
            KeepNotations(score_.text, child, written, *score_.read.kept.texts, pieces);
            break;
        case NoteSlot::Voice:
            // Written from the layer, but for a voice named by a word, which keeps its name, and
            // one that takes turns with another in its layer. A second <voice> is not read, and
            // so is not written either.
            if (seen.voiced) break;
            seen.voiced = true;
            if (IsVoiceName(Trim(Text(child))) ||
                (layersShared_ && PlaceOf(entry.staff - part_.firstStaff + 1, VoiceNumber(child)).shares))
                keep(PieceKind::Shows, entry.layer);
            break;
        case NoteSlot::Lyric: {
            bool modelled = false;
            Lyric lyric = ReadLyric(child, modelled);
            if (!modelled) {
                keep(PieceKind::Own, 0);
                break;
            }
            keep(PieceKind::Lyric, LyricHash(lyric.verse, lyric.syllabic, lyric.flags, lyric.text));
            entry.lyrics.push_back(std::move(lyric));
            break;
        }
        case NoteSlot::Instrument:
        case NoteSlot::Footnote:
        case NoteSlot::Level:
        case NoteSlot::Notehead:
        case NoteSlot::NoteheadText:
        case NoteSlot::Play:
        case NoteSlot::Listen:
            keep(PieceKind::Own, 0);
            break;
        default:
            break;  // chord and duration are written from the records
    }
}

// Says once a part, at its first, that types do not give their notes' durations; the count of
// such notes is added when the part is read.
void PartReader::TellTypeOffTheDuration(const pugi::xml_node& type) {
    if (offTypes_++ > 0) return;
    offTypeRepair_ = score_.read.repairs.size();
    score_.Repaired(type,
                    "<type> that does not give the note's <duration>: read as the duration, the type kept as "
                    "written");
}

// A type that does not give the note's duration (a third of a quarter written as an eighth) is
// kept as the score writes it while the duration stays, with its dots: they show the dots the
// duration would be written with, which are then not written.
void PartReader::KeepTypeOffTheDuration(const pugi::xml_node& type, int dots, const Entry& entry,
                                        std::size_t from) {
    const auto value = TypeValue(Text(type));
    if (!value || DottedValue(*value, dots) == entry.duration) return;
    TellTypeOffTheDuration(type);
    KeptPieces& pieces = score_.read.kept.notePieces;
    int durationDots = 0;
    TypeName(entry.duration, durationDots);
    pieces.push_back({SlotOf(NoteSlot::Type), PieceKind::Shows, entry.duration, Lasting(Raw(type))});
    int keptDots = 0;  // those with attributes of their own
    for (std::size_t i = from; i < pieces.size(); ++i)
        if (pieces[i].slot == SlotOf(NoteSlot::Dot)) {
            pieces[i].kind = PieceKind::Shows;
            pieces[i].state = durationDots;
            ++keptDots;
        }
    for (int dot = keptDots; dot < dots; ++dot)
        pieces.push_back({SlotOf(NoteSlot::Dot), PieceKind::Shows, durationDots, Lasting("<dot/>")});
    if (dots == 0 && durationDots > 0)
        pieces.push_back({SlotOf(NoteSlot::Dot), PieceKind::Shows, durationDots, {}});
}

// A note in a tuplet, or of a duration no whole number of EDU makes: its exact duration, which
// the records' durations and tuplet may not make (in a tuplet, its state is set once the tuplet
// ends), and its type and dots where they do not make the entry's duration (a note of a triplet
// inside a quintuplet lasts 341 EDU in the records).
void PartReader::KeepExactTime(const pugi::xml_node& note, const Entry& entry, bool first,
                               const NoteSeen& seen) {
    KeptPieces& pieces = score_.read.kept.notePieces;
    if (first)
        pieces.push_back({SlotOf(NoteSlot::Duration), PieceKind::Shows, DurationState(entry.duration, 0, 0),
                          Lasting(ExactText(*exactTime_))});
    const std::optional<std::int64_t> value = seen.typed ? TypeValue(Text(seen.type)) : std::nullopt;
    if (!seen.typed || (value && DottedValue(*value, seen.dots) == entry.duration)) return;
    // Outside a tuplet, such a type is a fault of the file.
    if (!note.child("time-modification")) TellTypeOffTheDuration(seen.type);
    if (!seen.typeKept)
        pieces.push_back({SlotOf(NoteSlot::Type), PieceKind::Shows, entry.duration, Lasting(Raw(seen.type))});
    // Its dots with it, none where it has none.
    if (seen.dots == 0) pieces.push_back({SlotOf(NoteSlot::Dot), PieceKind::Shows, 0, {}});
    for (pugi::xml_node dot = note.child("dot"); dot; dot = dot.next_sibling("dot"))
        if (!dot.first_attribute())  // those with attributes are kept already
            pieces.push_back({SlotOf(NoteSlot::Dot), PieceKind::Shows, 0, Lasting(Raw(dot))});
}

Kept PartReader::KeepNote(const pugi::xml_node& note, const NoteChildren& children, Entry& entry,
                          const Pitch* pitch, bool first) {
    KeptPieces& pieces = score_.read.kept.notePieces;
    const std::size_t from = pieces.size();
    KeepNoteAttributes(note);
    NoteSeen seen;
    for (std::uint32_t at = children.first; at < children.first + children.count; ++at)
        KeepNoteChild(noteChildren_[at], entry, pitch, first, seen);
    if (exactTime_) KeepExactTime(note, entry, first, seen);
    for (std::size_t i = from; i < pieces.size(); ++i)
        if (pieces[i].slot == SlotOf(NoteSlot::Dot)) pieces[i].state = seen.dots;
    if (!exactTime_ && seen.type && !seen.typeKept) KeepTypeOffTheDuration(seen.type, seen.dots, entry, from);
    // A note without a type (a whole-measure rest, mostly) stays without one while it lasts as long.
    if (!seen.typed) pieces.push_back({SlotOf(NoteSlot::Type), PieceKind::Shows, entry.duration, {}});
    // Likewise a note without a voice, while it stays in its layer.
    if (!seen.voiced) pieces.push_back({SlotOf(NoteSlot::Voice), PieceKind::Shows, entry.layer, {}});
    if (first) ReadBeam(entry, seen.beam);

    // In the order MusicXML gives a note's children, which a valid score has already.
    const auto bySlot = [](const KeptPiece& a, const KeptPiece& b) { return a.slot < b.slot; };
    const auto begin = pieces.begin() + std::ptrdiff_t(from);
    if (!std::is_sorted(begin, pieces.end(), bySlot)) std::stable_sort(begin, pieces.end(), bySlot);
    return Kept{std::uint32_t(from), std::uint32_t(pieces.size() - from)};
}

}  // namespace fxhost::musicxml
