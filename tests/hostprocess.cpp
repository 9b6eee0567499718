// Child processes of the tests, through the shell on every platform.
#include "tests/hostprocess.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

// Starts a child program through the shell and gathers its output and exit status into a
// ProgramRun. Run builds the command line and reads the pipe to its end; both public runners go
// through it and differ in where standard error goes: into the pipe, or into a temporary file that
// is read back after the child has ended. Paths pass through NativePath first, and Lines and Has
// then read the captured output.
std::string NativePath(std::string path) {
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
#endif
    return path;
}

std::vector<std::string> ProgramRun::Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        // A program that ends its lines in \r\n leaves the \r on each one here, and Has compares
        // whole lines, so it would find no match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool ProgramRun::Has(const std::string& line) const {
    const auto lines = Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

namespace {

ProgramRun Run(const std::string& program, const std::string& arguments, const std::string& errors) {
    const std::string command = "\"" + NativePath(program) + "\" " + arguments + " 2>" + errors;
#ifdef _WIN32
    // cmd.exe drops the outermost quotes of a command line that holds several quoted parts.
    FILE* pipe = _popen(("\"" + command + "\"").c_str(), "r");
#else
    FILE* pipe = popen(command.c_str(), "r");
#endif
    ProgramRun run;
    // With no pipe the result keeps its status of -1 and its empty output.
    if (!pipe) return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
#ifdef _WIN32
    run.status = _pclose(pipe);
#else
    const int status = pclose(pipe);
    // A child ended by a signal has no exit code, so it too gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return run;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::string& arguments) {
    return Run(program, arguments, "&1");
}

ProgramRun RunProgramApart(const std::string& program, const std::string& arguments) {
    // Named by the test program's process too: test programs run side by side share the folder.
#ifdef _WIN32
    static const int process = _getpid();
#else
    static const int process = int(getpid());
#endif
    static int runs = 0;
    const std::string errors = testing::TempDir() + "hostprocess_errors_" + std::to_string(process) + "_" +
                               std::to_string(++runs) + ".txt";
    ProgramRun run = Run(program, arguments, "\"" + NativePath(errors) + "\"");
    std::ifstream in(errors, std::ios::binary);
    run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Closed before the removal, since Windows refuses to delete a file that is still open.
    in.close();
    std::remove(errors.c_str());
    return run;
}
