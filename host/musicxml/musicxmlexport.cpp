// Writing MusicXML: each measure of each part is first planned as a stream of notes, cursor
// moves and markings with exact durations (exportplan.cpp); the divisions are then chosen so
// that all of them are whole numbers, and the streams are written out.
#include "musicxmlexport.h"

#include <algorithm>
#include <iterator>
#include <locale>
#include <new>
#include <sstream>
#include <stdexcept>

#include "hostlayout.h"
#include "musicxmlnames.h"
#include "scorewriter.h"
#include "textformat.h"

namespace fxhost {

namespace musicxml {

namespace {

// EVPU to tenths of a staff space (24 EVPU).
std::string Tenths(double evpu) { return Decimal(evpu * 5.0 / 12.0, 4); }

// The inside of a <clef> element: its sign, line and octave change.
void WriteClefShape(std::ostringstream& out, const ClefShape& shape) {
    // P, T, J and N stand for signs whose MusicXML names are whole words. The default case writes
    // the character itself, so a sign of G comes out as G.
    switch (shape.sign) {
        case 'P':
            out << "<sign>percussion</sign>";
            break;
        case 'T':
            out << "<sign>TAB</sign>";
            break;
        case 'J':
            out << "<sign>jianpu</sign>";
            break;
        case 'N':
            out << "<sign>none</sign>";
            break;
        default:
            out << "<sign>" << shape.sign << "</sign>";
    }
    // A line of 0 or less means there is none to write. An octave change of 0 is left out too,
    // while a negative one is written with its minus sign.
    if (shape.line > 0) out << "<line>" << shape.line << "</line>";
    if (shape.octave) out << "<clef-octave-change>" << shape.octave << "</clef-octave-change>";
}

// The <type> of a written duration and its dots: 1536 EDU is a quarter with one dot. None where
// no type and dots make the duration.
const char* TypeName(std::int64_t edu, int& dots) {
    // A value with k dots lasts value * 2 - value / 2^k. For a quarter of 1024 and one dot that is
    // 2048 - 512 = 1536. The second condition shifts down and back up to make sure the halving
    // lost no bits, so a value too short to carry k dots exactly is never matched.
    for (const auto& [name, value] : NoteTypes)
        for (int k = 0; k <= 4; ++k)
            if (value * 2 - (value >> k) == edu && (value >> k) << k == value) {
                dots = k;
                return name;
            }
    // Here dots keeps what the caller put in it, so the caller sets it to 0 beforehand.
    return nullptr;
}

// Covers alterations from -3 to 3. For anything beyond, the result is null and the caller writes
// no accidental element, though the pitch still carries its alter.
const char* AccidentalName(int alter) {
    switch (alter) {
        case -3:
            return "triple-flat";
        case -2:
            return "flat-flat";
        case -1:
            return "flat";
        case 0:
            return "natural";
        case 1:
            return "sharp";
        case 2:
            return "double-sharp";
        case 3:
            return "triple-sharp";
        default:
            return nullptr;
    }
}

}  // namespace

// Makes the divisions fine enough for a duration of `edu`.
void Writer::Need(Fraction edu) {
    // An EDU count over 1024 is a count of quarters, and its lowest-terms denominator is what the
    // divisions must be a multiple of. 1024/3 EDU is 1/3 of a quarter, so 3 must divide them.
    const Fraction quarters = edu * Make(1, 1024);
    const std::int64_t den = quarters.den;
    // The least common multiple of the old divisions and den, so durations already provided for
    // stay whole: 2 and 3 give 6. Dividing before multiplying keeps the product small, and Mul
    // throws FractionError if it still leaves 64 bits.
    divisions_ = fraction_detail::Mul(divisions_ / std::gcd(divisions_, den), den);
    if (divisions_ > 100000000)
        throw std::overflow_error("the durations need more divisions than can be written");
}

// Exact only once Need has seen the same duration, because the final integer division would drop a
// remainder. With divisions of 6, 1024/3 EDU becomes 2. Write therefore plans every part before it
// writes any number.
std::string Writer::Divisions(Fraction edu) const {
    const Fraction value = edu * Make(divisions_, 1024);
    return std::to_string(value.num / value.den);
}

// Measure 1 states everything: divisions, key, staves, clefs and transpositions, and the time if
// it has beats. Later measures state just a key or time that differs from the measure before. The
// elements follow the order MusicXML prescribes for attributes.
void Writer::WriteAttributes(std::ostringstream& out, std::size_t part, int measure) {
    const Part& members = parts_[part];
    const StaffInfo& first = staves_[members.staves.front()];
    const std::int16_t key = KeyOf(measure);
    const auto time = TimeOf(measure);
    const bool start = measure == 1;
    // The test for the first measure comes first, so KeyOf is not asked about a measure 0.
    const bool keyChanged = start || key != KeyOf(measure - 1);
    // A time without beats is never written, even where it differs from the previous measure's.
    const bool timeChanged =
        (start && time.first > 0) || (!start && time != TimeOf(measure - 1) && time.first > 0);
    // Leaves before the opening tag, so that a measure with nothing to state gets no empty
    // element.
    if (!start && !keyChanged && !timeChanged) return;
    out << "      <attributes>\n";
    if (start) out << "        <divisions>" << divisions_ << "</divisions>\n";
    if (keyChanged) {
        // The low byte is a signed count of fifths and the high byte is 1 for minor: 0x01FF is one
        // flat, minor. The first staff's alteration is added to reach the written key, and that
        // one key serves the whole part. With 0 fifths and an alteration of 2, two sharps are
        // written.
        const int fifths = std::int8_t(std::uint16_t(key) & 0xFF) + first.transposition.alteration;
        const bool minor = ((std::uint16_t(key) >> 8) & 0xFF) == 1;
        out << "        <key><fifths>" << fifths << "</fifths><mode>" << (minor ? "minor" : "major")
            << "</mode></key>\n";
    }
    if (timeChanged)
        out << "        <time><beats>" << time.first << "</beats><beat-type>" << time.second
            << "</beat-type></time>\n";
    if (start) {
        if (members.staves.size() > 1) out << "        <staves>" << members.staves.size() << "</staves>\n";
        // These are the clefs the staves begin with; later changes arrive as Clef events through
        // WriteEvent. The number attribute is needed only where the part has several staves.
        for (std::size_t index = 0; index < members.staves.size(); ++index) {
            const ClefShape shape = ShapeOf(staves_[members.staves[index]].initialClef);
            out << "        <clef"
                << (members.staves.size() > 1 ? " number=\"" + std::to_string(index + 1) + "\"" : "") << ">";
            WriteClefShape(out, shape);
            out << "</clef>\n";
        }
        // Each staff's transposition, sounding minus written as MusicXML counts it.
        bool same = true;
        for (int staff : members.staves) {
            const StaffTransposition& t = staves_[staff].transposition;
            same = same && t.interval == first.transposition.interval &&
                   t.chromatic == first.transposition.chromatic;
        }
        // If all staves agree, the first one's transposition is written once without a number and
        // so holds for the whole part. Otherwise each transposing staff gets its own numbered
        // element, and staves at sounding pitch get none.
        for (std::size_t index = 0; index < members.staves.size(); ++index) {
            const StaffTransposition& t = staves_[members.staves[index]].transposition;
            if ((t.interval == 0 && t.chromatic == 0) || (same && index > 0)) continue;
            const int diatonic = -t.interval, chromatic = -t.chromatic;
            // Whole octaves are split off. The division truncates toward zero, so the remainder
            // keeps its sign: an interval of 8 with chromatic 14 gives diatonic -1, chromatic -2
            // and an octave change of -1.
            const int octaves = diatonic / 7;
            out << "        <transpose" << (same ? "" : " number=\"" + std::to_string(index + 1) + "\"")
                << "><diatonic>" << diatonic - 7 * octaves << "</diatonic><chromatic>"
                << chromatic - 12 * octaves << "</chromatic>";
            if (octaves) out << "<octave-change>" << octaves << "</octave-change>";
            out << "</transpose>\n";
        }
    }
    out << "      </attributes>\n";
}

// Backup, Forward, Clef and Direction events are written in their own cases and return there. An
// Entry leaves the switch and becomes one note element for each pitch, or a single one for a rest.
void Writer::WriteEvent(std::ostringstream& out, const Event& event, std::size_t part) {
    const bool multiStaff = parts_[part].staves.size() > 1;
    const std::string staffNumber = std::to_string(event.staffIndex + 1);
    switch (event.kind) {
        case Event::Kind::Backup:
            out << "      <backup><duration>" << Divisions(event.amount) << "</duration></backup>\n";
            return;
        case Event::Kind::Forward:
            out << "      <forward><duration>" << Divisions(event.amount) << "</duration></forward>\n";
            return;
        case Event::Kind::Clef: {
            const ClefShape shape = ShapeOf(event.clef);
            out << "      <attributes><clef" << (multiStaff ? " number=\"" + staffNumber + "\"" : "") << ">";
            WriteClefShape(out, shape);
            out << "</clef></attributes>\n";
            return;
        }
        case Event::Kind::Direction: {
            out << "      <direction><direction-type>";
            // Text that matches a known mark becomes an element name and needs no escaping. Other
            // dynamics text could not be a valid element name, so it goes escaped into
            // other-dynamics.
            if (!event.dynamics)
                out << "<words>" << XmlText(event.text) << "</words>";
            else if (std::any_of(std::begin(DynamicsMarks), std::end(DynamicsMarks),
                                 [&](const char* mark) { return event.text == mark; }))
                out << "<dynamics><" << event.text << "/></dynamics>";
            else
                out << "<dynamics><other-dynamics>" << XmlText(event.text) << "</other-dynamics></dynamics>";
            out << "</direction-type>";
            // For a direction the amount is its distance from the cursor, not a length, and 0
            // needs no element.
            if (event.amount.num != 0) out << "<offset>" << Divisions(event.amount) << "</offset>";
            if (multiStaff) out << "<staff>" << staffNumber << "</staff>";
            out << "</direction>\n";
            return;
        }
        case Event::Kind::Entry:
            break;
    }
    const EXENTRY& entry = *event.entry;
    const std::int16_t duration = entry.duration;
    int dots = 0;
    // The type comes from the written duration, the duration element from event.amount. Inside a
    // tuplet the two differ, and the time modification below explains the difference to a reader.
    const char* type = TypeName(duration, dots);
    const int notes = event.pitches.empty() ? 1 : int(event.pitches.size());
    // The pitches, the tie stops and the entry's notes are parallel lists, all indexed by k. An
    // entry without pitches is a rest, and k then indexes none of them.
    for (int k = 0; k < notes; ++k) {
        const bool rest = event.pitches.empty();
        out << "      <note default-x=\"" << Tenths(event.offset) << "\">";
        if (k > 0) out << "<chord/>";
        if (rest) {
            out << "<rest/>";
        } else {
            const Written& pitch = event.pitches[std::size_t(k)];
            out << "<pitch><step>"
                << "CDEFGAB"[pitch.step] << "</step>";
            if (pitch.alter) out << "<alter>" << pitch.alter << "</alter>";
            out << "<octave>" << pitch.octave << "</octave></pitch>";
        }
        out << "<duration>" << Divisions(event.amount) << "</duration>";
        const bool tieStop = !rest && event.tieStops[std::size_t(k)];
        const bool tieStart = !rest && (entry.notes[k].noteFlags & NoteFlagTie);
        if (tieStop) out << "<tie type=\"stop\"/>";
        if (tieStart) out << "<tie type=\"start\"/>";
        // Four voice numbers are set aside for each staff, so layers 0 to 3 of different staves do
        // not collide: layer 3 of the first staff is voice 4, layer 0 of the second is voice 5.
        out << "<voice>" << event.staffIndex * 4 + event.layer + 1 << "</voice>";
        if (type) {
            out << "<type>" << type << "</type>";
            for (int d = 0; d < dots; ++d) out << "<dot/>";
        }
        // The alter element above gives the pitch; this gives the printed sign, and only where the
        // note's flag asks for it and the alteration has a name.
        if (!rest && (entry.notes[k].noteFlags & 0x01000000))
            if (const char* name = AccidentalName(event.pitches[std::size_t(k)].alter))
                out << "<accidental>" << name << "</accidental>";
        if (event.tupletActual)
            out << "<time-modification><actual-notes>" << event.tupletActual
                << "</actual-notes><normal-notes>" << event.tupletNormal
                << "</normal-notes></time-modification>";
        if (multiStaff) out << "<staff>" << staffNumber << "</staff>";
        // Gathered in a string first, so that a note with no notations gets no empty element. A
        // tie appears twice in MusicXML: as tie for the sound and here as tied for the curve.
        std::string notations;
        if (tieStop) notations += "<tied type=\"stop\"/>";
        if (tieStart) notations += "<tied type=\"start\"/>";
        // Tuplet ends and marks belong to the entry as a whole, so a chord shows them on its first
        // note alone.
        if (k == 0) {
            if (event.tupletStart) notations += "<tuplet type=\"start\"/>";
            if (event.tupletStop) notations += "<tuplet type=\"stop\"/>";
            // In the entry's order: marks in a row share one <articulations>, fermatas stand alone.
            std::string articulations;
            for (const ArticulationMark& mark : event.marks) {
                if (mark.kind == int(FermataKind)) {
                    // A fermata closes the run of articulations before it. Articulation, fermata,
                    // articulation thus gives two articulations elements with the fermata between
                    // them.
                    if (!articulations.empty())
                        notations += "<articulations>" + articulations + "</articulations>";
                    articulations.clear();
                    notations += std::string("<fermata") + (mark.inverted ? " type=\"inverted\"" : "") + ">" +
                                 (mark.shape ? FermataShapes[mark.shape] : "") + "</fermata>";
                } else {
                    articulations += std::string("<") +
                                     (mark.kind >= 0 ? ArticulationKinds[mark.kind] : "other-articulation") +
                                     "/>";
                }
            }
            // Writes the last run, which no fermata closed.
            if (!articulations.empty()) notations += "<articulations>" + articulations + "</articulations>";
        }
        if (!notations.empty()) out << "<notations>" << notations << "</notations>";
        out << "</note>\n";
    }
}

std::string Writer::Write() {
    // Fills parts_, which sizes the plans and drives both loops below, so it has to come first.
    FindParts();
    // Plan everything first: the divisions depend on all durations.
    std::vector<std::vector<std::vector<Event>>> plans(parts_.size());
    for (std::size_t part = 0; part < parts_.size(); ++part) {
        // Emptied for each part but not between measures, so a tie can reach over a barline
        // without leaking into the next part. This relies on the measures being planned in
        // ascending order.
        ties_.clear();
        for (int measure = 1; measure <= document_.MeasureCount(); ++measure) {
            plans[part].push_back(Plan(part, measure));
            // Clef events are passed over because their amount is never written; a direction's
            // offset counts like any duration.
            for (const Event& event : plans[part].back())
                if (event.kind != Event::Kind::Clef) Need(event.amount);
        }
    }

    std::ostringstream out;
    out.imbue(std::locale::classic());  // numbers without grouping, whatever the program's locale
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
           "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
           "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
           "<score-partwise version=\"4.0\">\n"
           "  <defaults><scaling><millimeters>8.4667</millimeters><tenths>40</tenths></scaling></defaults>\n"
           "  <part-list>\n";
    for (std::size_t part = 0; part < parts_.size(); ++part)
        out << "    <score-part id=\"P" << part + 1 << "\"><part-name>" << XmlText(parts_[part].name)
            << "</part-name></score-part>\n";
    out << "  </part-list>\n";

    // Systems and pages as the host lays them out.
    const std::vector<int> systems = SystemStarts(document_);
    // Indexed by the measure number itself, which starts at 1, whereas the plans are indexed from
    // 0.
    const std::vector<std::string> numbers = MeasureNumbers();
    for (std::size_t part = 0; part < parts_.size(); ++part) {
        out << "  <part id=\"P" << part + 1 << "\">\n";
        for (int measure = 1; measure <= document_.MeasureCount(); ++measure) {
            const RecordBytes* record =
                document_.Find(measure_record::Tag, RecordKey::Of(std::uint16_t(measure)));
            out << "    <measure number=\"" << XmlText(numbers[std::size_t(measure)]) << "\"";
            if (Byte(record, score_measure::Flags) & score_measure::Implicit) out << " implicit=\"yes\"";
            const std::int16_t width = document_.MeasureWidth(measure);
            if (width > 0) out << " width=\"" << Tenths(width) << "\"";
            out << ">\n";
            // The binary search needs the system starts in ascending order. Measure 1 gets no
            // print element, as the first page begins there anyway. A system whose index is a
            // multiple of SystemsPerPage opens a page, any other just a new system.
            const auto system = std::lower_bound(systems.begin(), systems.end(), measure);
            if (measure > 1 && system != systems.end() && *system == measure)
                out << ((system - systems.begin()) % SystemsPerPage == 0
                            ? "      <print new-page=\"yes\"/>\n"
                            : "      <print new-system=\"yes\"/>\n");
            // Attributes go ahead of the events, since the durations that follow are counted in
            // the divisions declared here.
            WriteAttributes(out, part, measure);
            for (const Event& event : plans[part][std::size_t(measure - 1)]) WriteEvent(out, event, part);
            out << "    </measure>\n";
        }
        out << "  </part>\n";
    }
    out << "</score-partwise>\n";
    return out.str();
}

}  // namespace musicxml

// The text is assigned only after Write returns, so it stays empty on failure. The handlers run
// from special to general: FractionError is itself a std::exception and would otherwise show its
// own wording. The overflow error from Need reaches the last handler and keeps its message.
ScoreExport ExportScore(const Document& document) {
    ScoreExport result;
    try {
        musicxml::Writer writer(document);
        result.text = writer.Write();
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    } catch (const musicxml::FractionError&) {
        result.error = "the durations cannot be written exactly";
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    return result;
}

FileResult WriteScore(const std::string& path, const Document& document) {
    const ScoreExport score = ExportScore(document);
    // The score is complete in memory before the path is used, so a failed export returns without
    // writing anything.
    if (!score.error.empty()) return FileResult::Failure(path + ": " + score.error);
    return WriteWholeFile(path, score.text);
}

}  // namespace fxhost
