// The score's looks, from the elements the document kept of it.
#include "picture/scorelooks.h"

#include <iterator>
#include <string_view>

#include "document/keptxml.h"
#include "picture/notation.h"

namespace fxhost {

namespace {

// What the part that holds the staff kept of the measure.
const KeptMeasure* PartMeasure(const Document& document, int staff, int measure) {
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
    look.repeat = !repeat.empty() && AttributeOf(repeat, "direction") == repeatDirection;
    return look;
}

}  // namespace

MeasureBarlines BarlinesOf(const Document& document, int staff, int measure) {
    MeasureBarlines barlines;
    if (!document.Kept().fromScore && measure == document.MeasureCount()) barlines.end.style = "light-heavy";
    const KeptMeasure* kept = PartMeasure(document, staff, measure);
    if (!kept) return barlines;
    for (const KeptEvent& event : kept->events) {
        if (event.kind != KeptEvent::Kind::Element || ElementName(event.xml) != "barline") continue;
        const std::string location = AttributeOf(event.xml, "location").value_or("right");
        if (location == "left") barlines.start = LookOf(event.xml, "forward");
        if (location == "right") barlines.end = LookOf(event.xml, "backward");
    }
    return barlines;
}

TimeSymbol TimeSymbolOf(const Document& document, int measure) {
    const KeptMaterial& kept = document.Kept();
    const KeptMeasure* held =
        kept.parts.empty() ? nullptr : kept.FindMeasure(kept.parts.begin()->first, measure);
    if (!held) return TimeSymbol::Numbers;
    const TimeSignature time = TimeOf(document, measure);
    for (const KeptPiece& piece : held->startAttributes) {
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
    const std::int16_t id = IsRest(entry) ? 0 : entry.notes[note].noteID;
    const KeptSpan pieces = document.Kept().FindNote(entry.entryNumber, id);
    for (const KeptPiece* piece = pieces.begin; piece != pieces.end; ++piece)
        if (piece->kind == PieceKind::Attributes)
            return piece->xml.find(" print-object=\"no\"") != std::string_view::npos;
    return false;
}

bool EntryHidden(const Document& document, const EXENTRY& entry) {
    if (IsRest(entry)) return NoteHidden(document, entry, 0);
    for (int k = 0; k < NoteCount(entry); ++k)
        if (!NoteHidden(document, entry, k)) return false;
    return true;
}

}  // namespace fxhost
