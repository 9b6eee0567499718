// The host's store of what a score held beyond its records.
#include "document/keptmaterial.h"

#include <algorithm>

namespace fxhost {

// Stores what a score kept and hands out views into it instead of copies. Add packs texts into
// blocks of fixed capacity, so a view it returned stays valid while later texts arrive. AddNote
// records which run of notePieces belongs to a note, in a vector sorted by key, and FindNote
// searches that vector by halving and turns the run into pointers.
std::string_view KeptTexts::Add(std::string_view text) {
    if (text.empty()) return {};
    constexpr std::size_t BlockSize = 64 * 1024;
    std::string* block = filling_;
    if (!block || block->capacity() - block->size() < text.size()) {
        // A text longer than a block has one of its own; the block being filled stays so.
        block = &blocks_.emplace_back();
        block->reserve(std::max(BlockSize, text.size()));
        if (text.size() <= BlockSize) filling_ = block;
    }
    // The view is taken at the old end of the block before the text goes in; the append fits the
    // reserved capacity, so the data does not move.
    const std::string_view copy(block->data() + block->size(), text.size());
    block->append(text);
    return copy;
}

const KeptMeasure* KeptMaterial::FindMeasure(int staff, int measure) const {
    const auto found = measures_.find({staff, measure});
    return found == measures_.end() ? nullptr : &found->second;
}

void KeptMaterial::AddNote(std::int32_t entryNumber, std::int16_t noteID, std::uint32_t first,
                           std::uint32_t count) {
    const NoteRun run{NoteKey(entryNumber, noteID), first, count};
    // Keys in ascending order are appended without a search. Any other goes to its sorted place,
    // and a key already present has its run replaced. Entry 5 with note 2 has the key 5 * 65536 +
    // 2 = 327682.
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
    // The span points into notePieces, so growing that vector can leave it dangling.
    const KeptPiece* first = notePieces.data() + at->first;
    return {first, first + at->count};
}

}  // namespace fxhost
