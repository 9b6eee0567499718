// What a note holds beyond its pitch and time: grace notes as grace entries, cue size, stems,
// beam groups and lyric syllables read into the entries, and the rest of each note kept as the
// score wrote it, with the model's values it shows.
#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

#include "document/scorerecords.h"
#include "musicxml/musicxmlnames.h"
#include "musicxml/scorereader.h"
#include "musicxml/scorewriter.h"
#include "output/textformat.h"

namespace fxhost::musicxml {

static_assert(NoteNames.NameAt(SlotOf(NoteSlot::Grace)) == "grace" &&
                  NoteNames.NameAt(SlotOf(NoteSlot::Tie)) == "tie" &&
                  NoteNames.NameAt(SlotOf(NoteSlot::Stem)) == "stem" &&
                  NoteNames.NameAt(SlotOf(NoteSlot::Beam)) == "beam" &&
                  NoteNames.NameAt(SlotOf(NoteSlot::Listen)) == "listen",
              "note slots follow the names a note may hold");

namespace {

bool Is(const pugi::xml_node& node, const char* attribute, const char* value) {
    return std::strcmp(node.attribute(attribute).value(), value) == 0;
}

// A tie or tied start shows the note's tie; a stop, or a tie that lets ring, belongs to its
// pitch alone.
PieceKind TieKind(const pugi::xml_node& tie) {
    return Is(tie, "type", "start") ? PieceKind::TieStart : PieceKind::TieStop;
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
            piece.kind = PieceKind::TupletMark;
            piece.state = TupletState(Is(child, "type", "start"), Is(child, "type", "stop"));
        } else if (Named(name, {"articulations", "fermata"})) {
            piece.kind = PieceKind::Marks;  // its state is the entry's, known once it is read
        }
        pieces.push_back(std::move(piece));
    });
}

}  // namespace

Lyric Reader::ReadLyric(const pugi::xml_node& lyric, bool& modelled) {
    Lyric result;
    const std::string_view number = Trim(lyric.attribute("number").value());
    const auto value = ParseDecimal(number);
    if (value && value->den == 1 && value->num >= 1 && value->num <= 255) {
        result.verse = int(value->num);
    } else if (!number.empty()) {
        auto found = verses_.find(number);
        if (found == verses_.end())
            found = verses_.emplace(std::string(number), int(verses_.size()) + 1).first;
        result.verse = found->second;
    }
    bool syllabic = false, text = false;
    ForEachElement(lyric, [&](const pugi::xml_node& child, const char* name) {
        if (Named(name, {"syllabic"}) && !syllabic) {
            syllabic = true;
            const auto kind = std::find(std::begin(Syllabics), std::end(Syllabics), Text(child));
            if (kind != std::end(Syllabics)) result.syllabic = int(kind - std::begin(Syllabics));
        } else if (Named(name, {"text"})) {
            if (text) result.text += ' ';  // syllables joined by an elision
            text = true;
            result.text += Shown(child.child_value());
        } else if (Named(name, {"extend"}) && !Is(child, "type", "stop")) {
            result.flags |= lyric_detail::Extend;
        }
    });
    modelled = text || result.flags;
    return result;
}

Kept Reader::KeepNote(const Part& part, const pugi::xml_node& note, const NoteChildren& children,
                      Entry& entry, const Pitch* pitch, bool first) {
    KeptPieces& pieces = kept_.notePieces;
    const std::size_t from = pieces.size();
    if (const pugi::xml_attribute attribute = note.first_attribute()) {
        const bool placedOnly = NameIs(attribute.name(), "default-x") && !attribute.next_attribute();
        if (!placedOnly)
            pieces.push_back({0, PieceKind::Attributes, 0, Lasting(AttributesText(note, {"default-x"}))});
        if (const pugi::xml_attribute x = placedOnly ? attribute : note.attribute("default-x"))
            pieces.push_back({0, PieceKind::DefaultX, 0, Lasting(XmlText(x.value()))});
    }
    const std::int32_t written = pitch ? pitch->written : 0;
    std::string_view beam;  // the first beam's value
    int dots = 0;
    bool typed = false, voiced = false;
    for (std::uint32_t at = children.first; at < children.first + children.count; ++at) {
        const pugi::xml_node& child = noteChildren_[at].node;
        const int index = noteChildren_[at].index;
        const auto slot = NoteSlot(index);
        const auto keep = [&](PieceKind kind, std::int32_t state) {
            pieces.push_back({std::uint8_t(index), kind, state, Lasting(Raw(child))});
        };
        switch (slot) {
            case NoteSlot::Grace:
                if (child.first_attribute() || child.first_child())
                    keep(PieceKind::Shows, GraceState(entry.flags));
                break;
            case NoteSlot::Cue:
                if (first) entry.flags |= EntryFlagCueSize;
                [[fallthrough]];
            case NoteSlot::Rest:
                if (child.first_attribute() || child.first_child()) keep(PieceKind::Shows, 1);
                break;
            case NoteSlot::Pitch:
                // Kept where it says more than its step, octave and alteration to the semitone:
                // an explicit natural, a microtone, an alteration written otherwise.
                if ((pitch && pitch->saysMore) || child.first_attribute()) keep(PieceKind::Shows, written);
                break;
            case NoteSlot::Unpitched:
                keep(PieceKind::Shows, written);
                break;
            case NoteSlot::Accidental: {
                // Kept where it says more than the alteration it shows.
                const char* shown = AccidentalName(std::int8_t(written & 0xFF));
                if (child.first_attribute() || !shown || Text(child) != shown)
                    keep(PieceKind::Shows, written);
                break;
            }
            case NoteSlot::Tie:
                keep(TieKind(child), written);
                break;
            case NoteSlot::Type:
                typed = true;
                if (child.first_attribute()) keep(PieceKind::Shows, entry.duration);
                break;
            case NoteSlot::Dot:
                ++dots;
                if (child.first_attribute()) keep(PieceKind::Shows, 0);
                break;
            case NoteSlot::TimeModification: {
                // Kept where it says more than its two numbers: a normal type, dots.
                const pugi::xml_node actual = child.child("actual-notes"),
                                     normal = child.child("normal-notes");
                if (!child.first_attribute() && actual.next_sibling() == normal && !normal.next_sibling())
                    break;
                const auto actualNotes = ParseDecimal(Text(actual)), normalNotes = ParseDecimal(Text(normal));
                keep(PieceKind::Shows, actualNotes && normalNotes
                                           ? RatioState(int(actualNotes->num), int(normalNotes->num))
                                           : 0);
                break;
            }
            case NoteSlot::Stem: {
                const std::uint32_t flags = StemFlags(Text(child));
                if (first) entry.flags |= flags;
                if (child.first_attribute() || !(Text(child) == "up" || Text(child) == "down"))
                    keep(PieceKind::Shows, std::int32_t(flags));
                else if (!first)  // the entry's stem, said again on a later note of the chord
                    pieces.push_back({std::uint8_t(index), PieceKind::Marker, 0, {}});
                break;
            }
            case NoteSlot::Staff:
                if (part.staves == 1) pieces.push_back({std::uint8_t(index), PieceKind::Marker, 0, {}});
                break;
            case NoteSlot::Beam:
                if (beam.empty() && (!child.attribute("number") || Is(child, "number", "1")))
                    beam = Text(child);
                keep(PieceKind::Shows, 0);  // its state is the entry's, known once its layer is read
                break;
            case NoteSlot::Notations:
                KeepNotations(text_, child, written, *kept_.texts, pieces);
                break;
            case NoteSlot::Voice:
                voiced = true;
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
    for (std::size_t i = from; i < pieces.size(); ++i)
        if (pieces[i].slot == SlotOf(NoteSlot::Dot)) pieces[i].state = dots;
    // A note without a type (a whole-measure rest, mostly) stays without one while it lasts as long.
    if (!typed) pieces.push_back({SlotOf(NoteSlot::Type), PieceKind::Shows, entry.duration, {}});
    // Likewise a note without a voice, while it stays in its layer.
    if (!voiced) pieces.push_back({SlotOf(NoteSlot::Voice), PieceKind::Shows, entry.layer, {}});

    // Beam groups: an entry starts one unless it continues a beam open in its layer. Grace
    // notes beam among themselves, but start no group inside an open beam of main notes, whose
    // later notes take their stem from the group they continue. A rest inside a beam continues it.
    if (first) {
        const bool grace = entry.flags & EntryFlagGrace;
        const auto main = std::size_t((entry.staff - 1) * 2 * Layers + 2 * entry.layer);
        if (beams_.size() <= main + 1) beams_.resize(main + 2);
        const OpenBeam& mainBeam = beams_[main];
        OpenBeam& open = beams_[main + (grace ? 1 : 0)];
        if (open.measure != entry.measure) open = OpenBeam{entry.measure, false};
        bool start = true;
        if (beam == "begin") {
            open.open = true;
        } else if (beam == "continue") {
            start = !open.open;
            open.open = true;
        } else if (beam == "end") {
            start = !open.open;
            open.open = false;
        } else if (entry.rest && beam.empty() && open.open) {
            start = false;
        } else {
            open.open = false;
        }
        if (grace && mainBeam.open && mainBeam.measure == entry.measure) start = false;
        if (start) entry.flags |= EntryFlagGroupStart;
    }

    // In the order MusicXML gives a note's children, which a valid score has already.
    const auto bySlot = [](const KeptPiece& a, const KeptPiece& b) { return a.slot < b.slot; };
    const auto begin = pieces.begin() + std::ptrdiff_t(from);
    if (!std::is_sorted(begin, pieces.end(), bySlot)) std::stable_sort(begin, pieces.end(), bySlot);
    return Kept{std::uint32_t(from), std::uint32_t(pieces.size() - from)};
}

void Reader::ReadGrace(Part& part, const pugi::xml_node& note, const NoteChildren& children, int measure,
                       const Fraction& cursor) {
    const Child pitchChild = children.pitch ? children.pitch : children.unpitched;
    const bool rest = bool(children.rest);
    if (!pitchChild && !rest) Fail(note, "<note> has neither <pitch>, <unpitched> nor <rest>");
    if (pitchChild && rest) Fail(note, "<note> has both a pitch and <rest>");
    const int staffInPart = children.staff ? IntegerElement(children.staff, 1, part.staves) : 1;
    const int voice = children.voice ? IntegerElement(children.voice, 1, 99) : 1;

    Pitch pitch;
    if (pitchChild) {
        pitch = ReadPitch(pitchChild, !children.pitch, transpositions_[staffInPart]);
        EachNamed(children.tie, "tie",
                  [&](const pugi::xml_node& tie) { pitch.tie |= Is(tie, "type", "start"); });
        EachNamed(children.notations, "notations", [&](const pugi::xml_node& notations) {
            for (pugi::xml_node tied : notations.children("tied")) pitch.tie |= Is(tied, "type", "start");
        });
        pitch.accidental = bool(children.accidental);
    }

    // A grace chord: its later notes join the grace entry read last.
    if (children.chord && chordBase_ && (entries_[*chordBase_].flags & EntryFlagGrace)) {
        Entry& base = JoinChord(note, rest, pitch);
        pitches_.back().kept = KeepNote(part, note, children, base, &pitches_.back(), false);
        return;
    }

    // A grace note takes no time; its entry lasts as long as its type says, an eighth without one.
    int dots = 0;
    for (pugi::xml_node dot = note.child("dot"); dot; dot = dot.next_sibling("dot")) ++dots;
    const std::int64_t value = TypeValue(Text(children.type)).value_or(512);
    const std::int64_t written = std::min<std::int64_t>(value * 2 - (value >> std::min(dots, 8)), 0x7FFF);

    const auto layer = part.layers.find({staffInPart, voice});
    Entry entry;
    entry.staff = part.firstStaff + staffInPart - 1;
    entry.measure = measure;
    entry.layer = layer == part.layers.end() ? 0 : layer->second;
    entry.start = cursor;
    const std::int64_t position = Round(cursor * Make(EduPerQuarter, 1));
    if (position > std::numeric_limits<std::int32_t>::max()) Fail(note, "the measure is too long");
    entry.position = std::int32_t(position);
    entry.duration = std::int16_t(written);
    entry.rest = rest;
    entry.flags = EntryFlagGrace | (Is(children.grace, "slash", "yes") ? EntryFlagGraceSlash : 0);
    entry.firstNote = pitches_.size();
    if (pitchChild) {
        pitches_.push_back(pitch);
        entry.noteCount = 1;
    }
    const Kept kept = KeepNote(part, note, children, entry, pitchChild ? &pitches_.back() : nullptr, true);
    (pitchChild ? pitches_.back().kept : entry.keptRest) = kept;
    chordBase_ = entries_.size();
    entries_.push_back(std::move(entry));
}

void Reader::LayDownEntry(Document& document, const Entry& model, EXENTRY& entry, bool nextContinues) {
    std::uint32_t flags = entry.flags | model.flags;
    const Pitch* const pitches = pitches_.data() + model.firstNote;
    // Without a stem from the score, the host chooses one: up when the notes lie below the
    // middle line, on average.
    if ((flags & EntryFlagNotes) && !(flags & EntryFlagStemGiven) && model.noteCount > 0) {
        if (clefMiddles_.empty())
            for (std::size_t clef = 0; clef < clefShapes_.size(); ++clef)
                clefMiddles_.push_back(
                    34 + Word(document.Find(clef_definition::Tag, RecordKey::Of(std::uint16_t(clef))),
                              clef_definition::ClefOffset));
        const int middle = entry.clefIndex >= 0 && std::size_t(entry.clefIndex) < clefMiddles_.size()
                               ? clefMiddles_[std::size_t(entry.clefIndex)]
                               : 34;
        const auto& transposition = staves_[std::size_t(model.staff - 1)].transposition;
        const int shift = transposition ? transposition->diatonic : 0;
        int high = INT_MIN, low = INT_MAX;
        for (int k = 0; k < model.noteCount; ++k) {
            high = std::max(high, pitches[k].diatonic - shift);
            low = std::min(low, pitches[k].diatonic - shift);
        }
        if (high + low < 2 * middle) flags |= EntryFlagStemUp;
    }

    for (std::size_t verse = 0; verse < model.lyrics.size(); ++verse) {
        const Lyric& lyric = model.lyrics[verse];
        auto text = syllableTexts_.find(lyric.text);
        if (text == syllableTexts_.end()) {
            if (syllableTexts_.size() >= 0x7FFF)
                FailAnywhere("the score has more lyric syllables than the host numbers");
            text = syllableTexts_.emplace(lyric.text, document.AddRawText(lyric_detail::TextTag, lyric.text))
                       .first;
        }
        RecordBytes record(lyric_detail::Size, 0);
        PutWord(record, lyric_detail::Verse, lyric.verse);
        PutWord(record, lyric_detail::Syllabic, lyric.syllabic);
        PutWord(record, lyric_detail::Flags, lyric.flags);
        PutWord(record, lyric_detail::Text, text->second);
        document.Store(lyric_detail::Tag, EntryDetailKey(entry.entryNumber, std::int16_t(verse)),
                       std::move(record));
        flags |= EntryFlagLyrics;
    }
    entry.flags = flags;

    // The kept notes, with the states that only the whole entry and its layer tell.
    const std::int32_t marks = MarksHash(model.articulations);
    const auto beam = std::int32_t(BeamStateOf(flags & EntryFlagGroupStart, nextContinues));
    const auto lay = [&](Kept kept, std::int16_t noteID) {
        if (kept.count == 0) return;
        KeptPiece* first = kept_.notePieces.data() + kept.first;
        for (KeptPiece* piece = first; piece != first + kept.count; ++piece)
            if (piece->kind == PieceKind::Marks)
                piece->state = marks;
            else if (piece->slot == SlotOf(NoteSlot::Beam))
                piece->state = beam;
        kept_.AddNote(entry.entryNumber, noteID, kept.first, kept.count);
    };
    lay(model.keptRest, 0);
    for (int k = 0; k < model.noteCount; ++k) lay(pitches[k].kept, entry.notes[k].noteID);
}

}  // namespace fxhost::musicxml
