// The command line's one option parser, shared by every command of fxhost: one table of every
// option (its name, the placeholder of its value, the range of a number, its help line), from
// which the parser checks values and the usage is written; options by name, as `--name value`
// or `--name=value`; and the two kinds of error a command ends with.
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

// What an option's value is.
enum class OptionValue {
    Flag,    // no value: --json
    Text,    // any text that is not empty: --plugin FILE
    Number,  // a decimal number from low to high: --level 1-10 ("010" is ten)
    Code,    // a 32-bit code, decimal or hexadecimal after 0x: --host-version 0x1A000000
};

// One option of the program. Adding an option is adding a row to the table in options.cpp and
// its name to the options of the commands that take it.
struct OptionRow {
    const char* name;         // "--measures"
    OptionValue value;        // what follows the name
    const char* placeholder;  // its value in the usage ("N"); a number without one shows its range ("1-10")
    long long low = 0, high = 0;  // the range of a number or a code
    const char* help = "";        // the line that explains it in the usage, where it has one
};

// The row of an option of the program; the name must be one.
const OptionRow& OptionNamed(const std::string& name);

// The option as the usage shows it: "--plugin FILE", "--level 1-10", "--json".
std::string UsageForm(const OptionRow& row);

// The range of a number as the usage and the messages give it: "1 to 32767", "0 to 0xFFFFFFFF".
std::string Bounds(const OptionRow& row);

// A value as an error message quotes it: at most its first 80 characters, then "...".
std::string Shown(const std::string& value);

// The options given to one command, each at most once, after its leading operands (such as the
// check of `validate-check NAME`). An option the command does not take is refused, and so is an
// empty value.
class Options {
public:
    // `takes` names the command's options; whether one is a flag or takes a value is its row.
    Options(const std::string& command, const std::vector<std::string>& arguments,
            const std::vector<std::string>& takes, std::size_t operands = 0);

    // The value as given.
    std::optional<std::string> Get(const std::string& name) const;
    // The number or code, refused when it is not one or lies outside the row's range.
    std::optional<long long> Number(const std::string& name) const;
    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    const std::string& Operand(std::size_t index) const { return operands_.at(index); }

private:
    std::vector<std::string> operands_;
    std::map<std::string, std::string> values_;
};

// "M1-M2" or one number "M", each from low to high, not backwards: ranges that depend on the
// document.
std::pair<int, int> Range(const std::string& option, const std::string& text, int low, int high);

// The words between commas: "a,b" gives a and b. An empty word is refused.
std::vector<std::string> List(const std::string& option, const std::string& text);

}  // namespace fxhost::cli
