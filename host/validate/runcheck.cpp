// Running a check here, and reading the report of a check's process.
#include "validate/runcheck.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <sstream>

#include "validate/checks.h"

namespace fxhost::validation {
namespace {

// The lines a check's process reports, among whatever else the plug-in prints.
constexpr char Marker[] = "fxhost-validate ";

// Keeps each record of the report on one line. A line break within a reason would leave its tail
// without the marker, and Decode would drop it. "\r\n" becomes two spaces.
std::string OneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

// The sanitizer's or runtime's own words about a crash, from what the process printed.
std::string CrashWords(const std::string& output) {
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        for (const char* mark : {"ERROR: ", "runtime error: "}) {
            const std::size_t at = line.find(mark);
            if (at == std::string::npos) continue;
            // "ERROR: " itself is cut off, while "runtime error: " stays as part of the message. A
            // line "==7==ERROR: AddressSanitizer: SEGV (pc 0x10)" thus gives "AddressSanitizer:
            // SEGV".
            std::string words = line.substr(mark[0] == 'E' ? at + std::strlen(mark) : at);
            // Without a "(pc" part, find answers npos and substr keeps the whole text.
            const std::size_t pc = words.find(" (pc ");
            return OneLine(Printable(words.substr(0, pc)));
        }
    }
    return "";
}

// Reads the marked lines of the report and then weighs the verdict against how the process ended.
// The ending wins: a timeout, a crash or a nonzero exit status fails the check even when a passing
// verdict was reported, because the plug-in may do its damage after the verdict, on the way out.
CheckResult Decode(const std::string& name, const ProcessEnd& end, const ValidateSettings& settings) {
    CheckResult result{name, {}, 0, {}, {}};
    std::optional<Verdict> reported;
    std::istringstream in(end.report);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(Marker, 0) != 0) continue;
        std::istringstream words(line.substr(std::strlen(Marker)));
        std::string kind, value;
        words >> kind >> value;
        std::string rest;
        // Starts with the space after the value, which substr(1) removes below. In "verdict pass
        // loads fine" the kind is "verdict", the value "pass" and the rest " loads fine".
        std::getline(words, rest);
        if (kind == "service") result.services.push_back(value);
        if (kind == "note") result.notes[value] = rest.empty() ? rest : rest.substr(1);
        // An outcome name that is not recognised leaves `reported` as it was, and a later valid
        // verdict line replaces an earlier one.
        if (kind == "verdict")
            if (auto outcome = OutcomeNamed(value))
                reported = Verdict{*outcome, rest.empty() ? rest : rest.substr(1)};
    }
    const std::string words = CrashWords(end.output);
    const std::string said = words.empty() ? "" : ": " + words;
    // Tested first, so a process stopped at the deadline is called hung whatever else is known of
    // its end.
    if (end.timedOut) {
        result.verdict = Failed("hung: no verdict within " + std::to_string(settings.timeoutSeconds) +
                                " s; the check's process was stopped");
    } else if (end.crashed) {
        result.verdict = Failed("crashed: " + end.crash + said);
    } else if (!reported) {
        result.verdict = Failed("crashed" + said + " (the check's process exited with status " +
                                std::to_string(end.status) + " without a verdict)");
    } else if (end.status != 0) {
        result.verdict = Failed("the check's process exited with status " + std::to_string(end.status) +
                                " after its verdict (" + OutcomeName(reported->outcome) + ": " +
                                reported->reason + ")" + said);
    } else {
        result.verdict = *reported;
    }
    return result;
}

}  // namespace

// Splits the name at its first slash into family and parameter: "a/b/c" is family "a" with
// parameter "b/c", and a name without a slash has an empty parameter. The verdict begins as a
// failure and stays so if no family matches.
std::string RunCheckHere(const std::string& name, const ValidateSettings& settings) {
    const std::size_t slash = name.find('/');
    CheckRun run{settings, slash == std::string::npos ? "" : name.substr(slash + 1), {}, {}};
    Verdict verdict = Failed("no such check: " + name);
    // An exception becomes a failed verdict, so the report still gets its verdict line and the
    // services and notes recorded before the throw.
    try {
        if (const Check check = FamilyCheck(name.substr(0, slash))) verdict = check(run);
    } catch (const std::exception& error) {
        verdict = Failed(std::string("an exception reached the host: ") + error.what());
    } catch (...) {
        verdict = Failed("an exception reached the host");
    }
    std::string report;
    for (const std::string& service : run.services)
        report += std::string(Marker) + "service " + service + "\n";
    // The key must be free of spaces, as Decode reads it as one word and takes the rest of the
    // line as the value.
    for (const auto& [key, value] : run.notes)
        report += std::string(Marker) + "note " + key + " " + OneLine(value) + "\n";
    report += std::string(Marker) + "verdict " + OutcomeName(verdict.outcome) + " " +
              OneLine(verdict.reason) + "\n";
    return report;
}

std::vector<std::string> CheckArguments(const std::string& name, const ValidateSettings& settings) {
    std::vector<std::string> arguments = {ValidateCheckCommand,
                                          name,
                                          "--plugin",
                                          settings.plugin,
                                          "--level",
                                          std::to_string(settings.level),
                                          "--seed",
                                          std::to_string(settings.seed)};
    // Empty settings are left out altogether, so the option never appears without a value. The
    // names are joined by commas, so a service name must not contain one.
    if (!settings.services.empty())
        arguments.insert(arguments.end(), {"--services", Join(settings.services, ",")});
    if (!settings.report.empty()) arguments.insert(arguments.end(), {"--report", settings.report});
    return arguments;
}

CheckResult RunCheck(const std::string& name, const ValidateSettings& settings) {
    // A steady clock, so a change of the system time cannot distort the duration, which includes
    // starting the process and reading its report.
    const auto started = std::chrono::steady_clock::now();
    CheckResult result = Decode(name, RunInProcessOfItsOwn(name, settings), settings);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

}  // namespace fxhost::validation

namespace fxhost {

// Makes the set-up of a check's process available in the outer namespace, for processes that run
// other jobs.
void PrepareProcessApart() { validation::PrepareCheckProcess(); }

}  // namespace fxhost
