// fxhost (FINALE.EXE on Windows): the substitute host's command line.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/outputs.h"
#include "validate/validate.h"

namespace {

using namespace fxhost::cli;

// Every command by its name.
struct Command {
    const char* name;
    int (*run)(const Arguments&);
};

const Command commands[] = {
    {"items", Items},
    {"invoke", Invoke},
    {"space", Space},
    {"dump", Dump},
    {"validate", Validate},
    {fxhost::ValidateCheckCommand, ValidateCheck},
    {InvokeHereCommand, InvokeHere},
};

const Command* CommandNamed(const std::string& name) {
    for (const Command& command : commands)
        if (name == command.name) return &command;
    return nullptr;
}

// `fxhost help [COMMAND]`, `fxhost --help` and `fxhost COMMAND --help`: the usage, on standard
// output.
int Help(const std::string& command) {
    if (!command.empty() && !CommandNamed(command))
        throw UsageError{"help: unknown command " + Shown(command)};
    std::cout << UsageOf(command);
    return 0;
}

int Run(const Arguments& arguments, std::string& command) {
    const std::string first = arguments.empty() ? "" : arguments[0];
    if ((first == "--help" || first == "--version") && arguments.size() > 1)
        throw UsageError{first + " takes nothing after it"};
    if (first == "--help") return Help("");
    if (first == "--version") {
        std::cout << "fxhost " << FXHOST_VERSION << "\n";
        return 0;
    }
    if (first == "help" && arguments.size() > 2) throw UsageError{"help takes one command at most"};
    if (first == "help") return Help(arguments.size() > 1 ? arguments[1] : "");
    const Command* known = CommandNamed(first);
    if (!known) throw UsageError{first.empty() ? "no command given" : "unknown command " + Shown(first)};
    // The process of an invocation runs invoke's job, and shows invoke's usage.
    command = first == InvokeHereCommand ? "invoke" : first;
    const Arguments rest(arguments.begin() + 1, arguments.end());
    if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) return Help(command);
    return known->run(rest);
}

}  // namespace

namespace fxhost::cli {

int Finished(const std::string& command, const std::function<int()>& job) {
    int status = 0;
    try {
        status = job();
    } catch (const UsageError& error) {
        std::cerr << "fxhost: " << error.message << "\n" << UsageOf(command);
        return 2;
    } catch (const InputError& error) {
        std::cerr << "fxhost: " << error.message << "\n";
        status = 1;
    }
    if (const std::string failure = StandardOutputFailure(); !failure.empty()) {
        std::cerr << "fxhost: " << failure << "\n";
        return 1;
    }
    // A report or a message that did not arrive on standard error fails the command too; there
    // is nowhere left to say so.
    std::cerr.flush();
    if (!std::cerr.good() || std::ferror(stderr)) return 1;
    return status;
}

}  // namespace fxhost::cli

int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes on every platform: no carriage returns added to the output or the messages.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::string command;
    const Arguments arguments(argv + 1, argv + argc);
    return Finished(command, [&] { return Run(arguments, command); });
}
