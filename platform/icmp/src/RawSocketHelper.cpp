// icmp-raw-socket: the echo service of the echo library that started it. It opens one raw
// ICMP socket, restricted to echoes of an identifier of its own, gives up every capability
// for good, and then does the echoes the library asks for over the socket pair end it finds at
// a fixed descriptor, until the pair closes or its caller ends. This is the only file of the
// program that may hold cap_net_raw, and any user may run it, so nothing but its own echo
// requests ever leaves the socket, and no descriptor ever leaves this process: each request
// names a unicast destination, a payload, TTL, TOS, don't-fragment and a time-out; the helper
// builds the echo request itself, one at a time and at least 2 ms apart, and answers with what
// came back. Between echoes its socket's queue is the kernel's least and emptied as datagrams
// arrive. Every exit but its caller's hang-up says why in one line on standard error, written
// once it holds no capability. It takes no arguments and no environment and needs nothing
// beyond the C library.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "EchoFilter.h"
#include "EchoServiceChannel.h"
#include "EchoServiceProtocol.h"
#include "EchoSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kExitUsage = 2;
constexpr int kExitNoChannel = 3;
constexpr int kExitNotReady = 4;
constexpr int kExitMalformed = 5;

// The floor iputils ping sets for users' echoes.
constexpr auto kLeastSpacing = std::chrono::milliseconds(2);

void complain(const char* why, const char* detail = nullptr) {
    const char prefix[] = "icmp-raw-socket: ";
    (void)!write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!write(STDERR_FILENO, why, std::strlen(why));
    if (detail != nullptr) {
        (void)!write(STDERR_FILENO, ": ", 2);
        (void)!write(STDERR_FILENO, detail, std::strlen(detail));
    }
    (void)!write(STDERR_FILENO, "\n", 1);
}

// What keeps `fd` from being the caller's end of a socket pair that keeps message boundaries
// (so that a request is read whole or not at all), or nullptr.
const char* channelFault(int fd) {
    struct stat status {};
    int domain = 0;
    int type = 0;
    int listening = 0;
    socklen_t length = sizeof domain;
    if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode) ||
        getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_UNIX ||
        (length = sizeof type, getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length)) != 0 ||
        type != SOCK_SEQPACKET)
        return "its socket pair end is missing; the echo library starts it";
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    length = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || listening != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return "its socket pair end is not connected; the echo library starts it";
    return nullptr;
}

// True when the process at the pair's other end, its caller, is its parent: the one whose
// end kills it (PR_SET_PDEATHSIG). A caller that ended before that was set shows as another
// parent (the reaper that took the helper over).
bool callerIsParent(int channel) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return getsockopt(channel, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.pid == getppid();
}

// True when the caller has closed its end (or shut it down): a read of nothing is its
// hang-up, not an empty request.
bool callerHungUp(int channel) {
    pollfd state{channel, POLLRDHUP, 0};
    return poll(&state, 1, 0) == 1 && (state.revents & (POLLRDHUP | POLLHUP)) != 0;
}

// A raw socket the helper owns until it hands it on.
class RawSocket {
public:
    RawSocket() = default;
    ~RawSocket() { reset(); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    // Opens it and restricts it to echoes of `identifier`: 0, or the errno of the step that
    // failed (nothing stays open then).
    int open(std::uint16_t identifier) {
        fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd_ < 0)
            return errno;
        if (!icmp::restrictToEchoes(fd_, identifier)) {
            const int error = errno;
            reset();
            return error;
        }
        return 0;
    }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Gives up every capability for good: the bounding set (where this process may change it: it
// needs CAP_SETPCAP, which a file holding only cap_net_raw does not give), the ambient set,
// keep-caps, then the effective, permitted and inheritable sets, and with no_new_privs no
// later exec can give any back. False with errno set when a step that must work fails.
bool dropCapabilities() {
    for (unsigned long capability = 0; prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0;
         ++capability) {
        if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
            if (errno != EPERM)
                return false;
            break;
        }
    }
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return false;
    if (prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0) != 0)
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capset, &header, sets) != 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    // Read back: nothing left in any set.
    if (syscall(SYS_capget, &header, sets) != 0)
        return false;
    for (const auto& set : sets) {
        if (set.effective != 0 || set.permitted != 0 || set.inheritable != 0) {
            errno = EPERM;
            return false;
        }
    }
    return true;
}

bool sendGreeting(int channel, int error) {
    const auto greeting = icmp::encodeGreeting(static_cast<std::uint32_t>(error));
    return send(channel, greeting.data(), greeting.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(greeting.size());
}

bool sendAnswer(int channel, const icmp::EchoOutcome& outcome) {
    const icmp::ServiceAnswer answer = icmp::answerFor(outcome);
    return icmp::sendMessage(channel, icmp::encodeAnswerHeader(answer), answer.data);
}

void sleepUntil(Clock::time_point moment) {
    const auto left = moment - Clock::now();
    if (left <= Clock::duration::zero())
        return;
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec pause{static_cast<time_t>(nanoseconds / 1000000000),
                   static_cast<long>(nanoseconds % 1000000000)};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

bool isHangUp(int error) {
    return error == EPIPE || error == ECONNRESET;
}

// Serves requests until the pair closes (0) or a request is malformed. While it waits for a
// request it empties the raw socket as datagrams arrive: nothing queued then answers any echo,
// and forged replies carrying its identifier must not pin memory in it.
int serve(int channel, icmp::EchoSocket& socket) {
    socket.endWaitsWhenClosed(channel);
    socket.keepQueueSmallWhileIdle();
    // One byte more than the longest request, so that a longer one shows as cut.
    const auto storage = std::make_unique<std::byte[]>(icmp::kMaxRequestSize + 1);
    std::byte* const buffer = storage.get();
    Clock::time_point lastSent{};
    for (;;) {
        pollfd ready[2] = {{channel, POLLIN, 0}, {socket.descriptor(), POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            complain("cannot wait for a request", std::strerror(errno));
            return kExitNoChannel;
        }
        if (ready[1].revents != 0)
            socket.discardQueued();
        if (ready[0].revents == 0)
            continue;

        iovec data{buffer, icmp::kMaxRequestSize + 1};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        // No room for control messages: descriptors sent here are closed by the kernel.
        const ssize_t length = recvmsg(channel, &message, MSG_DONTWAIT);
        if (length < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            if (isHangUp(errno))
                return 0;
            complain("cannot read a request", std::strerror(errno));
            return kExitNoChannel;
        }
        // A read of nothing is the caller's hang-up, or a message of no bytes from a caller
        // still there.
        if (length == 0 && callerHungUp(channel))
            return 0;
        if (message.msg_flags & MSG_TRUNC) {
            complain("malformed request", "longer than any request");
            return kExitMalformed;
        }
        if (message.msg_flags & MSG_CTRUNC) {
            complain("malformed request", "carrying control messages");
            return kExitMalformed;
        }
        icmp::ServiceRequest request;
        if (const char* fault = icmp::decodeRequest(
                icmp::Bytes(buffer, static_cast<std::size_t>(length)), request)) {
            complain("malformed request", fault);
            return kExitMalformed;
        }

        icmp::EchoOutcome outcome;
        // A subnet's broadcast address the kernel refuses itself: the socket may not broadcast.
        if (!icmp::isUnicastDestination(request.destination)) {
            outcome.status = IP_BAD_DESTINATION;
        } else {
            sleepUntil(lastSent + kLeastSpacing);
            icmp::EchoSettings settings;
            settings.ttl = request.ttl == 0 ? -1 : request.ttl;
            settings.tos = request.tos;
            settings.dontFragment = request.dontFragment;
            outcome =
                socket.echo(request.destination, request.payload, settings, request.timeoutMs);
            if (outcome.abandoned)
                return 0;
            // Counted from the echo's end, whatever became of it: a send that waited for
            // room, or failed after part of its fragments left, holds the next one back too.
            lastSent = Clock::now();
        }
        if (!sendAnswer(channel, outcome)) {
            if (isHangUp(errno))
                return 0;
            complain("cannot send an answer", std::strerror(errno));
            return kExitNoChannel;
        }
    }
}

} // namespace

int main(int argc, char**) {
    // Never dumpable, so that its user cannot trace it or copy its socket out (pidfd_getfd),
    // also once it holds no capability any more.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Killed when its caller ends, also while it is stopped and cannot see the pair close. The
    // signal comes when the thread that started it ends: the echo library's handle lives on
    // the thread that made it.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    const int channel = icmp::kEchoServiceChannelFd;
    const char* refusal =
        argc != 1 ? "takes no arguments; the echo library starts it" : channelFault(channel);
    if (refusal == nullptr && !callerIsParent(channel))
        refusal = "its caller at the socket pair's other end is not its parent, or is gone";

    RawSocket raw;
    const std::uint16_t identifier = icmp::randomEchoIdentifier();
    int error = refusal != nullptr ? 0 : raw.open(identifier);
    const char* failedStep = error != 0 ? "cannot open its raw socket" : nullptr;
    // Whatever came of the above: from here on, and before any exit or any line written (a
    // standard error nobody reads could hold it there), it holds no capability.
    if (!dropCapabilities()) {
        const int dropError = errno;
        raw.reset();
        if (refusal == nullptr && error == 0) {
            error = dropError;
            failedStep = "cannot give up its capabilities";
        }
    }
    if (refusal != nullptr) {
        complain(refusal);
        return argc != 1 ? kExitUsage : kExitNoChannel;
    }
    std::unique_ptr<icmp::EchoSocket> socket;
    if (error == 0) {
        socket = icmp::EchoSocket::adoptRaw(raw.release(), identifier).socket;
        if (!socket) {
            error = EPROTO;
            failedStep = "cannot set up its raw socket";
        }
    }
    if (!sendGreeting(channel, error)) {
        if (isHangUp(errno))
            return 0;
        complain("cannot greet its caller", std::strerror(errno));
        return kExitNotReady;
    }
    if (error != 0) {
        complain(failedStep, std::strerror(error));
        return kExitNotReady;
    }
    return serve(channel, *socket);
}
