// Reading notes: pitches at concert pitch, durations as written, chords, ties, articulations,
// tuplets, grace notes, beam groups and lyric syllables; each note begins an entry at the
// cursor or joins the chord of the one before.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "document/scorerecords.h"
#include "musicxml/musicxmlnames.h"
#include "musicxml/reading/scorereader.h"

namespace fxhost::musicxml {

// The children of <pitch>, and those of <unpitched>, which has no alteration.
struct PitchChildren {
    Child step, alter, octave, unknown;
};
constexpr auto PitchNames = Names<PitchChildren>(
    {{"step", &PitchChildren::step}, {"alter", &PitchChildren::alter}, {"octave", &PitchChildren::octave}});
constexpr auto UnpitchedNames = Names<PitchChildren>(
    {{"display-step", &PitchChildren::step}, {"display-octave", &PitchChildren::octave}});

Pitch PartReader::ReadPitch(const pugi::xml_node& pitch, bool unpitched, const Transposition& transposition,
                            const Transposition& held) {
    const PitchChildren children =
        unpitched ? ReadChildren(pitch, UnpitchedNames) : ReadChildren(pitch, PitchNames);
    if (!children.step) Fail(pitch, Quoted(pitch) + " has no " + (unpitched ? "<display-step>" : "<step>"));
    if (!children.octave)
        Fail(pitch, Quoted(pitch) + " has no " + (unpitched ? "<display-octave>" : "<octave>"));
    const pugi::xml_node stepNode = children.step;
    const pugi::xml_node octaveNode = children.octave;
    const std::string_view stepText = Text(stepNode);
    constexpr std::string_view letters = "CDEFGAB";
    if (stepText.size() != 1 || letters.find(stepText[0]) == std::string_view::npos)
        Fail(stepNode,
             Quoted(stepNode) + " must be a letter from A to G, not '" + std::string(stepText) + "'");
    const int step = int(letters.find(stepText[0]));
    const int octave = IntegerElement(octaveNode, 0, 9);
    int alter = 0;
    bool alterSaysMore = false;
    if (children.alter) {
        const pugi::xml_node alterNode = children.alter;
        const Fraction exact = DecimalOf(alterNode, Text(alterNode), -3.5, 3.5, "<alter>");
        alter = int(Round(exact));  // a microtone to its nearest semitone; the score's is kept
        alterSaysMore = exact.den != 1 || exact.num == 0 || Text(alterNode) != std::to_string(exact.num);
    }
    // Written to concert pitch.
    Pitch result;
    result.saysMore = alterSaysMore || keyBeyondSeven_;
    result.written = PitchState(step, octave, alter);
    const int written = octave * 7 + step;
    result.diatonic = written + transposition.diatonic;
    const int semitones = octave * 12 + StepSemitones(step) + alter + transposition.chromatic;
    result.alter = semitones - (FloorDiv(result.diatonic, 7) * 12 + StepSemitones(result.diatonic));
    result.transposition = transposition;
    // After a change of transposition the staff's record writes the note otherwise: what it
    // writes is the state the note's kept pieces show, and the score's pitch is kept.
    if (!(held == transposition)) {
        const SpelledPitch heldPitch = WrittenUnder(result, held);
        result.written =
            PitchState(heldPitch.diatonic - 7 * heldPitch.octave, heldPitch.octave, heldPitch.alter);
        result.saysMore = true;
    }
    return result;
}

void PartReader::CloseTuplets(std::vector<OpenTuplet>& open, bool all) {
    while (!open.empty()) {
        OpenTuplet& last = open.back();
        const bool done = last.implicit && Round(last.accumulated) >= last.target;
        if (!all && !done) return;
        // The host's definition spans `actual` whole units: a tuplet whose notes do not add up
        // to them has none, and its notes keep their durations, places and what they wrote.
        bool recorded = false;
        if (!last.nested && open.size() == 1 && last.actual != last.normal) {
            const Fraction unit = last.accumulated / Make(last.actual, 1);
            recorded = unit.den == 1 && unit.num > 0 && unit.num <= 0x7FFF;
            if (recorded) model_.entries[last.first].tuplet = Tuplet{last.actual, int(unit.num), last.normal};
        }
        if (open.size() == 1) ShowTupletInRecords(last, recorded);
        open.pop_back();
    }
}

struct TimeModificationChildren {
    Child actual, normal, normalType, unknown;
};
constexpr auto TimeModificationNames =
    Names<TimeModificationChildren>({{"actual-notes", &TimeModificationChildren::actual},
                                     {"normal-notes", &TimeModificationChildren::normal},
                                     {"normal-type", &TimeModificationChildren::normalType},
                                     {"normal-dot"}});

namespace {

// Adds each mark the entry does not have yet.
void AddArticulations(Entry& entry, const std::vector<Articulation>& articulations) {
    for (const Articulation& articulation : articulations)
        if (std::find(entry.articulations.begin(), entry.articulations.end(), articulation) ==
            entry.articulations.end())
            entry.articulations.push_back(articulation);
}

// Whether a kept <tuplet> notation is the stop of the tuplet of `number`, as a reading of it
// again would take it: a stop of another number ends nothing.
bool StopsTupletOf(std::string_view xml, int number) {
    pugi::xml_document mark;
    if (!mark.load_buffer(xml.data(), xml.size())) return false;
    const pugi::xml_node tuplet = mark.first_child();
    return std::string_view(tuplet.attribute("type").value()) == "stop" &&
           tuplet.attribute("number").as_int(1) == number;
}

}  // namespace

struct PartReader::NoteBasics {
    Child pitchChild;
    bool rest = false;
    int staffInPart = 1, voice = 1;
    VoicePlace place;  // where its entry goes
    Pitch pitch;
};

// What every note says first: a pitch or a rest, its staff and voice. A grace note's ties
// are read here too, as it reads no other notations.
PartReader::NoteBasics PartReader::ReadBasics(const pugi::xml_node& note, const NoteChildren& children,
                                              bool grace) {
    NoteBasics basics;
    basics.pitchChild = children.pitch ? children.pitch : children.unpitched;
    basics.rest = bool(children.rest);
    if (!basics.pitchChild && !basics.rest) Fail(note, "<note> has neither <pitch>, <unpitched> nor <rest>");
    if (basics.pitchChild && basics.rest) Fail(note, "<note> has both a pitch and <rest>");
    if (basics.rest && !grace) CheckChildren(children.rest, {"display-step", "display-octave"});
    basics.staffInPart = children.staff ? IntegerElement(children.staff, 1, part_.staves) : 1;
    basics.voice = VoiceNumber(children.voice);
    basics.place = PlaceOf(basics.staffInPart, basics.voice);
    if (!basics.pitchChild) return basics;
    Pitch& pitch = basics.pitch;
    const auto& record = model_.staves[std::size_t(part_.firstStaff + basics.staffInPart - 2)].transposition;
    pitch = ReadPitch(basics.pitchChild, !children.pitch, transpositions_[basics.staffInPart],
                      record.value_or(Transposition{}));
    if (!grace) pitch.note = note;
    EachNamed(children.tie, "tie",
              [&](const pugi::xml_node& tie) { pitch.tie |= AttributeIs(tie, "type", "start"); });
    if (grace)
        EachNamed(children.notations, "notations", [&](const pugi::xml_node& notations) {
            for (pugi::xml_node tied : notations.children("tied"))
                pitch.tie |= AttributeIs(tied, "type", "start");
        });
    pitch.accidental = bool(children.accidental);
    return basics;
}

// The notations of a main note: its ties, its marks (answered) and the tuplets it starts or
// stops (into `tuplets`).
std::vector<Articulation> PartReader::ReadNotations(const NoteChildren& children, Pitch& pitch,
                                                    std::vector<pugi::xml_node>& tuplets) {
    std::vector<Articulation> articulations;
    EachNamed(children.notations, "notations", [&](const pugi::xml_node& notations) {
        CheckChildren(notations, {"footnote", "level", "tied", "slur", "tuplet", "glissando", "slide",
                                  "ornaments", "technical", "articulations", "dynamics", "fermata",
                                  "arpeggiate", "non-arpeggiate", "accidental-mark", "other-notation"});
        for (pugi::xml_node child : notations.children()) {
            if (!IsElement(child) || Named(child, {"footnote", "level"})) continue;
            if (Named(child, {"tied"})) {
                if (AttributeIs(child, "type", "start")) pitch.tie = true;
            } else if (Named(child, {"tuplet"})) {
                CheckChildren(child, {"tuplet-actual", "tuplet-normal"});
                tuplets.push_back(child);
            } else if (Named(child, {"articulations"})) {
                for (pugi::xml_node mark : child.children()) {
                    if (!IsElement(mark)) continue;
                    const auto kind =
                        std::find_if(std::begin(ArticulationKinds), std::end(ArticulationKinds) - 1,
                                     [&](const char* name) { return Named(mark, {name}); });
                    if (kind == std::end(ArticulationKinds) - 1) FailUnknown(mark);
                    articulations.push_back({int(kind - std::begin(ArticulationKinds)), 0, 0});
                }
            } else if (Named(child, {"fermata"})) {
                Articulation fermata{int(FermataKind), 0, 0};
                fermata.inverted = AttributeIs(child, "type", "inverted") ? 1 : 0;
                const std::string shape(Text(child));
                if (!shape.empty()) {
                    const auto found = std::find(std::begin(FermataShapes), std::end(FermataShapes), shape);
                    if (found == std::end(FermataShapes))
                        Fail(child, "'" + shape + "' is not a fermata shape");
                    fermata.shape = int(found - std::begin(FermataShapes));
                }
                articulations.push_back(fermata);
            }
        }
    });
    return articulations;
}

Entry& PartReader::JoinChord(const pugi::xml_node& note, const NoteChildren& children,
                             const NoteBasics& basics) {
    Entry& base = model_.entries[*chordBase_];
    if (base.rest || basics.rest) Fail(note, "a rest cannot be part of a chord");
    if (base.noteCount >= MaxNotesPerEntry)
        Fail(note, "a chord of more than " + std::to_string(MaxNotesPerEntry) + " notes");
    model_.pitches.push_back(basics.pitch);
    ++base.noteCount;
    model_.pitches.back().kept = KeepNote(note, children, base, &model_.pitches.back(), false);
    return base;
}

Entry& PartReader::AddEntry(const pugi::xml_node& note, const NoteChildren& children,
                            const NoteBasics& basics, int measure, int layer, const Fraction& cursor,
                            std::int64_t written, std::uint32_t flags) {
    Entry entry;
    entry.staff = part_.firstStaff + basics.place.staff - 1;
    entry.measure = measure;
    entry.layer = layer;
    entry.start = cursor;
    const std::int64_t position = Round(cursor * Make(EduPerQuarter, 1));
    if (position > std::numeric_limits<std::int32_t>::max()) Fail(note, "the measure is too long");
    entry.position = std::int32_t(position);
    entry.duration = std::int16_t(written);
    entry.rest = basics.rest;
    entry.flags = flags;
    entry.firstNote = model_.pitches.size();
    Pitch* pitch = nullptr;
    if (basics.pitchChild) {
        pitch = &model_.pitches.emplace_back(basics.pitch);
        entry.noteCount = 1;
    }
    const Kept kept = KeepNote(note, children, entry, pitch, true);
    (pitch ? pitch->kept : entry.keptRest) = kept;
    chordBase_ = model_.entries.size();
    return model_.entries.emplace_back(std::move(entry));
}

void PartReader::ShowTupletInRecords(const OpenTuplet& tuplet, bool recorded) {
    std::vector<Entry>& entries = model_.entries;
    if (tuplet.first >= entries.size()) return;  // a tuplet ended before its first note
    const Entry& head = entries[tuplet.first];
    const auto member = [&](const Entry& entry) {
        return entry.staff == head.staff && entry.layer == head.layer && !(entry.flags & EntryFlagGrace);
    };
    std::size_t last = tuplet.first;
    for (std::size_t i = tuplet.first; i < entries.size(); ++i)
        if (member(entries[i])) last = i;
    const int actual = recorded ? tuplet.actual : 0, normal = recorded ? tuplet.normal : 0;
    const std::int32_t ratio = recorded ? RatioState(actual, normal) : 0;
    KeptPieces& pieces = score_.read.kept.notePieces;
    for (std::size_t i = tuplet.first; i <= last; ++i) {
        const Entry& entry = entries[i];
        if (!member(entry)) continue;
        // A notation shows the start or the stop of the records' tuplet only where it started or
        // stopped it: then the tuplet of a reading of it again starts and stops there too. An
        // implicit tuplet started with none, and the records' own start and stop are written.
        const bool starts = recorded && i == tuplet.first && !tuplet.implicit;
        bool stops = false;
        const auto findStop = [&](Kept kept) {
            for (const KeptPiece* piece = pieces.data() + kept.first;
                 piece != pieces.data() + kept.first + kept.count; ++piece)
                stops |= piece->kind == PieceKind::TupletMark && StopsTupletOf(piece->xml, tuplet.number);
        };
        if (recorded && i == last && !tuplet.implicit) {
            findStop(entry.keptRest);
            for (int k = 0; k < entry.noteCount; ++k)
                findStop(model_.pitches[entry.firstNote + std::size_t(k)].kept);
        }
        const std::int32_t marks = TupletState(starts, stops, ratio);
        const auto show = [&](Kept kept) {
            for (KeptPiece* piece = pieces.data() + kept.first;
                 piece != pieces.data() + kept.first + kept.count; ++piece)
                if (piece->kind == PieceKind::TupletMark)
                    piece->state = marks;
                else if (piece->slot == SlotOf(NoteSlot::TimeModification))
                    piece->state = ratio;
                else if (piece->slot == SlotOf(NoteSlot::Duration))
                    piece->state = DurationState(entry.duration, actual, normal);
        };
        show(entry.keptRest);
        for (int k = 0; k < entry.noteCount; ++k) show(model_.pitches[entry.firstNote + std::size_t(k)].kept);
    }
}

// Ends the innermost open tuplet of the number, and everything opened inside it.
void PartReader::StopTuplet(std::vector<OpenTuplet>& open, int number) {
    auto found = std::find_if(open.rbegin(), open.rend(), [&](const OpenTuplet& tuplet) {
        return !tuplet.implicit && tuplet.number == number;
    });
    if (found == open.rend()) return;
    const std::size_t keep = std::size_t(open.rend() - found) - 1;
    // Only an outermost tuplet makes a record; those inside another are left out.
    if (keep == 0)
        CloseTuplets(open, true);
    else
        open.resize(keep);
}

std::int64_t PartReader::ReadTuplets(const NoteChildren& children,
                                     const std::vector<pugi::xml_node>& tupletNodes,
                                     std::vector<OpenTuplet>& open, const Fraction& quarters,
                                     std::vector<int>& stops) {
    // The time modification of the note, and of a tuplet that starts here.
    int actual = 1, normal = 1;
    std::optional<std::int64_t> normalType;
    if (children.timeModification) {
        const pugi::xml_node modification = children.timeModification;
        const auto numbers = ReadChildren(modification, TimeModificationNames);
        if (!numbers.actual || !numbers.normal)
            Fail(modification, "<time-modification> needs its two numbers");
        actual = IntegerElement(numbers.actual, 1, 255);
        normal = IntegerElement(numbers.normal, 1, 255);
        if (numbers.normalType) normalType = TypeValue(Text(numbers.normalType));
    }
    for (const pugi::xml_node& tuplet : tupletNodes) {
        const pugi::xml_attribute numberAttribute = tuplet.attribute("number");
        const int number =
            numberAttribute ? IntegerOf(tuplet, numberAttribute.value(), 1, 16, "the tuplet number") : 1;
        const std::string type = tuplet.attribute("type").value();
        if (type == "stop") {
            stops.push_back(number);
        } else if (type == "start") {
            int tupletActual = actual, tupletNormal = normal;
            const pugi::xml_node actualNumber = tuplet.child("tuplet-actual").child("tuplet-number");
            const pugi::xml_node normalNumber = tuplet.child("tuplet-normal").child("tuplet-number");
            if (actualNumber && normalNumber) {
                tupletActual = IntegerElement(actualNumber, 1, 255);
                tupletNormal = IntegerElement(normalNumber, 1, 255);
            }
            if (!open.empty() && open.front().implicit) CloseTuplets(open, true);
            // A number names one tuplet at a time: a tuplet of the number that was never
            // stopped ends where the next one starts. So at most one tuplet per number is open,
            // and a note costs the same however many starts go without a stop.
            StopTuplet(open, number);
            OpenTuplet started;
            started.number = number;
            started.first = model_.entries.size();
            started.actual = tupletActual;
            started.normal = tupletNormal;
            started.nested = !open.empty();
            open.push_back(started);
        } else {
            Fail(tuplet, "<tuplet> type must be start or stop");
        }
    }
    // A modified note outside every tuplet begins a group of its own: three eighths of a
    // triplet, as far as the modification says. A note modified otherwise, or not at all, ends it.
    if (!open.empty() && open.front().implicit &&
        (open.front().actual != actual || open.front().normal != normal))
        CloseTuplets(open, true);
    const Fraction modified = quarters * Make(actual * EduPerQuarter, normal);
    const std::int64_t written = Round(modified);
    if (open.empty() && actual != normal) {
        OpenTuplet group;
        group.first = model_.entries.size();
        group.actual = actual;
        group.normal = normal;
        group.implicit = true;
        std::int64_t unit = written;
        if (normalType)
            unit = *normalType;
        else if (const auto type = TypeValue(Text(children.type)))
            unit = *type;
        group.target = unit * actual;
        open.push_back(group);
    }
    // Written durations follow the outermost tuplet, so that they add up to its span: rounded
    // as they add up, so that three notes of a triplet inside a quintuplet take 341, 341 and 342.
    const int ratioActual = open.empty() ? 1 : open.front().actual;
    const int ratioNormal = open.empty() ? 1 : open.front().normal;
    const Fraction writtenExact = ratioActual == actual && ratioNormal == normal
                                      ? modified
                                      : quarters * Make(ratioActual * EduPerQuarter, ratioNormal);
    std::int64_t writtenEdu = Round(writtenExact);
    if (!open.empty()) {
        Fraction& before = open.front().exact;
        const std::int64_t added = Round(before + writtenExact) - Round(before);
        if (added >= 1) writtenEdu = added;
        before = before + writtenExact;
    }
    if (writtenEdu < 1) Fail(children.duration, "the note is too short for the host's entries");
    if (writtenEdu > 0x7FFF) Fail(children.duration, "the note is too long for the host's entries");
    return writtenEdu;
}

Fraction PartReader::Quarters(const pugi::xml_node& note, const NoteChildren& children) {
    NeedDivisions(note);
    if (!children.duration) Fail(note, "<note> has no <duration>");
    const pugi::xml_node durationNode = children.duration;
    const Fraction duration = DecimalOf(durationNode, Text(durationNode), 0, 1e12, "<duration>");
    if (duration.num <= 0) Fail(durationNode, "<duration> must be above 0");
    return duration / divisions_;
}

// A note kept apart is written back at its time with the cursor taken back over it, so that
// what follows stands where it stood whatever divisions the export writes; the notes of its
// chord go with it.
bool PartReader::KeepApart(const pugi::xml_node& note, const NoteChildren& children, Fraction& cursor,
                           Fraction& end) {
    if (children.chord) {
        if (!apartEvent_) return false;
        std::string_view& xml = measureEvents_[*apartEvent_].event.xml;
        const std::size_t backup = xml.rfind("<backup>");
        xml = score_.Lasting(std::string(xml.substr(0, backup)).append(Raw(note)).append(xml.substr(backup)));
        return true;
    }
    apartEvent_.reset();
    const auto index = std::uint32_t(&children - notes_.data());
    if (!std::binary_search(keptApart_.begin(), keptApart_.end(), index)) return false;
    const Fraction quarters = Quarters(note, children);
    chordBase_.reset();
    apartEvent_ = measureEvents_.size();
    KeepEvent(note, cursor);
    KeptEvent& kept = measureEvents_.back().event;
    kept.place = KeptPlace::Among;
    kept.xml = score_.Lasting(std::string(kept.xml) + "<backup>" + std::string(Raw(children.duration)) +
                              "</backup>");
    cursor = cursor + quarters;
    if (end < cursor) end = cursor;
    return true;
}

void PartReader::ReadNote(const pugi::xml_node& note, const NoteChildren& children, int measure,
                          Fraction& cursor, Fraction& end) {
    if (children.unknown) FailUnknown(children.unknown);
    if (children.grace) return ReadGrace(note, children, measure, cursor);
    if (!keptApart_.empty() && KeepApart(note, children, cursor, end)) return;
    NoteBasics basics = ReadBasics(note, children, false);
    std::vector<pugi::xml_node> tupletNodes;
    const std::vector<Articulation> articulations = ReadNotations(children, basics.pitch, tupletNodes);
    if (children.chord) {
        if (!chordBase_) Fail(note, "<chord/> has no note before it in the measure");
        AddArticulations(JoinChord(note, children, basics), articulations);
        return;
    }

    const Fraction quarters = Quarters(note, children);
    const int layer = basics.place.layer;
    std::vector<OpenTuplet>& open = tuplets_[{basics.place.staff, layer}];
    std::vector<int> stops;
    const std::int64_t written = ReadTuplets(children, tupletNodes, open, quarters, stops);
    const Fraction exact = quarters * Make(EduPerQuarter, 1);
    if (open.empty() && exact.den == 1)
        exactTime_.reset();
    else
        exactTime_ = exact;
    AddArticulations(AddEntry(note, children, basics, measure, layer, cursor, written, 0), articulations);
    for (OpenTuplet& tuplet : open) tuplet.accumulated = tuplet.accumulated + Make(written, 1);
    for (int number : stops) StopTuplet(open, number);
    CloseTuplets(open, false);

    cursor = cursor + quarters;
    if (end < cursor) end = cursor;
}

void PartReader::ReadGrace(const pugi::xml_node& note, const NoteChildren& children, int measure,
                           const Fraction& cursor) {
    const NoteBasics basics = ReadBasics(note, children, true);
    // A grace chord: its later notes join the grace entry read last.
    if (children.chord && chordBase_ && (model_.entries[*chordBase_].flags & EntryFlagGrace)) {
        JoinChord(note, children, basics);
        return;
    }
    // A grace note takes no time; its entry lasts as long as its type says, an eighth without one.
    int dots = 0;
    for (pugi::xml_node dot = note.child("dot"); dot; dot = dot.next_sibling("dot")) ++dots;
    const std::int64_t value = TypeValue(Text(children.type)).value_or(512);
    const std::int64_t written = std::min<std::int64_t>(value * 2 - (value >> std::min(dots, 8)), 0x7FFF);
    exactTime_.reset();  // a grace note takes no time
    AddEntry(note, children, basics, measure, basics.place.layer, cursor, written,
             EntryFlagGrace | (AttributeIs(children.grace, "slash", "yes") ? EntryFlagGraceSlash : 0));
}

// Beam groups: an entry starts one unless it continues a beam open in its layer. Grace notes
// beam among themselves, but start no group inside an open beam of main notes, whose later
// notes take their stem from the group they continue. A rest inside a beam continues it.
void PartReader::ReadBeam(Entry& entry, std::string_view beam) {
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

Lyric PartReader::ReadLyric(const pugi::xml_node& lyric, bool& modelled) {
    Lyric result;
    const std::string_view number = Trim(lyric.attribute("number").value());
    const auto value = ParseDecimal(number);
    auto& verses = score_.verses;
    if (value && value->den == 1 && value->num >= 1 && value->num <= 255) {
        result.verse = int(value->num);
    } else if (!number.empty()) {
        auto found = verses.find(number);
        if (found == verses.end()) found = verses.emplace(std::string(number), int(verses.size()) + 1).first;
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
        } else if (Named(name, {"extend"}) && !AttributeIs(child, "type", "stop")) {
            result.flags |= lyric_detail::Extend;
        }
    });
    modelled = text || result.flags;
    return result;
}

}  // namespace fxhost::musicxml
