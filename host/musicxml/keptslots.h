// What reading and writing agree on about kept pieces: where each stands among its holder's
// children, and the model's values they show, counted the same way on both sides.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/scorerecords.h"
#include "musicxml/fraction.h"

namespace fxhost::musicxml {

// The children of <note>, in the order MusicXML gives them.
enum class NoteSlot : std::uint8_t {
    Grace,
    Cue,
    Chord,
    Pitch,
    Unpitched,
    Rest,
    Tie,
    Duration,
    Instrument,
    Footnote,
    Level,
    Voice,
    Type,
    Dot,
    Accidental,
    TimeModification,
    Stem,
    Notehead,
    NoteheadText,
    Staff,
    Beam,
    Notations,
    Lyric,
    Play,
    Listen
};

// The children of <attributes>.
enum class AttributeSlot : std::uint8_t {
    Footnote,
    Level,
    Divisions,
    Key,
    Time,
    Staves,
    PartSymbol,
    Instruments,
    Clef,
    StaffDetails,
    Transpose,
    ForPart,
    Directive,
    MeasureStyle
};
inline constexpr std::string_view AttributeNames[] = {
    "footnote",    "level", "divisions",     "key",       "time",     "staves",    "part-symbol",
    "instruments", "clef",  "staff-details", "transpose", "for-part", "directive", "measure-style"};

// The children of <score-part>.
enum class ListingSlot : std::uint8_t {
    Identification,
    PartLink,
    PartName,
    PartNameDisplay,
    PartAbbreviation,
    PartAbbreviationDisplay,
    Group,
    ScoreInstrument,
    Player,
    MidiDevice,
    MidiInstrument
};
inline constexpr std::string_view ListingNames[] = {"identification",
                                                    "part-link",
                                                    "part-name",
                                                    "part-name-display",
                                                    "part-abbreviation",
                                                    "part-abbreviation-display",
                                                    "group",
                                                    "score-instrument",
                                                    "player",
                                                    "midi-device",
                                                    "midi-instrument"};

template <typename Slot>
constexpr std::uint8_t SlotOf(Slot slot) {
    return std::uint8_t(slot);
}

// A written pitch as one number: step from C, octave and alteration. Never 0.
constexpr std::int32_t PitchState(int step, int octave, int alter) {
    return 0x40000000 | (octave * 7 + step) << 8 | (alter & 0xFF);
}

// Where an entry stands in its beam, as its group-start flag and the next entry's give it.
enum class BeamState : std::int32_t { Alone = 1, Begin, Continue, End };
constexpr BeamState BeamStateOf(bool groupStart, bool nextContinues) {
    return groupStart ? (nextContinues ? BeamState::Begin : BeamState::Alone)
                      : (nextContinues ? BeamState::Continue : BeamState::End);
}

// The tuplet notation a note shows: whether a tuplet starts or stops on it.
constexpr std::int32_t TupletState(bool start, bool stop) { return 0x100 | (start ? 2 : 0) | (stop ? 1 : 0); }

// A note's <staff> naming another staff of its part than its entry stands on: the entry's staff
// and the note's, each an index in the part, so that it is written while the entry stays there.
constexpr std::int32_t CrossStaffState(int entryStaff, int noteStaff) { return noteStaff << 8 | entryStaff; }
constexpr int CrossStaffEntry(std::int32_t state) { return state & 0xFF; }
constexpr int CrossStaffNote(std::int32_t state) { return state >> 8 & 0xFF; }

// A time modification as one number.
constexpr std::int32_t RatioState(int actual, int normal) { return actual << 16 | normal; }

// The tuplet notation a note shows: whether the records' tuplet starts or stops on it, and the
// ratio they put it in (0 outside a tuplet).
constexpr std::int32_t TupletState(bool start, bool stop, std::int32_t ratio) {
    return std::int32_t(std::uint32_t(ratio) * 4u + (start ? 2u : 0u) + (stop ? 1u : 0u));
}

// 32-bit FNV-1a over what the parts of a hash are made of.
class Hash {
public:
    Hash& Add(std::int64_t value) {
        for (int i = 0; i < 8; ++i) Byte(std::uint8_t(std::uint64_t(value) >> (8 * i)));
        return *this;
    }
    Hash& Add(std::string_view text) {
        Add(std::int64_t(text.size()));
        for (char c : text) Byte(std::uint8_t(c));
        return *this;
    }
    std::int32_t Value() const { return std::int32_t(value_); }

private:
    void Byte(std::uint8_t byte) { value_ = (value_ ^ byte) * 16777619u; }
    std::uint32_t value_ = 2166136261u;
};

// The duration of a note in a tuplet, as a kept piece shows it: while its entry keeps the written
// duration and the tuplet ratio (0 and 0 outside one) it was read with, the note lasts what the
// piece says, however little of that the records' tuplet can hold.
inline std::int32_t DurationState(int duration, int actual, int normal) {
    return Hash().Add(duration).Add(actual).Add(normal).Value();
}

// An exact duration in EDU as a kept piece holds it, "4096/15", and back.
inline std::string ExactText(Fraction edu) { return std::to_string(edu.num) + "/" + std::to_string(edu.den); }
inline std::optional<Fraction> ExactOf(std::string_view text) {
    const std::size_t slash = text.find('/');
    std::int64_t num = 0, den = 0;
    if (slash == std::string_view::npos ||
        std::from_chars(text.data(), text.data() + slash, num).ptr != text.data() + slash ||
        std::from_chars(text.data() + slash + 1, text.data() + text.size(), den).ptr !=
            text.data() + text.size() ||
        den <= 0)
        return std::nullopt;
    return Make(num, den);
}

// The marks of an entry (articulations and fermatas, in the entry's order): their kinds,
// inversions and shapes.
template <typename Marks>
std::int32_t MarksHash(const Marks& marks) {
    Hash hash;
    for (const auto& mark : marks) hash.Add(mark.kind).Add(mark.inverted).Add(mark.shape);
    return hash.Value();
}

// An expression as a direction shows it: where, on which staff, whether it is a dynamics mark,
// and its text without tags.
inline std::uint32_t ExpressionHash(std::int32_t position, int staff, bool dynamics, std::string_view text) {
    return std::uint32_t(Hash().Add(position).Add(staff).Add(dynamics ? 1 : 0).Add(text).Value());
}

// A note's <grace> as the entry's flags show it: 0 for a note that is none, 1 for a grace note,
// 3 for one with a slash.
inline std::int32_t GraceState(std::uint32_t flags) {
    if (!(flags & EntryFlagGrace)) return 0;
    return flags & EntryFlagGraceSlash ? 3 : 1;
}

// A lyric syllable: verse, syllabic kind, flags and text.
inline std::int32_t LyricHash(int verse, int syllabic, int flags, std::string_view text) {
    return Hash().Add(verse).Add(syllabic).Add(flags).Add(text).Value();
}

}  // namespace fxhost::musicxml
