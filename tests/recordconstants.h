// The record bits and tags the suites write into records and look for, as literals of their
// own: a cross-check, independent of the names the code uses, of what the records hold.
#pragma once

#include <cstdint>

// Bits of an entry record's flags.
constexpr std::uint32_t StemUpFlag = 0x00000001;
constexpr std::uint32_t GroupStartFlag = 0x00000800;
constexpr std::uint32_t TupletFlag = 0x00080000;
constexpr std::uint32_t ArticulationFlag = 0x00200000;
constexpr std::uint32_t NoteDetailFlag = 0x00400000;
constexpr std::uint32_t NoteEntryFlag = 0x40000000;

// Bits of a note record's flags.
constexpr std::uint32_t AccidentalFlag = 0x01000000;
constexpr std::uint32_t TieFlag = 0x40000000;
constexpr std::uint32_t NewNoteFlag = 0x80000000;

// Record tags.
constexpr std::uint32_t MeasureTag = 0x534F4D53;         // 'SOMS'
constexpr std::uint32_t StaffTag = 0x534F4953;           // 'SOIS'
constexpr std::uint32_t StaffSpecTag = 0x534F5343;       // 'SOSC'
constexpr std::uint32_t ClefTag = 0x67626366;            // 'gbcf'
constexpr std::uint32_t TextBlockTag = 0x534F5458;       // 'SOTX'
constexpr std::uint32_t RawTextTag = 0x7478626C;         // 'txbl'
constexpr std::uint32_t ExpressionTextTag = 0x74787870;  // 'txxp'
constexpr std::uint32_t DefinitionTag = 0x534F4454;      // 'SODT', text expression definitions
constexpr std::uint32_t TupletTag = 0x45035450;
