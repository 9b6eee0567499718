// The usage of fxhost and of each of its commands, printed for --help and after bad arguments.
#include <algorithm>
#include <iterator>

#include "cli/commands.h"
#include "cli/documentoptions.h"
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
    {"items", "fxhost items    --plugin FILE [--json]", false, false, false, false, true},
    {"invoke", "fxhost invoke   --plugin FILE [--item N] DOCUMENT SELECTION [HOST] [OUTPUT] [--json]", true,
     true, true, true, true},
    {"space",
     "fxhost space    DOCUMENT SELECTION [OUTPUT] [--json]   the host's own note spacing, no plug-in", true,
     true, false, true, true},
    {"validate",
     "fxhost validate --plugin FILE [--level 1-10] [--seed N] [--junit FILE]   checks any plug-in\n"
     "                [--timeout SECONDS] [--check NAME,...]\n"
     "                [--scores DIR [--report DIR] [--jobs N]]             ...over real scores",
     false, false, false, false, false},
    {"dump", "fxhost dump     DOCUMENT                               what the framework sees, as JSON", true,
     false, false, false, false},
};

std::string DocumentGroup() {
    return "DOCUMENT   --score FILE.musicxml|FILE.mxl  |  --measures N [--staves S]   (a generated score)\n"
           "           N from 1 to 32767, S from 1 to 256, N × S at most " +
           std::to_string(MostMeasureStaves) + " (32767 × 8, 1024 × 256)\n";
}

const char selectionGroup[] =
    "SELECTION  --select M1-M2 [--slots S1-S2] [--from POS] [--to POS]   (default: whole measures)\n";
const char hostGroup[] =
    "HOST       --host-version CODE  --without FX_Name,...  --trace FILE|-\n"
    "           CODE: the version code the host reports, decimal or hexadecimal after 0x (0x1A000000)\n";
const char outputGroup[] =
    "OUTPUT     --out FILE.musicxml|FILE.mxl|-  --picture FILE.svg|-\n"
    "           - is standard output; the report then goes to standard error\n";
const char jsonLine[] = "--json     the report as one JSON object on one line\n";
const char numbersLine[] = "Numbers are decimal; --option=value works as --option value.\n";

std::string ValidateOptions() {
    // The families, on lines of at most 100 characters below the option.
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
    return "  --level    how hard to try: more load cycles, repetitions and documents (default 5)\n"
           "  --seed     the seed of the generated documents and of the random invocation order (default 1)\n"
           "  --junit    also write the verdicts as a JUnit XML report\n"
           "  --timeout  the time one check may take before it counts as hung (default 60)\n"
           "  --check    run only these checks (as selection/one-measure), or families of checks:\n" +
           checks +
           "\n"
           "  --scores   run every menu item on every score under DIR (.musicxml, .xml, .mxl) under three\n"
           "             selections, each case in a process of its own, in place of the checks\n"
           "  --report   with --scores: write DIR/index.html, a page of the cases and their pictures\n"
           "  --jobs     with --scores: how many cases run at once, 1 to 64 (default 1)\n";
}

}  // namespace

std::string UsageOf(const std::string& command) {
    const auto form = std::find_if(std::begin(forms), std::end(forms),
                                   [&](const CommandForm& f) { return command == f.name; });
    if (form == std::end(forms)) {
        std::string usage = "usage:\n";
        for (const CommandForm& each : forms) usage += "  " + std::string(each.form) + "\n";
        usage += "  fxhost --help | help [COMMAND] | COMMAND --help | --version\n\n";
        return usage + DocumentGroup() + selectionGroup + hostGroup + outputGroup + jsonLine + numbersLine;
    }
    std::string usage = "usage:\n  " + std::string(form->form) + "\n";
    if (form->document) usage += DocumentGroup();
    if (form->selection) usage += selectionGroup;
    if (form->host) usage += hostGroup;
    if (form->output) usage += outputGroup;
    if (form->json) usage += jsonLine;
    if (command == "validate") usage += ValidateOptions();
    return usage + numbersLine;
}

}  // namespace fxhost::cli
