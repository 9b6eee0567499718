// The host's store of what a score held beyond its records.
#include "keptmaterial.h"

#include <algorithm>
#include <cstring>

namespace fxhost {

std::string_view KeptTexts::Add(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > left_) {
        // A text longer than a block has one of its own, and the block being filled stays last.
        constexpr std::size_t BlockSize = 64 * 1024;
        const std::size_t size = std::max(BlockSize, text.size());
        auto block = std::make_unique<char[]>(size);
        if (size > BlockSize && !blocks_.empty()) {
            std::memcpy(block.get(), text.data(), text.size());
            const std::string_view copy(block.get(), text.size());
            blocks_.insert(blocks_.end() - 1, std::move(block));
            return copy;
        }
        free_ = block.get();
        left_ = size;
        blocks_.push_back(std::move(block));
    }
    std::memcpy(free_, text.data(), text.size());
    const std::string_view copy(free_, text.size());
    free_ += text.size();
    left_ -= text.size();
    return copy;
}

const KeptMeasure* KeptMaterial::FindMeasure(int staff, int measure) const {
    const auto found = measures_.find({staff, measure});
    return found == measures_.end() ? nullptr : &found->second;
}

void KeptMaterial::AddNote(std::int32_t entryNumber, std::int16_t noteID, std::uint32_t first,
                           std::uint32_t count) {
    const NoteRun run{NoteKey(entryNumber, noteID), first, count};
    if (notes_.empty() || notes_.back().key < run.key) {
        notes_.push_back(run);
        return;
    }
    const auto at = std::lower_bound(notes_.begin(), notes_.end(), run.key,
                                     [](const NoteRun& note, std::uint64_t key) { return note.key < key; });
    if (at != notes_.end() && at->key == run.key)
        *at = run;
    else
        notes_.insert(at, run);
}

KeptSpan KeptMaterial::FindNote(std::int32_t entryNumber, std::int16_t noteID) const {
    const std::uint64_t key = NoteKey(entryNumber, noteID);
    const auto at = std::lower_bound(notes_.begin(), notes_.end(), key,
                                     [](const NoteRun& note, std::uint64_t k) { return note.key < k; });
    if (at == notes_.end() || at->key != key) return {};
    const KeptPiece* first = notePieces.data() + at->first;
    return {first, first + at->count};
}

}  // namespace fxhost
