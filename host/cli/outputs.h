// Where a command's outputs go: a file, or standard output for "-". They are checked before any
// work, so that no output overwrites an input or another output, and standard output is
// checked after it, so that a write that failed is not reported as success.
#pragma once

#include <string>
#include <vector>

#include "output/result.h"

namespace fxhost::cli {

// The file name that stands for standard output.
constexpr char StandardOutput[] = "-";

// A path as an option names it.
struct NamedPath {
    const char* option;
    std::string path;
};

// True when the two paths name the same file however they are written: the same file for paths
// that exist, the same name in the same folder for paths not written yet, symbolic links
// followed.
bool SameFile(const std::string& a, const std::string& b);

// Refuses an output that is one of the inputs or another output.
void RefuseClashes(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs);

// True when one of the outputs goes to standard output: the command's own report then goes to
// standard error.
bool AnyToStandardOutput(const std::vector<NamedPath>& outputs);

// A read or write that failed ends the command: its message, after the option that asked for it
// where one did, and exit status 1. The one place where what a read or write answers becomes
// what the command line says.
void Require(const Result& result, const char* option = nullptr);

// Writes text for an output that names standard output.
void WriteToStandardOutput(const std::string& text);

// Flushes standard output; empty when everything written to it arrived, else why not.
std::string StandardOutputFailure();

}  // namespace fxhost::cli
