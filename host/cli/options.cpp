// The command line's options, their table, and numbers.
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <stdexcept>

#include "pdk/fxrecords.h"

namespace fxhost::cli {
namespace {

using V = OptionValue;

// Every option of the program, in the order the usage explains them.
const OptionRow everyOption[] = {
    {"--plugin", V::Text, "FILE"},
    {"--item", V::Number, "N", 0, 255},
    {"--score", V::Text, "FILE.musicxml|FILE.mxl"},
    {"--measures", V::Number, "N", 1, 32767},
    {"--staves", V::Number, "S", 1, 256},
    {"--select", V::Text, "M1-M2"},
    {"--slots", V::Text, "S1-S2"},
    {"--from", V::Number, "POS", 0, RegionMeasureEnd},
    {"--to", V::Number, "POS", 0, RegionMeasureEnd},
    {"--host-version", V::Code, "CODE", 0, 0xFFFFFFFF,
     "the version code the host reports, decimal or hexadecimal after 0x (0x1A000000)"},
    {"--without", V::Text, "FX_Name,..."},
    {"--trace", V::Text, "FILE|-"},
    {"--out", V::Text, "FILE.musicxml|FILE.mxl|-", 0, 0, "", ".musicxml .xml .mxl"},
    {"--picture", V::Text, "FILE.svg|-", 0, 0, "", ".svg"},
    {"--json", V::Flag, "", 0, 0, "the report as one JSON object on one line"},
    {"--level", V::Number, "", 1, 10,
     "how hard to try: more load cycles, repetitions and documents (default 5)"},
    {"--seed", V::Number, "N", 0, 0xFFFFFFFF,
     "the seed of the generated documents and of the random invocation order (default 1)"},
    {"--junit", V::Text, "FILE", 0, 0, "also write the verdicts as a JUnit XML report"},
    {"--timeout", V::Number, "SECONDS", 1, 3600,
     "the time one check may take before it counts as hung (default 60)"},
    {"--check", V::Text, "NAME,...", 0, 0,
     "run only these checks (as selection/one-measure), or families of checks:"},
    {"--scores", V::Text, "DIR", 0, 0,
     "run each menu item on every score under DIR (.musicxml, .xml, .mxl), not the checks"},
    {"--report", V::Text, "DIR", 0, 0, "with --scores: write DIR/index.html, the page of the cases"},
    {"--jobs", V::Number, "N", 1, 64, "with --scores: how many cases run at once, 1 to 64 (default 1)"},
    {"--services", V::Text, "NAME,..."},
    {"--help", V::Flag, ""},
};

// Only the exact name matches, so options cannot be abbreviated. The result points into the
// constant table and stays valid; null lets the caller decide whether an unknown name is the
// user's error or the program's.
const OptionRow* RowOf(const std::string& name) {
    const auto found = std::find_if(std::begin(everyOption), std::end(everyOption),
                                    [&](const OptionRow& row) { return name == row.name; });
    return found == std::end(everyOption) ? nullptr : found;
}

// The whole text as a number of the base, a minus sign in front at most (none after 0x);
// nothing when it is not one. `tooLarge` tells a number beyond the range of long long.
std::optional<long long> Parsed(const char* first, const char* last, int base, bool& tooLarge) {
    long long value = 0;
    // from_chars skips no spaces and stops at the first character that is no digit, so "12x"
    // leaves end short of last and is refused below.
    const auto [end, error] = std::from_chars(first, last, value, base);
    // The empty text is tested before *first is read. A decimal minus passes here, so that "-5" is
    // reported as out of range and not as no number.
    if (first == last || *first == '+' || (base == 16 && *first == '-') || end != last ||
        error == std::errc::invalid_argument)
        return std::nullopt;
    // On overflow from_chars leaves value at 0 although the text was a number, so a caller must
    // look at tooLarge before using the result.
    tooLarge = error == std::errc::result_out_of_range;
    return value;
}

// The text as a number of the row's kind, refused when it is not one or lies outside the range.
long long Within(const std::string& option, const std::string& text, const OptionRow& row) {
    // Only a Code row reads hexadecimal: 0x1A000000 becomes 436207616 there, while "0x10" for a
    // Number row stops at the x and is not a number.
    const bool hex = row.value == V::Code && (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0);
    const std::size_t skip = hex ? 2 : 0;
    bool tooLarge = false;
    const std::optional<long long> value =
        Parsed(text.data() + skip, text.data() + text.size(), hex ? 16 : 10, tooLarge);
    if (!value) throw UsageError{option + ": not a number: " + Shown(text)};
    // tooLarge comes first, since the value beside it is a 0 that could lie within the range.
    if (tooLarge || *value < row.low || *value > row.high)
        throw UsageError{option + ": " + Shown(text) + " is outside " + Bounds(row)};
    return *value;
}

// The path, refused when it has none of the row's endings: ".svg" for --picture. Standard
// output ("-"), devices, pipes and links (/dev/null, /dev/stdout) have no ending to go by.
void CheckEnding(const OptionRow& row, const std::string& path) {
    if (!*row.endings || path == "-") return;
    std::error_code error;
    // symlink_status looks at the link itself, not its target, which is what lets links through. A
    // path whose status cannot be read has another type than the two below and passes as well.
    const std::filesystem::file_type kind = std::filesystem::symlink_status(path, error).type();
    if (kind != std::filesystem::file_type::not_found && kind != std::filesystem::file_type::regular) return;
    std::vector<std::string> endings;
    // Splits the endings at single spaces; the last one has no space after it, which empties rest
    // and ends the loop.
    for (std::string rest = row.endings; !rest.empty();) {
        const std::size_t space = rest.find(' ');
        endings.push_back(rest.substr(0, space));
        rest = space == std::string::npos ? "" : rest.substr(space + 1);
    }
    // In any case, as the writers read them: "X.MXL" is compressed too.
    const auto same = [](char a, char b) {
        // tolower is undefined for negative values other than EOF, which a plain char can hold for
        // bytes above 127, hence the casts.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    const auto ends = [&](const std::string& ending) {
        // The length is compared first, or the iterator could start before the beginning of a
        // short path.
        return path.size() >= ending.size() &&
               std::equal(ending.begin(), ending.end(), path.end() - std::ptrdiff_t(ending.size()), same);
    };
    if (std::any_of(endings.begin(), endings.end(), ends)) return;
    std::string named;
    // Three endings read ".musicxml, .xml or .mxl"; a single one stands alone.
    for (std::size_t i = 0; i < endings.size(); ++i)
        named += (i == 0 ? "" : i + 1 == endings.size() ? " or " : ", ") + endings[i];
    throw UsageError{std::string(row.name) + ": " + Shown(path) + " does not end in " + named};
}

}  // namespace

const OptionRow& OptionNamed(const std::string& name) {
    // The names asked for here come from the program, so an unknown one is a logic_error, which
    // Finished does not catch, and not a UsageError.
    if (const OptionRow* row = RowOf(name)) return *row;
    throw std::logic_error("no option " + name);
}

std::string UsageForm(const OptionRow& row) {
    // The three forms are "--json" for a flag, "--item N" with a placeholder, and "--level 1-10"
    // from the bounds when the placeholder is empty.
    if (row.value == V::Flag) return row.name;
    if (*row.placeholder) return std::string(row.name) + " " + row.placeholder;
    return std::string(row.name) + " " + std::to_string(row.low) + "-" + std::to_string(row.high);
}

std::string Bounds(const OptionRow& row) {
    const auto shown = [&](long long value) {
        // Zero stays plain even for a Code row, so --host-version shows "0 to 0xFFFFFFFF".
        if (row.value != V::Code || value == 0) return std::to_string(value);
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%llX", value);
        return std::string(hex);
    };
    return shown(row.low) + " to " + shown(row.high);
}

std::string Shown(const std::string& value) {
    constexpr std::size_t most = 80;
    if (value.size() <= most) return value;
    // value[cut] is the first byte left out. If a three-byte character fills bytes 79 to 81, cut
    // steps back from 80 to 79, where the lead byte stops it, and 79 bytes are kept.
    std::size_t cut = most;
    // Whole characters: a UTF-8 sequence is not cut in two.
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return value.substr(0, cut) + "...";
}

Options::Options(const std::string& command, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& takes, std::size_t operands) {
    if (arguments.size() < operands) throw UsageError{command + " needs more arguments"};
    // Operands are taken by position, before options are looked for, even if one begins with "--".
    operands_.assign(arguments.begin(), arguments.begin() + std::ptrdiff_t(operands));
    for (std::size_t i = operands; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The first equals sign separates name and value, so "--out=a=b" gives "a=b"; without one,
        // substr takes the whole argument as the name.
        const std::size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        const OptionRow* row = RowOf(name);
        if (!row) throw UsageError{"unknown option " + Shown(name)};
        // Kept apart from the unknown option above, so that the user learns the option exists but
        // belongs to another command.
        if (std::find(takes.begin(), takes.end(), name) == takes.end())
            throw UsageError{command + " does not take " + name};
        if (values_.count(name)) throw UsageError{name + " is given twice"};
        const bool flag = row->value == V::Flag;
        std::string value;
        if (flag) {
            if (equals != std::string::npos) throw UsageError{name + " takes no value"};
        } else if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else {
            if (i + 1 >= arguments.size()) throw UsageError{name + " needs a value"};
            // The next argument is the value whatever it looks like: "--item --json" stores
            // "--json" for --item, and Number refuses it later. The increment keeps it from being
            // read as an option.
            value = arguments[++i];
        }
        if (!flag && value.empty()) throw UsageError{name + ": the value is empty"};
        // A flag is stored with an empty value. Ranges and endings are not checked here but when
        // Number or Get asks for the option, so a command should ask before it starts work.
        values_[name] = value;
    }
}

std::optional<std::string> Options::Get(const std::string& name) const {
    auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    CheckEnding(OptionNamed(name), found->second);
    return found->second;
}

std::optional<long long> Options::Number(const std::string& name) const {
    auto found = values_.find(name);
    // Nothing is returned only for an option not given; a bad value throws, so a caller's value_or
    // never hides one.
    if (found == values_.end()) return std::nullopt;
    return Within(name, found->second, OptionNamed(name));
}

std::pair<int, int> Range(const std::string& option, const std::string& text, int low, int high) {
    // The search starts at 1 so that a leading minus stays a sign: "-3-5" splits into "-3" and
    // "5", and the -3 is then refused if it lies below the range. A text without a dash, as "5",
    // gives {5, 5}.
    const std::size_t dash = text.find('-', 1);
    const std::string first = dash == std::string::npos ? text : text.substr(0, dash);
    const std::string last = dash == std::string::npos ? text : text.substr(dash + 1);
    if (last.empty()) throw UsageError{option + ": " + Shown(text) + " lacks the number after -"};
    // A row made for this call lets Within check bounds known only at run time: in a document of 8
    // measures, "3-9" is refused as outside 1 to 8. It borrows the characters of option and must
    // not outlive it.
    const OptionRow bounds{option.c_str(), V::Number, "", low, high};
    const int from = int(Within(option, first, bounds));
    const int to = int(Within(option, last, bounds));
    if (from > to) throw UsageError{option + ": " + Shown(text) + " runs backwards"};
    return {from, to};
}

std::vector<std::string> List(const std::string& option, const std::string& text) {
    std::vector<std::string> words;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        words.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // Catches ",a", "a,,b" and also "a,", where start equals the length and substr gives an
        // empty word. A returned list therefore has at least one name; repeated names are kept.
        if (words.back().empty()) throw UsageError{option + ": an empty name in " + Shown(text)};
        if (comma == std::string::npos) return words;
        start = comma + 1;
    }
}

}  // namespace fxhost::cli
