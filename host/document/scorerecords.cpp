// Reading the score records that more than one reader of a document needs.
#include "scorerecords.h"

#include <optional>

#include "recordfields.h"

namespace fxhost {

std::vector<Syllable> SyllablesOf(const Document& document, const EXENTRY& entry) {
    std::vector<Syllable> syllables;
    if (!(entry.flags & EntryFlagLyrics)) return syllables;
    for (std::int16_t incidence = 0; incidence < INT16_MAX; ++incidence) {
        const RecordBytes* record =
            document.Find(lyric_detail::Tag, EntryDetailKey(entry.entryNumber, incidence));
        if (!record) break;
        Syllable syllable;
        syllable.verse = Word(record, lyric_detail::Verse);
        syllable.syllabic = Word(record, lyric_detail::Syllabic);
        syllable.flags = Word(record, lyric_detail::Flags);
        const RecordBytes* text = document.Find(
            lyric_detail::TextTag, RecordKey::Of(std::uint16_t(Word(record, lyric_detail::Text))));
        if (text) syllable.text = Chars(text, 0, text->size());
        syllables.push_back(std::move(syllable));
    }
    return syllables;
}

std::vector<std::vector<std::size_t>> BeamedRuns(const std::vector<EXENTRY>& entries) {
    std::vector<std::vector<std::size_t>> runs;
    std::optional<std::size_t> before;  // the last note of the open run
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EXENTRY& entry = entries[i];
        if (i == 0 || (entry.flags & EntryFlagGroupStart)) before.reset();
        if (!(entry.flags & EntryFlagNotes)) continue;
        const int beams = BeamsOf(entry.duration);
        if (before && (beams == 0 || ((entries[*before].flags ^ entry.flags) & EntryFlagGrace)))
            before.reset();
        if (beams == 0) continue;
        if (!before) runs.emplace_back();
        runs.back().push_back(i);
        before = i;
    }
    return runs;
}

}  // namespace fxhost
