// Fields of host records at byte offsets, in the host's own byte order. Reading a field of a
// record that is missing or too short gives 0 (or an empty text), which readers take as "not
// given"; writing expects the record to hold the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "document/hostdocument.h"

namespace fxhost {

inline std::int16_t Word(const RecordBytes* record, std::size_t offset) {
    std::int16_t value = 0;
    if (record && record->size() >= offset + 2) std::memcpy(&value, record->data() + offset, 2);
    return value;
}

inline std::int32_t Long(const RecordBytes* record, std::size_t offset) {
    std::int32_t value = 0;
    if (record && record->size() >= offset + 4) std::memcpy(&value, record->data() + offset, 4);
    return value;
}

inline std::uint8_t Byte(const RecordBytes* record, std::size_t offset) {
    return record && record->size() > offset ? (*record)[offset] : 0;
}

// A NUL-terminated text of the record from `offset`, at most `size` bytes.
inline std::string Chars(const RecordBytes* record, std::size_t offset, std::size_t size) {
    std::string text;
    for (std::size_t i = offset; record && i < record->size() && i < offset + size && (*record)[i]; ++i)
        text += char((*record)[i]);
    return text;
}

// The low 16 bits of `value`.
inline void PutWord(RecordBytes& record, std::size_t offset, int value) {
    const auto word = std::uint16_t(value);
    std::memcpy(&record[offset], &word, sizeof word);
}

inline void PutLong(RecordBytes& record, std::size_t offset, std::int32_t value) {
    std::memcpy(&record[offset], &value, sizeof value);
}

}  // namespace fxhost
