/*
 * Builds the network sandboxes that tests run in, out of Linux namespaces, /proc/sys writes and
 * ip(8) commands. The calling thread is moved into a fresh network namespace first; sysctls,
 * commands and peers created afterwards act relative to that namespace. A peer is a forked child
 * that holds a second namespace open, tied to its parent by two pipes: one reports that the
 * namespace exists, the other ends the child when it closes. Setup steps return an empty string on
 * success and a reason otherwise, so failures pass upwards as text until a caller reports them.
 */
#include "PrivateNetwork.h"

#include "Subprocess.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testnet {
namespace {

// Long enough for any ip(8) command on a loaded machine.
constexpr std::chrono::seconds kCommandTimeout{120};

std::string errnoText(int error) {
    return std::strerror(error);
}

// For messages only: words are separated by single spaces without quoting, so {"ip", "link"} gives
// "ip link" and a word containing a space cannot be told apart.
std::string joined(const std::vector<std::string>& argv) {
    std::string text;
    for (const auto& word : argv) {
        text += text.empty() ? "" : " ";
        text += word;
    }
    return text;
}

bool writeWhole(int fd, std::string_view text) {
    // Proc files want the value in one write.
    const ssize_t written = ::write(fd, text.data(), text.size());
    return written == static_cast<ssize_t>(text.size());
}

// Opens without O_CREAT, so a setting that does not exist makes this return false.
bool writeFile(const std::string& path, std::string_view text) {
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    return file.valid() && writeWhole(file.get(), text);
}

// Reaps the child and gives its exit status. Death by a signal and a failed wait both give -1, so
// neither can be mistaken for status 0.
int waitForExit(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs argv in the network namespace namespaceFd (the current one when -1), its output going to
// standard error: "" when it exits with status 0, else what went wrong.
std::string runProgram(const std::vector<std::string>& argv, int namespaceFd) {
    testsupport::ProcessOptions options;
    options.argv = argv;
    options.networkNamespace = namespaceFd;
    options.output = testsupport::Stream::ToErrorStream;
    options.errors = testsupport::Stream::Inherit;
    const testsupport::ProcessResult result = testsupport::RunProcess(options, kCommandTimeout);
    // A non-empty whyNot is passed on unchanged, before the other fields are looked at.
    if (!result.whyNot.empty()) {
        return result.whyNot;
    }
    // Appended piece by piece: GCC 12's optimiser takes a text put in front of a temporary
    // for an overlapping copy and warns.
    std::string why = "`";
    why += joined(argv);
    if (!result.finished) {
        why += "` did not end in time";
        return why;
    }
    if (result.exitCode != 0) {
        why += "` failed with status " + std::to_string(result.exitCode);
        if (result.signal != 0)
            why += " (signal " + std::to_string(result.signal) + ")";
        why += " (its message is above)";
        return why;
    }
    return "";
}

// Turns the reason text into a bool for callers that have no way to return it, printing it to
// standard error so that it is not lost.
bool reportedRun(const std::vector<std::string>& argv, int namespaceFd) {
    const std::string failure = runProgram(argv, namespaceFd);
    if (!failure.empty()) {
        std::fprintf(stderr, "testnet: %s\n", failure.c_str());
    }
    return failure.empty();
}

std::string bringLoopbackUp() {
    UniqueFd control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!control.valid()) {
        return "cannot open a socket to configure loopback: " + errnoText(errno);
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(control.get(), SIOCGIFFLAGS, &request) != 0) {
        return "cannot read loopback's flags: " + errnoText(errno);
    }
    // The flags were read first so that setting IFF_UP leaves the others as they were.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (::ioctl(control.get(), SIOCSIFFLAGS, &request) != 0) {
        return "cannot bring loopback up: " + errnoText(errno);
    }
    return "";
}

// Without root: a user namespace of our own grants the capabilities inside it. Only works in
// a single-threaded process and where unprivileged user namespaces are allowed.
std::string enterUserAndNetworkNamespace() {
    // The ids must be read before unshare(): inside the new user namespace they show as the
    // overflow id until a mapping is written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        return "a user namespace could not be created either: " + errnoText(errno);
    }
    // The order matters: without privilege the kernel accepts gid_map only after setgroups is
    // denied. Each map line means inside id, outside id, count, so "0 1000 1" makes user 1000
    // appear as root inside and maps nobody else.
    if (!writeFile("/proc/self/setgroups", "deny") ||
        !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return "cannot map ids in the new user namespace: " + errnoText(errno);
    }
    return "";
}

// Reads the calling thread's capability sets, flips the one bit in the effective set and writes
// everything back. The permitted set is untouched, which is what lets a later call raise the bit
// again. True means that this call changed the state, not merely that the state is as requested.
bool changeEffectiveRawCapability(bool raise) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    auto& word = data[CAP_TO_INDEX(CAP_NET_RAW)];
    const std::uint32_t bit = CAP_TO_MASK(CAP_NET_RAW);
    if (((word.effective & bit) != 0) == raise) {
        return false; // nothing to change
    }
    word.effective = raise ? (word.effective | bit) : (word.effective & ~bit);
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

// Tries the plain namespace first, which works with CAP_SYS_ADMIN, and falls back to a user
// namespace only on EPERM, since other errors are not about privilege. If the fallback fails too,
// both reasons are returned together.
std::string enterPrivateNetwork() {
    if (::unshare(CLONE_NEWNET) != 0) {
        // Saved at once, because building the message may overwrite errno.
        const int error = errno;
        std::string reason = "needs CAP_SYS_ADMIN to create a network namespace: run as root (" +
                             errnoText(error) + ")";
        if (error != EPERM) {
            return reason;
        }
        const std::string userNamespaceFailure = enterUserAndNetworkNamespace();
        if (!userNamespaceFailure.empty()) {
            return reason + "; " + userNamespaceFailure;
        }
    }
    return bringLoopbackUp();
}

bool setSysctl(std::string_view name, std::string_view value) {
    return writeFile("/proc/sys/" + std::string(name), value);
}

bool allowDatagramPing(bool allow) {
    if (!allow) {
        // A range whose minimum exceeds its maximum contains no group, which is how the setting
        // expresses "nobody".
        return setSysctl("net/ipv4/ping_group_range", "1 0");
    }
    if (setSysctl("net/ipv4/ping_group_range", "0 2147483647")) {
        return true;
    }
    // In a user namespace only the groups mapped into it can be named.
    const std::string ownGroup = std::to_string(::getegid());
    return setSysctl("net/ipv4/ping_group_range", ownGroup + " " + ownGroup);
}

// Asks the kernel by opening such a socket, as the group check happens at creation; the temporary
// closes it again straight away.
bool datagramPingAllowed() {
    return UniqueFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP)).valid();
}

std::string closeDatagramPing() {
    if (allowDatagramPing(false)) {
        return "";
    }
    return "cannot close net.ipv4.ping_group_range for a raw-only namespace (" + errnoText(errno) +
           "): in a user namespace it can name only mapped groups; run as root";
}

// The sysctl says "ignore", so the sense is inverted: on writes "0", off writes "1".
bool setKernelEcho(bool on) {
    return setSysctl("net/ipv4/icmp_echo_ignore_all", on ? "0" : "1");
}

bool runCommand(const std::vector<std::string>& argv) {
    return reportedRun(argv, -1);
}

// active_ records whether this object did the dropping. A nested instance finds the capability
// already gone, stays inactive, and so does not raise it while the outer one still needs it
// dropped.
WithoutRawSockets::WithoutRawSockets() : active_(changeEffectiveRawCapability(false)) {}

WithoutRawSockets::~WithoutRawSockets() {
    if (active_) {
        changeEffectiveRawCapability(true);
    }
}

// Only chooses the interface names; nothing exists in the kernel until setUp() runs. Process 12345
// names its first pair tn12345_0a and tn12345_0b. The longest name has 2 + 7 + 1 + 3 + 1 = 14
// characters, within the kernel's limit of 15.
PeerNetwork::PeerNetwork(const Options& options) : options_(options) {
    // Unique across processes (pid) and within one (counter); at most 15 characters.
    static std::atomic<unsigned> created{0};
    const std::string stem = "tn" + std::to_string(::getpid() % 10000000) + "_" +
                             std::to_string(created.fetch_add(1) % 1000);
    localInterface_ = stem + "a";
    peerInterface_ = stem + "b";
}

std::unique_ptr<PeerNetwork> PeerNetwork::create(const Options& options, std::string& whyNot) {
    std::unique_ptr<PeerNetwork> peer(new PeerNetwork(options));
    whyNot = peer->setUp();
    if (!whyNot.empty()) {
        return nullptr; // the destructor takes down whatever was set up
    }
    return peer;
}

// Starts the peer process, waits for its namespace, then creates and configures the link from both
// sides. It may return at any step, since members are filled in as soon as their resource exists
// and the destructor copes with the rest being unset.
std::string PeerNetwork::setUp() {
    int readyPipe[2];
    int holdPipe[2];
    if (::pipe2(readyPipe, O_CLOEXEC) != 0) {
        return "pipe: " + errnoText(errno);
    }
    // Owned before the second pipe is made, so that an early return closes these two.
    UniqueFd readyRead(readyPipe[0]);
    UniqueFd readyWrite(readyPipe[1]);
    if (::pipe2(holdPipe, O_CLOEXEC) != 0) {
        return "pipe: " + errnoText(errno);
    }
    UniqueFd holdRead(holdPipe[0]);
    UniqueFd holdWrite(holdPipe[1]);

    const pid_t child = ::fork();
    if (child < 0) {
        return "fork: " + errnoText(errno);
    }
    if (child == 0) {
        // The peer: a process whose only job is to keep its namespace alive until the parent
        // closes the hold pipe (or dies) or kills it.
        int status = ::unshare(CLONE_NEWNET) == 0 ? 0 : errno;
        (void)!::write(readyWrite.get(), &status, sizeof status);
        // The parent has the errno value by now and words the message. _exit() skips the exit
        // handlers and unflushed streams copied from the parent.
        if (status != 0) {
            _exit(1);
        }
        // Drop every other descriptor so that no one else's pipe is held open by us.
        const int hold = ::dup2(holdRead.get(), 3);
        ::close_range(hold + 1, ~0U, 0);
        // read() returns 0 once no write end of the hold pipe is open. That needs the child's own
        // inherited copy closed as well, which the lines above see to.
        for (;;) {
            char ignored;
            const ssize_t got = ::read(hold, &ignored, 1);
            if (got == 0 || (got < 0 && errno != EINTR)) {
                _exit(0);
            }
        }
    }
    // Recorded before the next step that can fail, so that the destructor can kill and reap the
    // child.
    peerPid_ = child;
    keepAlive_ = std::move(holdWrite);
    // With the parent's copy closed, a child that dies before writing leaves the pipe without a
    // writer, and the read below returns 0 instead of blocking forever.
    readyWrite.reset();
    holdRead.reset();

    int childStatus = -1;
    ssize_t got;
    while ((got = ::read(readyRead.get(), &childStatus, sizeof childStatus)) < 0 &&
           errno == EINTR) {
    }
    if (got != sizeof childStatus) {
        return "the peer process ended before it was ready";
    }
    if (childStatus != 0) {
        return "the peer cannot create a network namespace (needs CAP_SYS_ADMIN: run as root): " +
               errnoText(childStatus);
    }
    // Opened only after the child reported success; earlier, this path could still lead to the
    // namespace shared with the parent. The descriptor is what later commands and setns() use to
    // enter the peer.
    peerNamespace_.reset(
        ::open(("/proc/" + std::to_string(child) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC));
    if (!peerNamespace_.valid()) {
        return "cannot open the peer's network namespace: " + errnoText(errno);
    }

    const std::string mtu = std::to_string(options_.mtu);
    const std::string prefix = "/" + std::to_string(options_.prefixLength);
    // The first command makes both ends and puts the far one straight into the child's namespace,
    // found by its pid. The others configure the near end, so it has to come first.
    const std::vector<std::vector<std::string>> localCommands = {
        {"ip", "link", "add", localInterface_, "mtu", mtu, "type", "veth", "peer", "name",
         peerInterface_, "mtu", mtu, "netns", std::to_string(child)},
        {"ip", "addr", "add", options_.localAddress + prefix, "dev", localInterface_},
        {"ip", "link", "set", localInterface_, "up"},
    };
    for (const auto& command : localCommands) {
        if (const std::string failure = runProgram(command, -1); !failure.empty()) {
            return failure + "; creating links needs CAP_NET_ADMIN";
        }
    }
    std::vector<std::vector<std::string>> peerCommands = {
        {"ip", "link", "set", "lo", "up"},
        {"ip", "addr", "add", options_.peerAddress + prefix, "dev", peerInterface_},
        {"ip", "link", "set", peerInterface_, "up"},
    };
    // Set either way: a new namespace may copy the host's forwarding setting.
    if (!setPeerSysctl("net/ipv4/ip_forward", options_.peerForwards ? "1" : "0")) {
        return "cannot set forwarding in the peer";
    }
    // The caller's commands go last because a route through the link needs its address and an
    // interface that is up.
    peerCommands.insert(peerCommands.end(), options_.peerCommands.begin(),
                        options_.peerCommands.end());
    for (const auto& command : peerCommands) {
        if (const std::string failure = runProgram(command, peerNamespace_.get());
            !failure.empty()) {
            return "in the peer: " + failure;
        }
    }
    return "";
}

PeerNetwork::~PeerNetwork() {
    // Deleting one end removes the pair at once; the peer namespace itself is torn down
    // asynchronously by the kernel after its last process is gone.
    if (::if_nametoindex(localInterface_.c_str()) != 0) {
        runProgram({"ip", "link", "del", localInterface_}, -1);
    }
    peerNamespace_.reset();
    keepAlive_.reset();
    // The pid stays -1 when fork() was never reached or failed; the check keeps kill() from being
    // given -1, which would signal every process it may. Waiting afterwards leaves no zombie.
    if (peerPid_ > 0) {
        ::kill(peerPid_, SIGKILL);
        waitForExit(peerPid_);
    }
}

bool PeerNetwork::runInPeer(const std::vector<std::string>& argv) const {
    return reportedRun(argv, peerNamespace_.get());
}

// setns() would move the calling thread itself, so a short-lived child enters the peer's
// namespace, writes the value and reports through its exit status.
bool PeerNetwork::setPeerSysctl(std::string_view name, std::string_view value) const {
    const std::string path = "/proc/sys/" + std::string(name);
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        if (::setns(peerNamespace_.get(), CLONE_NEWNET) != 0) {
            _exit(1);
        }
        // /proc/sys/net shows the namespace of whoever opens it.
        const int file = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        _exit(file >= 0 && writeWhole(file, value) ? 0 : 1);
    }
    return waitForExit(child) == 0;
}

} // namespace testnet
