// The one writer of every output: what it does with each kind of path it finds, and that no
// failure, running out of memory included, leaves a file behind or a file cut short.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "musicxml/musicxmlexport.h"
#include "output/outputfile.h"
#include "picture/picture.h"
#include "tests/testhost.h"

// Every allocation of this program goes through here, so that a test can make the large ones
// fail as they do when a 32-bit process has no room left for a block that size.
namespace {
std::size_t largestAllocation = SIZE_MAX;

void* Allocate(std::size_t size) { return size > largestAllocation ? nullptr : std::malloc(size ? size : 1); }
void* AllocateOrThrow(std::size_t size) {
    if (void* block = Allocate(size)) return block;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

namespace fs = std::filesystem;

// While it lives, no single allocation may take more than the given number of bytes.
class AllocationCap {
public:
    explicit AllocationCap(std::size_t bytes) { largestAllocation = bytes; }
    AllocationCap(const AllocationCap&) = delete;
    AllocationCap& operator=(const AllocationCap&) = delete;
    ~AllocationCap() { largestAllocation = SIZE_MAX; }
};

const std::string oldText = "what the file held before\n";
const std::string newText = "what the writer writes\n";

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// out.xml in the folder, holding the old text, with the permissions: its path.
std::string OldFile(const fs::path& folder, fs::perms permissions) {
    Put(folder / "out.xml", oldText);
    fs::permissions(folder / "out.xml", permissions);
    return (folder / "out.xml").string();
}

const fs::perms readWriteRead = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

// The names in a folder, sorted: what a write left there, temporary files included.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A folder of the test's own, empty at the start.
class OutputFolder {
public:
    OutputFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("outputfile_test_") + test->name();
        std::replace(name.begin(), name.end(), '/', '_');
        folder_ = fs::path(::testing::TempDir()) / name;
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    const fs::path& Path() const { return folder_; }

private:
    fs::path folder_;
};

#ifndef _WIN32
bool IsCharacterDevice(const std::string& path) {
    struct stat information {};
    return lstat(path.c_str(), &information) == 0 && S_ISCHR(information.st_mode);
}

mode_t Permissions(const fs::path& path) {
    struct stat information {};
    stat(path.c_str(), &information);
    return information.st_mode & 0777;
}

// The reading end of the pipe of the FIFO case, opened for reading and writing so that the
// writer's open does not wait for a reader.
int pipeReader = -1;

// The descriptor of the case of a file opened for appending, as `>> log.txt` opens it.
int appending = -1;

// A user other than root, and the owner and group of a file.
constexpr uid_t nobody = 65534;

std::pair<uid_t, gid_t> Owner(const fs::path& path) {
    struct stat information {};
    stat(path.c_str(), &information);
    return {information.st_uid, information.st_gid};
}
#endif

// One kind of path the writer may find.
struct WriteCase {
    const char* name;
    const char* windowsSkip;  // why the case cannot run on Windows, or nullptr
    // Makes what the path is to find, and gives the path.
    std::string (*prepare)(const fs::path& folder);
    const char* error;              // the reason after "cannot write PATH: ", or "" when the write succeeds
    std::vector<std::string> left;  // the names in the folder afterwards
    void (*check)(const fs::path& folder, const std::string& path);
    // Who writes: -1 this program as it runs; else, where it runs as root, the user of that
    // number, in a process of its own.
    int user = -1;
};

const std::string longName = std::string(250, 'n') + ".xml";
// A link target longer than any one name may be: a folder and a file in it, 300 characters.
const std::string longTarget = std::string(200, 'f') + "/" + std::string(95, 't') + ".xml";

const WriteCase writeCases[] = {
    {"NewPath",
     nullptr,
     [](const fs::path& folder) { return (folder / "out.xml").string(); },
     "",
     {"out.xml"},
     [](const fs::path&, const std::string& path) {
         EXPECT_EQ(Contents(path), newText);
#ifndef _WIN32
         // As any new file: read and write for all, less the umask.
         const mode_t mask = umask(0);
         umask(mask);
         EXPECT_EQ(Permissions(path), 0666 & ~mask);
#endif
     }},
    {"ExistingFile",
     nullptr,
     [](const fs::path& folder) { return OldFile(folder, readWriteRead); },
     "",
     {"out.xml"},
     [](const fs::path&, const std::string& path) {
         EXPECT_EQ(Contents(path), newText);
#ifndef _WIN32
         EXPECT_EQ(Permissions(path), mode_t(0640));
#endif
     }},
    {"UsersPartialFileBeside",
     nullptr,
     [](const fs::path& folder) {
         Put(folder / "out.xml", oldText);
         Put(folder / "out.xml.partial", "the user's own\n");
         return (folder / "out.xml").string();
     },
     "",
     {"out.xml", "out.xml.partial"},
     [](const fs::path& folder, const std::string& path) {
         EXPECT_EQ(Contents(path), newText);
         EXPECT_EQ(Contents(folder / "out.xml.partial"), "the user's own\n");
     }},
    {"NameOf254Characters",
     nullptr,
     [](const fs::path& folder) { return (folder / longName).string(); },
     "",
     {longName},
     [](const fs::path&, const std::string& path) { EXPECT_EQ(Contents(path), newText); }},
    {"Directory",
     nullptr,
     [](const fs::path& folder) {
         fs::create_directory(folder / "out");
         return (folder / "out").string();
     },
     "Is a directory",
     {"out"},
     [](const fs::path& folder, const std::string&) {
         EXPECT_TRUE(fs::is_directory(folder / "out"));
         EXPECT_TRUE(fs::is_empty(folder / "out"));
     }},
    {"MissingFolder",
     nullptr,
     [](const fs::path& folder) { return (folder / "missing" / "out.xml").string(); },
     "No such file or directory",
     {},
     [](const fs::path&, const std::string&) {}},
#ifndef _WIN32
    {"SymbolicLink",
     nullptr,
     [](const fs::path& folder) {
         Put(folder / "target.xml", oldText);
         fs::create_symlink("target.xml", folder / "link.xml");
         return (folder / "link.xml").string();
     },
     "",
     {"link.xml", "target.xml"},
     [](const fs::path& folder, const std::string&) {
         EXPECT_TRUE(fs::is_symlink(folder / "link.xml"));
         EXPECT_EQ(fs::read_symlink(folder / "link.xml"), "target.xml");
         EXPECT_EQ(Contents(folder / "target.xml"), newText);
     }},
    {"SymbolicLinkToNewFile",
     nullptr,
     [](const fs::path& folder) {
         fs::create_symlink("made.xml", folder / "link.xml");
         return (folder / "link.xml").string();
     },
     "",
     {"link.xml", "made.xml"},
     [](const fs::path& folder, const std::string&) {
         EXPECT_TRUE(fs::is_symlink(folder / "link.xml"));
         EXPECT_EQ(Contents(folder / "made.xml"), newText);
     }},
    {"SymbolicLinkOfALongTarget",
     nullptr,
     [](const fs::path& folder) {
         fs::create_directory(folder / longTarget.substr(0, 200));
         Put(folder / longTarget, oldText);
         fs::create_symlink(longTarget, folder / "link.xml");
         return (folder / "link.xml").string();
     },
     "",
     {std::string(200, 'f'), "link.xml"},
     [](const fs::path& folder, const std::string&) {
         EXPECT_EQ(fs::read_symlink(folder / "link.xml"), longTarget);
         EXPECT_EQ(Contents(folder / longTarget), newText);
         EXPECT_EQ(Names(folder / longTarget.substr(0, 200)),
                   std::vector<std::string>{longTarget.substr(201)});
     }},
    {"DescriptorOpenForAppending",
     nullptr,
     [](const fs::path& folder) {
         Put(folder / "log.txt", oldText);
         appending = open((folder / "log.txt").c_str(), O_WRONLY | O_APPEND);
         return "/dev/fd/" + std::to_string(appending);
     },
     "",
     {"log.txt"},
     [](const fs::path& folder, const std::string&) {
         close(appending);
         EXPECT_EQ(Contents(folder / "log.txt"), oldText + newText);
     }},
    {"FileTheSystemMakes",
     nullptr,
     [](const fs::path&) { return std::string("/proc/version"); },
     "no file can be made in its folder (No such file or directory)",
     {},
     [](const fs::path&, const std::string& path) { EXPECT_NE(Contents(path), newText); },
     0},
    {"WriteProtectedFile",
     nullptr,
     [](const fs::path& folder) {
         fs::permissions(folder, fs::perms::all);
         return OldFile(folder, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     "Permission denied",
     {"out.xml"},
     [](const fs::path&, const std::string& path) {
         EXPECT_EQ(Contents(path), oldText);
         EXPECT_EQ(Owner(path), std::make_pair(uid_t(0), gid_t(0)));
     },
     nobody},
    {"FileOthersMayWrite",
     nullptr,
     [](const fs::path& folder) {
         fs::permissions(folder, fs::perms::all);
         return OldFile(folder, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::group_write | fs::perms::others_read |
                                    fs::perms::others_write);
     },
     "",
     {"out.xml"},
     [](const fs::path&, const std::string& path) {
         EXPECT_EQ(Contents(path), newText);
         EXPECT_EQ(Owner(path), std::make_pair(uid_t(0), gid_t(0)));
         EXPECT_EQ(Permissions(path), mode_t(0666));
     },
     nobody},
    {"FileOfAnotherOwner",
     nullptr,
     [](const fs::path& folder) {
         const std::string path = OldFile(folder, readWriteRead);
         chown(path.c_str(), nobody, nobody);
         return path;
     },
     "",
     {"out.xml"},
     [](const fs::path&, const std::string& path) {
         EXPECT_EQ(Contents(path), newText);
         EXPECT_EQ(Owner(path), std::make_pair(nobody, gid_t(nobody)));
         EXPECT_EQ(Permissions(path), mode_t(0640));
     },
     0},
    {"CharacterDevice",
     nullptr,
     [](const fs::path&) { return std::string("/dev/null"); },
     "",
     {},
     [](const fs::path&, const std::string& path) { EXPECT_TRUE(IsCharacterDevice(path)); }},
    {"FullDevice",
     nullptr,
     [](const fs::path&) { return std::string("/dev/full"); },
     "No space left on device",
     {},
     [](const fs::path&, const std::string& path) { EXPECT_TRUE(IsCharacterDevice(path)); }},
    {"Pipe",
     nullptr,
     [](const fs::path& folder) {
         const std::string path = (folder / "pipe").string();
         mkfifo(path.c_str(), 0600);
         pipeReader = open(path.c_str(), O_RDWR | O_NONBLOCK);
         return path;
     },
     "",
     {"pipe"},
     [](const fs::path&, const std::string& path) {
         EXPECT_TRUE(fs::is_fifo(path));
         char text[256];
         const ssize_t length = read(pipeReader, text, sizeof text);
         close(pipeReader);
         EXPECT_EQ(std::string(text, std::size_t(std::max<ssize_t>(length, 0))), newText);
     }},
#else
    {"SymbolicLink",
     "Windows gives symbolic links only to privileged users, and Wine makes none",
     nullptr,
     "",
     {},
     nullptr},
    {"SymbolicLinkOfALongTarget",
     "Windows gives symbolic links only to privileged users, and Wine makes none",
     nullptr,
     "",
     {},
     nullptr},
    {"CharacterDevice", "the devices of this case are Linux's", nullptr, "", {}, nullptr},
    {"NulDevice",
     nullptr,
     [](const fs::path&) { return std::string("NUL"); },
     "",
     {},
     [](const fs::path&, const std::string&) {}},
    {"FullDevice", "the devices of this case are Linux's", nullptr, "", {}, nullptr},
#endif
};

class Writer : public ::testing::TestWithParam<WriteCase> {};

#ifndef _WIN32
// The write done by the user of that number, in a child process: its message.
std::string WrittenAs(uid_t user, const std::string& path) {
    int report[2];
    if (pipe(report) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        std::string error = "cannot become the user";
        if (setgid(user) == 0 && setuid(user) == 0) error = fxhost::WriteWholeFile(path, newText).message;
        const ssize_t sent = write(report[1], error.data(), error.size());
        _exit(sent == ssize_t(error.size()) ? 0 : 1);
    }
    close(report[1]);
    std::string error;
    char buffer[512];
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
        error.append(buffer, std::size_t(got));
    close(report[0]);
    waitpid(child, nullptr, 0);
    return error;
}
#endif

TEST_P(Writer, LeavesThePathAsItsKindWants) {
    const WriteCase& row = GetParam();
    if (row.windowsSkip) GTEST_SKIP() << row.windowsSkip;
    std::string error;
#ifndef _WIN32
    if (row.user >= 0 && geteuid() != 0) GTEST_SKIP() << "runs as root, to write as another user";
#endif
    OutputFolder folder;
    const std::string path = row.prepare(folder.Path());
#ifndef _WIN32
    if (row.user > 0)
        error = WrittenAs(uid_t(row.user), path);
    else
#endif
        error = fxhost::WriteWholeFile(path, newText).message;
    EXPECT_EQ(error, *row.error ? "cannot write " + path + ": " + row.error : "");
    EXPECT_EQ(Names(folder.Path()), row.left);
    row.check(folder.Path(), path);
}

INSTANTIATE_TEST_SUITE_P(Paths, Writer, ::testing::ValuesIn(writeCases), CaseName());

// The text goes out through a buffer: pieces smaller and larger than the buffer, single
// characters and a block that crosses its end must all arrive once and in order.
TEST(OutputStream, CarriesEveryPieceInOrder) {
    OutputFolder folder;
    const std::string path = (folder.Path() / "out.txt").string();
    std::ostringstream expected;
    const auto produce = [](std::ostream& out) {
        for (int line = 0; line < 20000; ++line) out << "line " << line << '\n';
        out << std::string(300000, 'x') << '|';
        for (int c = 0; c < 70000; ++c) out.put(char('a' + c % 26));
    };
    produce(expected);
    ASSERT_TRUE(fxhost::WriteWholeFile(path, produce));
    EXPECT_EQ(Contents(path), expected.str());
}

// A producer that fails other than by memory leaves nothing either, and its error goes on.
TEST(OutputStream, ProducerThatThrowsLeavesTheOldFile) {
    OutputFolder folder;
    const fs::path path = folder.Path() / "out.txt";
    Put(path, oldText);
    EXPECT_THROW(fxhost::WriteWholeFile(path.string(),
                                        [](std::ostream& out) {
                                            out << std::string(100000, 'x');
                                            throw std::runtime_error("the producer gave up");
                                        }),
                 std::runtime_error);
    EXPECT_EQ(Contents(path), oldText);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"out.txt"});
}

#ifndef _WIN32
// A signal that ends the program while a file is written: the program ends by that signal, and
// the temporary file goes with it.
struct EndingSignal {
    const char* name;
    int signal;
};

const EndingSignal endingSignals[] = {{"Terminate", SIGTERM}, {"HangUp", SIGHUP}, {"Interrupt", SIGINT}};

class SignalMidWrite : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(SignalMidWrite, EndsTheProgramAndLeavesTheOldFile) {
    OutputFolder folder;
    const fs::path path = folder.Path() / "out.txt";
    Put(path, oldText);
    const pid_t child = fork();
    if (child == 0) {
        fxhost::WriteWholeFile(path.string(), [](std::ostream& out) {
            out << std::string(100000, 'x');
            std::raise(GetParam().signal);
        });
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal) << "status " << status;
    EXPECT_EQ(Contents(path), oldText);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"out.txt"});
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMidWrite, ::testing::ValuesIn(endingSignals), CaseName());

// Standard output pointed at a file or a device for the length of one write.
class RedirectedOutput {
public:
    explicit RedirectedOutput(const std::string& path) : saved_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int target = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(target, STDOUT_FILENO);
        close(target);
    }
    RedirectedOutput(const RedirectedOutput&) = delete;
    RedirectedOutput& operator=(const RedirectedOutput&) = delete;
    ~RedirectedOutput() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

TEST(StandardOutput, IsWrittenInPlaceAfterWhatWasPrintedBefore) {
    OutputFolder folder;
    const std::string path = (folder.Path() / "stdout.txt").string();
    fxhost::Result written;
    {
        RedirectedOutput redirected(path);
        std::printf("printed first\n");
        written = fxhost::WriteStandardOutput([](std::ostream& out) { out << newText; });
    }
    EXPECT_TRUE(written) << written.message;
    EXPECT_EQ(Contents(path), "printed first\n" + newText);
}

TEST(StandardOutput, OnAFullDeviceIsAnError) {
    fxhost::Result written;
    {
        RedirectedOutput redirected("/dev/full");
        written = fxhost::WriteStandardOutput([](std::ostream& out) { out << newText; });
    }
    EXPECT_EQ(written.message, "cannot write standard output: No space left on device");
}
#endif

// What runs out of memory: the export and the picture build their text in memory first.
struct AllocationCase {
    const char* name;
    std::string (*text)(const fxhost::Document& document);
    fxhost::Result (*write)(const std::string& path, const fxhost::Document& document);
};

const AllocationCase allocationCases[] = {
    {"Export", [](const fxhost::Document& document) { return fxhost::ExportScore(document).text; },
     fxhost::WriteScore},
    {"Picture",
     [](const fxhost::Document& document) {
         return fxhost::DrawScore({{"loaded", "Score", &document}}, fxhost::PictureScope::WholeScore);
     },
     [](const std::string& path, const fxhost::Document& document) {
         return fxhost::WritePicture(path, {{"loaded", "Score", &document}},
                                     fxhost::PictureScope::WholeScore);
     }},
};

class OutOfMemory : public ::testing::TestWithParam<AllocationCase> {};

// No allocation may take half the whole text: the text's own buffer cannot grow to hold it,
// which a string stream answers by setting its bad bit and keeping what it has.
TEST_P(OutOfMemory, IsAnErrorAndLeavesTheOldFile) {
    OutputFolder folder;
    const fs::path path = folder.Path() / "out";
    Put(path, oldText);
    const fxhost::Document document = fxhost::GenerateDocument(48, 16);
    const std::size_t whole = GetParam().text(document).size();
    ASSERT_GT(whole, 256000u);
    fxhost::Result written;
    {
        AllocationCap cap(whole / 2);
        written = GetParam().write(path.string(), document);
    }
    EXPECT_EQ(written.message, path.string() + ": out of memory");
    const std::string left = Contents(path);
    EXPECT_TRUE(left == oldText) << "the file holds " << left.size() << " bytes";
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"out"});
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutOfMemory, ::testing::ValuesIn(allocationCases), CaseName());

}  // namespace
