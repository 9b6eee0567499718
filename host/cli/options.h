// The command line's one option parser, shared by every command of fxhost: options by name,
// decimal numbers, ranges and lists, and the two kinds of error a command ends with.
#pragma once

#include <cstddef>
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

// An option a command takes, and whether a value follows it.
struct Option {
    const char* name;
    bool flag = false;
};

// The options given to one command, each at most once, after its leading operands (such as the
// check of `validate-check NAME`). An option the command does not take is refused.
class Options {
public:
    Options(const std::vector<std::string>& arguments, const std::vector<Option>& known,
            std::size_t operands = 0);

    std::optional<std::string> Get(const std::string& name) const;
    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    const std::string& Operand(std::size_t index) const { return operands_.at(index); }

private:
    std::vector<std::string> operands_;
    std::map<std::string, std::string> values_;
};

// The number the text gives, refused outside low to high.
long long Number(const std::string& option, const std::string& text, long long low, long long high);

// "M1-M2" or one number "M", each from low to high, not backwards.
std::pair<int, int> Range(const std::string& option, const std::string& text, int low, int high);

// The words between commas, leaving out empty ones: "a,,b" gives a and b.
std::vector<std::string> List(const std::string& text);

}  // namespace fxhost::cli
