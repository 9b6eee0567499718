// The host's store of what a score held beyond its records.
#include "keptmaterial.h"

#include <algorithm>

namespace fxhost {

const KeptMeasure* KeptMaterial::FindMeasure(int staff, int measure) const {
    const auto found = measures_.find({staff, measure});
    return found == measures_.end() ? nullptr : &found->second;
}

void KeptMaterial::AddNote(std::int32_t entryNumber, std::int16_t noteID, KeptPieces pieces) {
    const std::uint64_t key = NoteKey(entryNumber, noteID);
    if (!notes_.empty() && notes_.back().first >= key) {
        const auto at = std::lower_bound(notes_.begin(), notes_.end(), key,
                                         [](const auto& note, std::uint64_t k) { return note.first < k; });
        if (at != notes_.end() && at->first == key)
            at->second = std::move(pieces);
        else
            notes_.emplace(at, key, std::move(pieces));
        return;
    }
    notes_.emplace_back(key, std::move(pieces));
}

const KeptPieces* KeptMaterial::FindNote(std::int32_t entryNumber, std::int16_t noteID) const {
    const std::uint64_t key = NoteKey(entryNumber, noteID);
    const auto at = std::lower_bound(notes_.begin(), notes_.end(), key,
                                     [](const auto& note, std::uint64_t k) { return note.first < k; });
    return at != notes_.end() && at->first == key ? &at->second : nullptr;
}

}  // namespace fxhost
