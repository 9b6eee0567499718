// Reading the score records that more than one reader of a document needs.
#include "document/scorerecords.h"

#include <algorithm>
#include <optional>

#include "document/recordfields.h"

namespace fxhost {

// Turns a document's raw records into the values its readers work with: entries, expressions,
// syllables, beam runs and measure numbers. No function here keeps state or changes the document.
// EntriesInTime hands back pointers to the entries FindEntries gives, so they must not outlive
// those, while BeamedRuns answers with indices into the vector it is passed. ExpressionsOf sends
// each raw text first through FontCommand, then through WithoutTags.
std::vector<const EXENTRY*> EntriesInTime(const Document& document, int staff, int measure) {
    std::vector<const EXENTRY*> all;
    for (int layer = 0; layer < 4; ++layer)
        if (const auto* entries = document.FindEntries(staff, measure, layer))
            for (const EXENTRY& entry : *entries) all.push_back(&entry);
    // The entries were gathered layer by layer, so a stable sort is what keeps layer order at
    // equal positions; std::sort could swap them.
    std::stable_sort(all.begin(), all.end(), [](const EXENTRY* a, const EXENTRY* b) {
        const std::int32_t x = a->position, y = b->position;
        return x < y;
    });
    return all;
}

std::vector<Expression> ExpressionsOf(const Document& document, int measure, int staff) {
    std::vector<Expression> expressions;
    // Incidences count up from 0 and the first one not found ends the list. Stopping at INT16_MAX
    // keeps the 16-bit counter from overflowing.
    for (std::int16_t incidence = 0; incidence < INT16_MAX; ++incidence) {
        const RecordBytes* record =
            document.Find(expression_record::Tag, RecordKey::Of(std::uint16_t(measure), incidence));
        if (!record) break;
        // The key holds just the measure, so all its staves share one run of incidences; another
        // staff's record is passed over and must not end the loop.
        if (Word(record, expression_record::Staff) != staff) continue;
        const RecordBytes* definition =
            document.Find(text_expression_definition::Tag,
                          RecordKey::Of(std::uint16_t(Word(record, expression_record::Definition))));
        const RecordBytes* block = document.Find(
            text_block::Tag,
            RecordKey::Of(std::uint16_t(Word(definition, text_expression_definition::TextBlock))));
        const RecordBytes* raw = document.Find(
            raw_text::ExpressionTag, RecordKey::Of(std::uint16_t(Word(block, text_block::RawTextNumber))));
        if (!definition || !block || !raw) continue;
        const std::string text = Chars(raw, 0, raw->size());
        Expression expression;
        // A negative position is pulled to the measure's start: -12 becomes 0.
        expression.position = std::max(Long(record, expression_record::Position), 0);
        // This needs the raw text, since the tags are gone once WithoutTags has run.
        expression.dynamics = FontCommand(text) == "fontMus";
        expression.text = WithoutTags(text);
        if (!expression.text.empty()) expressions.push_back(std::move(expression));
    }
    return expressions;
}

std::string FontCommand(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '^') continue;
        // A doubled caret starts no command, so both characters are skipped: "^^fontMus" gives no
        // font command.
        if (i + 1 < text.size() && text[i + 1] == '^') {
            ++i;
            continue;
        }
        // The name ends at a parenthesis or comma, or else at the end of the text: "^fontMus(X,0)"
        // gives "fontMus".
        const std::size_t end = text.find_first_of("(,)", i + 1);
        const std::string command =
            text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
        if (command == "fontMus" || command == "fontTxt" || command == "font") return command;
        // Any other command is skipped through its closing parenthesis, so "^size(12)^fontMus(X)"
        // goes on at the second caret. An unclosed one ends the search.
        i = text.find(')', i);
        if (i == std::string::npos) break;
    }
    return "";
}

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
        // A syllable whose raw text is not found stays in the list with an empty text, keeping its
        // verse and flags.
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
        // Tested before rests are skipped, so a group start on a rest also closes the open run.
        if (i == 0 || (entry.flags & EntryFlagGroupStart)) before.reset();
        if (!(entry.flags & EntryFlagNotes)) continue;
        const int beams = BeamsOf(entry.duration);
        // The exclusive or leaves the grace bit set just when one of the two notes is a grace note
        // and the other is not.
        if (before && (beams == 0 || ((entries[*before].flags ^ entry.flags) & EntryFlagGrace)))
            before.reset();
        // A note without beams has cleared the open run by now, so the next short note begins
        // another: durations 512, 512, 1024, 512 in one group give the runs {0, 1} and {3}.
        if (beams == 0) continue;
        if (!before) runs.emplace_back();
        runs.back().push_back(i);
        before = i;
    }
    return runs;
}

std::vector<std::string> MeasureNumberTexts(const Document& document) {
    const int count = document.MeasureCount();
    std::vector<std::string> numbers(std::size_t(count) + 1);
    const auto& records = document.AllRecords();
    auto regions = records.find(measure_number_region::Tag);
    if (regions != records.end())
        for (const auto& [key, bytes] : regions->second) {
            const int first = std::max<int>(Word(&bytes, measure_number_region::StartMeasure), 1);
            // The limit is the first measure past the region: start 3 and limit 6 cover measures 3
            // to 5. A limit of 0x8000 less 1 becomes 32767, which runs to the last measure.
            const int last =
                std::min<int>(std::int16_t(Word(&bytes, measure_number_region::EndLimit) - 1), count);
            for (int measure = first; measure <= last; ++measure) {
                std::string& number = numbers[std::size_t(measure)];
                // Where regions overlap, the one met first keeps the measure. A number written
                // below holds at least one digit, so empty reliably means not yet numbered.
                if (!number.empty()) continue;
                // With prefix "A", offset 2 and no suffix, measure 5 prints as "A7".
                number = Chars(&bytes, measure_number_region::Prefix, measure_number_region::PrefixSize) +
                         std::to_string(measure + Word(&bytes, measure_number_region::NumberOffset)) +
                         Chars(&bytes, measure_number_region::Suffix, measure_number_region::SuffixSize);
            }
        }
    for (int measure = 1; measure <= count; ++measure)
        if (numbers[std::size_t(measure)].empty()) numbers[std::size_t(measure)] = std::to_string(measure);
    return numbers;
}

}  // namespace fxhost
