// Outputs written whole: files through a temporary file renamed over them, devices in place.
#include "output/outputfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <new>
#include <optional>
#include <random>
#include <sstream>
#include <streambuf>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace fxhost {

namespace {

std::string Reason(int error) { return std::strerror(error); }

#ifdef _WIN32
// A Windows error as its system message, without the closing period and line break.
std::string WindowsReason(DWORD error) {
    char text[512] = "";
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        error, 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason.empty() ? "error " + std::to_string(error) : reason;
}

// Paths go to the system in full, in UTF-16 and under the \\?\ prefix, which lifts the limit of
// 260 characters that 8-bit paths have; the host's own paths are in the ANSI code page, as the
// command line gives them. Devices (\\.\NUL) keep the form the system gave them.
using SystemPath = std::wstring;
constexpr wchar_t Separator = L'\\';

SystemPath ToSystemPath(const std::string& path) {
    std::wstring wide(path.size() + 1, L'\0');
    wide.resize(std::size_t(
        MultiByteToWideChar(CP_ACP, 0, path.data(), int(path.size()), wide.data(), int(wide.size()))));
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (length == 0) return wide;
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

int OpenInPlace(const SystemPath& path) { return _wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT); }
int OpenNew(const SystemPath& path) {
    return _wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT | _O_CREAT | _O_EXCL,
                  _S_IREAD | _S_IWRITE);
}
int WriteSome(int descriptor, const char* data, std::size_t size) {
    return _write(descriptor, data, unsigned(std::min<std::size_t>(size, 1u << 30)));
}
int CloseDescriptor(int descriptor) { return _close(descriptor); }
void RemoveFile(const SystemPath& path) { _wunlink(path.c_str()); }
int StandardOutputDescriptor() { return _fileno(stdout); }
#else
using SystemPath = std::string;
constexpr char Separator = '/';

SystemPath ToSystemPath(const std::string& path) { return path; }
int OpenInPlace(const SystemPath& path) { return open(path.c_str(), O_WRONLY | O_CLOEXEC); }
// Read and write for all, less the umask, as any new file gets; opened for reading too, so that
// what was written can be copied into a file that must keep its owner.
int OpenNew(const SystemPath& path) {
    return open(path.c_str(), O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
}
ssize_t WriteSome(int descriptor, const char* data, std::size_t size) {
    return write(descriptor, data, size);
}
int CloseDescriptor(int descriptor) { return close(descriptor); }
void RemoveFile(const SystemPath& path) { unlink(path.c_str()); }
int StandardOutputDescriptor() { return fileno(stdout); }
#endif

// A stream buffer over a file descriptor: every write is checked, and after the first that
// fails nothing more is written and the reason is kept. Its buffer is part of it, so that it
// needs no memory of the heap to write what a producer that ran out of it has made.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int descriptor) : descriptor_(descriptor) { setp(buffer_, std::end(buffer_)); }
    const std::string& Error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (!Flush()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        if (size <= epptr() - pptr()) {
            std::memcpy(pptr(), data, std::size_t(size));
            pbump(int(size));
            return size;
        }
        return Flush() && WriteAll(data, std::size_t(size)) ? size : 0;
    }
    int sync() override { return Flush() ? 0 : -1; }

private:
    bool Flush() {
        const bool written = WriteAll(pbase(), std::size_t(pptr() - pbase()));
        setp(buffer_, std::end(buffer_));
        return written;
    }
    bool WriteAll(const char* data, std::size_t size) {
        while (error_.empty() && size > 0) {
            const auto written = WriteSome(descriptor_, data, size);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                error_ = Reason(written < 0 ? errno : ENOSPC);
                break;
            }
            data += written;
            size -= std::size_t(written);
        }
        return error_.empty();
    }

    int descriptor_;
    char buffer_[1 << 15];
    std::string error_;
};

// Runs the producer into the descriptor and flushes what it wrote. `name` names the output in
// the message: the path as the user gave it, or "standard output".
Result Produce(const std::string& name, int descriptor, const TextProducer& produce) {
    DescriptorBuffer buffer(descriptor);
    std::ostream stream(&buffer);
    // A stream that catches an exception of its buffer or of a conversion sets its bad bit;
    // with the bit among its exceptions it throws it again, so that std::bad_alloc reaches us
    // and a failed write stops the producer at once.
    stream.exceptions(std::ios::badbit);
    try {
        produce(stream);
        stream.flush();
    } catch (const std::bad_alloc&) {
        return Result::Unwritable(name + ": out of memory");
    } catch (const std::ios_base::failure&) {
        if (buffer.Error().empty()) throw;
    }
    if (!buffer.Error().empty()) return Result::Unwritable("cannot write " + name + ": " + buffer.Error());
    return {};
}

// Where a path's text goes.
struct Target {
    enum class Kind { Replace, InPlace, Descriptor, Refused };
    Kind kind = Kind::Replace;
    SystemPath file;      // the path itself or, for a symbolic link, the file the link names
    std::string reason;   // why nothing can be written, for Refused
    int descriptor = -1;  // the program's own descriptor the path names, for Descriptor
#ifndef _WIN32
    bool exists = false;
    struct stat replaced {};  // the owner, group and mode of the file replaced
#endif
};

Target Refused(std::string reason) {
    Target target;
    target.kind = Target::Kind::Refused;
    target.reason = std::move(reason);
    return target;
}

Target InPlace(const SystemPath& file) {
    Target target;
    target.kind = Target::Kind::InPlace;
    target.file = file;
    return target;
}

// The folder part of a path with its separator ("out/score.musicxml" gives "out/"), or "".
SystemPath FolderOf(const SystemPath& path) {
    const std::size_t separator = path.rfind(Separator);
    return separator == SystemPath::npos ? SystemPath() : path.substr(0, separator + 1);
}

#ifdef _WIN32
Target Locate(const SystemPath& path) {
    Target target;
    target.file = path;
    // Opened for no access at all: only to learn what the path names.
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return target;
        return Refused(WindowsReason(error));
    }
    const DWORD type = GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(handle, &information);
    CloseHandle(handle);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return InPlace(path);
    if (known && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return Refused(Reason(EISDIR));
    return target;
}
#else
// The file a symbolic link names; relative targets are read from the link's folder.
bool FollowLink(std::string& file) {
    std::vector<char> target(256);
    for (;;) {
        const ssize_t length = readlink(file.c_str(), target.data(), target.size());
        if (length < 0) return false;
        if (std::size_t(length) < target.size()) {
            const std::string named(target.data(), std::size_t(length));
            file = !named.empty() && named.front() == '/' ? named : FolderOf(file) + named;
            return true;
        }
        target.resize(target.size() * 2);
    }
}

// The number of this program's own open descriptor that a link in /proc/self/fd (or /dev/fd)
// stands for, or -1 for any other link. Such a descriptor may be a pipe, a terminal or a file
// opened for appending (`>> log.txt`), whose place only the descriptor knows.
int OwnDescriptor(const std::string& link) {
    const std::string folder = FolderOf(link);
    char* real = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (!real) return -1;
    const bool own = std::string(real) == "/proc/" + std::to_string(getpid()) + "/fd";
    std::free(real);
    const std::string number = link.substr(folder.size());
    if (!own || number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::atoi(number.c_str());
}

Target Locate(const SystemPath& path) {
    Target target;
    target.file = path;
    // As many links as the system itself follows in one path.
    for (int links = 0; links <= 40; ++links) {
        struct stat information {};
        if (lstat(target.file.c_str(), &information) != 0) {
            // A new file, or a link to one that is yet to be made.
            if (errno == ENOENT) return target;
            return Refused(Reason(errno));
        }
        if (S_ISLNK(information.st_mode)) {
            if (const int descriptor = OwnDescriptor(target.file); descriptor >= 0) {
                target.kind = Target::Kind::Descriptor;
                target.descriptor = descriptor;
                return target;
            }
            if (!FollowLink(target.file)) return Refused(Reason(errno));
            continue;
        }
        if (S_ISCHR(information.st_mode) || S_ISFIFO(information.st_mode)) return InPlace(target.file);
        if (S_ISDIR(information.st_mode)) return Refused(Reason(EISDIR));
        if (!S_ISREG(information.st_mode)) return Refused("not a file, a character device or a pipe");
        // A file we may not write is not ours to replace, as a shell's > or cp keeps it.
        if (faccessat(AT_FDCWD, target.file.c_str(), W_OK, AT_EACCESS) != 0) return Refused(Reason(errno));
        target.exists = true;
        target.replaced = information;
        return target;
    }
    return Refused(Reason(ELOOP));
}
#endif

// A file descriptor that is closed when it goes, unless Close() closed it and said how that
// went.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (descriptor_ >= 0) CloseDescriptor(descriptor_);
    }
    int Get() const { return descriptor_; }
    // The reason the close failed, or "" when it succeeded.
    std::string Close() {
        const int closed = CloseDescriptor(descriptor_);
        descriptor_ = -1;
        return closed == 0 ? std::string() : Reason(errno);
    }

private:
    int descriptor_;
};

// Makes a new file of a unique name in the folder, with exclusive creation so that it is never
// a file that was there before: its descriptor, with its path set, or -1 with errno set.
int CreateUnique(const SystemPath& folder, SystemPath& path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".fxhost-%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        const SystemPath candidate = folder + SystemPath(name, name + std::strlen(name));
        const int descriptor = OpenNew(candidate);
        if (descriptor >= 0) {
            path = candidate;
            return descriptor;
        }
        if (errno != EEXIST) break;
    }
    return -1;
}

#ifndef _WIN32
// While a temporary file is written, a signal that ends the program removes it first. The
// handler may only do what is safe inside a signal: unlink the one path kept here, put the
// signal's former handling back and raise it again, so that the program ends as it would have.
const int endingSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction formerHandling[std::size(endingSignals)];
std::atomic<const char*> pathBeingWritten{nullptr};

extern "C" void RemoveTemporaryAndEnd(int signal) {
    if (const char* path = pathBeingWritten.exchange(nullptr)) unlink(path);
    for (std::size_t i = 0; i < std::size(endingSignals); ++i)
        if (endingSignals[i] == signal) sigaction(signal, &formerHandling[i], nullptr);
    raise(signal);
}

// Removes the temporary file at the path on such a signal, while it lives. A signal the
// program ignores (SIGHUP under nohup) stays ignored.
class RemovedOnSignal {
public:
    explicit RemovedOnSignal(const std::string& path) {
        pathBeingWritten = path.c_str();
        struct sigaction action {};
        action.sa_handler = RemoveTemporaryAndEnd;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
            sigaction(endingSignals[i], &action, &formerHandling[i]);
            if (formerHandling[i].sa_handler == SIG_IGN)
                sigaction(endingSignals[i], &formerHandling[i], nullptr);
        }
    }
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;
    ~RemovedOnSignal() {
        for (std::size_t i = 0; i < std::size(endingSignals); ++i)
            sigaction(endingSignals[i], &formerHandling[i], nullptr);
        pathBeingWritten = nullptr;
    }
};

// Copies the whole of one descriptor, from its start, into another: "" when it went well, else
// why not.
std::string CopyAll(int from, int to) {
    if (lseek(from, 0, SEEK_SET) != 0) return Reason(errno);
    char buffer[1 << 15];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Reason(errno);
        if (got == 0) return {};
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = write(to, buffer + done, std::size_t(got - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return Reason(written < 0 ? errno : ENOSPC);
            done += written;
        }
    }
}
#endif

// A temporary file beside the target, removed when it goes (or when a signal ends the program
// first) unless it was moved into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const SystemPath& folder) : file_(CreateUnique(folder, path_)) {
        if (file_.Get() < 0) error_ = Reason(errno);
#ifndef _WIN32
        if (file_.Get() >= 0) removedOnSignal_.emplace(path_);
#endif
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (file_.Get() >= 0) file_.Close();
        if (!path_.empty()) RemoveFile(path_);
    }
    // Why the file could not be made, or "" when it was.
    const std::string& Error() const { return error_; }
    Descriptor& File() { return file_; }
    // Moves the closed file over the target, replacing it in one step: the target is never
    // missing, and the old file stays whole until then.
    std::string MoveOver(const SystemPath& target) {
#ifdef _WIN32
        if (!MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
            return WindowsReason(GetLastError());
#else
        if (std::rename(path_.c_str(), target.c_str()) != 0) return Reason(errno);
#endif
        path_.clear();
        return {};
    }

private:
    SystemPath path_;  // set before file_ is made
    Descriptor file_;
    std::string error_;
#ifndef _WIN32
    std::optional<RemovedOnSignal> removedOnSignal_;  // made after path_, gone before it
#endif
};

// True when the path's folder exists: a temporary file that cannot be made there tells of the
// folder, not of a missing one.
bool FolderExists(const SystemPath& folder) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW((folder.empty() ? SystemPath(L".") : folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat information {};
    return stat(folder.empty() ? "." : folder.c_str(), &information) == 0 && S_ISDIR(information.st_mode);
#endif
}

// Writes into what is already there, through its own descriptor or opened in place; what was
// printed before comes first.
Result WriteInPlace(const std::string& path, const Target& target, const TextProducer& produce) {
    const auto failure = [&](const std::string& reason) {
        return Result::Unwritable("cannot write " + path + ": " + reason);
    };
    std::cout.flush();
    std::fflush(nullptr);
#ifdef _WIN32
    Descriptor device(OpenInPlace(target.file));
#else
    Descriptor device(target.kind == Target::Kind::Descriptor ? fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0)
                                                              : OpenInPlace(target.file));
#endif
    if (device.Get() < 0) return failure(Reason(errno));
    if (Result written = Produce(path, device.Get(), produce); !written) return written;
    const std::string closed = device.Close();
    return closed.empty() ? Result{} : failure(closed);
}

}  // namespace

Result WriteWholeFile(const std::string& path, const TextProducer& produce) {
    const auto failure = [&](const std::string& reason) {
        return Result::Unwritable("cannot write " + path + ": " + reason);
    };
    const Target target = Locate(ToSystemPath(path));
    if (target.kind == Target::Kind::Refused) return failure(target.reason);
    if (target.kind != Target::Kind::Replace) return WriteInPlace(path, target, produce);
    const SystemPath folder = FolderOf(target.file);
    TemporaryFile temporary(folder);
    if (!temporary.Error().empty())
        return failure(FolderExists(folder) ? "no file can be made in its folder (" + temporary.Error() + ")"
                                            : temporary.Error());
    if (Result written = Produce(path, temporary.File().Get(), produce); !written) return written;
#ifndef _WIN32
    if (target.exists) {
        // The file replaced keeps its owner, group and mode. Where this program may not give a
        // file away, the file is written in place, as a shell's > does, but only once the whole
        // text is known.
        const int file = temporary.File().Get();
        const struct stat& was = target.replaced;
        if (fchown(file, was.st_uid, was.st_gid) != 0) {
            if (errno != EPERM) return failure(Reason(errno));
            Descriptor kept(open(target.file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
            if (kept.Get() < 0) return failure(Reason(errno));
            if (std::string copied = CopyAll(file, kept.Get()); !copied.empty()) return failure(copied);
            const std::string closed = kept.Close();
            return closed.empty() ? Result{} : failure(closed);
        }
        if (fchmod(file, was.st_mode & 07777) != 0) return failure(Reason(errno));
    }
#endif
    if (std::string closed = temporary.File().Close(); !closed.empty()) return failure(closed);
    if (std::string moved = temporary.MoveOver(target.file); !moved.empty()) return failure(moved);
    return {};
}

Result WriteWholeFile(const std::string& path, std::string_view text) {
    return WriteWholeFile(
        path, [text](std::ostream& out) { out.write(text.data(), std::streamsize(text.size())); });
}

Result WriteStandardOutput(const TextProducer& produce) {
    const std::string name = "standard output";
    // What was printed before comes first.
    std::cout.flush();
    if (std::fflush(stdout) != 0) return Result::Unwritable("cannot write " + name + ": " + Reason(errno));
    return Produce(name, StandardOutputDescriptor(), produce);
}

std::string CompleteText(const std::ostringstream& stream) {
    if (stream.bad()) throw std::bad_alloc();
    return stream.str();
}

}  // namespace fxhost
