#include "PrivateResolver.h"

#include "TempFolder.h"

#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace testnet {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxTimeoutSeconds = 30; // the C library caps larger values
constexpr int kMaxAttempts = 5;
constexpr int kMaxLinkHops = 16;

std::string errnoText(int error) {
    return std::strerror(error);
}

std::string writeFile(const fs::path& path, std::string_view text) {
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file.valid()) {
        return "cannot create " + path.string() + ": " + errnoText(errno);
    }
    if (::write(file.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        return "cannot write " + path.string() + ": " + errnoText(errno);
    }
    return "";
}

std::string mountTmpfs(const fs::path& folder) {
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                "mode=0755,size=1m") != 0) {
        return "cannot mount a tmpfs on " + folder.string() + ": " + errnoText(errno);
    }
    return "";
}

// A private network namespace is what keeps lookups from reaching the machine's own
// 127.0.0.1:53. Sharing init's namespace means enterPrivateNetwork() was not called; when
// init's cannot be read (a user namespace), nothing can be told and the caller is trusted.
std::string requirePrivateNetwork() {
    struct stat own {};
    struct stat init {};
    if (::stat("/proc/self/ns/net", &own) == 0 && ::stat("/proc/1/ns/net", &init) == 0 &&
        own.st_dev == init.st_dev && own.st_ino == init.st_ino) {
        return "the process is in the machine's network namespace: call enterPrivateNetwork() "
               "first";
    }
    return "";
}

// Where a dangling symbolic link at linkPath finally points (absolute, its existing part
// resolved), or "" with whyNot set.
fs::path danglingLinkTarget(const fs::path& linkPath, std::string& whyNot) {
    fs::path path = linkPath;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                whyNot = "cannot examine " + path.string() + ": " + errnoText(errno);
                return {};
            }
            std::error_code error;
            fs::path resolved = fs::weakly_canonical(path, error);
            if (error) {
                whyNot = "cannot resolve " + path.string() + ": " + error.message();
                return {};
            }
            return resolved;
        }
        if (!S_ISLNK(status.st_mode)) {
            whyNot = path.string() + " exists, yet cannot be mounted over";
            return {};
        }
        std::error_code error;
        const fs::path next = fs::read_symlink(path, error);
        if (error) {
            whyNot = "cannot read the link " + path.string() + ": " + error.message();
            return {};
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    whyNot = linkPath.string() + ": too many levels of symbolic links";
    return {};
}

// Gives a dangling link at linkPath a file to point to, so that it can be mounted over. Only
// below /run, where such links lead when the service that writes the file is not running: the
// nearest existing folder there gets a fresh tmpfs (visible only in our mount namespace).
std::string createLinkTarget(const fs::path& linkPath) {
    std::string whyNot;
    const fs::path target = danglingLinkTarget(linkPath, whyNot);
    if (target.empty()) {
        return whyNot;
    }
    const fs::path run = "/run";
    const auto [runEnd, targetRest] =
        std::mismatch(run.begin(), run.end(), target.begin(), target.end());
    if (runEnd != run.end() || targetRest == target.end()) {
        return linkPath.string() + " is a symbolic link to " + target.string() +
               ", which does not exist and is not below /run";
    }
    fs::path existing = target.parent_path();
    std::error_code error;
    while (!fs::is_directory(existing, error) && existing != run) {
        existing = existing.parent_path();
    }
    if (std::string failure = mountTmpfs(existing); !failure.empty()) {
        return failure;
    }
    fs::create_directories(target.parent_path(), error);
    if (error) {
        return "cannot create " + target.parent_path().string() + ": " + error.message();
    }
    return writeFile(target, "");
}

// Mounts source over target. mount() follows symbolic links, so a link is replaced at its
// target.
std::string bindOver(const fs::path& source, const fs::path& target) {
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0) {
        return "";
    }
    const int error = errno;
    struct stat status {};
    if (error == ENOENT && ::lstat(target.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        if (std::string failure = createLinkTarget(target); !failure.empty()) {
            return failure;
        }
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            return "";
        }
    }
    return "cannot bind-mount over " + target.string() + ": " + errnoText(error);
}

// The cache daemon answers lookups through a socket file, whatever the network namespace:
// an empty tmpfs over its folder keeps it out.
std::string hideNameServiceCache() {
    std::error_code error;
    const fs::path folder = fs::weakly_canonical("/var/run/nscd", error);
    if (error || !fs::is_directory(folder, error)) {
        return "";
    }
    return mountTmpfs(folder);
}

// A folder of our own for the replacement files, on a tmpfs only our mount namespace sees.
// Once the files are mounted where they belong, the folder is detached and removed again:
// the mounts keep the tmpfs alive, and nothing is left in the machine's temporary folder.
class ScratchFolder {
public:
    std::string create() {
        try {
            folder_.emplace("testnet-resolver");
        } catch (const std::runtime_error& error) {
            return std::string("cannot create a temporary folder: ") + error.what();
        }
        std::string failure = mountTmpfs(folder_->path());
        mounted_ = failure.empty();
        return failure;
    }
    ~ScratchFolder() {
        if (mounted_) {
            ::umount2(folder_->path().c_str(), MNT_DETACH);
        }
    }
    ScratchFolder() = default;
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return folder_->path(); }

private:
    std::optional<testsupport::TempFolder> folder_; // removed once the tmpfs is detached
    bool mounted_ = false;
};

} // namespace

std::string usePrivateResolver(const ResolverOptions& options) {
    if (options.timeoutSeconds < 1 || options.timeoutSeconds > kMaxTimeoutSeconds ||
        options.attempts < 1 || options.attempts > kMaxAttempts) {
        return "resolver timeout must be 1.." + std::to_string(kMaxTimeoutSeconds) +
               " seconds and attempts 1.." + std::to_string(kMaxAttempts);
    }
    if (std::string failure = requirePrivateNetwork(); !failure.empty()) {
        return failure;
    }
    if (::unshare(CLONE_NEWNS) != 0) {
        return "needs CAP_SYS_ADMIN to create a mount namespace: run as root (" + errnoText(errno) +
               ")";
    }
    // Else our mounts would propagate to the machine's namespace through shared mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return "cannot make the mounts private: " + errnoText(errno);
    }

    ScratchFolder scratch;
    if (std::string failure = scratch.create(); !failure.empty()) {
        return failure;
    }
    const std::string resolvConf = "nameserver 127.0.0.1\nsearch invalid\noptions timeout:" +
                                   std::to_string(options.timeoutSeconds) +
                                   " attempts:" + std::to_string(options.attempts) + "\n";
    const struct {
        const char* name;
        std::string text;
        const char* target;
    } files[] = {
        {"resolv.conf", resolvConf, "/etc/resolv.conf"},
        {"nsswitch.conf", "hosts: files dns\n", "/etc/nsswitch.conf"},
        {"hosts", "127.0.0.1 localhost\n", "/etc/hosts"},
    };
    for (const auto& file : files) {
        const fs::path source = scratch.path() / file.name;
        if (std::string failure = writeFile(source, file.text); !failure.empty()) {
            return failure;
        }
        if (std::string failure = bindOver(source, file.target); !failure.empty()) {
            return failure;
        }
    }
    return hideNameServiceCache();
}

} // namespace testnet
