// The validator's verdicts, and the small pieces of text its reasons are made of.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/hostdocument.h"

namespace fxhost::validation {

enum class Outcome { Pass, Fail, Warn, Skip };

const char* OutcomeName(Outcome outcome);
std::optional<Outcome> OutcomeNamed(const std::string& name);

struct Verdict {
    Outcome outcome = Outcome::Fail;
    std::string reason;
};

inline Verdict Passed(std::string reason) { return {Outcome::Pass, std::move(reason)}; }
inline Verdict Failed(std::string reason) { return {Outcome::Fail, std::move(reason)}; }
inline Verdict Warned(std::string reason) { return {Outcome::Warn, std::move(reason)}; }
inline Verdict Skipped(std::string reason) { return {Outcome::Skip, std::move(reason)}; }

// Text from the plug-in, shown with its unprintable bytes as \xNN.
std::string Printable(const std::string& text);
// 0x0E000000
std::string Hex(std::uint32_t value);
std::string Join(const std::vector<std::string>& words, const char* separator = ", ");
// "1 check", "3 checks"
std::string Plural(std::size_t count, const char* one, const char* many);
// 'SOMS'
std::string QuotedTag(std::uint32_t tag);
// record 'SOMS' 3 0
std::string RecordName(std::uint32_t tag, const RecordKey& key);

}  // namespace fxhost::validation
