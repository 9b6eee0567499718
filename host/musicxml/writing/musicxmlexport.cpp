// Writing MusicXML: each measure of each part is first planned as a stream of notes, cursor
// moves, markings and kept elements with exact durations (exportplan.cpp); the divisions are
// then chosen so that all of them are whole numbers, and the streams are written out with the
// score's header, part list and attributes as it kept them.
#include "musicxml/musicxmlexport.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <new>
#include <optional>
#include <stdexcept>

#include "document/hostlayout.h"
#include "musicxml/musicxmlnames.h"
#include "musicxml/scorearchive.h"
#include "musicxml/writing/scorewriter.h"
#include "output/outputfile.h"
#include "output/textformat.h"

namespace fxhost {

namespace musicxml {

// The inside of a <clef> element: its sign, line and octave change.
void WriteClefShape(XmlOut& out, const ClefShape& shape) {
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
    if (shape.line > 0) out << "<line>" << shape.line << "</line>";
    if (shape.octave) out << "<clef-octave-change>" << shape.octave << "</clef-octave-change>";
}

// Makes the divisions fine enough for a duration of `edu`.
void Writer::Need(Fraction edu) {
    const Fraction quarters = edu * Make(1, 1024);
    const std::int64_t den = quarters.den;
    divisions_ = fraction_detail::Mul(divisions_ / std::gcd(divisions_, den), den);
    if (divisions_ > 100000000)
        throw std::overflow_error("the durations need more divisions than can be written");
}

std::string Writer::Divisions(Fraction edu) const {
    return std::to_string(Round(edu * Make(divisions_, 1024)));
}

// Whether the duration lies within an EDU of a whole number of the score's divisions, as the
// durations of a score whose divisions do not divide a quarter's EDU are read: a third of a
// quarter is 341 EDU, written 1 of 3 again. A cursor move that rounds to nothing is one EDU the
// reading's rounding made, and is not written.
bool Writer::FitsTheScoresDivisions(const Event& event) const {
    const std::int64_t divisions = kept_.divisions;
    const std::int64_t count = Round(event.amount * Make(divisions, 1024));
    const Fraction off = event.amount - Make(count * 1024, divisions);
    return !(off < Fraction{-1, 1}) && !(Fraction{1, 1} < off) &&
           (count != 0 || event.kind != Event::Kind::Entry);
}

// The written durations are rounded one by one, so a cursor move goes from where they took the
// cursor to where its exact target rounds: the moves of a measure then add up as its times do,
// and no backup goes back before the measure's start. Notes of 103 divisions each (109.87 EDU)
// after three of them stand at 309, and a backup to the start is 309, not the 330 EDU rounded.
void Writer::AlignMoves(std::vector<Event>& events) const {
    const Fraction perEdu = Make(divisions_, 1024);
    Fraction exact;
    std::int64_t written = 0;
    for (Event& event : events) {
        if (event.kind == Event::Kind::Entry) {
            exact = exact + event.amount;
            written += Round(event.amount * perEdu);
            continue;
        }
        if (event.kind != Event::Kind::Forward && event.kind != Event::Kind::Backup) continue;
        exact = event.kind == Event::Kind::Forward ? exact + event.amount : exact - event.amount;
        const std::int64_t target = Round(exact * perEdu), count = target - written;
        if (count < 0) event.kind = Event::Kind::Backup;
        if (count > 0 && event.kind == Event::Kind::Backup) {
            event.kind = Event::Kind::Forward;
            event.inLayer = false;
        }
        event.amount = Make((count < 0 ? -count : count) * 1024, divisions_);
        written = target;
    }
}

void Writer::FindLayoutsAsRead() {
    laidOutAsRead_.assign(std::size_t(document_.MeasureCount()) + 1, false);
    for (int measure = 1; measure <= document_.MeasureCount() && std::size_t(measure) < kept_.layouts.size();
         ++measure) {
        const KeptMaterial::Layout& layout = kept_.layouts[std::size_t(measure)];
        const Document::BeatChart* chart = document_.FindBeatChart(measure);
        laidOutAsRead_[std::size_t(measure)] = layout.width == document_.MeasureWidth(measure) &&
                                               layout.chart == (chart ? chart->generation : 0);
    }
}

bool Writer::LaidOutAsRead(int measure) const {
    return measure >= 1 && std::size_t(measure) < laidOutAsRead_.size() &&
           laidOutAsRead_[std::size_t(measure)];
}

int Writer::VoiceOf(const Event& event, std::size_t part) const {
    const int staff = parts_[part].staves[std::size_t(event.staffIndex)];
    const auto kept = kept_.voices.find({staff, event.layer});
    return kept != kept_.voices.end() ? kept->second : event.staffIndex * 4 + event.layer + 1;
}

std::pair<int, bool> Writer::WrittenKey(std::size_t part, int measure) const {
    const std::int16_t key = KeyOf(measure);
    const int fifths = std::int8_t(std::uint16_t(key) & key_signature::FifthsBits) +
                       staves_.at(parts_[part].staves.front()).transposition.alteration;
    return {fifths, ((std::uint16_t(key) >> key_signature::ModeShift) & 0xFF) == key_signature::MinorMode};
}

void Writer::WriteKey(XmlOut& out, std::size_t part, int measure) {
    const auto [fifths, minor] = WrittenKey(part, measure);
    out << "<key><fifths>" << fifths << "</fifths><mode>" << (minor ? "minor" : "major") << "</mode></key>";
}

// The children of an attributes block, a line each.
class AttributeLines {
public:
    void Line(std::string_view xml) {
        if (!xml.empty()) body << "        " << xml << "\n";
    }
    void Own(KeptSpan range) {
        for (const KeptPiece* piece = range.begin; piece != range.end; ++piece)
            if (piece->kind == PieceKind::Own) Line(piece->xml);
    }
    // Kept pieces that show a value of the records, written while it holds; whether any was.
    bool Shown(KeptSpan range, std::int32_t state) {
        bool any = false;
        for (const KeptPiece* piece = range.begin; piece != range.end; ++piece)
            if (piece->kind == PieceKind::Shows && piece->state == state) {
                Line(piece->xml);
                any = true;
            }
        return any;
    }

    XmlOut body;
};

// An attributes block: what the records say is new where it stands (at the measure's start:
// the divisions, a changed key or time, the staves, clefs and transpositions of the first
// measure; clef changes), with the children the score kept, each as the score wrote it while
// it shows what the records hold.
void Writer::WriteAttributes(XmlOut& out, const Event& event, std::size_t part, int measure) {
    const Part& members = parts_[part];
    const bool first = event.opens && measure == 1;
    const std::int16_t key = KeyOf(measure);
    const auto time = TimeOf(measure);
    const bool keyChanged = event.opens && (first || key != KeyOf(measure - 1));
    const bool timeChanged = event.opens && time.first > 0 && (first || time != TimeOf(measure - 1));

    AttributeLines lines;
    Slots slots(event.pieces);
    lines.Own(slots.Take(AttributeSlot::Footnote));
    lines.Own(slots.Take(AttributeSlot::Level));
    if (const KeptSpan divisions = slots.Take(AttributeSlot::Divisions); first || !divisions.empty())
        lines.Line("<divisions>" + std::to_string(divisions_) + "</divisions>");
    const KeptSpan keys = slots.Take(AttributeSlot::Key);
    lines.Own(keys);
    // A key change within a measure is held by the next measure's record: it is written where it
    // stood while that record holds it, and not again where the next measure starts.
    const bool within = !event.opens && measure < document_.MeasureCount();
    const auto [writtenFifths, minor] = WrittenKey(part, within ? measure + 1 : measure);
    const bool keyShown = lines.Shown(keys, WrittenKeyState(writtenFifths, minor));
    if (within && keyShown) keyWrittenAhead_ = {part, measure + 1};
    if (!keyShown && keyChanged && keyWrittenAhead_ != std::make_pair(part, measure)) {
        XmlOut written;
        WriteKey(written, part, measure);
        lines.Line(written.Text());
    }
    const KeptSpan times = slots.Take(AttributeSlot::Time);
    lines.Own(times);
    if (!lines.Shown(times, time.first << 16 | time.second) && timeChanged)
        lines.Line("<time><beats>" + std::to_string(time.first) + "</beats><beat-type>" +
                   std::to_string(time.second) + "</beat-type></time>");
    if (const KeptSpan staves = slots.Take(AttributeSlot::Staves);
        (first && members.staves.size() > 1) || !staves.empty())
        lines.Line("<staves>" + std::to_string(members.staves.size()) + "</staves>");
    lines.Own(slots.Take(AttributeSlot::PartSymbol));
    lines.Own(slots.Take(AttributeSlot::Instruments));
    WriteAttributeClefs(lines, event, part, first, slots.Take(AttributeSlot::Clef));
    lines.Own(slots.Take(AttributeSlot::StaffDetails));
    WriteTranspositions(lines, part, first, slots.Take(AttributeSlot::Transpose));
    lines.Own(slots.Take(AttributeSlot::ForPart));
    lines.Own(slots.Take(AttributeSlot::Directive));
    lines.Own(slots.Take(AttributeSlot::MeasureStyle));
    if (!lines.body.empty()) out << "      <attributes>\n" << lines.body.Text() << "      </attributes>\n";
}

// Clefs: those the records set here, each as a kept clef that names its staff (or all) shows
// it; then kept clefs that say again the clef in force.
void Writer::WriteAttributeClefs(AttributeLines& lines, const Event& event, std::size_t part, bool first,
                                 KeptSpan keptClefs) {
    const Part& members = parts_[part];
    const bool multiStaff = members.staves.size() > 1;
    std::vector<std::pair<int, int>> clefs;
    if (first)
        for (std::size_t index = 0; index < members.staves.size(); ++index)
            clefs.emplace_back(int(index), staves_[members.staves[index]].initialClef);
    clefs.insert(clefs.end(), event.clefs.begin(), event.clefs.end());
    std::vector<const KeptPiece*> written;
    const auto ShapeCodeOf = [&](int clef) {
        const ClefShape shape = ShapeOf(clef);
        return ClefShapeCode(shape.sign, shape.line, shape.octave);
    };
    // The clef each staff has once the block is read, where the block says it.
    std::vector<int> after(event.clefsInForce);
    after.resize(members.staves.size(), -1);
    for (const auto& [staffIndex, clef] : clefs) after[std::size_t(staffIndex)] = clef;
    // A kept clef says the clef in force on a staff it names while the clef's definition still
    // looks as the kept one does. One that names no staff sets every staff of the part, so it
    // says only a clef that every staff has after the block.
    const auto covers = [&](const KeptPiece& piece, int staffIndex, int clef) {
        const int number = ClefStateStaff(piece.state);
        const bool everyStaff =
            number != 0 || std::all_of(after.begin(), after.end(), [&](int each) { return each == clef; });
        return (number == 0 || number == staffIndex + 1) && everyStaff &&
               ClefStateIndex(piece.state) == clef && ClefStateShape(piece.state) == ShapeCodeOf(clef);
    };
    std::vector<const KeptPiece*> keptOf;
    for (const auto& [staffIndex, clef] : clefs) {
        keptOf.push_back(nullptr);
        for (const KeptPiece* piece = keptClefs.begin; piece != keptClefs.end && !keptOf.back(); ++piece)
            if (piece->kind == PieceKind::Shows && covers(*piece, staffIndex, clef)) keptOf.back() = piece;
    }
    for (std::size_t i = 0; i < clefs.size(); ++i) {
        const auto& [staffIndex, clef] = clefs[i];
        const KeptPiece* kept = keptOf[i];
        if (kept) {
            // A kept clef that says the clefs of several staves goes where the last of them
            // stands, after the clefs it follows on each.
            if (std::find(keptOf.begin() + std::ptrdiff_t(i) + 1, keptOf.end(), kept) != keptOf.end())
                continue;
            if (std::find(written.begin(), written.end(), kept) == written.end()) {
                lines.Line(kept->xml);
                written.push_back(kept);
            }
            continue;
        }
        XmlOut clefText;
        clefText << "<clef" << (multiStaff ? " number=\"" + std::to_string(staffIndex + 1) + "\"" : "")
                 << ">";
        WriteClefShape(clefText, ShapeOf(clef));
        clefText << "</clef>";
        lines.Line(clefText.Text());
    }
    for (const KeptPiece* piece = keptClefs.begin; piece != keptClefs.end; ++piece) {
        if (std::find(written.begin(), written.end(), piece) != written.end()) continue;
        for (std::size_t index = 0; index < event.clefsInForce.size(); ++index)
            if (covers(*piece, int(index), event.clefsInForce[index])) {
                lines.Line(piece->xml);
                break;
            }
    }
}

// Transpositions, sounding minus written as MusicXML counts it: kept ones while they say what
// the staff they name holds, else the records' in the first measure.
void Writer::WriteTranspositions(AttributeLines& lines, std::size_t part, bool first, KeptSpan transposes) {
    const Part& members = parts_[part];
    bool transposed = false;
    for (const KeptPiece* piece = transposes.begin; piece != transposes.end; ++piece) {
        const std::size_t index = std::size_t(std::max((piece->state >> 16) - 1, 0));
        if (index < members.staves.size() &&
            staves_[members.staves[index]].transpositionWord == std::uint16_t(piece->state & 0xFFFF)) {
            lines.Line(piece->xml);
            transposed = true;
        }
    }
    if (!first || transposed) return;
    const StaffInfo& lead = staves_[members.staves.front()];
    bool same = true;
    for (int staff : members.staves) {
        const StaffTransposition& t = staves_[staff].transposition;
        same =
            same && t.interval == lead.transposition.interval && t.chromatic == lead.transposition.chromatic;
    }
    for (std::size_t index = 0; index < members.staves.size(); ++index) {
        const StaffTransposition& t = staves_[members.staves[index]].transposition;
        if ((t.interval == 0 && t.chromatic == 0) || (same && index > 0)) continue;
        const int diatonic = -t.interval, chromatic = -t.chromatic;
        const int octaves = diatonic / 7;
        XmlOut transpose;
        transpose << "<transpose" << (same ? "" : " number=\"" + std::to_string(index + 1) + "\"")
                  << "><diatonic>" << diatonic - 7 * octaves << "</diatonic><chromatic>"
                  << chromatic - 12 * octaves << "</chromatic>";
        if (octaves) transpose << "<octave-change>" << octaves << "</octave-change>";
        transpose << "</transpose>";
        lines.Line(transpose.Text());
    }
}

void Writer::WriteEvent(XmlOut& out, const Event& event, std::size_t part, int measure) {
    const bool multiStaff = parts_[part].staves.size() > 1;
    const std::string staffNumber = std::to_string(event.staffIndex + 1);
    switch (event.kind) {
        case Event::Kind::Backup:
            if (Divisions(event.amount) == "0") return;
            out << "      <backup><duration>" << Divisions(event.amount) << "</duration></backup>\n";
            return;
        case Event::Kind::Forward:
            if (Divisions(event.amount) == "0") return;
            out << "      <forward><duration>" << Divisions(event.amount) << "</duration>";
            if (event.inLayer) {
                out << "<voice>" << VoiceOf(event, part) << "</voice>";
                if (multiStaff) out << "<staff>" << staffNumber << "</staff>";
            }
            out << "</forward>\n";
            return;
        case Event::Kind::Clef: {
            const ClefShape shape = ShapeOf(event.clef);
            // Laid out as an attributes block the score kept is written, which it is once read.
            out << "      <attributes>\n        <clef"
                << (multiStaff ? " number=\"" + staffNumber + "\"" : "") << ">";
            WriteClefShape(out, shape);
            out << "</clef>\n      </attributes>\n";
            return;
        }
        case Event::Kind::Kept:
            out << "      " << (event.xml.empty() ? std::string_view(event.text) : event.xml) << "\n";
            return;
        case Event::Kind::Attributes:
            WriteAttributes(out, event, part, measure);
            return;
        case Event::Kind::Direction: {
            out << "      <direction><direction-type>";
            if (!event.dynamics)
                out << "<words>" << XmlText(event.text) << "</words>";
            else if (std::any_of(std::begin(DynamicsMarks), std::end(DynamicsMarks),
                                 [&](const char* mark) { return event.text == mark; }))
                out << "<dynamics><" << event.text << "/></dynamics>";
            else
                out << "<dynamics><other-dynamics>" << XmlText(event.text) << "</other-dynamics></dynamics>";
            out << "</direction-type>";
            if (event.amount.num != 0) out << "<offset>" << Divisions(event.amount) << "</offset>";
            if (multiStaff) out << "<staff>" << staffNumber << "</staff>";
            out << "</direction>\n";
            return;
        }
        case Event::Kind::Entry:
            break;
    }
    WriteEntry(out, event, part, measure);
}

// The score's header as it was kept, with the writer named; the part list with each part's
// name as the records hold it.
void Writer::WriteHeader(XmlOut& out) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
           "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
           "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
           "<score-partwise version=\"4.0\""
        << kept_.namespaces << ">\n";
    if (!kept_.header.empty()) out << "  " << kept_.header << "\n";
    out << "  <identification>" << kept_.identification << "<encoding><software>fxhost</software></encoding>"
        << kept_.identificationAfter << "</identification>\n";
    // Defaults of the host's own for a document of its own; a score keeps its own, or none.
    if (!kept_.fromScore)
        out << "  <defaults><scaling><millimeters>8.4667</millimeters><tenths>40</tenths></scaling>"
               "</defaults>\n";
    else if (!kept_.defaults.empty())
        out << "  " << kept_.defaults << "\n";
    if (!kept_.credits.empty()) out << "  " << kept_.credits << "\n";
    out << "  <part-list>\n";
    for (std::size_t part = 0; part < parts_.size(); ++part) {
        const auto found = kept_.parts.find(parts_[part].staves.front());
        const KeptPart* kept = found == kept_.parts.end() ? nullptr : &found->second;
        if (kept && !kept->listedBefore.empty()) out << "    " << kept->listedBefore << "\n";
        out << "    <score-part id=\"" << XmlText(ids_[part]) << "\">";
        Slots slots(kept ? &kept->listing : nullptr);
        const auto own = [&](KeptSpan range) {
            for (const KeptPiece* piece = range.begin; piece != range.end; ++piece) out << piece->xml;
        };
        own(slots.Take(ListingSlot::Identification));
        own(slots.Take(ListingSlot::PartLink));
        const KeptSpan name = slots.Take(ListingSlot::PartName);
        if (!name.empty() && name.begin->state == Hash().Add(parts_[part].name).Value())
            out << name.begin->xml;
        else
            out << "<part-name>" << XmlText(parts_[part].name) << "</part-name>";
        for (ListingSlot slot = ListingSlot::PartNameDisplay; slot <= ListingSlot::MidiInstrument;
             slot = ListingSlot(SlotOf(slot) + 1))
            own(slots.Take(slot));
        out << "</score-part>\n";
    }
    if (!kept_.listedAfter.empty()) out << "    " << kept_.listedAfter << "\n";
    out << "  </part-list>\n";
}

void Writer::WriteMeasureStart(XmlOut& out, std::size_t part, int measure, const std::string& number) {
    const KeptMeasure* kept = kept_.FindMeasure(parts_[part].staves.front(), measure);
    const RecordBytes* record = document_.Find(measure_record::Tag, RecordKey::Of(std::uint16_t(measure)));
    const bool ownNumber = kept && !kept->number.empty() && kept->numberShown == number;
    out << "    <measure number=\"" << XmlText(ownNumber ? kept->number : number) << "\"";
    if (Byte(record, score_measure::Flags) & score_measure::Implicit) out << " implicit=\"yes\"";
    // The width as the score gave it (or none) while the measure is laid out as read.
    const std::int16_t width = document_.MeasureWidth(measure);
    if (!LaidOutAsRead(measure)) {
        if (width > 0) out << " width=\"" << Tenths(width) << "\"";
    } else if (kept && !kept->width.empty()) {
        out << " width=\"" << XmlText(kept->width) << "\"";
    }
    if (kept) out << kept->attributes;
    out << ">\n";
}

std::string Writer::Write() {
    FindParts();
    // Each part keeps the score's id where it has one of its own.
    for (std::size_t part = 0; part < parts_.size(); ++part) {
        const auto kept = kept_.parts.find(parts_[part].staves.front());
        std::string id = kept == kept_.parts.end() ? "" : kept->second.id;
        if (id.empty() || std::find(ids_.begin(), ids_.end(), id) != ids_.end()) id.clear();
        ids_.push_back(id);
    }
    for (std::size_t part = 0, made = 0; part < parts_.size(); ++part)
        while (ids_[part].empty()) {
            const std::string id = "P" + std::to_string(++made);
            if (std::find(ids_.begin(), ids_.end(), id) == ids_.end()) ids_[part] = id;
        }
    systems_ = SystemStarts(document_);
    FindLayoutsAsRead();
    // Plan everything first: the divisions depend on all durations. Past a budget of events, a
    // measure's plan is not held but made again as it is written, from the state it was first
    // made in, so that a score that keeps an element at nearly every time does not hold plans
    // many times its size.
    constexpr std::size_t HeldEvents = std::size_t(1) << 19;
    std::vector<std::vector<PlannedMeasure>> plans(parts_.size());
    std::size_t held = 0;
    bool fitTheScoresDivisions = kept_.divisions > 0;
    for (std::size_t part = 0; part < parts_.size(); ++part) {
        ties_.clear();
        for (int measure = 1; measure <= document_.MeasureCount(); ++measure) {
            PlannedMeasure planned;
            if (held >= HeldEvents) planned.state = PlanState{ties_, clefs_};
            planned.events = Plan(part, measure);
            for (const Event& event : planned.events)
                if (Moves(event)) {
                    Need(event.amount);
                    fitTheScoresDivisions = fitTheScoresDivisions && FitsTheScoresDivisions(event);
                }
            held += planned.events.size();
            if (planned.state) std::vector<Event>().swap(planned.events);
            plans[part].push_back(std::move(planned));
        }
    }

    // The score's own divisions where they are fine enough for every duration, or where its
    // durations were read from them.
    if (kept_.divisions > 0 && kept_.divisions <= 100000000 &&
        (kept_.divisions % divisions_ == 0 || fitTheScoresDivisions))
        divisions_ = kept_.divisions;

    for (auto& part : plans)
        for (PlannedMeasure& planned : part) AlignMoves(planned.events);

    XmlOut out;
    WriteHeader(out);

    const std::vector<std::string> numbers = MeasureNumberTexts(document_);
    for (std::size_t part = 0; part < parts_.size(); ++part) {
        out << "  <part id=\"" << XmlText(ids_[part]) << "\">\n";
        for (int measure = 1; measure <= document_.MeasureCount(); ++measure) {
            WriteMeasureStart(out, part, measure, numbers[std::size_t(measure)]);
            PlannedMeasure& planned = plans[part][std::size_t(measure - 1)];
            if (planned.state) {
                ties_ = std::move(planned.state->ties);
                clefs_ = std::move(planned.state->clefs);
                planned.events = Plan(part, measure);
                AlignMoves(planned.events);
            }
            for (const Event& event : planned.events) WriteEvent(out, event, part, measure);
            if (planned.state) std::vector<Event>().swap(planned.events);
            out << "    </measure>\n";
        }
        out << "  </part>\n";
    }
    out << "</score-partwise>\n";
    return out.Take();
}

}  // namespace musicxml

ScoreExport ExportScore(const Document& document) {
    ScoreExport result;
    std::string message;
    try {
        musicxml::Writer writer(document);
        result.text = writer.Write();
        return result;
    } catch (const std::bad_alloc&) {
        message = "out of memory";
    } catch (const musicxml::FractionError&) {
        message = "the durations cannot be written exactly";
    } catch (const std::exception& error) {
        message = error.what();
    }
    ScoreExport failed;
    static_cast<Result&>(failed) = Result::Unwritable(std::move(message));
    return failed;
}

Result WriteScore(const std::string& path, const Document& document) {
    const ScoreExport score = ExportScore(document);
    if (!score) return Result::Unwritable(path + ": " + score.message);
    std::string extension = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".mxl") return WriteWholeFile(path, score.text);
        // Compressed scores are made with the archive library the reader uses, where it is built.
#ifdef FXHOST_READS_SCORES
    std::string archive;
    try {
        archive = musicxml::Pack(score.text);
    } catch (const std::bad_alloc&) {
        return Result::Unwritable(path + ": out of memory");
    } catch (const std::exception& error) {
        return Result::Unwritable(path + ": " + error.what());
    }
    return WriteWholeFile(path, archive);
#else
    return Result::Unwritable(path + ": writing compressed scores is not part of this build");
#endif
}

}  // namespace fxhost
