// Reading a part measure by measure: the cursor moves, the attributes (divisions, keys, times,
// clefs, transpositions) and the directions; notes are read in notereading.cpp.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "document/scorerecords.h"
#include "musicxml/musicxmlnames.h"
#include "musicxml/reading/scorereader.h"

namespace fxhost::musicxml {

// Finds the shape by equality and adds it only when it is new, so equal clefs share one index.
// Indices handed out earlier stay valid because new shapes go at the end. KeepAttributes relies on
// this: it asks again for a clef ReadAttributes has just stored and gets the same index.
int ScoreModel::ClefIndex(const ClefShape& shape) {
    auto found = std::find(clefShapes.begin(), clefShapes.end(), shape);
    if (found != clefShapes.end()) return int(found - clefShapes.begin());
    clefShapes.push_back(shape);
    return int(clefShapes.size()) - 1;
}

// Turns a <clef> into its sign, line and octave change, and fails on a missing or unknown sign. It
// runs twice for each clef, once for the staff's clef list and once for the kept piece, so both
// see the same shape.
ClefShape PartReader::ReadClefShape(const pugi::xml_node& clef) {
    CheckChildren(clef, {"sign", "line", "clef-octave-change"});
    const pugi::xml_node signNode = clef.child("sign");
    if (!signNode) Fail(clef, "<clef> has no <sign>");
    const std::string sign(Text(signNode));
    ClefShape shape;
    int line = 0;
    if (sign == "G" || sign == "F" || sign == "C") {
        shape.sign = sign[0];
        line = sign == "G" ? 2 : sign == "F" ? 4 : 3;
    } else if (sign == "percussion") {
        shape.sign = 'P';
    } else if (sign == "TAB") {
        shape.sign = 'T';
        line = 5;
    } else if (sign == "jianpu") {
        shape.sign = 'J';
    } else if (sign == "none") {
        shape.sign = 'N';
    } else {
        Fail(signNode, "<sign> '" + sign + "' is not a clef");
    }
    if (const pugi::xml_node lineNode = clef.child("line")) line = IntegerElement(lineNode, 1, 5);
    shape.line = line;
    if (const pugi::xml_node octave = clef.child("clef-octave-change"))
        shape.octave = IntegerElement(octave, -3, 3);
    return shape;
}

// Returns the staff counted within the part, from 1, or 0 when the element has no number. Callers
// read 0 as every staff or as the first. The upper bound is the general limit, not this part's own
// count, so a number beyond part_.staves matches no staff in the loops that compare against it.
int PartReader::NumberedStaff(const pugi::xml_node& node) const {
    const pugi::xml_attribute number = node.attribute("number");
    return number ? IntegerOf(node, number.value(), 1, MaxStavesPerPart, "the staff number") : 0;
}

// A transposition applies to the key beside it, which comes first in the element.
void PartReader::ReadTranspose(const pugi::xml_node& transpose) {
    // Works out the sounding transposition of a <transpose> and stores it for the staves it names.
    // ReadAttributes calls this for the whole block before it reads any key, since ReadKey
    // subtracts the shift found here.
    CheckChildren(transpose, {"diatonic", "chromatic", "octave-change", "double"});
    const pugi::xml_node chromaticNode = transpose.child("chromatic");
    if (!chromaticNode) Fail(transpose, "<transpose> has no <chromatic>");
    const int chromatic = IntegerElement(chromaticNode, -48, 48);
    const pugi::xml_node diatonicNode = transpose.child("diatonic");
    // Without a diatonic interval, the usual spelling of the chromatic one: -2 is a second.
    const int diatonic =
        diatonicNode ? IntegerElement(diatonicNode, -28, 28) : int(Round(Make(chromatic * 7, 12)));
    const pugi::xml_node octaveNode = transpose.child("octave-change");
    const int octaves = octaveNode ? IntegerElement(octaveNode, -4, 4) : 0;
    // An octave is 7 steps and 12 semitones, so <octave-change> adds to both. Diatonic -1 and
    // chromatic -2 with an octave change of -1 give -8 and -14.
    const Transposition sounding{diatonic + 7 * octaves, chromatic + 12 * octaves};
    // Written minus concert, in steps and in fifths of key.
    const int interval = -sounding.diatonic;
    // For a B-flat part, -1 step and -2 semitones give an interval of 1 and an alteration of 14 -
    // 12 = 2, two more sharps than concert. Whole octaves cancel out: -8 and -14 give 98 - 96,
    // again 2.
    const int alteration = 7 * -sounding.chromatic - 12 * interval;
    if (interval < -128 || interval > 127 || alteration < -8 || alteration > 7)
        Fail(transpose, "this transposition is out of the range the staff record holds");
    const int only = NumberedStaff(transpose);
    for (int staff = 1; staff <= part_.staves; ++staff) {
        if (only && staff != only) continue;
        // The working value follows each change, so later keys use the transposition in force,
        // while the staff record below keeps only the first. HeldKeyState and KeepAttributes
        // compare against that record.
        transpositions_[staff] = sounding;
        Staff& record = model_.staves[std::size_t(part_.firstStaff + staff - 2)];
        if (!record.transposition) record.transposition = sounding;
    }
}

// Reads a traditional key into the measure shared by the parts, as the concert key together with
// the written one. A key at the measure's start goes to key, one further in to laterKey.
void PartReader::ReadKey(const pugi::xml_node& key, int measure, const Fraction& cursor) {
    CheckChildren(key, {"cancel", "fifths", "mode", "key-step", "key-alter", "key-accidental", "key-octave"});
    const pugi::xml_node fifthsNode = key.child("fifths");
    if (!fifthsNode) return;  // a non-traditional key is kept as the score writes it
    const int fifths = IntegerElement(fifthsNode, -15, 15);
    int minor = 0;
    // Only minor and aeolian set the minor flag. A missing or empty <mode> counts as major, and a
    // name outside the known modes fails.
    if (const pugi::xml_node modeNode = key.child("mode")) {
        const std::string mode(Text(modeNode));
        if (mode == "minor" || mode == "aeolian") {
            minor = 1;
        } else if (mode == "dorian" || mode == "phrygian" || mode == "lydian" || mode == "mixolydian" ||
                   mode == "locrian") {
            // Read as major; the score's mode is kept as it writes it.
        } else if (!(mode == "major" || mode == "ionian" || mode == "none" || mode.empty())) {
            Fail(modeNode, "<mode> '" + mode + "' is not a mode");
        }
    }
    // The measure keeps the concert key: a B-flat part's D major is C major.
    const int staff = std::max(NumberedStaff(key), 1);
    // A key without a number is read with the first staff's transposition.
    const Transposition& transposition = transpositions_[staff];
    // The first value is the concert key, the second the key as written. Two sharps on a staff
    // shifted by two give 0 and 2.
    const Key read{fifths - KeyShift(transposition), fifths, minor == 1};
    // This is noted before the return below, so another staff's own key can set the flag even when
    // it does not decide the measure's key.
    if (WithinSeven(read.fifths) != read.fifths) keyBeyondSeven_ = true;
    // The part's first staff decides the measure's key: another staff's own key only where the
    // block gives the first none. The staves' own keys are kept as written.
    if (NumberedStaff(key) > 1)
        for (pugi::xml_node other : key.parent().children("key"))
            if (NumberedStaff(other) <= 1) return;
    Measure& target = model_.measures[std::size_t(measure)];
    // A change within the measure takes effect from the next: the host's measures hold one key
    // each. The part that gives a key first decides it.
    if (cursor == Fraction{}) {
        // The measure is shared, so a key already set at its start, by this part or an earlier
        // one, stays.
        if (!target.key) target.key = read;
    } else if (!target.laterKey || target.laterKeyStaff == part_.firstStaff) {
        // Several changes inside one measure overwrite each other as long as they come from the
        // same part, so its last one stays. laterKeyStaff marks the owner, and changes from other
        // parts are then passed over.
        target.laterKey = read;
        target.laterKeyStaff = part_.firstStaff;
    }
}

// Reads a time signature as a sum of beats and a beat type. The cursor plays no part: the first
// time read for a measure, from whichever part, becomes the time of the whole measure.
void PartReader::ReadTime(const pugi::xml_node& time, int measure) {
    CheckChildren(time, {"beats", "beat-type", "interchangeable", "senza-misura"});
    const pugi::xml_node beatsNode = time.child("beats");
    const pugi::xml_node typeNode = time.child("beat-type");
    if (!beatsNode || !typeNode) {
        if (time.child("senza-misura")) return;  // kept as the score writes it
        Fail(time, "<time> needs <beats> and <beat-type>");
    }
    // Composite beats, 3+2, count as their sum (the score's own writing is kept). A plus at the
    // end adds no piece.
    std::vector<std::string_view> pieces;
    // Each round cuts off the text up to the next plus: "3+2" gives "3" and then "2". When no plus
    // is left, the piece is the whole rest and the loop ends.
    for (std::string_view rest = Text(beatsNode); !rest.empty();) {
        const auto plus = rest.find('+');
        pieces.push_back(Trim(rest.substr(0, plus)));
        rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
    }
    // Asks only whether the text is a whole number. The range is checked later, so words are
    // repaired and leave the time in force, while a whole number out of range, such as 0 beats,
    // fails.
    const auto number = [](std::string_view text) {
        const auto value = ParseDecimal(text);
        return value && value->den == 1;
    };
    // A time of words, "two" beats, leaves the time in force; the element is kept as written.
    if (pieces.empty() || !std::all_of(pieces.begin(), pieces.end(), number) ||
        !number(Trim(Text(typeNode)))) {
        score_.Repaired(
            time, "<time> whose <beats> or <beat-type> is not a whole number: read as the time in force");
        return;
    }
    int beats = 0;
    for (std::string_view piece : pieces) beats += IntegerOf(beatsNode, piece, 1, 999, "<beats>");
    // Each piece may be up to 999 on its own, so the sum needs its own check: 600+600 passes piece
    // by piece and fails here.
    if (beats > 999) Fail(beatsNode, "<beats> must be at most 999");
    const int beatType = IntegerElement(typeNode, 1, 1024);
    Measure& target = model_.measures[std::size_t(measure)];
    if (!target.time) target.time = std::make_pair(beats, beatType);
}

// The value may be a fraction. Zero is refused because durations are divided by it, and because a
// zero divisions_ is how NeedDivisions knows that none has been read.
Fraction PartReader::ReadDivisions(const pugi::xml_node& divisions) {
    const Fraction value = DecimalOf(divisions, Text(divisions), 0, 1e9, "<divisions>");
    if (value.num <= 0) Fail(divisions, "<divisions> must be above 0");
    return value;
}

// Must run before anything is divided by divisions_. It fills in a missing value from the part's
// first <divisions>, or else with 1, and reports the repair. Since divisions_ is then no longer
// zero, later calls return at once and the repair is reported once.
void PartReader::NeedDivisions(const pugi::xml_node& at) {
    if (divisions_.num != 0) return;
    const std::string before = Quoted(at) + " before any <divisions>: read with ";
    if (firstDivisions_) {
        divisions_ = ReadDivisions(firstDivisions_);
        score_.Repaired(
            at, before + "the part's first, " + std::string(Trim(Text(firstDivisions_))) + " to the quarter");
    } else {
        divisions_ = Whole(1);
        score_.Repaired(at, before + "1 division to the quarter, as the part gives none");
    }
}

// Applies an attributes block to the records. KeepAttributes must follow it for the same element,
// because it reads back the divisions, key, time and transposition set here.
void PartReader::ReadAttributes(const pugi::xml_node& attributes, int measure, const Fraction& cursor) {
    CheckChildren(attributes,
                  {"footnote", "level", "divisions", "key", "time", "staves", "part-symbol", "instruments",
                   "clef", "staff-details", "transpose", "for-part", "directive", "measure-style"});
    // Transpositions get a pass of their own because <transpose> comes after <key> in the element,
    // and the key needs the shift that belongs to it.
    for (pugi::xml_node transpose : attributes.children("transpose")) ReadTranspose(transpose);
    for (pugi::xml_node child : attributes.children()) {
        if (!IsElement(child)) continue;
        if (Named(child, {"divisions"})) {
            divisions_ = ReadDivisions(child);
        } else if (Named(child, {"key"})) {
            ReadKey(child, measure, cursor);
        } else if (Named(child, {"time"})) {
            ReadTime(child, measure);
        } else if (Named(child, {"clef"})) {
            // A clef without a number is added to every staff of the part. Each entry holds the
            // measure, the cursor in quarters and the index of the shape.
            const int index = model_.ClefIndex(ReadClefShape(child));
            const int only = NumberedStaff(child);
            for (int staff = 1; staff <= part_.staves; ++staff)
                if (!only || staff == only)
                    model_.staves[std::size_t(part_.firstStaff + staff - 2)].clefs.push_back(
                        {measure, cursor, index});
        }
        // The rest is counted in the survey, read above, or kept as the score writes it.
    }
}

// Turns the words and dynamics of a direction into expressions; other direction types add none and
// stay in the kept element. The expressions are appended to the model, which lets KeepDirection
// find them by the count taken before this call.
void PartReader::ReadDirection(const pugi::xml_node& direction, int measure, const Fraction& cursor) {
    CheckChildren(direction,
                  {"direction-type", "offset", "footnote", "level", "voice", "staff", "sound", "listening"});
    const pugi::xml_node staffNode = direction.child("staff");
    const int staff = part_.firstStaff + (staffNode ? IntegerElement(staffNode, 1, part_.staves) : 1) - 1;
    Fraction at = cursor;
    if (const pugi::xml_node offset = direction.child("offset")) {
        NeedDivisions(offset);
        // The offset is in divisions and the cursor in quarters: with 4 divisions, an offset of -2
        // moves the direction back half a quarter.
        at = at + DecimalOf(offset, Text(offset), -1e12, 1e12, "<offset>") / divisions_;
    }
    // An offset that reaches back before the measure is held at its start, position 0.
    const std::int64_t position = std::max<std::int64_t>(Round(at * Make(EduPerQuarter, 1)), 0);
    if (position > std::numeric_limits<std::int32_t>::max()) Fail(direction, "the direction lies too far on");
    for (pugi::xml_node type : direction.children("direction-type")) {
        CheckChildren(type, {"rehearsal",    "segno",
                             "coda",         "words",
                             "symbol",       "wedge",
                             "dynamics",     "dashes",
                             "bracket",      "pedal",
                             "metronome",    "octave-shift",
                             "harp-pedals",  "damp",
                             "damp-all",     "eyeglasses",
                             "string-mute",  "scordatura",
                             "image",        "principal-voice",
                             "percussion",   "accordion-registration",
                             "staff-divide", "other-direction"});
        // All <words> of one direction type are joined into a single expression, while separate
        // direction types give separate ones.
        std::string words;
        for (pugi::xml_node child : type.children()) {
            if (!IsElement(child)) continue;
            if (Named(child, {"words"})) {
                words += Shown(child.child_value());
            } else if (Named(child, {"dynamics"})) {
                // Marks inside one <dynamics> are joined, so an f element followed by a p element
                // gives "fp". Each <dynamics> is its own expression and comes before the words of
                // its direction type.
                std::string marks;
                for (pugi::xml_node mark : child.children()) {
                    if (!IsElement(mark)) continue;
                    if (Named(mark, {"other-dynamics"}))
                        marks += Shown(Text(mark));
                    else if (std::any_of(std::begin(DynamicsMarks), std::end(DynamicsMarks),
                                         [&](const char* known) { return NameIs(mark.name(), known); }))
                        marks += mark.name();
                    else
                        FailUnknown(mark);
                }
                if (!marks.empty())
                    model_.expressions.push_back({measure, staff, std::int32_t(position), true, marks});
            }
        }
        if (!words.empty())
            model_.expressions.push_back({measure, staff, std::int32_t(position), false, words});
    }
}

void PartReader::ReadMeasureWidth(Measure& model, const pugi::xml_node& node) {
    const pugi::xml_attribute width = node.attribute("width");
    // The first part that gives the measure a width decides it; later parts' widths are not even
    // checked.
    if (!width || model.width) return;
    // Tenths of a staff space; a space is 24 EVPU.
    const Fraction tenths = DecimalOf(node, Trim(width.value()), 0, 1e6, "the measure width");
    // A tenth is 24/10 = 12/5 EVPU, so a width of 120 tenths becomes 288. The range check below
    // must precede the narrowing to 16 bits.
    const std::int64_t evpu = Round(tenths * Make(12, 5));
    if (evpu < 1 || evpu > 0x7FFF)
        Fail(node,
             "the measure width " + std::string(width.value()) + " is out of the range a measure holds");
    model.width = std::int16_t(evpu);
}

// Moves the cursor by a duration turned into quarters: 6 at 4 divisions is one and a half. Only a
// forward move can push the end on; a backup leaves it, so the measure keeps its furthest point.
void PartReader::MoveCursor(const pugi::xml_node& move, bool back, Fraction& cursor, Fraction& end) {
    CheckChildren(move, {"duration", "footnote", "level", "voice", "staff"});
    const pugi::xml_node durationNode = move.child("duration");
    if (!durationNode) Fail(move, Quoted(move) + " has no <duration>");
    NeedDivisions(move);
    const Fraction amount = DecimalOf(durationNode, Text(durationNode), 0, 1e12, "<duration>") / divisions_;
    if (back) {
        cursor = cursor - amount;
        if (cursor < Fraction{}) Fail(move, "<backup> goes back before the measure's start");
    } else {
        cursor = cursor + amount;
        if (end < cursor) end = cursor;
    }
}

// Walks one measure's children in document order, reading each into the records or keeping it.
// next and notes run on from measure to measure, so measures must be read in order from the first,
// and each <note> must use up exactly one entry of notes.
void PartReader::ReadMeasure(std::size_t index, std::size_t& next,
                             std::vector<NoteChildren>::const_iterator& notes) {
    const pugi::xml_node node = part_.measures[index];
    const int measure = int(index);
    Measure& model = model_.measures[index];
    Fraction cursor, end;
    chordBase_.reset();
    apartEvent_.reset();
    StartKeptMeasure(node, measure);
    for (; next < childEnds_[index]; ++next) {
        const auto& [child, name] = children_[next];
        if (Named(name, {"note"})) {
            ReadNote(child, *notes++, measure, cursor, end);
            SawMusic();
        } else if (Named(name, {"backup", "forward"})) {
            MoveCursor(child, Named(name, {"backup"}), cursor, end);
            // A move of the cursor ends the chord being built: a chord note after it has no base
            // to join.
            chordBase_.reset();
            apartEvent_.reset();
            SawMusic();
        } else if (Named(name, {"attributes"})) {
            // Reading comes first: the kept pieces record the state of the values this call has
            // just set.
            ReadAttributes(child, measure, cursor);
            KeepAttributes(child, measure, cursor);
        } else if (Named(name, {"direction"})) {
            // The count before reading marks where this direction's own expressions begin, so that
            // KeepDirection hashes those and no earlier ones.
            const std::size_t shown = model_.expressions.size();
            ReadDirection(child, measure, cursor);
            KeepDirection(child, cursor, shown);
        } else if (Named(name, {"barline", "harmony", "figured-bass", "print", "sound", "listening",
                                "grouping", "link", "bookmark"})) {
            // Neither the records nor the host's layout and playback hold them: kept.
            KeepEvent(child, cursor);
        } else {
            FailUnknown(child);
        }
    }
    // Must wait until all children are seen: only then is it known which kept elements stand after
    // the last music.
    FinishKeptMeasure(measure);
    for (auto& [place, open] : tuplets_) CloseTuplets(open, true);
    // The parts share the measure, so its end is the furthest point any of them has reached so
    // far.
    if (model.end < end) model.end = end;
}

// Reads the part's measures in order into the shared measures of the model. The position in
// children_ and the note iterator live here because they carry on across measures.
void PartReader::Read(int partIndex) {
    std::size_t next = 0;  // in children_
    auto notes = std::vector<NoteChildren>::const_iterator(notes_.begin());
    for (std::size_t index = 0; index < part_.measures.size(); ++index) {
        const pugi::xml_node node = part_.measures[index];
        Measure& model = model_.measures[index];
        if (!model.node) model.node = node;
        // Only the first part gives a measure its number and says whether it is implicit; other
        // parts' numbers do not change the model.
        if (partIndex == 0) {
            const pugi::xml_attribute number = node.attribute("number");
            model.number = Trim(number.value());
            model.implicit = AttributeIs(node, "implicit", "yes");
        }
        ReadMeasureWidth(model, node);
        ReadMeasure(index, next, notes);
    }
    // The count is complete only after the last measure, so it is added to the repair entry here.
    // A single note needs no count.
    if (offTypes_ > 1)
        score_.read.repairs[offTypeRepair_].assumed +=
            " (" + std::to_string(offTypes_) + " notes of the part)";
}

}  // namespace fxhost::musicxml
