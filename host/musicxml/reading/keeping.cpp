// Keeping what a score holds beyond the records, as the score wrote it: its header and part
// listing, and the elements of each measure at their place (barlines, chord symbols, prints,
// sounds, directions, attributes), to be written back where they stood.
#include <algorithm>

#include "musicxml/reading/scorereader.h"
#include "output/textformat.h"

namespace fxhost::musicxml {

namespace {

// The index of `name` in a list of names; -1 when it is not there.
template <std::size_t N>
int SlotIn(const std::string_view (&names)[N], const char* name) {
    for (std::size_t i = 0; i < N; ++i)
        if (NameIs(name, names[i])) return int(i);
    return -1;
}

void SetTime(KeptEvent& event, const Fraction& cursor) {
    const Fraction edu = cursor * Whole(EduPerQuarter);
    event.timeNum = edu.num;
    event.timeDen = edu.den;
}

}  // namespace

void Reader::KeepHeader() {
    KeptMaterial& kept = score_.read.kept;
    kept.fromScore = true;
    // Kept elements may use the prefixes the root declares (xlink:href), so the declarations go
    // back on the root.
    for (const pugi::xml_attribute& attribute : root_.attributes()) {
        const std::string_view name = attribute.name();
        if (name == "xmlns" || name.rfind("xmlns:", 0) == 0)
            kept.namespaces += " " + std::string(name) + "=\"" + XmlText(attribute.value()) + "\"";
    }
    ForEachElement(root_, [&](const pugi::xml_node& child, const char* name) {
        if (Named(name, {"work", "movement-number", "movement-title"})) {
            score_.read.kept.header += score_.Raw(child);
        } else if (Named(name, {"identification"})) {
            // Who wrote the file is the writer's to say; creators and rights come before it.
            ForEachElement(child, [&](const pugi::xml_node& part, const char* partName) {
                if (Named(partName, {"encoding"})) return;
                (Named(partName, {"creator", "rights"}) ? score_.read.kept.identification
                                                        : score_.read.kept.identificationAfter) +=
                    score_.Raw(part);
            });
        } else if (Named(name, {"defaults"})) {
            score_.read.kept.defaults = std::string(score_.Raw(child));
        } else if (Named(name, {"credit"})) {
            score_.read.kept.credits += score_.Raw(child);
        } else if (Named(name, {"part-list"})) {
            std::string before;
            ForEachElement(child, [&](const pugi::xml_node& listed, const char* listedName) {
                if (!Named(listedName, {"score-part"})) {
                    before += score_.Raw(listed);
                    return;
                }
                const std::string_view id = listed.attribute("id").value();
                for (ListedPart& part : parts_)
                    if (part.id == id) KeepListing(part, listed, before);
            });
            score_.read.kept.listedAfter = std::move(before);
        }
    });
}

void Reader::KeepListing(ListedPart& part, const pugi::xml_node& scorePart, std::string& listedBefore) {
    part.kept.id = part.id;
    part.kept.listedBefore = std::move(listedBefore);
    listedBefore.clear();
    ForEachElement(scorePart, [&](const pugi::xml_node& child, const char* name) {
        KeptPiece piece{std::uint8_t(std::max(SlotIn(ListingNames, name), 0)), PieceKind::Own, 0,
                        score_.Lasting(score_.Raw(child))};
        // An instrument's device and MIDI details come in pairs, one instrument after another:
        // they share a slot, which keeps them in their order.
        if (piece.slot == SlotOf(ListingSlot::MidiInstrument)) piece.slot = SlotOf(ListingSlot::MidiDevice);
        if (piece.slot == SlotOf(ListingSlot::PartName)) {
            piece.kind = PieceKind::Shows;
            piece.state = Hash().Add(Shown(Text(child))).Value();
        }
        part.kept.listing.push_back(std::move(piece));
    });
}

void PartReader::StartKeptMeasure(const pugi::xml_node& node, int measure) {
    musicSeen_ = false;
    opened_ = false;
    lastMusic_ = 0;
    measureEvents_.clear();
    if (!node.first_attribute()) return;
    KeptMeasure& kept = score_.read.kept.Measure(part_.firstStaff, measure + 1);
    kept.attributes = AttributesText(node, {"number", "width", "implicit"});
    if (const pugi::xml_attribute number = node.attribute("number")) kept.number = number.value();
    if (const pugi::xml_attribute width = node.attribute("width")) kept.width = width.value();
}

namespace {

// The staff an element names in its <staff>, counted in the document; the part's first staff
// when it names none or one the part does not have.
int StaffNamed(const pugi::xml_node& element, int firstStaff, int staves) {
    const auto number = ParseDecimal(Text(element.child("staff")));
    return number && number->den == 1 && number->num >= 1 && number->num <= staves
               ? firstStaff + int(number->num) - 1
               : firstStaff;
}

}  // namespace

void PartReader::KeepEvent(const pugi::xml_node& element, const Fraction& cursor) {
    MeasureEvent kept;
    kept.staff = StaffNamed(element, part_.firstStaff, part_.staves);
    kept.event.kind = KeptEvent::Kind::Element;
    kept.event.place = musicSeen_ || opened_ ? KeptPlace::Among : KeptPlace::Leading;
    SetTime(kept.event, cursor);
    kept.event.xml = Lasting(Raw(element));
    measureEvents_.push_back(std::move(kept));
}

void PartReader::KeepDirection(const pugi::xml_node& direction, const Fraction& cursor,
                               std::size_t firstExpression) {
    // Kept as any element is, then told as a direction with the expressions it shows.
    KeepEvent(direction, cursor);
    MeasureEvent& kept = measureEvents_.back();
    kept.event.kind = KeptEvent::Kind::Direction;
    std::vector<std::uint32_t>& hashes = score_.read.kept.expressionHashes;
    kept.event.firstExpression = std::uint32_t(hashes.size());
    for (std::size_t i = firstExpression; i < model_.expressions.size(); ++i) {
        const Expression& shown = model_.expressions[i];
        hashes.push_back(ExpressionHash(shown.position, shown.staff, shown.dynamics, shown.text));
    }
    kept.event.expressionCount = std::uint32_t(hashes.size()) - kept.event.firstExpression;
    if (kept.event.expressionCount != 0) {
        // What stays once its words and dynamics are written on their own: its other direction
        // types with the rest of it, or, with none, its sounds.
        std::string types, others, sounds;
        ForEachElement(direction, [&](const pugi::xml_node& child, const char* name) {
            if (Named(name, {"direction-type"})) {
                bool shown = true;
                ForEachElement(child, [&](const pugi::xml_node&, const char* typeName) {
                    if (!Named(typeName, {"words", "dynamics"})) shown = false;
                });
                if (!shown) types += Raw(child);
            } else {
                others += Raw(child);
                if (Named(name, {"sound"})) sounds += Raw(child);
            }
        });
        kept.event.remainder = Lasting(types.empty() ? sounds
                                                     : "<direction" + AttributesText(direction) + ">" +
                                                           types + others + "</direction>");
    }
}

// The key the records hold, as the part writes it from them: within seven, transposed by the
// part's first staff as its record has it. So a key is written as the score wrote it (beyond
// seven, on a staff of its own, after a change of transposition) while the records still hold
// the key read there. A key that sets no key in force shows one the records never write.
std::int32_t PartReader::HeldKeyState(const std::optional<Key>& key) const {
    if (!key) return -1;
    const auto& record = model_.staves[std::size_t(part_.firstStaff - 1)].transposition;
    const int shift = record ? KeyShift(*record) : 0;
    return WrittenKeyState(WithinSeven(key->fifths) + shift, key->minor);
}

void PartReader::KeepAttributes(const pugi::xml_node& attributes, int measure, const Fraction& cursor) {
    KeptPieces pieces;
    const Measure& model = model_.measures[std::size_t(measure)];
    bool keyed = false;

    ForEachElement(attributes, [&](const pugi::xml_node& child, const char* name) {
        KeptPiece piece{std::uint8_t(std::max(SlotIn(AttributeNames, name), 0)), PieceKind::Own, 0,
                        Lasting(Raw(child))};
        const auto number = ParseDecimal(child.attribute("number").value());
        const int staff = number && number->den == 1 && number->num >= 1 && number->num <= part_.staves
                              ? int(number->num)
                              : 0;
        switch (AttributeSlot(piece.slot)) {
            case AttributeSlot::Divisions:
                // The score's divisions are written again where they are fine enough.
                if (!score_.divisionsSeen)
                    score_.read.kept.divisions = divisions_.den == 1 ? divisions_.num : 0;
                if (score_.read.kept.divisions != divisions_.num || divisions_.den != 1)
                    score_.read.kept.divisions = 0;
                score_.divisionsSeen = true;
                [[fallthrough]];
            case AttributeSlot::Staves:
                // Written anew where the score wrote them.
                piece.kind = PieceKind::Marker;
                piece.xml = {};
                break;
            case AttributeSlot::Key:
                // A key of the records shows while they hold the key read here; any other is kept
                // as written.
                keyed = true;
                if (child.child("fifths")) {
                    piece.kind = PieceKind::Shows;
                    piece.state = HeldKeyState(cursor == Fraction{} ? model.key : model.laterKey);
                }
                break;
            case AttributeSlot::Time:
                if (child.child("beats") && model.time) {
                    piece.kind = PieceKind::Shows;
                    piece.state = model.time->first << 16 | model.time->second;
                }
                break;
            case AttributeSlot::Clef: {
                piece.kind = PieceKind::Shows;
                const ClefShape shape = ReadClefShape(child);
                piece.state = ClefState(staff, ClefShapeCode(shape.sign, shape.line, shape.octave),
                                        model_.ClefIndex(shape));
                break;
            }
            case AttributeSlot::Transpose: {
                // The staff's record holds its first transposition: a change is written where it
                // stood while the record is as read.
                const int first = std::max(staff, 1);
                const auto& record = model_.staves[std::size_t(part_.firstStaff + first - 2)].transposition;
                if (!record) return;
                const Transposition& now = *record;
                const int interval = -now.diatonic;
                piece.kind = PieceKind::Shows;
                piece.state = staff << 16 | PackTransposition(interval, 7 * -now.chromatic - 12 * interval);
                break;
            }
            default:
                break;
        }
        pieces.push_back(std::move(piece));
    });
    // The measure's first block, before any note, opens it; any other stands at its time. A
    // score that starts without a key stays without one while it is in C.
    if (measure == 0 && !opened_ && !musicSeen_ && !keyed)
        pieces.push_back({SlotOf(AttributeSlot::Key), PieceKind::Shows, 0, {}});
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const KeptPiece& a, const KeptPiece& b) { return a.slot < b.slot; });

    if (!musicSeen_ && !opened_) {
        opened_ = true;
        score_.read.kept.Measure(part_.firstStaff, measure + 1).startAttributes = std::move(pieces);
        return;
    }
    MeasureEvent kept;
    kept.staff = part_.firstStaff;
    kept.event.kind = KeptEvent::Kind::Attributes;
    SetTime(kept.event, cursor);
    kept.event.pieces = std::move(pieces);
    measureEvents_.push_back(std::move(kept));
}

void PartReader::FinishKeptMeasure(int measure) {
    // Most of a measure's elements belong to the part's first staff: its events get their room
    // at once rather than by doubling.
    if (!measureEvents_.empty()) {
        std::vector<KeptEvent>& events = score_.read.kept.Measure(part_.firstStaff, measure + 1).events;
        events.reserve(events.size() + std::size_t(std::count_if(measureEvents_.begin(), measureEvents_.end(),
                                                                 [&](const MeasureEvent& kept) {
                                                                     return kept.staff == part_.firstStaff;
                                                                 })));
    }
    for (std::size_t i = 0; i < measureEvents_.size(); ++i) {
        MeasureEvent& kept = measureEvents_[i];
        if (musicSeen_ && i >= lastMusic_) kept.event.place = KeptPlace::Trailing;
        score_.read.kept.Measure(kept.staff, measure + 1).events.push_back(std::move(kept.event));
    }
    measureEvents_.clear();
}

}  // namespace fxhost::musicxml
