// Reading notes: pitches at concert pitch, durations as written, chords, ties, articulations
// and tuplets.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "document/scorerecords.h"
#include "musicxml/musicxmlnames.h"
#include "musicxml/scorereader.h"

namespace fxhost::musicxml {

// The children of <pitch>, and those of <unpitched>, which has no alteration.
struct PitchChildren {
    // One set of fields serves both elements, so ReadPitch has a single path. The alteration of an
    // unpitched note stays empty and reads as 0.
    Child step, alter, octave, unknown;
};
constexpr auto PitchNames = Names<PitchChildren>(
    {{"step", &PitchChildren::step}, {"alter", &PitchChildren::alter}, {"octave", &PitchChildren::octave}});
constexpr auto UnpitchedNames = Names<PitchChildren>(
    {{"display-step", &PitchChildren::step}, {"display-octave", &PitchChildren::octave}});

// Turns a written pitch into the sounding one. Steps count from C, seven to the octave, so F in
// octave 4 is 4 * 7 + 3 = 31. The transposition moves the step count and the semitone count
// separately, and the alteration is whatever semitones the moved step does not account for. The
// spelling thus follows the transposition's diatonic part instead of being guessed from the
// semitones.
Pitch Reader::ReadPitch(const pugi::xml_node& pitch, bool unpitched, const Transposition& transposition) {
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
        // True for 0.5, for an explicit 0 and for 1.0, whose text is not the plain "1". KeepNote
        // then keeps the element as the score wrote it, since the whole-number alteration alone
        // could not give that text back.
        alterSaysMore = exact.den != 1 || exact.num == 0 || Text(alterNode) != std::to_string(exact.num);
    }
    // Written to concert pitch.
    Pitch result;
    result.saysMore = alterSaysMore;
    // Taken before transposing: KeepNote compares the score's accidental with the low byte of this
    // state, which must be the written alteration and not the sounding one.
    result.written = PitchState(step, octave, alter);
    const int written = octave * 7 + step;
    result.diatonic = written + transposition.diatonic;
    const int semitones = octave * 12 + StepSemitones(step) + alter + transposition.chromatic;
    // With a transposition of -1 step and -2 semitones, a written F4 has 48 + 5 - 2 = 51 semitones
    // and moves to step 30, an E at 48 + 4 = 52, so the alteration is -1: E flat. FloorDiv keeps
    // the octave right when a low note is moved below step 0, where plain division would round
    // towards zero.
    result.alter = semitones - (FloorDiv(result.diatonic, 7) * 12 + StepSemitones(result.diatonic));
    result.transposition = transposition;
    return result;
}

// Closes tuplets from the innermost outwards. With `all` every one goes; otherwise it stops at the
// first that is not an implicit group with its target reached, so a tuplet the score started
// explicitly waits for its stop or for the next start of its number.
void Reader::CloseTuplets(std::vector<OpenTuplet>& open, bool all) {
    while (!open.empty()) {
        OpenTuplet& last = open.back();
        const bool done = last.implicit && Round(last.accumulated) >= last.target;
        if (!all && !done) return;
        // The host's definition spans `actual` whole units: a tuplet whose notes do not add up
        // to them is left out (its notes keep their durations and places).
        if (!last.nested && open.size() == 1 && last.actual != last.normal) {
            // Three triplet eighths add up to 1536 EDU, so the unit is 1536 / 3 = 512 and the
            // record says 3 units of 512 in the time of 2. A unit above 0 also proves that a note
            // was added after the start, so the entry at `first` exists; a tuplet closed before
            // its first note was stored has a sum of 0 and never reaches that index.
            const Fraction unit = last.accumulated / Make(last.actual, 1);
            if (unit.den == 1 && unit.num > 0 && unit.num <= 0x7FFF)
                entries_[last.first].tuplet = Tuplet{last.actual, int(unit.num), last.normal};
            else
                Skip("incomplete tuplet[s]");
        }
        open.pop_back();
    }
}

struct TimeModificationChildren {
    Child actual, normal, normalType, unknown;
};
// The normal-dot has no field, so nothing here reads it. KeepNote keeps the whole element whenever
// something follows its normal-notes.
constexpr auto TimeModificationNames =
    Names<TimeModificationChildren>({{"actual-notes", &TimeModificationChildren::actual},
                                     {"normal-notes", &TimeModificationChildren::normal},
                                     {"normal-type", &TimeModificationChildren::normalType},
                                     {"normal-dot"}});

// Adds a note to the entry at chordBase_, which the caller must have found set. The entry's notes
// have to lie side by side in pitches_, from firstNote on, because LayDownEntry walks them that
// way; this holds as the base is the entry stored last. The reference returned lasts only until
// entries_ grows.
Entry& Reader::JoinChord(const pugi::xml_node& note, bool rest, const Pitch& pitch) {
    Entry& base = entries_[*chordBase_];
    if (base.rest || rest) Fail(note, "a rest cannot be part of a chord");
    if (base.noteCount >= MaxNotesPerEntry)
        Fail(note, "a chord of more than " + std::to_string(MaxNotesPerEntry) + " notes");
    pitches_.push_back(pitch);
    ++base.noteCount;
    return base;
}

// Reads one note in a fixed order: pitch and marks, then chord notes and their early return, then
// tuplet starts, the written duration, the entry itself, and last the tuplet stops. Only a note
// that makes an entry here moves the cursor; grace notes and later notes of a chord leave it and
// `end` alone.
void Reader::ReadNote(Part& part, const pugi::xml_node& note, const NoteChildren& children, int measure,
                      Fraction& cursor, Fraction& end) {
    if (children.unknown) FailUnknown(children.unknown);
    const bool chord = bool(children.chord);
    // Grace notes leave before the checks on divisions and duration, as they take no time and need
    // neither.
    if (children.grace) {
        ReadGrace(part, note, children, measure, cursor);
        return;
    }
    const Child pitchChild = children.pitch ? children.pitch : children.unpitched;
    const bool rest = bool(children.rest);
    if (!pitchChild && !rest) Fail(note, "<note> has neither <pitch>, <unpitched> nor <rest>");
    if (pitchChild && rest) Fail(note, "<note> has both a pitch and <rest>");
    if (rest) CheckChildren(children.rest, {"display-step", "display-octave"});

    const int staffInPart = children.staff ? IntegerElement(children.staff, 1, part.staves) : 1;
    const int staff = part.firstStaff + staffInPart - 1;
    const int voice = children.voice ? IntegerElement(children.voice, 1, 99) : 1;

    Pitch pitch;
    if (pitchChild) {
        pitch = ReadPitch(pitchChild, !children.pitch, transpositions_[staffInPart]);
        pitch.note = note;
        // Only a start sets the tie, and a start in either tie or tied is enough. Stops are left
        // to the pieces KeepNote stores.
        EachNamed(children.tie, "tie", [&](const pugi::xml_node& tie) {
            if (std::strcmp(tie.attribute("type").value(), "start") == 0) pitch.tie = true;
        });
        pitch.accidental = bool(children.accidental);
    }

    // Gathered first and handed out later, because a chord note gives its marks to the base entry
    // while any other note gives them to its own.
    std::vector<Articulation> articulations;
    std::vector<pugi::xml_node> tupletNodes;
    EachNamed(children.notations, "notations", [&](const pugi::xml_node& notations) {
        CheckChildren(notations, {"footnote", "level", "tied", "slur", "tuplet", "glissando", "slide",
                                  "ornaments", "technical", "articulations", "dynamics", "fermata",
                                  "arpeggiate", "non-arpeggiate", "accidental-mark", "other-notation"});
        for (pugi::xml_node child : notations.children()) {
            if (!IsElement(child) || Named(child, {"footnote", "level"})) continue;
            if (Named(child, {"tied"})) {
                if (std::strcmp(child.attribute("type").value(), "start") == 0) pitch.tie = true;
            } else if (Named(child, {"tuplet"})) {
                CheckChildren(child, {"tuplet-actual", "tuplet-normal"});
                tupletNodes.push_back(child);
            } else if (Named(child, {"articulations"})) {
                for (pugi::xml_node mark : child.children()) {
                    if (!IsElement(mark)) continue;
                    // The position in ArticulationKinds becomes the kind stored, so the order of
                    // that table matters. Its last name is left out of the search, and a child
                    // matching only that one is refused like an unknown mark; fermatas come in
                    // through their own element below.
                    const auto kind =
                        std::find_if(std::begin(ArticulationKinds), std::end(ArticulationKinds) - 1,
                                     [&](const char* name) { return Named(mark, {name}); });
                    if (kind == std::end(ArticulationKinds) - 1) FailUnknown(mark);
                    articulations.push_back({int(kind - std::begin(ArticulationKinds)), 0, 0});
                }
            } else if (Named(child, {"fermata"})) {
                Articulation fermata{int(FermataKind), 0, 0};
                fermata.inverted = std::strcmp(child.attribute("type").value(), "inverted") == 0 ? 1 : 0;
                const std::string shape(Text(child));
                // A fermata without text keeps shape 0. A text has to equal one of FermataShapes
                // exactly, or the reading fails.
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

    // A chord note shares the entry, and so the time, of the note before it. It returns before
    // durations and tuplets are looked at, so its own duration is not read and the chord counts
    // once in a tuplet's sum.
    if (chord) {
        if (!chordBase_) Fail(note, "<chord/> has no note before it in the measure");
        Entry& base = JoinChord(note, rest, pitch);
        // A mark repeated on several notes of the chord is held once by the entry.
        for (const Articulation& articulation : articulations)
            if (std::find(base.articulations.begin(), base.articulations.end(), articulation) ==
                base.articulations.end())
                base.articulations.push_back(articulation);
        pitches_.back().kept = KeepNote(part, note, children, base, &pitches_.back(), false);
        return;
    }

    // Zero stands for no divisions given, and the division of the duration below needs a value
    // other than 0.
    if (divisions_.num == 0) Fail(note, "a note before any <divisions>");
    if (!children.duration) Fail(note, "<note> has no <duration>");
    const pugi::xml_node durationNode = children.duration;
    const Fraction duration = DecimalOf(durationNode, Text(durationNode), 0, 1e12, "<duration>");
    if (duration.num <= 0) Fail(durationNode, "<duration> must be above 0");
    // Kept as an exact fraction: with 6 divisions, a duration of 2 is 1/3 of a quarter, and three
    // of them bring the cursor to exactly 1 with no rounding left over.
    const Fraction quarters = duration / divisions_;

    // The staff and voice pair must already be in the part's layers, as at() throws for a missing
    // one.
    const int layer = part.layers.at({staffInPart, voice});
    // Each layer of a staff has its own open tuplets, outermost at the front and innermost at the
    // back, and they last from one call to the next. An implicit group is only ever alone in the
    // list: it starts when the list is empty and ends when an explicit tuplet starts.
    std::vector<OpenTuplet>& open = tuplets_[{staffInPart, layer}];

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
    // Ends the innermost open tuplet of the number, and everything opened inside it.
    const auto stop = [&](int number) {
        auto found = std::find_if(open.rbegin(), open.rend(), [&](const OpenTuplet& tuplet) {
            return !tuplet.implicit && tuplet.number == number;
        });
        if (found == open.rend()) return;
        // Index of the tuplet found, counted from the front. With three open and the middle one
        // found, the distance to rend is 2 and keep is 1, so the middle and the innermost go and
        // the outermost stays.
        const std::size_t keep = std::size_t(open.rend() - found) - 1;
        // Only an outermost tuplet makes a record; those inside another are left out.
        if (keep == 0)
            CloseTuplets(open, true);
        else
            open.resize(keep);
    };
    // Stops wait until the note has been added to the sums below, since the note that carries a
    // stop is the last one inside its tuplet. Starts act at once, as their note is the first
    // inside.
    std::vector<int> stops;
    for (const pugi::xml_node& tuplet : tupletNodes) {
        const pugi::xml_attribute numberAttribute = tuplet.attribute("number");
        const int number =
            numberAttribute ? IntegerOf(tuplet, numberAttribute.value(), 1, 16, "the tuplet number") : 1;
        const std::string type = tuplet.attribute("type").value();
        if (type == "stop") {
            stops.push_back(number);
        } else if (type == "start") {
            // The tuplet's own numbers win when both are given. Inside nested tuplets the note's
            // modification covers all levels together, such as 9 to 4 for a triplet within a
            // triplet, while each tuplet is 3 to 2.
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
            stop(number);
            OpenTuplet started;
            started.number = number;
            // The index this note's entry will have; nothing is added to entries_ between here and
            // its push_back.
            started.first = entries_.size();
            started.actual = tupletActual;
            started.normal = tupletNormal;
            started.nested = !open.empty();
            if (started.nested) Skip("nested tuplet[s]");
            open.push_back(started);
        } else {
            Fail(tuplet, "<tuplet> type must be start or stop");
        }
    }
    // A modified note outside every tuplet begins a group of its own: three eighths of a
    // triplet, as far as the modification says.
    const Fraction modified = quarters * Make(actual * EduPerQuarter, normal);
    // A triplet eighth lasts 1/3 of a quarter, and 1/3 * 3 * 1024 / 2 gives 512, a plain eighth.
    const std::int64_t written = Round(modified);
    if (open.empty() && actual != normal) {
        OpenTuplet group;
        group.first = entries_.size();
        group.actual = actual;
        group.normal = normal;
        group.implicit = true;
        // The unit is the normal type if given, else the note's type, else its written length. For
        // a 3 to 2 group with normal type eighth the target is 512 * 3 = 1536, so a quarter and an
        // eighth fill it as well as three eighths do. Taking the first note's quarter as the unit
        // would ask for 3072.
        std::int64_t unit = written;
        if (normalType)
            unit = *normalType;
        else if (const auto type = TypeValue(Text(children.type)))
            unit = *type;
        group.target = unit * actual;
        open.push_back(group);
    }
    // Written durations follow the outermost tuplet, so that they add up to its span.
    const int ratioActual = open.empty() ? 1 : open.front().actual;
    const int ratioNormal = open.empty() ? 1 : open.front().normal;
    const Fraction writtenExact = ratioActual == actual && ratioNormal == normal
                                      ? modified
                                      : quarters * Make(ratioActual * EduPerQuarter, ratioNormal);
    const std::int64_t writtenEdu = Round(writtenExact);
    if (writtenEdu < 1) Fail(durationNode, "the note is too short for the host's entries");
    // An entry's duration is a signed 16-bit number, so 32767 is the longest and a maxima of 32768
    // EDU is already too long.
    if (writtenEdu > 0x7FFF) Fail(durationNode, "the note is too long for the host's entries");

    Entry entry;
    entry.staff = staff;
    entry.measure = measure;
    entry.layer = layer;
    entry.start = cursor;
    // Rounded for the host, while `start` keeps the exact place: a cursor of 4/3 quarters becomes
    // 1365.
    const std::int64_t position = Round(cursor * Make(EduPerQuarter, 1));
    if (position > std::numeric_limits<std::int32_t>::max()) Fail(note, "the measure is too long");
    entry.position = std::int32_t(position);
    entry.duration = std::int16_t(writtenEdu);
    entry.rest = rest;
    entry.firstNote = pitches_.size();
    if (pitchChild) {
        pitches_.push_back(pitch);
        entry.noteCount = 1;
    }
    for (const Articulation& articulation : articulations)
        if (std::find(entry.articulations.begin(), entry.articulations.end(), articulation) ==
            entry.articulations.end())
            entry.articulations.push_back(articulation);
    // KeepNote reads the entry's staff, measure, layer, duration and rest and adds flags and
    // lyrics to it, so those fields must be set before the call and the entry stored after it. The
    // pieces belong to the pitch, or to the entry when it is a rest.
    const Kept kept = KeepNote(part, note, children, entry, pitchChild ? &pitches_.back() : nullptr, true);
    (pitchChild ? pitches_.back().kept : entry.keptRest) = kept;
    chordBase_ = entries_.size();
    entries_.push_back(std::move(entry));

    // Every open tuplet counts the note, nested ones too, so the outermost sum covers all that
    // lies within it.
    for (OpenTuplet& tuplet : open) tuplet.accumulated = tuplet.accumulated + Make(writtenEdu, 1);
    for (int number : stops) stop(number);
    CloseTuplets(open, false);

    cursor = cursor + quarters;
    // The furthest point reached, which stays put when a note ends before it.
    if (end < cursor) end = cursor;
}

}  // namespace fxhost::musicxml
