// `fxhost validate`: a battery of checks that any plug-in built for this host should pass, each
// run in a process of its own, so that a plug-in that crashes or hangs fails its check without
// taking the validator down.
#pragma once

namespace fxhost {

// The command under which the program runs one check in a process of its own: Windows starts
// the program again with it (elsewhere the validator forks). It is not meant to be typed.
constexpr char ValidateCheckCommand[] = "validate-check";

// Runs `fxhost validate ...` or `fxhost validate-check NAME ...`, given the program's arguments
// as main received them (argv[1] is the command). Prints one verdict per check and answers the
// exit status: 0 when no check failed, 1 when one did, 2 for bad arguments.
int ValidateMain(int argc, char** argv);

}  // namespace fxhost
