// The command line of fxhost validate and of a check's process.
#include <algorithm>
#include <iostream>
#include <set>
#include <sstream>

#include "validate.h"

namespace fxhost {
namespace {

// Turns the arguments of a validation run, or of the process that runs one check, into a
// ValidateSettings and starts the work. ValidateMain looks at the command word, has Parse read the
// options after it, and hands the result to Validate or ValidateCheck. Parse relies on Number for
// ranges and on Split for lists. Bad input anywhere below throws UsageError, which ValidateMain
// turns into a message, the usage text and exit code 2.
const char usage[] =
    "usage: fxhost validate --plugin FILE [--level 1-10] [--seed N] [--junit FILE]\n"
    "                       [--timeout SECONDS] [--check NAME,...]\n"
    "  --level    how hard to try: more load cycles, repetitions and documents (default 5)\n"
    "  --seed     the seed of the generated documents and of the random invocation order (default 1)\n"
    "  --junit    also write the verdicts as a JUnit XML report\n"
    "  --timeout  the time one check may take before it counts as hung (default 60)\n"
    "  --check    run only these checks, or families of checks such as selection\n";

struct UsageError {
    std::string message;
};

// Empty words are dropped, so "load,,init," gives "load" and "init", and an empty text gives an
// empty list.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> words;
    std::stringstream in(text);
    for (std::string word; std::getline(in, word, separator);)
        if (!word.empty()) words.push_back(word);
    return words;
}

// Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8. The whole text must be used
// up, so "5s" is refused although stoll would read the 5.
long long Number(const std::string& option, const std::string& text, long long low, long long high) {
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used, 0);
    } catch (...) {
        used = 0;
    }
    // When stoll throws, `used` is 0, which differs from the length of any text but an empty one;
    // hence the separate test for that.
    if (text.empty() || used != text.size()) throw UsageError{option + ": not a number: " + text};
    if (value < low || value > high)
        throw UsageError{option + ": " + text + " is outside " + std::to_string(low) + " to " +
                         std::to_string(high)};
    return value;
}

ValidateSettings Parse(int argc, char** argv, int first, bool check) {
    ValidateSettings settings;
    std::set<std::string> given;
    for (int i = first; i < argc; ++i) {
        const std::string option = argv[i];
        // The two commands share the first three options. The rest belong to one side: a check's
        // process takes the services to report on or withhold through --services, while reports,
        // time limits and the choice of checks stay with the parent.
        const std::vector<std::string> known =
            check ? std::vector<std::string>{"--plugin", "--level", "--seed", "--services"}
                  : std::vector<std::string>{"--plugin", "--level",   "--seed",
                                             "--junit",  "--timeout", "--check"};
        if (std::find(known.begin(), known.end(), option) == known.end())
            throw UsageError{"unknown option " + option};
        if (i + 1 >= argc) throw UsageError{option + " needs a value"};
        if (!given.insert(option).second) throw UsageError{option + " is given twice"};
        const std::string value = argv[++i];
        if (option == "--plugin") settings.plugin = value;
        if (option == "--level") settings.level = int(Number(option, value, 1, 10));
        if (option == "--seed") settings.seed = std::uint32_t(Number(option, value, 0, 0xFFFFFFFFLL));
        if (option == "--junit") settings.junit = value;
        if (option == "--timeout") settings.timeoutSeconds = int(Number(option, value, 1, 3600));
        if (option == "--check") settings.only = Split(value, ',');
        if (option == "--services") settings.services = Split(value, ',');
    }
    if (settings.plugin.empty()) throw UsageError{"validate needs --plugin FILE"};
    for (const std::string& wanted : settings.only) {
        const std::vector<std::string> known = KnownChecks();
        // A name is matched by the part before its slash: "selection/one-measure" is looked up as
        // "selection", which KnownChecks lists beside the cases. Without a slash, find gives npos
        // and substr keeps the whole name.
        if (std::none_of(known.begin(), known.end(),
                         [&](const std::string& name) { return wanted.substr(0, wanted.find('/')) == name; }))
            throw UsageError{"--check: there is no check " + wanted};
    }
    return settings;
}

}  // namespace

int ValidateMain(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == ValidateCheckCommand) {
            // The check's name sits in argv[2], so its options start at 3 rather than 2.
            if (argc < 3) throw UsageError{"which check?"};
            ValidateCheck(argv[2], Parse(argc, argv, 3, true));
            return 0;
        }
        const ValidateResult result = Validate(Parse(argc, argv, 2, false));
        // A report that could not be written gives exit code 1 even if the checks passed.
        if (!result.report) {
            std::cerr << "fxhost: --junit: " << result.report.error << "\n";
            return 1;
        }
        return result.failed ? 1 : 0;
    } catch (const UsageError& error) {
        std::cerr << "fxhost: " << error.message << "\n" << usage;
        return 2;
    }
}

}  // namespace fxhost
