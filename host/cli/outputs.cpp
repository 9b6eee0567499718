// The command's outputs: clashes between paths, and standard output.
#include "cli/outputs.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/options.h"
#include "output/outputfile.h"

namespace fxhost::cli {
namespace {

namespace fs = std::filesystem;

// The path made absolute, with a symbolic link at its end followed as far as it leads.
fs::path Followed(const std::string& path) {
    std::error_code error;
    fs::path followed = fs::absolute(path, error);
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(followed, error)); ++hops) {
        const fs::path target = fs::read_symlink(followed, error);
        if (error) break;
        followed = target.is_absolute() ? target : followed.parent_path() / target;
    }
    return followed;
}

bool SameName(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
    // Windows file names differ in case only for the eye.
    std::string x = a.filename().string(), y = b.filename().string();
    for (std::string* name : {&x, &y})
        for (char& c : *name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return x == y;
#else
    return a.filename() == b.filename();
#endif
}

// Folders that exist are compared as files; a folder not made yet by where it would be.
bool SameFolder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::equivalent(a, b, error)) return true;
    const fs::path x = (fs::weakly_canonical(a, error) / "").lexically_normal();
    if (error) return false;
    const fs::path y = (fs::weakly_canonical(b, error) / "").lexically_normal();
    return !error && x == y;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    if (a == StandardOutput || b == StandardOutput) return a == b;
    const fs::path x = Followed(a), y = Followed(b);
    std::error_code error;
    const bool xExists = fs::exists(x, error), yExists = fs::exists(y, error);
    if (xExists || yExists) return xExists && yExists && fs::equivalent(x, y, error);
    return SameName(x, y) && SameFolder(x.parent_path(), y.parent_path());
}

void RefuseClashes(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs) {
    for (auto output = outputs.begin(); output != outputs.end(); ++output) {
        for (const NamedPath& input : inputs)
            if (SameFile(output->path, input.path))
                throw UsageError{std::string(output->option) + ": " + Shown(output->path) +
                                 " is the input of " + input.option};
        for (auto other = outputs.begin(); other != output; ++other)
            if (SameFile(output->path, other->path))
                throw UsageError{std::string(output->option) + ": " + Shown(output->path) +
                                 " is the output of " + other->option + " too"};
    }
}

bool AnyToStandardOutput(const std::vector<NamedPath>& outputs) {
    for (const NamedPath& output : outputs)
        if (output.path == StandardOutput) return true;
    return false;
}

void Require(const Result& result, const char* option) {
    if (result) return;
    throw InputError{option ? std::string(option) + ": " + result.message : result.message};
}

void WriteToStandardOutput(const std::string& text) {
    Require(WriteStandardOutput([&](std::ostream& out) { out << text; }));
}

std::string StandardOutputFailure() {
    errno = 0;
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && std::cout.good() && !std::ferror(stdout)) return "";
    return std::string("cannot write standard output") +
           (error ? std::string(": ") + std::strerror(error) : "");
}

}  // namespace fxhost::cli
