// Where a module is looked for: a copy of the load probe runs in a folder tree of the test's
// own, laid out as an installed program, with tagged copies of one module in its folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Sole owner of a descriptor, with -1 meaning none. It can't be copied, since two owners would
// close the same number twice, and the second close could hit a file opened in between.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }
    int get() const { return fd_; }
    // Marks the descriptor as gone after closing it, so an early reset() followed by the
    // destructor closes it once.
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_;
};

class TempTree {
public:
    TempTree() {
        // mkdtemp writes the final name over the X's in place, so it needs a string that can be
        // changed, and root_ is taken from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "pingmon-kernel-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    ~TempTree() {
        // The overload that takes an error code is used because an exception leaving a destructor
        // would end the test program.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

// Runs the program in workingDir with LD_LIBRARY_PATH set to libraryPath, and returns what it
// printed on stdout.
std::string runIn(const fs::path& program, const fs::path& workingDir, const std::string& arg,
                  const fs::path& libraryPath) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes as its stdout
    // doesn't inherit that flag and stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);

    // An inherited LD_LIBRARY_PATH is left out, so the entry added below is the only one the child
    // sees.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with("LD_LIBRARY_PATH=")) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back("LD_LIBRARY_PATH=" + libraryPath.string());
    std::vector<char*> envp;
    // These pointers lead into the strings of environment, so they are taken once that vector has
    // stopped growing.
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string programText = program.string();
    std::string argText = arg;
    char* argv[] = {programText.data(), argText.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    // Only the child changes folder, and it does so before the program is started, so a relative
    // program path would be looked up from workingDir.
    posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    pid_t child = 0;
    const int spawnError =
        ::posix_spawn(&child, programText.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0) {
        throw std::runtime_error("posix_spawn failed");
    }
    // The parent's write end has to go before the loop below: while it is open, read never reports
    // the end of the output.
    writeEnd.reset();

    std::string output;
    char buffer[256];
    ssize_t got = 0;
    // Reads to the end before waiting for the child, which could otherwise block on a full pipe
    // and never exit. An interrupted read is tried again.
    while ((got = ::read(readEnd.get(), buffer, sizeof buffer)) > 0 ||
           (got < 0 && errno == EINTR)) {
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // A failed run shows up in the compared text. The number is the raw wait status, so exit
        // code 1 reads as 256.
        output += "(probe failed, status " + std::to_string(status) + ")";
    }
    return output;
}

enum class Copy { None, Tagged, NotAModule };

// The folder is made even for Copy::None, so a case without a copy tests a folder that exists but
// lacks the module. copy_file throws if the target is already there, which is why each case gets a
// fresh tree.
void place(Copy copy, const char* taggedModule, const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path target = folder / "probe.so";
    if (copy == Copy::Tagged) {
        fs::copy_file(taggedModule, target);
    } else if (copy == Copy::NotAModule) {
        std::ofstream(target) << "not a shared object\n";
    }
}

struct SearchCase {
    const char* what;
    Copy exeFolder;
    Copy privateFolder;
    Copy currentFolder;
    Copy libraryPathFolder;
    const char* printed;
};

TEST(ModuleSearch, ExeFolderThenPrivateFolderNeverCwdOrLibraryPath) {
    // Each tagged copy stands for one folder, so the printed tag tells which was loaded. In the
    // last case the exe folder holds a text file and the private folder a good module: the
    // expected 193 means that the search ends at the first file found, while 126 is expected when
    // neither folder has one.
    const SearchCase cases[] = {
        {"every folder has it", Copy::Tagged, Copy::Tagged, Copy::Tagged, Copy::Tagged, "exe\n"},
        {"exe folder lacks it", Copy::None, Copy::Tagged, Copy::Tagged, Copy::Tagged, "lib\n"},
        {"only cwd and LD_LIBRARY_PATH have it", Copy::None, Copy::None, Copy::Tagged, Copy::Tagged,
         "error 126\n"},
        {"the first copy found does not load", Copy::NotAModule, Copy::Tagged, Copy::None,
         Copy::None, "error 193\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        const fs::path bin = tree.root() / "bin";
        const fs::path cwd = tree.root() / "cwd";
        const fs::path libraryPath = tree.root() / "env";
        fs::create_directories(bin);
        fs::create_directories(cwd);
        const fs::path probe = bin / "kernel_load_probe";
        fs::copy_file(KERNEL_LOAD_PROBE, probe);
        fs::permissions(probe, fs::perms::owner_all);
        place(c.exeFolder, KERNEL_PROBE_EXE, bin);
        place(c.privateFolder, KERNEL_PROBE_LIB, bin / PINGMON_PRIVATE_LIBDIR_FROM_EXE);
        place(c.currentFolder, KERNEL_PROBE_CWD, cwd);
        place(c.libraryPathFolder, KERNEL_PROBE_ENV, libraryPath);

        // The name asked for differs from the file on disk, probe.so, in case and extension, so a
        // tag is printed only if the name is mapped as well as the folder found.
        EXPECT_EQ(runIn(probe, cwd, "Probe.DLL", libraryPath), c.printed);
    }
}

} // namespace
