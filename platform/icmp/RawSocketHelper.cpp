// icmp-raw-socket: the echo service of the echo library that started it. It opens one raw
// ICMP socket, restricted to echoes of an identifier of its own, gives up every capability
// for good, and then does the echoes the library asks for over the socket pair end it finds at
// a fixed descriptor, until the pair closes. This is the only file of the program that may
// hold cap_net_raw, and any user may run it, so nothing but its own echo requests ever leaves
// the socket, and no descriptor ever leaves this process: each request names a unicast
// destination, a payload, TTL, TOS, don't-fragment and a time-out; the helper builds the
// echo request itself, one at a time and at least 2 ms apart, and answers with what came
// back. It takes no arguments and no environment and needs nothing beyond the C library.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>

#include <linux/capability.h>
#include <netinet/in.h>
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

// A socket pair end that keeps message boundaries, so that a request is read whole or not at
// all.
bool isSeqpacketUnixSocket(int fd) {
    struct stat status {};
    int domain = 0;
    int type = 0;
    socklen_t length = sizeof domain;
    return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode) &&
           getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_UNIX &&
           (length = sizeof type, getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0) &&
           type == SOCK_SEQPACKET;
}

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

// Serves requests until the pair closes (0) or a request is malformed.
int serve(int channel, icmp::EchoSocket& socket) {
    socket.endWaitsWhenClosed(channel);
    // One byte more than the longest request, so that a longer one shows as cut.
    const auto storage = std::make_unique<std::byte[]>(icmp::kMaxRequestSize + 1);
    std::byte* const buffer = storage.get();
    Clock::time_point lastSent{};
    for (;;) {
        iovec data{buffer, icmp::kMaxRequestSize + 1};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        // No room for control messages: descriptors sent here are closed by the kernel.
        ssize_t length;
        while ((length = recvmsg(channel, &message, 0)) < 0 && errno == EINTR) {
        }
        if (length == 0)
            return 0;
        if (length < 0) {
            complain("cannot read a request", std::strerror(errno));
            return kExitNoChannel;
        }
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
        if (!sendAnswer(channel, outcome))
            return 0;
    }
}

} // namespace

int main(int argc, char**) {
    // Never dumpable, so that its user cannot trace it or copy its socket out (pidfd_getfd),
    // also once it holds no capability any more.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    if (argc != 1) {
        complain("takes no arguments; the echo library starts it");
        return kExitUsage;
    }
    const int channel = icmp::kEchoServiceChannelFd;
    if (!isSeqpacketUnixSocket(channel)) {
        complain("its socket pair end is missing; the echo library starts it");
        return kExitNoChannel;
    }
    const int raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    const std::uint16_t identifier = icmp::randomEchoIdentifier();
    // A socket that cannot be restricted is never used; capabilities that cannot be dropped
    // end the helper before it reads a request.
    int error = raw < 0 ? errno : icmp::restrictToEchoes(raw, identifier) ? 0 : errno;
    if (error == 0 && !dropCapabilities())
        error = errno;
    icmp::EchoSocket::OpenResult opened;
    if (error == 0) {
        opened = icmp::EchoSocket::adoptRaw(raw, identifier);
        if (!opened.socket)
            error = EPROTO;
    } else if (raw >= 0) {
        close(raw);
    }
    if (!sendGreeting(channel, error) || error != 0)
        return kExitNotReady;
    return serve(channel, *opened.socket);
}
