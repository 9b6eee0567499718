// The usage of fxhost and of each of its commands, printed for --help and after bad arguments,
// written from the table of options: {--name} in a form stands for the option as the usage
// shows it ("--level 1-10"), {--name bounds} for its range ("N from 1 to 32767").
#include <algorithm>
#include <iterator>

#include "cli/commands.h"
#include "cli/documentoptions.h"
#include "cli/options.h"
#include "validate/validate.h"

namespace fxhost::cli {
namespace {

// One command: the line that shows its form, and which groups of options it takes.
struct CommandForm {
    const char* name;
    const char* form;
    bool document, selection, host, output, json;
};

const CommandForm forms[] = {
    {"items", "fxhost items    {--plugin} [{--json}]", false, false, false, false, true},
    {"invoke",
     "fxhost invoke   {--plugin} [{--item}] [{--timeout}] DOCUMENT SELECTION [HOST] [OUTPUT] [{--json}]",
     true, true, true, true, true},
    {"space",
     "fxhost space    DOCUMENT SELECTION [OUTPUT] [{--json}]   the host's own note spacing, no plug-in", true,
     true, false, true, true},
    {"validate",
     "fxhost validate {--plugin} [{--level}] [{--seed}] [{--junit}]   checks any plug-in\n"
     "                [{--timeout}] [{--check}]",
     false, false, false, false, false},
    {"dump", "fxhost dump     DOCUMENT                               what the framework sees, as JSON", true,
     false, false, false, false},
};

// The template with each {--name} and {--name bounds} written out.
std::string Written(const std::string& text) {
    std::string written;
    for (std::size_t at = 0;;) {
        const std::size_t open = text.find('{', at);
        written += text.substr(at, open - at);
        if (open == std::string::npos) return written;
        const std::size_t close = text.find('}', open);
        const std::string token = text.substr(open + 1, close - open - 1);
        const std::size_t space = token.find(' ');
        const OptionRow& row = OptionNamed(token.substr(0, space));
        written += space == std::string::npos ? UsageForm(row) : row.placeholder + (" from " + Bounds(row));
        at = close + 1;
    }
}

// A line that explains something, its name in a column of eleven characters: "--json     the ...".
std::string Explained(const std::string& name, const std::string& text) {
    return name + std::string(name.size() < 11 ? 11 - name.size() : 1, ' ') + text + "\n";
}

std::string DocumentGroup() {
    // The largest documents of the most measures and of the most staves.
    const long long measures = OptionNamed("--measures").high, staves = OptionNamed("--staves").high;
    return Written(
               "DOCUMENT   {--score}  |  {--measures} [{--staves}]   (a generated score)\n"
               "           {--measures bounds}, {--staves bounds}, N × S at most ") +
           std::to_string(MostMeasureStaves) + " (" + std::to_string(measures) + " × " +
           std::to_string(MostMeasureStaves / measures) + ", " + std::to_string(MostMeasureStaves / staves) +
           " × " + std::to_string(staves) + ")\n";
}

std::string SelectionGroup() {
    return Written("SELECTION  {--select} [{--slots}] [{--from}] [{--to}]   (default: whole measures)\n");
}

std::string HostGroup() {
    const OptionRow& code = OptionNamed("--host-version");
    return Written("HOST       {--host-version}  {--without}  {--trace}\n") +
           Explained("", std::string(code.placeholder) + ": " + code.help);
}

std::string OutputGroup() {
    return Written("OUTPUT     {--out}  {--picture}\n") +
           Explained("", "- is standard output; the report then goes to standard error");
}

std::string JsonLine() { return Explained("--json", OptionNamed("--json").help); }

const char numbersLine[] = "Numbers are decimal; --option=value works as --option value.\n";

std::string ValidateOptions() {
    // Each option that has a help line, on a line of its own.
    std::string lines;
    for (const std::string& name : validateOptions)
        if (const OptionRow& row = OptionNamed(name); *row.help) lines += "  " + Explained(name, row.help);
    // The families, on lines of at most 100 characters below --check.
    std::string checks, line = "            ";
    for (const std::string& name : KnownChecks()) {
        if (name.find('/') != std::string::npos) continue;
        if (line.size() + name.size() + 2 > 100) {
            checks += line + "\n";
            line = "            ";
        }
        line += " " + name + ",";
    }
    checks += line.substr(0, line.size() - 1);
    return lines + checks + "\n";
}

}  // namespace

std::string UsageOf(const std::string& command) {
    const auto form = std::find_if(std::begin(forms), std::end(forms),
                                   [&](const CommandForm& f) { return command == f.name; });
    if (form == std::end(forms)) {
        std::string usage = "usage:\n";
        for (const CommandForm& each : forms) usage += "  " + Written(each.form) + "\n";
        usage += "  fxhost --help | help [COMMAND] | COMMAND --help | --version\n\n";
        return usage + DocumentGroup() + SelectionGroup() + HostGroup() + OutputGroup() + JsonLine() +
               numbersLine;
    }
    std::string usage = "usage:\n  " + Written(form->form) + "\n";
    if (form->document) usage += DocumentGroup();
    if (form->selection) usage += SelectionGroup();
    if (form->host) usage += HostGroup();
    if (form->output) usage += OutputGroup();
    if (form->json) usage += JsonLine();
    if (command == "validate") usage += ValidateOptions();
    return usage + numbersLine;
}

}  // namespace fxhost::cli
