#include "Unprivileged.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "PrivateNetwork.h"
#include "UniqueFd.h"

namespace testnet {
namespace {

namespace fs = std::filesystem;

// Every folder on the way must let others through, or the unprivileged user cannot reach it.
// The copy's own folder lets only the unprivileged user's group in (root:65534, mode 0750):
// a test that crashes leaves a helper holding cap_net_raw that no other user can run.
bool othersCanReach(const fs::path& folder) {
    // For /var/tmp this tests /var/tmp, /var and /. The parent of / is / again, so an absolute
    // path never becomes empty and the root check has to end the walk.
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        struct stat status {};
        if (::stat(at.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
            return false;
        }
        if (at == at.root_path()) {
            break;
        }
    }
    return true;
}

// A copy given a capability must be root's own file in a folder no one else can change:
// every folder from / to `folder` is root's and writable by no one else, or sticky (as /tmp
// is: no one else can move or remove root's entries in it).
bool onlyRootCanChange(const fs::path& folder) {
    std::error_code error;
    const fs::path canonical = fs::canonical(folder, error);
    if (error) {
        return false;
    }
    for (fs::path at = canonical;; at = at.parent_path()) {
        struct stat status {};
        if (::lstat(at.c_str(), &status) != 0 || status.st_uid != 0 ||
            ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0)) {
            return false;
        }
        if (at == at.root_path()) {
            return true;
        }
    }
}

// A nosuid mount ignores file capabilities, as it ignores set-user-id bits.
bool honoursFileCapabilities(const fs::path& folder) {
    struct statvfs status {};
    return ::statvfs(folder.c_str(), &status) == 0 && (status.f_flag & ST_NOSUID) == 0;
}

// The test executable's own folder first (often not a tmpfs mounted nosuid), then the
// temporary folders.
std::vector<fs::path> candidateParents() {
    std::vector<fs::path> parents;
    std::error_code error;
    const fs::path exe = fs::canonical("/proc/self/exe", error);
    if (!error) {
        parents.push_back(exe.parent_path());
    }
    // On an error this adds an empty path, which create skips.
    parents.push_back(fs::temp_directory_path(error));
    parents.emplace_back("/var/tmp");
    return parents;
}

// The sanitizer options for a process of the unprivileged user: reports on its standard
// error (the parent's report folder is not writable to it), and a suppressions file it can
// read (a copy in its work folder).
std::string sanitizerOptionsFor(const char* name, const fs::path& workFolder) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return {};
    }
    std::string options;
    std::string_view rest = value;
    while (!rest.empty()) {
        // Without a colon, find gives npos: substr then takes all that is left and the loop ends
        // after this option.
        const auto colon = rest.find(':');
        std::string option(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        constexpr std::string_view suppressions = "suppressions=";
        if (option.starts_with(suppressions)) {
            const fs::path copy = workFolder / "sanitizer.supp";
            std::error_code error;
            fs::copy_file(option.substr(suppressions.size()), copy,
                          fs::copy_options::overwrite_existing, error);
            // Root makes the copy, so the process needs the read bit for others or the group to
            // open it.
            fs::permissions(copy,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                            error);
            option = std::string(suppressions) + copy.string();
        }
        // Each option gets its colon back, so log_path can follow directly: "a=1:b=2" becomes
        // "a=1:b=2:log_path=stderr".
        options += option + ":";
    }
    // Later options override earlier ones.
    return std::string(name) + "=" + options + "log_path=stderr";
}

} // namespace

std::string whyNoUnprivilegedProcesses() {
    if (::geteuid() != 0) {
        return "needs root to run a process as an unprivileged user (uid " +
               std::to_string(kUnprivilegedId) + ", no capabilities)";
    }
    return "";
}

std::unique_ptr<ProgramCopy> ProgramCopy::create(const std::vector<fs::path>& files,
                                                 std::string& whyNot) {
    std::unique_ptr<testsupport::TempFolder> made;
    for (const fs::path& parent : candidateParents()) {
        if (parent.empty() || !othersCanReach(parent) || !onlyRootCanChange(parent) ||
            !honoursFileCapabilities(parent)) {
            continue;
        }
        try {
            made = std::make_unique<testsupport::TempFolder>("pingmon-unprivileged", parent);
            break;
        } catch (const std::runtime_error&) {
            // the next candidate, then
        }
    }
    if (!made) {
        whyNot = "no folder found that the unprivileged user can reach, that only root can "
                 "change (every folder on its path root's), on a file system that honours file "
                 "capabilities (not mounted nosuid)";
        return nullptr;
    }
    const fs::path folder = made->path();
    std::unique_ptr<ProgramCopy> copy(new ProgramCopy(std::move(made)));
    std::error_code error;
    if (::chown(folder.c_str(), 0, kUnprivilegedId) != 0 || ::chmod(folder.c_str(), 0750) != 0) {
        whyNot = "cannot open " + folder.string() +
                 " to the unprivileged user's group: " + std::strerror(errno);
        return nullptr;
    }
    std::string failure;
    for (const fs::path& file : files) {
        if (failure.empty()) {
            failure = copy->add(file, file.filename().string());
        }
    }
    if (!failure.empty()) {
        whyNot = failure;
        return nullptr;
    }
    fs::create_directory(copy->workFolder(), error);
    if (error || ::chown(copy->workFolder().c_str(), kUnprivilegedId, kUnprivilegedId) != 0 ||
        ::chmod(copy->workFolder().c_str(), 0700) != 0) {
        whyNot = "cannot lay out " + folder.string() + ": " +
                 (error ? error.message() : std::strerror(errno));
        return nullptr;
    }
    return copy;
}

ProgramCopy::~ProgramCopy() = default;

std::string ProgramCopy::add(const fs::path& source, const std::string& name) const {
    // A new file of root's, with the bytes of the source, never a symlink at its path (a
    // build tree another user owns could point one at a file only root may read). Readable and
    // runnable by the unprivileged user whatever the build's umask was.
    const auto failed = [&](const char* what) {
        return "cannot copy " + source.string() + " (" + what + "): " + std::strerror(errno);
    };
    const UniqueFd from(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!from.valid() || ::fstat(from.get(), &status) != 0) {
        return failed("open");
    }
    if (!S_ISREG(status.st_mode)) {
        return "cannot copy " + source.string() + ": not a regular file";
    }
    const UniqueFd to(
        ::open(file(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755));
    if (!to.valid() || ::fchmod(to.get(), 0755) != 0) {
        return failed("create");
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from.get(), buffer, sizeof buffer);
        if (got < 0) {
            return failed("read");
        }
        if (got == 0) {
            return "";
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(to.get(), buffer + written, got - written);
            if (put < 0) {
                return failed("write");
            }
            written += put;
        }
    }
}

std::string ProgramCopy::grantRawCapability(const std::string& name,
                                            const std::string& capabilities) const {
    const fs::path path = file(name);
    if (!runCommand({"setcap", capabilities, path.string()})) {
        return "setcap " + capabilities + " failed on " + path.string() +
               " (its message is above): the file system cannot hold file capabilities";
    }
    if (::getxattr(path.c_str(), "security.capability", nullptr, 0) <= 0) {
        return "the file system kept no capability on " + path.string();
    }
    return "";
}

std::unique_ptr<UnprivilegedProcess>
UnprivilegedProcess::start(const std::vector<std::string>& argv, const fs::path& workFolder,
                           const std::vector<std::string>& extraEnvironment, std::string& whyNot) {
    whyNot = whyNoUnprivilegedProcesses();
    if (!whyNot.empty()) {
        return nullptr;
    }
    // This list replaces the whole environment, so of the test's own variables only the sanitizer
    // options are carried over, and those only when set.
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=" + workFolder.string(),
                                            "XDG_RUNTIME_DIR=" + workFolder.string()};
    for (const char* sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (std::string entry = sanitizerOptionsFor(sanitizer, workFolder); !entry.empty()) {
            environment.push_back(std::move(entry));
        }
    }
    // Names are not compared, so an extra PATH entry would stand after the first one instead of
    // replacing it.
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    testsupport::ProcessOptions options;
    options.argv = argv;
    options.environment = std::move(environment);
    options.workingFolder = workFolder;
    // Sanitizer reports go to standard error, so this also brings them into output().
    options.errors = testsupport::Stream::ToOutput;
    options.user = kUnprivilegedId;
    std::unique_ptr<testsupport::Subprocess> process =
        testsupport::Subprocess::Start(options, whyNot);
    if (!process) {
        return nullptr;
    }
    return std::unique_ptr<UnprivilegedProcess>(new UnprivilegedProcess(std::move(process)));
}

UnprivilegedProcess::~UnprivilegedProcess() = default;

bool UnprivilegedProcess::waitForOutput(std::string_view text, std::chrono::milliseconds timeout) {
    return process_->WaitForOutput(text, timeout);
}

int UnprivilegedProcess::finish(std::chrono::milliseconds timeout) {
    // WaitForExit leaves the process running at the timeout, hence the Kill. The remark goes into
    // the output so that a test printing it shows why the process ended.
    if (!process_->WaitForExit(timeout)) {
        process_->Kill();
        process_->Note("\n(killed: still running at the time-out)\n");
    }
    return reap();
}

// The process has ten seconds to act on SIGTERM while finish goes on reading its output; after
// that it is killed. The status is dropped.
void UnprivilegedProcess::stop() {
    process_->Signal(SIGTERM);
    finish(std::chrono::seconds(10));
}

int UnprivilegedProcess::reap() {
    process_->Kill(); // reaps it; a process that ended already is not signalled
    const int status = process_->Ended().value_or(0);
    // Exit status 3 stays 3, while an end by SIGKILL (9) gives 137 and by SIGTERM (15) gives 143.
    // A program that itself exits with 137 looks the same as a killed one.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<ProcessCredentials> credentialsOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    ProcessCredentials found;
    int seen = 0;
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "Uid:") {
            // The line lists the real, effective, saved and file system uid in that order; only
            // the first is read.
            fields >> found.uid;
            ++seen;
        } else if (key == "CapEff:") {
            // The sets are hexadecimal without a 0x prefix: cap_net_raw alone, bit 13, reads as
            // 0x2000. The stream is made anew for each line, so std::hex does not leak into the
            // uid.
            fields >> std::hex >> found.effective;
            ++seen;
        } else if (key == "CapPrm:") {
            fields >> std::hex >> found.permitted;
            ++seen;
        }
    }
    // When the process is gone the file does not open, no line is read and seen stays 0. Asking
    // for all three keeps default zeros from passing as real values.
    if (seen != 3) {
        return std::nullopt;
    }
    return found;
}

} // namespace testnet
