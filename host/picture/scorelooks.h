// How the score says its music looks where the records do not say it, read from what the
// document kept of the score: barline styles and repeats, the symbol of a time signature, and
// what the score hides.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "document/hostdocument.h"

namespace fxhost {

// A barline as the score styles it ("regular", "light-heavy", ... as MusicXML names them),
// with the dots of a repeat on its side of the line.
struct BarlineLook {
    std::string style = "regular";
    bool repeat = false;
};

// The barlines at the measure's start and end on the staff: the score's own, or none at the
// start and a regular one at the end (a light-heavy one at the end of a document the host
// made itself).
struct MeasureBarlines {
    std::optional<BarlineLook> start;
    BarlineLook end;
};
MeasureBarlines BarlinesOf(const Document& document, int staff, int measure);

// How a time signature shows: as its numbers, or as the common or cut time symbol where the
// score asks for it and the records' time is still the one it asked it for.
enum class TimeSymbol { Numbers, Common, Cut };
TimeSymbol TimeSymbolOf(const Document& document, int measure);

// Whether the score hides the note (a rest with its entry) from print.
bool NoteHidden(const Document& document, const EXENTRY& entry, int note);
// Whether it hides every note of the entry, or the entry's rest.
bool EntryHidden(const Document& document, const EXENTRY& entry);

// What encloses a note's accidental where the score asks: '(' parentheses (a cautionary
// accidental has them unless the score says not), '[' brackets (an editorial one), else 0.
char AccidentalEnclosure(const Document& document, const EXENTRY& entry, int note);

// How the score shows a tuplet that starts at an entry: its bracket or none, its number
// ("actual" 3, "both" 3:2, or "none"), and above or below the notes where it says.
struct TupletDisplay {
    bool bracket = true;
    std::string number = "actual";
    std::optional<bool> above;
};
TupletDisplay TupletDisplayOf(const Document& document, const EXENTRY& entry);

// Staves the score joins at the start of each system: a part of several staves with a brace,
// or a group of parts with the symbol its part list gives it ("brace", "bracket", "line",
// "square") and its name. In score order, each group before the groups inside it.
struct StaffGroup {
    int firstStaff = 1, lastStaff = 1;
    std::string symbol = "brace";
    std::string name;
    int depth = 0;  // how many groups hold this one
};
std::vector<StaffGroup> StaffGroupsOf(const Document& document);

}  // namespace fxhost
