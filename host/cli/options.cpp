// The command line's options and numbers.
#include "options.h"

#include <algorithm>
#include <sstream>

namespace fxhost::cli {

Options::Options(const std::vector<std::string>& arguments, const std::vector<Option>& known,
                 std::size_t operands) {
    if (arguments.size() < operands) throw UsageError{"too few arguments"};
    operands_.assign(arguments.begin(), arguments.begin() + std::ptrdiff_t(operands));
    for (std::size_t i = operands; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        const auto option =
            std::find_if(known.begin(), known.end(), [&](const Option& o) { return name == o.name; });
        if (option == known.end()) throw UsageError{"unknown option " + name};
        if (values_.count(name)) throw UsageError{name + " is given twice"};
        if (option->flag) {
            values_[name];
            continue;
        }
        if (i + 1 >= arguments.size()) throw UsageError{name + " needs a value"};
        values_[name] = arguments[++i];
    }
}

std::optional<std::string> Options::Get(const std::string& name) const {
    auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

long long Number(const std::string& option, const std::string& text, long long low, long long high) {
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used, 0);
    } catch (...) {
        used = 0;
    }
    if (used != text.size() || text.empty()) throw UsageError{option + ": not a number: " + text};
    if (value < low || value > high)
        throw UsageError{option + ": " + text + " is outside " + std::to_string(low) + " to " +
                         std::to_string(high)};
    return value;
}

std::pair<int, int> Range(const std::string& option, const std::string& text, int low, int high) {
    const std::size_t dash = text.find('-', 1);
    const std::string first = dash == std::string::npos ? text : text.substr(0, dash);
    const std::string last = dash == std::string::npos ? text : text.substr(dash + 1);
    const int from = int(Number(option, first, low, high));
    const int to = int(Number(option, last, low, high));
    if (from > to) throw UsageError{option + ": " + text + " runs backwards"};
    return {from, to};
}

std::vector<std::string> List(const std::string& text) {
    std::vector<std::string> words;
    std::stringstream in(text);
    for (std::string word; std::getline(in, word, ',');)
        if (!word.empty()) words.push_back(word);
    return words;
}

}  // namespace fxhost::cli
