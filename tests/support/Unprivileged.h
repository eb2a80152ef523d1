#pragma once

// Running copies of the program's files as an unprivileged user: a uid that is not 0, no
// capabilities, no groups. Starting such a process needs root (to change user); a copy that
// is to hold a file capability needs a file system that keeps and honours it.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Subprocess.h"
#include "TempFolder.h"

namespace testnet {

// The user and group the processes run as ("nobody" on Debian).
inline constexpr uid_t kUnprivilegedId = 65534;

// "" when this process can start unprivileged ones (it is root), else why not.
std::string whyNoUnprivilegedProcesses();

// A folder of the test's own holding copies of files, reachable and runnable by the
// unprivileged user, on a file system that honours file capabilities where one can be found.
// Only root can change it: it is root's, as is every folder on its path (none writable by
// others unless sticky), and each copy is a new file of root's, so a capability given to one
// is on a file no other user made, can write or has mapped. Removed with everything in it on
// destruction.
class ProgramCopy {
public:
    // nullptr with the reason in whyNot.
    static std::unique_ptr<ProgramCopy> create(const std::vector<std::filesystem::path>& files,
                                               std::string& whyNot);
    ~ProgramCopy();
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    const std::filesystem::path& folder() const { return folder_->path(); }
    std::filesystem::path file(const std::string& name) const { return folder() / name; }
    // Owned by the unprivileged user: its processes' current folder and home.
    std::filesystem::path workFolder() const { return folder() / "work"; }

    // Copies `source` in under another name, refusing a symlink at its path. "" on success,
    // else why not.
    std::string add(const std::filesystem::path& source, const std::string& name) const;

    // Gives the copy `name` cap_net_raw+ep, or the capability sets given (setcap's text), with
    // setcap. "" on success, else why not (the file system cannot hold or does not honour file
    // capabilities).
    std::string grantRawCapability(const std::string& name,
                                   const std::string& capabilities = "cap_net_raw+ep") const;

private:
    explicit ProgramCopy(std::unique_ptr<testsupport::TempFolder> folder)
        : folder_(std::move(folder)) {}
    std::unique_ptr<testsupport::TempFolder> folder_;
};

// A program started as the unprivileged user in a work folder, with a small environment of its
// own (PATH, HOME and XDG_RUNTIME_DIR on the work folder, sanitizer options reporting to its
// standard error, and `extraEnvironment`). Its standard output and error come through one pipe.
// Runs in the calling thread's network namespace. Killed and reaped on destruction.
class UnprivilegedProcess {
public:
    static std::unique_ptr<UnprivilegedProcess>
    start(const std::vector<std::string>& argv, const std::filesystem::path& workFolder,
          const std::vector<std::string>& extraEnvironment, std::string& whyNot);
    ~UnprivilegedProcess();
    UnprivilegedProcess(const UnprivilegedProcess&) = delete;
    UnprivilegedProcess& operator=(const UnprivilegedProcess&) = delete;

    pid_t pid() const { return process_->pid(); }
    // Reads output until it holds `text` or the timeout ends; true when it does.
    bool waitForOutput(std::string_view text, std::chrono::milliseconds timeout);
    // Reads the rest of the output and reaps the process, killing it at the timeout. Its exit
    // status, or 128 + the signal that ended it.
    int finish(std::chrono::milliseconds timeout);
    // Ends it with SIGTERM and reaps it.
    void stop();
    const std::string& output() const { return process_->Output(); }

private:
    explicit UnprivilegedProcess(std::unique_ptr<testsupport::Subprocess> process)
        : process_(std::move(process)) {}
    int reap();

    std::unique_ptr<testsupport::Subprocess> process_;
};

struct ProcessCredentials {
    uid_t uid = 0;
    std::uint64_t effective = 0; // CapEff
    std::uint64_t permitted = 0; // CapPrm
};

// The real uid and the effective and permitted capability sets of a live process, from
// /proc/<pid>/status.
std::optional<ProcessCredentials> credentialsOf(pid_t pid);

} // namespace testnet
