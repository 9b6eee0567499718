// fxhost validate and validate-check: their options, read into the validator's settings.
#include <algorithm>
#include <iostream>

#include "commands.h"
#include "options.h"
#include "validate.h"

namespace fxhost::cli {

const char validateUsage[] =
    "usage: fxhost validate --plugin FILE [--level 1-10] [--seed N] [--junit FILE]\n"
    "                       [--timeout SECONDS] [--check NAME,...]\n"
    "  --level    how hard to try: more load cycles, repetitions and documents (default 5)\n"
    "  --seed     the seed of the generated documents and of the random invocation order (default 1)\n"
    "  --junit    also write the verdicts as a JUnit XML report\n"
    "  --timeout  the time one check may take before it counts as hung (default 60)\n"
    "  --check    run only these checks, or families of checks such as selection\n";

namespace {

// The options both commands share, the plug-in and how hard to try, into the settings.
ValidateSettings CommonSettings(const Options& options) {
    ValidateSettings settings;
    if (auto level = options.Get("--level")) settings.level = int(Number("--level", *level, 1, 10));
    if (auto seed = options.Get("--seed"))
        settings.seed = std::uint32_t(Number("--seed", *seed, 0, 0xFFFFFFFFLL));
    if (auto plugin = options.Get("--plugin")) settings.plugin = *plugin;
    if (settings.plugin.empty()) throw UsageError{"validate needs --plugin FILE"};
    return settings;
}

}  // namespace

int Validate(const Arguments& arguments) {
    const Options options(arguments,
                          {{"--plugin"}, {"--level"}, {"--seed"}, {"--junit"}, {"--timeout"}, {"--check"}});
    ValidateSettings settings = CommonSettings(options);
    if (auto junit = options.Get("--junit")) settings.junit = *junit;
    if (auto timeout = options.Get("--timeout"))
        settings.timeoutSeconds = int(Number("--timeout", *timeout, 1, 3600));
    if (auto only = options.Get("--check")) settings.only = List(*only);
    const std::vector<std::string> known = KnownChecks();
    for (const std::string& wanted : settings.only)
        if (std::none_of(known.begin(), known.end(),
                         [&](const std::string& name) { return wanted.substr(0, wanted.find('/')) == name; }))
            throw UsageError{"--check: there is no check " + wanted};

    const ValidateResult result = fxhost::Validate(settings);
    if (!result.report) throw InputError{"--junit: " + result.report.error};
    return result.failed ? 1 : 0;
}

int ValidateCheck(const Arguments& arguments) {
    if (arguments.empty()) throw UsageError{"which check?"};
    const Options options(arguments, {{"--plugin"}, {"--level"}, {"--seed"}, {"--services"}}, 1);
    ValidateSettings settings = CommonSettings(options);
    if (auto services = options.Get("--services")) settings.services = List(*services);
    fxhost::ValidateCheck(options.Operand(0), settings);
    return 0;
}

}  // namespace fxhost::cli
