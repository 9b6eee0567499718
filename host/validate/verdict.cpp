// The validator's verdicts and the text of its reasons.
#include "validate/verdict.h"

#include <cstdio>

namespace fxhost::validation {

// Turns outcomes, and the raw values behind a reason, into text. OutcomeNamed reads names back by
// comparing with OutcomeName, so each word is spelled in one place. RecordName relies on
// QuotedTag, which passes the tag's bytes through Printable.
const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Pass:
            return "pass";
        case Outcome::Warn:
            return "warn";
        case Outcome::Skip:
            return "skip";
        default:
            return "fail";
    }
}

std::optional<Outcome> OutcomeNamed(const std::string& name) {
    // The match is exact, so "Pass" finds nothing; a new outcome must join this list to be read
    // back.
    for (Outcome outcome : {Outcome::Pass, Outcome::Fail, Outcome::Warn, Outcome::Skip})
        if (name == OutcomeName(outcome)) return outcome;
    return std::nullopt;
}

// Text from the plug-in, shown with its unprintable bytes as \xNN.
std::string Printable(const std::string& text) {
    std::string shown;
    // Unsigned, because a negative char would widen to an int with more than two hex digits.
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            shown += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        }
    }
    return shown;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string Join(const std::vector<std::string>& words, const char* separator) {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : separator) + word;
    return joined;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string QuotedTag(std::uint32_t tag) {
    std::string chars;
    // Highest byte first, so 0x534F4D53 reads 'SOMS'; a zero byte shows as \x00.
    for (int shift = 24; shift >= 0; shift -= 8) chars += char((tag >> shift) & 0xFF);
    return "'" + Printable(chars) + "'";
}

std::string RecordName(std::uint32_t tag, const RecordKey& key) {
    return "record " + QuotedTag(tag) + " " + std::to_string(key.Item()) + " " +
           std::to_string(key.Incidence());
}

}  // namespace fxhost::validation
