// Names of MusicXML that reading and writing share: the note types with their values, and the
// dynamics marks that have an element of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace fxhost::musicxml {

// Each <type> with its written value in EDU: "quarter" is 1024.
struct NoteType {
    const char* name;
    std::int64_t edu;
};
inline constexpr NoteType NoteTypes[] = {
    {"1024th", 4},   {"512th", 8},    {"256th", 16},   {"128th", 32},     {"64th", 64},
    {"32nd", 128},   {"16th", 256},   {"eighth", 512}, {"quarter", 1024}, {"half", 2048},
    {"whole", 4096}, {"breve", 8192}, {"long", 16384}, {"maxima", 32768}};

// Written value in EDU of a note type: "quarter" is 1024.
inline std::optional<std::int64_t> TypeValue(std::string_view type) {
    for (const NoteType& noteType : NoteTypes)
        if (type == noteType.name) return noteType.edu;
    return std::nullopt;
}

// The written value of a type with dots: a quarter with one dot is 1536. 0 where a dot would
// halve the value below one EDU.
inline std::int64_t DottedValue(std::int64_t value, int dots) {
    return dots >= 0 && dots < 16 && (value >> dots) << dots == value ? value * 2 - (value >> dots) : 0;
}

// The <type> of a written duration and its dots: 1536 EDU is a quarter with one dot. None where
// no type and dots make the duration.
inline const char* TypeName(std::int64_t edu, int& dots) {
    for (const auto& [name, value] : NoteTypes)
        for (int k = 0; k <= 4; ++k)
            if (DottedValue(value, k) == edu) {
                dots = k;
                return name;
            }
    return nullptr;
}

// The <accidental> of an alteration; none beyond three semitones.
inline const char* AccidentalName(int alter) {
    constexpr const char* names[] = {"triple-flat", "flat-flat",    "flat",        "natural",
                                     "sharp",       "double-sharp", "triple-sharp"};
    return alter >= -3 && alter <= 3 ? names[alter + 3] : nullptr;
}

// The marks written <dynamics><mf/></dynamics>; any other text is <other-dynamics>.
inline constexpr const char* DynamicsMarks[] = {
    "p",  "pp", "ppp", "pppp", "ppppp", "pppppp", "f",   "ff",  "fff",  "ffff", "fffff", "ffffff", "mp",
    "mf", "sf", "sfp", "sfpp", "fp",    "rf",     "rfz", "sfz", "sffz", "fz",   "n",     "pf",     "sfzp"};

}  // namespace fxhost::musicxml
