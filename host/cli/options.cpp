// The command line's options and numbers.
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace fxhost::cli {
namespace {

// Every option of the program, and whether it is a flag; each command names those it takes.
struct OptionKind {
    const char* name;
    bool flag;
};

const OptionKind everyOption[] = {
    {"--plugin", false},   {"--item", false},         {"--score", false},   {"--measures", false},
    {"--staves", false},   {"--select", false},       {"--slots", false},   {"--from", false},
    {"--to", false},       {"--host-version", false}, {"--without", false}, {"--trace", false},
    {"--out", false},      {"--picture", false},      {"--json", true},     {"--level", false},
    {"--seed", false},     {"--junit", false},        {"--timeout", false}, {"--check", false},
    {"--services", false}, {"--help", true},          {"--scores", false},  {"--report", false},
    {"--jobs", false},
};

const OptionKind* KindOf(const std::string& name) {
    const auto found = std::find_if(std::begin(everyOption), std::end(everyOption),
                                    [&](const OptionKind& kind) { return name == kind.name; });
    return found == std::end(everyOption) ? nullptr : found;
}

// The whole text as a number of the base, a minus sign in front at most; nothing when it is
// not one. `tooLarge` tells a number beyond the range of long long.
std::optional<long long> Parsed(const char* first, const char* last, int base, bool& tooLarge) {
    long long value = 0;
    const auto [end, error] = std::from_chars(first, last, value, base);
    if (first == last || *first == '+' || end != last || error == std::errc::invalid_argument)
        return std::nullopt;
    tooLarge = error == std::errc::result_out_of_range;
    return value;
}

// The number, refused when it is not one or lies outside low to high.
long long Within(const std::string& option, const std::string& text, std::size_t skip, int base,
                 long long low, long long high, const std::string& range) {
    bool tooLarge = false;
    const std::optional<long long> value =
        Parsed(text.data() + skip, text.data() + text.size(), base, tooLarge);
    if (!value) throw UsageError{option + ": not a number: " + Shown(text)};
    if (tooLarge || *value < low || *value > high)
        throw UsageError{option + ": " + Shown(text) + " is outside " + range};
    return *value;
}

}  // namespace

std::string Shown(const std::string& value) {
    constexpr std::size_t most = 80;
    if (value.size() <= most) return value;
    std::size_t cut = most;
    // Whole characters: a UTF-8 sequence is not cut in two.
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return value.substr(0, cut) + "...";
}

Options::Options(const std::string& command, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& takes, std::size_t operands) {
    if (arguments.size() < operands) throw UsageError{command + " needs more arguments"};
    operands_.assign(arguments.begin(), arguments.begin() + std::ptrdiff_t(operands));
    for (std::size_t i = operands; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const std::size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        const OptionKind* kind = KindOf(name);
        if (!kind) throw UsageError{"unknown option " + Shown(name)};
        if (std::find(takes.begin(), takes.end(), name) == takes.end())
            throw UsageError{command + " does not take " + name};
        if (values_.count(name)) throw UsageError{name + " is given twice"};
        std::string value;
        if (kind->flag) {
            if (equals != std::string::npos) throw UsageError{name + " takes no value"};
        } else if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else {
            if (i + 1 >= arguments.size()) throw UsageError{name + " needs a value"};
            value = arguments[++i];
        }
        if (!kind->flag && value.empty()) throw UsageError{name + ": the value is empty"};
        values_[name] = value;
    }
}

std::optional<std::string> Options::Get(const std::string& name) const {
    auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

long long Number(const std::string& option, const std::string& text, long long low, long long high) {
    return Within(option, text, 0, 10, low, high, std::to_string(low) + " to " + std::to_string(high));
}

std::uint32_t Code(const std::string& option, const std::string& text) {
    constexpr long long most = 0xFFFFFFFFLL;
    const bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
    return std::uint32_t(Within(option, text, hex ? 2 : 0, hex ? 16 : 10, 0, most, "0 to 0xFFFFFFFF"));
}

std::pair<int, int> Range(const std::string& option, const std::string& text, int low, int high) {
    const std::size_t dash = text.find('-', 1);
    const std::string first = dash == std::string::npos ? text : text.substr(0, dash);
    const std::string last = dash == std::string::npos ? text : text.substr(dash + 1);
    const int from = int(Number(option, first, low, high));
    const int to = int(Number(option, last, low, high));
    if (from > to) throw UsageError{option + ": " + Shown(text) + " runs backwards"};
    return {from, to};
}

std::vector<std::string> List(const std::string& option, const std::string& text) {
    std::vector<std::string> words;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        words.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (words.back().empty()) throw UsageError{option + ": an empty name in " + Shown(text)};
        if (comma == std::string::npos) return words;
        start = comma + 1;
    }
}

}  // namespace fxhost::cli
