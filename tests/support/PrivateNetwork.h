#pragma once

// Network namespaces for tests: a private one for the calling thread, and a peer joined to it
// by a veth pair. Linux only; most of it needs CAP_SYS_ADMIN and CAP_NET_ADMIN (run as root).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "Requirement.h"
#include "UniqueFd.h"

namespace testnet {

// Moves the calling thread into a new network namespace with loopback up. Call it before the
// test starts any thread: threads started later inherit the namespace, earlier ones do not.
// Returns "" on success, else why it could not.
std::string enterPrivateNetwork();

// Writes /proc/sys/<name>, e.g. "net/ipv4/ping_group_range". Net sysctls are per namespace
// (the calling thread's).
bool setSysctl(std::string_view name, std::string_view value);

// Opens (or closes) unprivileged ICMP datagram sockets to every group. In a user namespace
// (entered without root) it opens them to the caller's group only, and cannot close them: the
// setting can name only groups mapped into the namespace.
bool allowDatagramPing(bool allow);

// Closes unprivileged ICMP datagram sockets to every group, so that only raw sockets are left:
// "" on success, else why not. In a user namespace (entered without root) it cannot: the
// setting can name only the groups mapped into it.
std::string closeDatagramPing();

// True when this thread may open an ICMP datagram socket now.
bool datagramPingAllowed();

// Turns the kernel's own echo replies on or off.
bool setKernelEcho(bool on);

// Runs a program (no shell) and waits for it; its standard output goes to standard error.
// True when it exits with status 0.
bool runCommand(const std::vector<std::string>& argv);

// Drops CAP_NET_RAW from the calling thread's effective capabilities (it stays permitted) and
// raises it again on destruction. Threads already running keep theirs.
class WithoutRawSockets {
public:
    WithoutRawSockets();
    ~WithoutRawSockets();
    WithoutRawSockets(const WithoutRawSockets&) = delete;
    WithoutRawSockets& operator=(const WithoutRawSockets&) = delete;

    // False when the capability was not effective to begin with or could not be dropped.
    bool active() const { return active_; }

private:
    bool active_ = false;
};

// A second network namespace joined to the current one by a veth pair. The peer's kernel
// answers echo requests itself. Destruction removes the pair and the peer namespace.
class PeerNetwork {
public:
    struct Options {
        std::string localAddress = "198.18.0.1";
        std::string peerAddress = "198.18.0.2";
        int prefixLength = 24;
        int mtu = 1500; // both ends
        bool peerForwards = false;
        // Extra commands run in the peer after the link is up, e.g.
        // {"ip", "route", "add", "198.18.1.0/24", "via", "198.18.0.1"}.
        std::vector<std::vector<std::string>> peerCommands{};
    };

    // nullptr with the reason in whyNot when the peer cannot be set up.
    static std::unique_ptr<PeerNetwork> create(const Options& options, std::string& whyNot);

    ~PeerNetwork();
    PeerNetwork(const PeerNetwork&) = delete;
    PeerNetwork& operator=(const PeerNetwork&) = delete;

    // Runs a program inside the peer's namespace and waits for it; true on exit status 0.
    bool runInPeer(const std::vector<std::string>& argv) const;
    // setSysctl, inside the peer's namespace.
    bool setPeerSysctl(std::string_view name, std::string_view value) const;

    const Options& options() const { return options_; }
    const std::string& localInterface() const { return localInterface_; }
    const std::string& peerInterface() const { return peerInterface_; }
    pid_t peerPid() const { return peerPid_; }

private:
    explicit PeerNetwork(const Options& options);
    std::string setUp();

    Options options_;
    std::string localInterface_;
    std::string peerInterface_;
    pid_t peerPid_ = -1;
    UniqueFd keepAlive_;     // the peer process lives until this closes or it is killed
    UniqueFd peerNamespace_; // /proc/<peer>/ns/net, for setns
};

} // namespace testnet
