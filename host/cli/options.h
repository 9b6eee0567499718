// The command line's one option parser, shared by every command of fxhost: options by name, as
// `--name value` or `--name=value`, decimal numbers, ranges and lists, and the two kinds of
// error a command ends with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fxhost::cli {

// Arguments that cannot be used: the message, then the command's usage; exit status 2.
struct UsageError {
    std::string message;
};

// Input or output that fails, such as a score that does not read: the message alone; exit
// status 1.
struct InputError {
    std::string message;
};

// A value as an error message quotes it: at most its first 80 characters, then "...".
std::string Shown(const std::string& value);

// The options given to one command, each at most once, after its leading operands (such as the
// check of `validate-check NAME`). An option the command does not take is refused, and so is an
// empty value.
class Options {
public:
    // `takes` names the command's options; whether one is a flag or takes a value is the
    // program's one table of options.
    Options(const std::string& command, const std::vector<std::string>& arguments,
            const std::vector<std::string>& takes, std::size_t operands = 0);

    std::optional<std::string> Get(const std::string& name) const;
    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    const std::string& Operand(std::size_t index) const { return operands_.at(index); }

private:
    std::vector<std::string> operands_;
    std::map<std::string, std::string> values_;
};

// A decimal number from low to high: "010" is ten, "0x10" is not a number.
long long Number(const std::string& option, const std::string& text, long long low, long long high);

// A 32-bit code, decimal or hexadecimal after an explicit 0x: "0x1A000000".
std::uint32_t Code(const std::string& option, const std::string& text);

// "M1-M2" or one number "M", each from low to high, not backwards.
std::pair<int, int> Range(const std::string& option, const std::string& text, int low, int high);

// The words between commas: "a,b" gives a and b. An empty word is refused.
std::vector<std::string> List(const std::string& option, const std::string& text);

}  // namespace fxhost::cli
