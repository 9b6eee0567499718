// Reading the marks a picture draws out of the kept elements of a score.
#include "picture/keptnotation.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "picture/notation.h"

namespace fxhost {

namespace {

// Turns the XML text kept beside a score's records into marks that can be drawn. KeptElements cuts
// a text into a flat list of start tags without nesting, so the readers built on it go by document
// order: what follows a dynamics or metronome tag is taken as its content. NoteMarksOf leads from
// an entry through its kept pieces to AddNoteMarks; MeasureMarksOf works out the time of each kept
// event and passes it to AddDirectionMarks or AddElementMarks. Element names and attributes are
// views into the XML, which must outlive them, while the finished marks own their strings.
void AppendUtf8(std::string& out, unsigned long code) {
    // Zero is also what strtoul gives for a reference without digits, so "&#;" adds nothing, and
    // neither does a number past Unicode's last code point.
    if (code == 0 || code > 0x10FFFF) return;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // The flat sign U+266D takes this branch: its upper 4 bits give E2, the middle 6 give 99
        // and the lowest 6 give AD.
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// XML text with its entity and character references resolved: "A&amp;B" is "A&B".
std::string Decoded(std::string_view text) {
    constexpr std::pair<std::string_view, char> named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An ampersand with no semicolon anywhere after it is not a reference and is copied like
        // an ordinary character.
        const std::size_t end = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        if (end == std::string_view::npos) {
            out += text[i];
            continue;
        }
        const std::string reference(text.substr(i + 1, end - i - 1));
        if (!reference.empty() && reference[0] == '#') {
            const bool hex = reference.size() > 1 && (reference[1] == 'x' || reference[1] == 'X');
            // "#x266D" skips two characters and reads base 16, "#9837" skips one and reads base
            // 10; both give the flat sign.
            AppendUtf8(out, std::strtoul(reference.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10));
        } else {
            // A name that is not in the table adds nothing, so the whole reference drops out of
            // the text.
            for (const auto& [name, character] : named)
                if (reference == name) out += character;
        }
        // Stops on the semicolon, and the loop's own step passes it. What was resolved is not read
        // again, so "&amp;lt;" becomes "&lt;" and not "<".
        i = end;
    }
    return out;
}

// The result is a view into the argument, so it must not outlive that text. Text of blanks alone
// gives an empty view.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Takes the leading number if it lies from 1 to 999: "2" gives 2, while "", "0", "-3" and "1000"
// give the fallback. An end pointer still at the start means no digits were read.
int NumberOr(const std::string& text, int fallback) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && value > 0 && value < 1000 ? int(value) : fallback;
}

bool Among(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view one : names)
        if (name == one) return true;
    return false;
}

bool IsOrnament(std::string_view name) {
    return Among(name, {"trill-mark", "turn", "delayed-turn", "inverted-turn", "delayed-inverted-turn",
                        "vertical-turn", "shake", "mordent", "inverted-mordent", "schleifer", "haydn"});
}

void AddNoteMarks(std::string_view xml, std::vector<NoteMark>& marks) {
    const std::vector<KeptElement> elements = KeptElements(xml);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const KeptElement& element = elements[i];
        if (element.name == "slur") {
            const std::string type = element.Attribute("type");
            // Other types, such as "continue", add nothing, since the drawing joins a start to its
            // stop by number alone.
            if (type != "start" && type != "stop") continue;
            marks.push_back({type == "start" ? NoteMark::Kind::SlurStart : NoteMark::Kind::SlurStop,
                             NumberOr(element.Attribute("number"), 1),
                             element.Attribute("placement"),
                             {}});
        } else if (IsOrnament(element.name)) {
            // The element name travels with the mark because the drawing picks the glyph by it.
            marks.push_back(
                {NoteMark::Kind::Ornament, 1, element.Attribute("placement"), std::string(element.name)});
        } else if (element.name == "dynamics") {
            // Its marks are the elements that follow it: <f/>, <sf/>, or a text of its own.
            NoteMark mark{NoteMark::Kind::Dynamics, 1, element.Attribute("placement"), {}};
            // With no closing tags in the list, the mark ends at the first element that cannot be
            // dynamics. An "f" and a "p" followed by a "slur" give "fp", and the slur is left for
            // the outer loop.
            for (std::size_t k = i + 1; k < elements.size() && !elements[k].name.empty(); ++k) {
                if (elements[k].name == "other-dynamics") {
                    mark.name += elements[k].text;
                } else if (elements[k].name.size() <= 6 &&
                           elements[k].name.find_first_not_of("fmnprsz") == std::string_view::npos) {
                    // The tag name is itself the text to show. The test lets through names of up
                    // to six letters made of f, m, n, p, r, s and z, such as "sfz".
                    mark.name += std::string(elements[k].name);
                } else {
                    break;
                }
                // Moves the outer loop onto the last element taken, so that it goes on with the
                // one that ended the mark.
                i = k;
            }
            // A dynamics element with nothing recognised after it leaves no mark.
            if (!mark.name.empty()) marks.push_back(std::move(mark));
        }
    }
}

// A chord symbol's name as a lead sheet prints it: "C", "Fm7", "B♭7", "E♭/G".
std::string ChordName(const std::vector<KeptElement>& elements) {
    // Matched exactly against the text of the kind element. A kind that is not listed leaves the
    // suffix empty, as "major" does.
    constexpr std::pair<std::string_view, std::string_view> kinds[] = {{"major", ""},
                                                                       {"minor", "m"},
                                                                       {"augmented", "+"},
                                                                       {"diminished", "dim"},
                                                                       {"dominant", "7"},
                                                                       {"major-seventh", "maj7"},
                                                                       {"minor-seventh", "m7"},
                                                                       {"diminished-seventh", "dim7"},
                                                                       {"augmented-seventh", "+7"},
                                                                       {"half-diminished", "m7\u266D5"},
                                                                       {"major-minor", "m(maj7)"},
                                                                       {"major-sixth", "6"},
                                                                       {"minor-sixth", "m6"},
                                                                       {"dominant-ninth", "9"},
                                                                       {"major-ninth", "maj9"},
                                                                       {"minor-ninth", "m9"},
                                                                       {"dominant-11th", "11"},
                                                                       {"major-11th", "maj11"},
                                                                       {"minor-11th", "m11"},
                                                                       {"dominant-13th", "13"},
                                                                       {"major-13th", "maj13"},
                                                                       {"minor-13th", "m13"},
                                                                       {"suspended-second", "sus2"},
                                                                       {"suspended-fourth", "sus4"},
                                                                       {"power", "5"},
                                                                       {"none", "N.C."}};
    // Only the sign counts: "-1" gives a flat, "1" a sharp, and "0" or text that is no number
    // gives nothing.
    const auto alter = [](const std::string& text) -> std::string {
        const int semitones = std::atoi(text.c_str());
        return semitones < 0 ? "\u266D" : semitones > 0 ? "\u266F" : "";
    };
    std::string root, kind, bass;
    for (const KeptElement& element : elements) {
        // A step sets its string and an alteration adds to it, so the step has to come first in
        // the text. Root E, alteration -1, kind "dominant" and bass G come out as "E♭7/G".
        if (element.name == "root-step" || element.name == "function") root = element.text;
        if (element.name == "root-alter") root += alter(element.text);
        if (element.name == "bass-step") bass = "/" + element.text;
        if (element.name == "bass-alter") bass += alter(element.text);
        if (element.name == "kind") {
            // The score's own text for the kind, even an empty one, is what it prints.
            kind = element.Attribute("text");
            // Attribute gives an empty string for a missing attribute as well as for an empty one,
            // so the raw text is searched to tell them apart. On a C of kind "major-seventh",
            // text="" prints "C" and no text attribute prints "Cmaj7".
            if (!kind.empty() || element.attributes.find("text=") != std::string_view::npos) continue;
            for (const auto& [name, shown] : kinds)
                if (element.text == name) kind = std::string(shown);
        }
    }
    // Tested before the root, because this name stands alone and needs none.
    if (kind == "N.C.") return kind;
    // An empty result tells AddElementMarks that there is no chord symbol to add.
    return root.empty() ? std::string() : root + kind + bass;
}

void AddDirectionMarks(const KeptEvent& event, std::int32_t position, std::vector<MeasureMark>& marks) {
    const std::vector<KeptElement> elements = KeptElements(event.xml);
    if (elements.empty()) return;
    // The placement is read from the first element of the text and shared by the marks found after
    // it.
    const std::string placement = elements.front().Attribute("placement");
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const KeptElement& element = elements[i];
        MeasureMark mark;
        mark.position = position;
        mark.placement = placement;
        mark.type = element.Attribute("type");
        mark.number = NumberOr(element.Attribute("number"), 1);
        if (element.name == "wedge") {
            mark.kind = MeasureMark::Kind::Wedge;
        } else if (element.name == "pedal") {
            mark.kind = MeasureMark::Kind::Pedal;
        } else if (element.name == "octave-shift") {
            mark.kind = MeasureMark::Kind::OctaveShift;
            // Kept as text because the octave line prints it; a missing or unusable size counts as
            // 8.
            mark.text = std::to_string(NumberOr(element.Attribute("size"), 8));
        } else if (element.name == "metronome") {
            mark.kind = MeasureMark::Kind::Metronome;
            // The parts of the metronome are the elements right after it, up to the first of
            // another name. "quarter", one dot and "120" give beatUnit "quarter", beatDots 1 and
            // text "120". The first beat unit wins, and dots count until the tempo has been read.
            for (std::size_t k = i + 1; k < elements.size(); ++k) {
                const std::string_view name = elements[k].name;
                if (name == "beat-unit" && mark.beatUnit.empty())
                    mark.beatUnit = std::string(Trimmed(elements[k].text));
                if (name == "beat-unit-dot" && mark.text.empty()) ++mark.beatDots;
                if (name == "per-minute") mark.text = std::string(Trimmed(elements[k].text));
                if (!Among(name, {"beat-unit", "beat-unit-dot", "per-minute", "beat-unit-tied"})) break;
            }
        } else {
            // Enclosing elements end up here, and so do the metronome's parts, which the scan
            // above read without moving i. The half-filled mark is dropped.
            continue;
        }
        marks.push_back(std::move(mark));
    }
}

void AddElementMarks(const KeptEvent& event, std::int32_t position, std::vector<MeasureMark>& marks) {
    const std::vector<KeptElement> elements = KeptElements(event.xml);
    if (elements.empty()) return;
    const KeptElement& root = elements.front();
    if (root.name == "harmony") {
        std::string name = ChordName(elements);
        // A chord symbol the score hides with print-object="no" is left out, as is one without a
        // name.
        if (name.empty() || root.Attribute("print-object") == "no") return;
        MeasureMark mark;
        mark.kind = MeasureMark::Kind::Harmony;
        mark.position = position;
        mark.placement = root.Attribute("placement");
        mark.text = std::move(name);
        marks.push_back(std::move(mark));
    } else if (root.name == "barline") {
        // A barline that gives no location counts as the right one, which is the default in
        // MusicXML.
        const bool right = root.Attribute("location") != "left" && root.Attribute("location") != "middle";
        for (const KeptElement& element : elements) {
            if (element.name != "ending") continue;
            MeasureMark mark;
            mark.kind = MeasureMark::Kind::Ending;
            // For a right barline atEnd tells the place and the position is not needed, so it
            // stays 0.
            mark.position = right ? 0 : position;
            mark.atEnd = right;
            // The number field keeps its default of 1, so the drawing, which pairs endings by it,
            // holds at most one open at a time.
            mark.type = element.Attribute("type");
            mark.text = std::string(Trimmed(element.text));
            // Without a text of its own the ending shows its number attribute and a full stop: "1,
            // 2" becomes "1, 2.".
            if (mark.text.empty()) mark.text = element.Attribute("number") + ".";
            marks.push_back(std::move(mark));
        }
    }
}

}  // namespace

// Looks for the name in the raw attribute text and accepts it where it starts a word and an equals
// sign follows. In line-type="solid" type="start" a search for "type" passes over the first hit,
// which follows a hyphen, and returns "start".
std::string KeptElement::Attribute(std::string_view attribute) const {
    for (std::size_t at = attributes.find(attribute); at != std::string_view::npos;
         at = attributes.find(attribute, at + 1)) {
        const bool starts = at == 0 || attributes[at - 1] == ' ' || attributes[at - 1] == '\t' ||
                            attributes[at - 1] == '\n' || attributes[at - 1] == '\r';
        std::size_t equals = at + attribute.size();
        while (equals < attributes.size() && attributes[equals] == ' ') ++equals;
        if (!starts || equals >= attributes.size() || attributes[equals] != '=') continue;
        // Whichever quote opens the value must also close it, so the value may hold the other
        // kind. A value that is not closed gives an empty string.
        const std::size_t open = attributes.find_first_of("\"'", equals);
        if (open == std::string_view::npos) return {};
        const std::size_t close = attributes.find(attributes[open], open + 1);
        if (close == std::string_view::npos) return {};
        return Decoded(attributes.substr(open + 1, close - open - 1));
    }
    return {};
}

std::vector<KeptElement> KeptElements(std::string_view xml) {
    std::vector<KeptElement> elements;
    for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
        // Closing tags, processing instructions, comments and declarations yield no element.
        if (at + 1 >= xml.size() || xml[at + 1] == '/' || xml[at + 1] == '?' || xml[at + 1] == '!') continue;
        std::size_t end = at + 1;
        char quote = 0;
        // A ">" inside a quoted value does not end the tag, and within a value the other kind of
        // quote is plain text.
        for (; end < xml.size() && (quote || xml[end] != '>'); ++end)
            if (xml[end] == '"' || xml[end] == '\'') quote = quote == xml[end] ? 0 : quote ? quote : xml[end];
        // A tag without its end stops the reading; the elements before it are still returned.
        if (end >= xml.size()) break;
        std::size_t nameEnd = at + 1;
        while (nameEnd < end && xml[nameEnd] != ' ' && xml[nameEnd] != '/' && xml[nameEnd] != '\t' &&
               xml[nameEnd] != '\n' && xml[nameEnd] != '\r')
            ++nameEnd;
        KeptElement element;
        element.name = xml.substr(at + 1, nameEnd - at - 1);
        element.attributes = xml.substr(nameEnd, end - nameEnd);
        const bool empty = xml[end - 1] == '/';
        // The name stops at the first slash at the latest, so for "<f/>" the attributes hold at
        // least that slash and there is something to remove.
        if (empty) element.attributes.remove_suffix(1);
        // The text runs to the next tag, so "<kind>minor</kind>" gives "minor", and text after a
        // child element is not included. With no further tag, substr cuts the length to what is
        // left.
        if (!empty) element.text = Decoded(xml.substr(end + 1, xml.find('<', end) - end - 1));
        elements.push_back(std::move(element));
        // Going on from the end of the tag keeps a "<" inside an attribute value from being taken
        // for a new element.
        at = end;
    }
    return elements;
}

std::vector<NoteMark> NoteMarksOf(const Document& document, const EXENTRY& entry) {
    std::vector<NoteMark> marks;
    const KeptMaterial& kept = document.Kept();
    if (!kept.fromScore) return marks;
    const int notes = NoteCount(entry);
    // A rest has no notes, yet the loop runs once with note ID 0, under which its marks are looked
    // up.
    for (int k = 0; k < std::max(notes, 1); ++k) {
        const std::int16_t id = notes == 0 ? std::int16_t(0) : entry.notes[k].noteID;
        const KeptSpan span = kept.FindNote(entry.entryNumber, id);
        for (const KeptPiece* piece = span.begin; piece != span.end; ++piece)
            if (piece->kind == PieceKind::Own && piece->xml.find("<") != std::string_view::npos)
                AddNoteMarks(piece->xml, marks);
    }
    return marks;
}

std::vector<MeasureMark> MeasureMarksOf(const Document& document, int staff, int measure) {
    std::vector<MeasureMark> marks;
    const KeptMeasure* kept = document.Kept().FindMeasure(staff, measure);
    if (!kept) return marks;
    for (const KeptEvent& event : kept->events) {
        // A trailing event stands at the measure's full duration. Others take their fraction cut
        // to a whole number, 2048/3 becoming 682, and not below 0. A denominator that is not
        // positive gives 0 instead of a division.
        const std::int32_t position =
            event.place == KeptPlace::Trailing
                ? document.MeasureDuration(measure)
                : std::int32_t(event.timeDen > 0 ? std::max<std::int64_t>(event.timeNum / event.timeDen, 0)
                                                 : 0);
        if (event.kind == KeptEvent::Kind::Direction) AddDirectionMarks(event, position, marks);
        if (event.kind == KeptEvent::Kind::Element) AddElementMarks(event, position, marks);
    }
    return marks;
}

}  // namespace fxhost
