// Running a program of the build as a user runs it: a child process whose output is captured.
#pragma once

#include <string>
#include <vector>

// The path as the program under test reads it: on Windows (under Wine) the Unix root is reached
// through drive Z: with backslashes.
std::string NativePath(std::string path);

struct ProgramRun {
    int status = -1;
    std::string output;  // standard output and standard error together
    std::string errors;  // standard error, when it is kept apart

    std::vector<std::string> Lines() const;
    bool Has(const std::string& line) const;
};

// Runs the program with the arguments through the shell and waits for it.
ProgramRun RunProgram(const std::string& program, const std::string& arguments);

// The same with standard error kept apart, in `errors`; `output` then holds standard output
// alone.
ProgramRun RunProgramApart(const std::string& program, const std::string& arguments);
