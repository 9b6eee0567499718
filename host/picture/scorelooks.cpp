// The score's looks, from the elements the document kept of it.
#include "picture/scorelooks.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string_view>

#include "document/keptxml.h"
#include "picture/notation.h"

namespace fxhost {

namespace {

// What the part that holds the staff kept of the measure.
const KeptMeasure* PartMeasure(const Document& document, int staff, int measure) {
    // Parts are keyed by their first staff, so the holder is the last key not above the staff:
    // with parts at 1 and 3, staff 2 finds 3 by upper_bound and steps back to 1. An empty map or a
    // staff before the first part gives null.
    const KeptMaterial& kept = document.Kept();
    auto part = kept.parts.upper_bound(staff);
    if (part == kept.parts.begin()) return nullptr;
    return kept.FindMeasure(std::prev(part)->first, measure);
}

BarlineLook LookOf(std::string_view barline, const char* repeatDirection) {
    BarlineLook look;
    if (const std::string_view style = ElementAt(barline, "bar-style"); !style.empty())
        look.style = TextOf(style);
    const std::string_view repeat = ElementAt(barline, "repeat");
    // The dots count only when the repeat faces the side the caller asks about. A missing
    // direction compares unequal, so it gives none.
    look.repeat = !repeat.empty() && AttributeOf(repeat, "direction") == repeatDirection;
    return look;
}

}  // namespace

MeasureBarlines BarlinesOf(const Document& document, int staff, int measure) {
    MeasureBarlines barlines;
    // Set before the kept events are read, so that a right barline kept for the measure still
    // replaces it.
    if (!document.Kept().fromScore && measure == document.MeasureCount()) barlines.end.style = "light-heavy";
    const KeptMeasure* kept = PartMeasure(document, staff, measure);
    if (!kept) return barlines;
    for (const KeptEvent& event : kept->events) {
        if (event.kind != KeptEvent::Kind::Element || ElementName(event.xml) != "barline") continue;
        // MusicXML takes a barline without a location as the right one. A middle barline matches
        // neither test below and is passed over.
        const std::string location = AttributeOf(event.xml, "location").value_or("right");
        // LookOf builds a fresh look, so a barline without a bar-style becomes regular whatever
        // was set before, and the last barline kept for a side wins.
        if (location == "left") barlines.start = LookOf(event.xml, "forward");
        if (location == "right") barlines.end = LookOf(event.xml, "backward");
    }
    return barlines;
}

TimeSymbol TimeSymbolOf(const Document& document, int measure) {
    const KeptMaterial& kept = document.Kept();
    // Only the first part is asked, so its symbol stands for every staff of the measure.
    const KeptMeasure* held =
        kept.parts.empty() ? nullptr : kept.FindMeasure(kept.parts.begin()->first, measure);
    if (!held) return TimeSymbol::Numbers;
    const TimeSignature time = TimeOf(document, measure);
    for (const KeptPiece& piece : held->startAttributes) {
        // The piece's state packs the time it was written for, beats in the high bits: 4/4 is 4 *
        // 65536 + 4 = 262148. Once the records say 3/4 (196612) the piece no longer matches, and
        // the time shows as numbers.
        if (ElementName(piece.xml) != "time" || piece.kind != PieceKind::Shows ||
            piece.state != (time.beats << 16 | time.beatType))
            continue;
        const std::string symbol = AttributeOf(piece.xml, "symbol").value_or("");
        if (symbol == "common") return TimeSymbol::Common;
        if (symbol == "cut") return TimeSymbol::Cut;
    }
    return TimeSymbol::Numbers;
}

bool NoteHidden(const Document& document, const EXENTRY& entry, int note) {
    if (!document.Kept().fromScore) return false;
    // A rest is looked up under id 0 and its notes are not indexed, so the note argument has no
    // effect for it.
    const std::int16_t id = IsRest(entry) ? 0 : entry.notes[note].noteID;
    const KeptSpan pieces = document.Kept().FindNote(entry.entryNumber, id);
    // The first Attributes piece decides. The space before the name in the search keeps a longer
    // name with the same ending from matching.
    for (const KeptPiece* piece = pieces.begin; piece != pieces.end; ++piece)
        if (piece->kind == PieceKind::Attributes)
            return piece->xml.find(" print-object=\"no\"") != std::string_view::npos;
    return false;
}

bool EntryHidden(const Document& document, const EXENTRY& entry) {
    if (IsRest(entry)) return NoteHidden(document, entry, 0);
    // One visible note is enough to keep the entry shown.
    for (int k = 0; k < NoteCount(entry); ++k)
        if (!NoteHidden(document, entry, k)) return false;
    return true;
}

char AccidentalEnclosure(const Document& document, const EXENTRY& entry, int note) {
    if (!document.Kept().fromScore || IsRest(entry)) return 0;
    const KeptSpan pieces = document.Kept().FindNote(entry.entryNumber, entry.notes[note].noteID);
    for (const KeptPiece* piece = pieces.begin; piece != pieces.end; ++piece) {
        if (ElementName(piece->xml) != "accidental") continue;
        const auto yes = [&](const char* name) { return AttributeOf(piece->xml, name) == "yes"; };
        // The first accidental element decides, and brackets win where parentheses are asked for
        // as well.
        if (yes("bracket") || yes("editorial")) return '[';
        // A missing attribute compares unequal to "no", so cautionary="yes" alone gives '(', while
        // parentheses="no" beside it gives 0.
        if (yes("parentheses") || (yes("cautionary") && AttributeOf(piece->xml, "parentheses") != "no"))
            return '(';
        return 0;
    }
    return 0;
}

TupletDisplay TupletDisplayOf(const Document& document, const EXENTRY& entry) {
    TupletDisplay display;
    if (!document.Kept().fromScore) return display;
    const KeptSpan pieces =
        document.Kept().FindNote(entry.entryNumber, IsRest(entry) ? 0 : entry.notes[0].noteID);
    for (const KeptPiece* piece = pieces.begin; piece != pieces.end; ++piece) {
        // The marks are read from the entry's first note, and the first start among them settles
        // the display, even if more tuplets start here.
        if (piece->kind != PieceKind::TupletMark || AttributeOf(piece->xml, "type") != "start") continue;
        display.bracket = AttributeOf(piece->xml, "bracket") != "no";
        display.number = AttributeOf(piece->xml, "show-number").value_or("actual");
        // Stays empty when the score gives no placement, so that "not said" remains distinct from
        // below.
        if (const auto placement = AttributeOf(piece->xml, "placement"))
            display.above = *placement == "above";
        break;
    }
    return display;
}

std::vector<StaffGroup> StaffGroupsOf(const Document& document) {
    const KeptMaterial& kept = document.Kept();
    std::vector<StaffGroup> groups;
    // Holds indexes into groups, which stay valid when the vector grows. Nothing may be erased
    // from groups while they are in use.
    std::map<std::string, std::size_t> open;  // by the group's number
    const int lastStaff = document.SlotCount();
    // Reads the part-group elements listed just before the part that begins at this staff. A start
    // therefore opens on the staff itself, and a stop closes on the one before it.
    const auto take = [&](std::string_view listed, int staff) {
        for (const std::string_view element : ElementsIn(listed)) {
            if (ElementName(element) != "part-group") continue;
            const std::string number = AttributeOf(element, "number").value_or("1");
            const auto found = open.find(number);
            if (AttributeOf(element, "type") == "stop") {
                // A stop whose number is not open is ignored.
                if (found != open.end()) groups[found->second].lastStaff = staff - 1;
                if (found != open.end()) open.erase(found);
                continue;
            }
            if (AttributeOf(element, "type") != "start") continue;
            StaffGroup group;
            group.firstStaff = group.lastStaff = staff;
            const std::string_view symbol = ElementAt(element, "group-symbol");
            group.symbol = symbol.empty() ? "none" : TextOf(symbol);
            if (const std::string_view name = ElementAt(element, "group-name");
                !name.empty() && AttributeOf(name, "print-object") != "no")
                group.name = TextOf(name);
            // Taken before the group enters the open map, so that it doesn't count itself.
            group.depth = int(open.size());
            open[number] = groups.size();
            groups.push_back(group);
        }
    };
    for (auto part = kept.parts.begin(); part != kept.parts.end(); ++part) {
        // Groups listed before the part are taken first, so they precede the part's own brace and
        // count towards its depth.
        take(part->second.listedBefore, part->first);
        const auto next = std::next(part);
        // A part ends one staff before the next begins: with parts at 1 and 3 and three staves,
        // the first spans 1 to 2 and gets a brace, the second only 3 and gets none.
        const int last = next == kept.parts.end() ? lastStaff : next->first - 1;
        if (last > part->first) groups.push_back({part->first, last, "brace", "", int(open.size())});
    }
    // One past the last staff, so that a stop listed after the last part ends its group on the
    // last staff.
    take(kept.listedAfter, lastStaff + 1);
    // A group left open runs to the last staff.
    for (const auto& [number, index] : open) groups[index].lastStaff = lastStaff;
    // Done last, when the indexes in the open map are no longer needed.
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [](const StaffGroup& group) {
                                    // The range is empty when a group starts and stops in the same
                                    // listing: at staff 3 it would run from 3 to 2.
                                    return group.symbol == "none" || group.lastStaff < group.firstStaff;
                                }),
                 groups.end());
    return groups;
}

}  // namespace fxhost
