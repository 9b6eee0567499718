// Preference records: 'pf' records that the record services assemble from the host's 12-byte
// 'ot' records, as structures mapped field by field or as arrays of whole records.
#pragma once

#include <cstdint>
#include <optional>

#include "pdk/fxrecords.h"

enum MAP_ARRAY_CONVERSION : std::int32_t {
    MAP_COPY = 0,
    MAP_HIGH_FIRST = 1,
    MAP_LOW_FIRST = 2,
    MAP_NOT = 3,
    MAP_LOW_BYTE = 4,
};

// Where one field of a preference structure lives: a word (or two adjacent words) of an 'ot'
// record. `done` is a work flag of the mapped load or save that is running.
struct PREFERENCE_LOCATION_MAPRECORD {
    std::int16_t done;
    char tagChars[2];     // the source tag is 'o', 't' and these two
    std::int16_t itemNo;  // 0 stands for item -2
    std::int16_t inci;
    std::int16_t prefOffset;
    std::int16_t wordIndex;  // 0 to 5; a 4-byte field also takes the next word
    std::int16_t fieldSize;  // 2 or 4
    MAP_ARRAY_CONVERSION conversion;
};

// The table and field count of the structure that the tag and key number name. Other tags
// give a null table and 0; 'pfPF' with a key number other than 0 leaves both as they were.
bool mapPrefStruct(fxulong tag, std::int16_t keyNumber, PREFERENCE_LOCATION_MAPRECORD** table,
                   std::int16_t* fieldCount);
// The source tag (0 for none), record count and first incidence of the array that the tag and
// key number name.
void mapPrefTag(fxulong tag, std::int16_t keyNumber, fxulong* sourceTag, std::int16_t* records,
                std::int16_t* firstIncidence);
// Joins two words into a 4-byte field, and splits one into two words, by the conversion; other
// conversions give 0 and write nothing.
std::int32_t makePrefsFourbyte(std::int16_t first, std::int16_t second, MAP_ARRAY_CONVERSION conversion);
void makePrefsTwobytes(std::int32_t value, std::int16_t* first, std::int16_t* second,
                       MAP_ARRAY_CONVERSION conversion);

// Every preference record's tag begins with 'pf', so a load or save of any other record
// skips the search of both tables.
constexpr bool IsPreferenceTag(std::uint32_t tag) { return (tag & 0xFFFF0000u) == FXTag('p', 'f', 0, 0); }

// How the mapping reaches the host's 'ot' records: one load and one save as the record services
// make them for a record that is no preference record. The mapping calls nothing else of the
// record services, so it never comes back into its own branch.
struct PreferenceSources {
    std::int32_t (*load)(std::uint32_t tag, void* key, void* buffer, std::int32_t* size);
    std::int32_t (*save)(std::uint32_t tag, void* key, void* buffer, std::int32_t size);
};

// The preference branch of the record services: the answer of the mapped load or save when the
// tag and key name a preference record; nothing for any other record.
std::optional<std::int32_t> LoadPreferenceRecord(std::uint32_t tag, const void* key, void* buffer,
                                                 std::int32_t* size, const PreferenceSources& sources);
std::optional<std::int32_t> SavePreferenceRecord(std::uint32_t tag, const void* key, const void* buffer,
                                                 std::int32_t size, const PreferenceSources& sources);
