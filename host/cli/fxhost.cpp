// fxhost (FINALE.EXE on Windows): the substitute host's command line.
#include <iostream>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "commands.h"
#include "options.h"
#include "validate.h"

namespace {

using namespace fxhost::cli;

// Every command: its name, the usage shown when its arguments are wrong, and what runs it.
struct Command {
    const char* name;
    const char* usage;
    int (*run)(const Arguments&);
};

const Command commands[] = {
    {"items", hostUsage, Items},           {"invoke", hostUsage, Invoke},
    {"space", hostUsage, Space},           {"dump", hostUsage, Dump},
    {"validate", validateUsage, Validate}, {fxhost::ValidateCheckCommand, validateUsage, ValidateCheck},
};

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes on every platform: no carriage returns added to the output.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const std::string name = argc > 1 ? argv[1] : "";
    const Command* command = nullptr;
    for (const Command& known : commands)
        if (name == known.name) command = &known;
    try {
        if (!command) throw UsageError{name.empty() ? "no command given" : "unknown command " + name};
        return command->run(Arguments(argv + 2, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "fxhost: " << error.message << "\n" << (command ? command->usage : hostUsage);
        return 2;
    } catch (const InputError& error) {
        std::cerr << "fxhost: " << error.message << "\n";
        return 1;
    }
}
