// fxhost validate and validate-check: their options, read into the validator's settings.
#include <algorithm>
#include <filesystem>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/outputs.h"
#include "validate/corpus.h"
#include "validate/validate.h"

namespace fxhost::cli {

// Both commands follow the same path: Options checks the arguments against the command's list,
// CommonSettings fills the shared fields, and the command adds its own before handing the settings
// to the validator. Bad arguments leave by a thrown UsageError or InputError before the validator
// starts. The usage walks this list too, so its order is the order of the help lines there.
const std::vector<std::string> validateOptions = {"--plugin", "--level",  "--seed",   "--junit", "--timeout",
                                                  "--check",  "--scores", "--report", "--jobs"};

namespace {

// The options both commands share, the plug-in and how hard to try, into the settings.
ValidateSettings CommonSettings(const Options& options) {
    ValidateSettings settings;
    // Number has already refused values outside the option's row, so the casts rely on the table's
    // ranges fitting these fields. An option not given leaves its field as it was.
    if (auto level = options.Number("--level")) settings.level = int(*level);
    if (auto seed = options.Number("--seed")) settings.seed = std::uint32_t(*seed);
    if (auto plugin = options.Get("--plugin")) settings.plugin = *plugin;
    if (settings.plugin.empty()) throw UsageError{"validate needs --plugin FILE"};
    return settings;
}

}  // namespace

int Validate(const Arguments& arguments) {
    const Options options("validate", arguments, validateOptions);
    ValidateSettings settings = CommonSettings(options);
    if (auto junit = options.Get("--junit")) settings.junit = *junit;
    if (auto timeout = options.Number("--timeout")) settings.timeoutSeconds = int(*timeout);
    if (auto only = options.Get("--check")) settings.only = List("--check", *only);
    // `--check a,b` is tested word by word, and the first unknown one ends the command with the
    // full list of names.
    for (const std::string& wanted : settings.only) {
        if (IsKnownCheck(wanted)) continue;
        std::string known;
        for (const std::string& name : KnownChecks()) known += (known.empty() ? "" : ", ") + name;
        throw UsageError{"--check: there is no check " + Shown(wanted) + "; the checks are " + known};
    }
    if (auto scores = options.Get("--scores")) settings.scores = *scores;
    if (auto report = options.Get("--report")) settings.report = *report;
    if (auto jobs = options.Number("--jobs")) settings.jobs = int(*jobs);
    if (settings.scores.empty()) {
        for (const char* option : {"--report", "--jobs"})
            if (options.Has(option)) throw UsageError{std::string(option) + " goes with --scores DIR"};
    } else {
        if (!settings.only.empty()) throw UsageError{"--check does not go with --scores"};
        // With an error code, is_directory answers false instead of throwing, so a path that
        // cannot be examined gets this message too.
        std::error_code error;
        if (!std::filesystem::is_directory(settings.scores, error))
            throw InputError{"--scores: " + Shown(settings.scores) + " is not a folder"};
    }
    // Must precede the run, which could otherwise write the report over the plug-in.
    if (!settings.junit.empty())
        RefuseClashes({{"--plugin", settings.plugin}}, {{"--junit", settings.junit}});

    const ValidateResult result =
        settings.scores.empty() ? fxhost::Validate(settings) : fxhost::ValidateScores(settings);
    // A run over scores names the option of the report it could not write itself.
    Require(result.report, settings.scores.empty() ? "--junit" : nullptr);
    // Reached only once Require has accepted the report; a failed report also ends in status 1,
    // but through InputError.
    return result.failed ? 1 : 0;
}

int ValidateCheck(const Arguments& arguments) {
    // The 1 takes one leading operand: in `validate-check NAME --plugin FILE`, Operand(0) is NAME.
    const Options options(ValidateCheckCommand, arguments,
                          {"--plugin", "--level", "--seed", "--services", "--report"}, 1);
    ValidateSettings settings = CommonSettings(options);
    if (auto services = options.Get("--services")) settings.services = List("--services", *services);
    if (auto report = options.Get("--report")) settings.report = *report;
    fxhost::ValidateCheck(options.Operand(0), settings);
    return 0;
}

}  // namespace fxhost::cli
