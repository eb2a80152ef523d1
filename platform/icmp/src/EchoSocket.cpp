#include "EchoSocket.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "EchoFilter.h"
#include "winerror.h"

namespace icmp {
namespace {

constexpr std::size_t kReceiveBufferSize = 65536;
// What an ICMP error quotes of our request: 8 bytes at least, a few hundred at most.
constexpr std::size_t kQuotedRequestSize = 576;

// Room in the socket's queue for many of the largest replies while one is awaited. A reply
// of 65507 bytes takes 65 KiB of the kernel's accounting (on loopback; more when it came in
// fragments), so the default of about 212 KB holds four, and late replies, duplicates or
// forged ones ahead of the answer crowd it out. The kernel caps the request at
// net.core.rmem_max.
constexpr int kReceiveQueueBytes = 1 << 20;
// Payloads above what one Ethernet frame carries make replies that take that much room.
constexpr std::size_t kLargePayload = 1472;
// Asks for the smallest queue; the kernel raises it to its least (a few kilobytes).
constexpr int kLeastQueueBytes = 1;

// The queue's room for one echo, given back when it ends. Best effort: an echo works with the
// smaller queue too, as long as it is empty when the echo starts.
class EchoQueueRoom {
public:
    EchoQueueRoom(int fd, int bytes) : fd_(fd), bytes_(bytes) {
        if (bytes_ != 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes_, sizeof bytes_);
    }
    ~EchoQueueRoom() {
        if (bytes_ != 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &kLeastQueueBytes, sizeof kLeastQueueBytes);
    }
    EchoQueueRoom(const EchoQueueRoom&) = delete;
    EchoQueueRoom& operator=(const EchoQueueRoom&) = delete;

private:
    int fd_;
    int bytes_;
};

bool isRefusal(int error) {
    return error == EACCES || error == EPERM;
}

DWORD ipStatusForSendError(int error) {
    switch (error) {
    case EMSGSIZE:
        return IP_PACKET_TOO_BIG;
    case ENETUNREACH:
        return IP_DEST_NET_UNREACHABLE;
    case EHOSTUNREACH:
        return IP_DEST_HOST_UNREACHABLE;
    case EACCES: // a broadcast destination
        return IP_BAD_DESTINATION;
    case ENOBUFS:
    case ENOMEM:
        return IP_NO_RESOURCES;
    default:
        return IP_GENERAL_FAILURE;
    }
}

bool enable(int fd, int level, int option) {
    const int on = 1;
    return setsockopt(fd, level, option, &on, sizeof on) == 0;
}

// Best effort: a smaller queue than asked for still works.
void raiseReceiveQueue(int fd) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveQueueBytes, sizeof kReceiveQueueBytes);
}

// The moment a datagram arrived, on the monotonic clock. The kernel stamps each datagram on
// the real-time clock as it is queued; how long it waited in the queue (while earlier ones
// were read and skipped) is taken off the present monotonic time. The wait is bounded by
// the time since sending, so a step of the real-time clock cannot make it nonsense.
std::chrono::steady_clock::time_point arrivalTime(const timespec* kernelStamp,
                                                  std::chrono::steady_clock::time_point sentAt) {
    const auto now = std::chrono::steady_clock::now();
    if (kernelStamp == nullptr)
        return now;
    timespec realNow{};
    clock_gettime(CLOCK_REALTIME, &realNow);
    const auto queued = std::chrono::seconds(realNow.tv_sec - kernelStamp->tv_sec) +
                        std::chrono::nanoseconds(realNow.tv_nsec - kernelStamp->tv_nsec);
    const auto bound = now - sentAt;
    return now - std::clamp<std::chrono::steady_clock::duration>(
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(queued),
                     std::chrono::steady_clock::duration::zero(), bound);
}

ULONG wholeMilliseconds(std::chrono::steady_clock::duration elapsed) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
    return static_cast<ULONG>(std::max<std::chrono::milliseconds::rep>(0, milliseconds.count()));
}

// What one recvmsg fills in: the data, the address that comes with it (a reply's sender, or
// the destination of the request an error is about) and the control messages.
struct Reception {
    sockaddr_in address{};
    iovec buffer;
    msghdr message{};

    Reception(void* data, std::size_t size, char* control, std::size_t controlSize)
        : buffer{data, size} {
        message.msg_name = &address;
        message.msg_namelen = sizeof address;
        message.msg_iov = &buffer;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = controlSize;
    }
    Reception(const Reception&) = delete;
    Reception& operator=(const Reception&) = delete;
};

struct ControlMessages {
    const timespec* stamp = nullptr;
    int ttl = -1;
    int tos = -1;
    const sock_extended_err* extendedError = nullptr;
};

ControlMessages readControlMessages(msghdr& message) {
    ControlMessages found;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        const void* data = CMSG_DATA(c);
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
            found.stamp = static_cast<const timespec*>(data);
        else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL)
            std::memcpy(&found.ttl, data, sizeof found.ttl);
        else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS)
            found.tos = *static_cast<const unsigned char*>(data);
        else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR)
            found.extendedError = static_cast<const sock_extended_err*>(data);
    }
    return found;
}

// A raw socket reads every ICMP message of the host; restrictToEchoes has kept out the types
// no echo is answered with (its own requests on loopback among them) and replies and errors
// about other programs' echoes, which would otherwise fill the queue between two echoes until
// the kernel drops the reply this socket waits for.
bool configureRawSocket(int fd) {
    return enable(fd, SOL_SOCKET, SO_TIMESTAMPNS);
}

} // namespace

EchoSocket::EchoSocket(int fd, Kind kind, std::uint16_t identifier)
    : fd_(fd), kind_(kind), identifier_(identifier),
      receiveBuffer_(std::make_unique<std::byte[]>(kReceiveBufferSize)) {}

EchoSocket::~EchoSocket() {
    close(fd_);
}

EchoSocket::OpenResult EchoSocket::open() {
    OpenResult result;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        // The kernel owns a datagram socket's echo identifier: the port it binds to.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        socklen_t length = sizeof local;
        const bool ready =
            enable(fd, IPPROTO_IP, IP_RECVERR) && enable(fd, IPPROTO_IP, IP_RECVTTL) &&
            enable(fd, IPPROTO_IP, IP_RECVTOS) && enable(fd, SOL_SOCKET, SO_TIMESTAMPNS) &&
            bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0;
        if (!ready) {
            result.error = platformErrorForErrno(errno);
            close(fd);
            return result;
        }
        raiseReceiveQueue(fd);
        result.socket.reset(new EchoSocket(fd, Kind::Datagram, ntohs(local.sin_port)));
        return result;
    }
    const int datagramError = errno;
    if (!isRefusal(datagramError) && datagramError != EPROTONOSUPPORT &&
        datagramError != ESOCKTNOSUPPORT) {
        result.error = platformErrorForErrno(datagramError);
        return result;
    }

    fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    const std::uint16_t identifier = randomEchoIdentifier();
    if (fd < 0 || !restrictToEchoes(fd, identifier)) {
        const int error = errno;
        if (fd >= 0)
            close(fd);
        result.permissionRefused = fd < 0 && isRefusal(error);
        result.error = platformErrorForErrno(error);
        return result;
    }
    // A socket of this process's own keeps its room for good; the helper's is made room for
    // per echo (keepQueueSmallWhileIdle).
    result = adoptRaw(fd, identifier);
    if (result.socket)
        raiseReceiveQueue(fd);
    return result;
}

EchoSocket::OpenResult EchoSocket::adoptRaw(int fd, std::uint16_t identifier) {
    OpenResult result;
    if (!configureRawSocket(fd)) {
        result.error = platformErrorForErrno(errno);
        close(fd);
        return result;
    }
    result.socket.reset(new EchoSocket(fd, Kind::Raw, identifier));
    return result;
}

void EchoSocket::keepQueueSmallWhileIdle() {
    // The kernel reports twice what was asked for (its bookkeeping), and doubles what it is
    // given.
    int reported = 0;
    socklen_t length = sizeof reported;
    if (getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &reported, &length) != 0 || reported < 2 ||
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &kLeastQueueBytes, sizeof kLeastQueueBytes) != 0)
        return;
    echoQueueBytes_ = reported / 2;
}

DWORD EchoSocket::applyOptions(const EchoSettings& settings) {
    const int ttl = settings.ttl;
    const int tos = settings.tos;
    const int fragmentation = settings.dontFragment ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
    if (ttl != ttl_) {
        if (setsockopt(fd_, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0)
            return IP_BAD_OPTION;
        ttl_ = ttl;
    }
    if (tos != tos_) {
        if (setsockopt(fd_, IPPROTO_IP, IP_TOS, &tos, sizeof tos) != 0)
            return IP_BAD_OPTION;
        tos_ = tos;
    }
    if (fragmentation != fragmentation_) {
        if (setsockopt(fd_, IPPROTO_IP, IP_MTU_DISCOVER, &fragmentation, sizeof fragmentation) != 0)
            return IP_BAD_OPTION;
        fragmentation_ = fragmentation;
    }
    return IP_SUCCESS;
}

// What queued since the last echo is no answer to the next one: late replies, and on a raw
// socket whatever else got through its filters. Errors still queued from earlier echoes (a
// late unreachable, a local too-big) would otherwise fail the next send or be taken for its
// answer; reading them first also clears the error a datagram socket's receive reports.
void EchoSocket::discardQueued() {
    // Bounded: a flood that fills the queue as fast as it is read must not hold the echo back
    // for good. What is left matches neither the next echo's identifier nor its sequence.
    constexpr int kMostDiscarded = 4096;
    // Nearly always nothing is queued: one look says so (an error queued shows as POLLERR).
    pollfd queued{fd_, POLLIN, 0};
    if (poll(&queued, 1, 0) == 0)
        return;
    char control[256];
    for (int i = 0; i < kMostDiscarded; ++i) {
        msghdr message{};
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (recvmsg(fd_, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0 && errno != EINTR)
            break;
    }
    // A receive with no room takes the whole datagram off the queue.
    for (int i = 0; i < kMostDiscarded; ++i) {
        if (recv(fd_, nullptr, 0, MSG_DONTWAIT | MSG_TRUNC) < 0 && errno != EINTR)
            break;
    }
}

bool EchoSocket::takeQueuedError(const EchoExpectation& expected, Clock::time_point sentAt,
                                 EchoOutcome& answer) {
    std::byte quoted[kQuotedRequestSize];
    char control[512];
    for (;;) {
        Reception reception(quoted, sizeof quoted, control, sizeof control);
        msghdr& message = reception.message;
        const sockaddr_in& destination = reception.address;
        const ssize_t length = recvmsg(fd_, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        const ControlMessages found = readControlMessages(message);
        const sock_extended_err* error = found.extendedError;
        if (error == nullptr)
            continue;
        DWORD status = 0;
        if (error->ee_origin == SO_EE_ORIGIN_ICMP) {
            // The kernel hands back the start of our request as the error quoted it.
            if (destination.sin_addr.s_addr == expected.destination &&
                isOurRequest(Bytes(quoted, static_cast<std::size_t>(length)), expected))
                status = ipStatusForIcmpError(error->ee_type, error->ee_code);
        } else if (error->ee_origin == SO_EE_ORIGIN_LOCAL) {
            // Raised by this host while sending this echo: earlier ones were discarded.
            status = ipStatusForSendError(static_cast<int>(error->ee_errno));
        }
        if (status == 0)
            continue;
        const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(error));
        answer.from =
            offender->sin_family == AF_INET ? offender->sin_addr.s_addr : expected.destination;
        answer.status = status;
        answer.roundTripTime = wholeMilliseconds(arrivalTime(found.stamp, sentAt) - sentAt);
        return true;
    }
}

bool EchoSocket::takeQueuedAnswer(const EchoExpectation& expected, Clock::time_point sentAt,
                                  bool errorPending, EchoOutcome& answer) {
    // Bounded as the discarding before an echo is: under a flood of datagrams that pass the
    // filters but are not the answer, the caller still looks at its deadline and at the
    // watched descriptor between rounds.
    constexpr int kMostReadPerRound = 4096;
    char control[256];
    for (int read = 0; read < kMostReadPerRound; ++read) {
        Reception reception(receiveBuffer_.get(), kReceiveBufferSize, control, sizeof control);
        msghdr& message = reception.message;
        const sockaddr_in& source = reception.address;
        const ssize_t length = recvmsg(fd_, &message, MSG_DONTWAIT);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            // A datagram socket reports a queued ICMP error as a failed receive.
            errorPending = errorPending || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        if (message.msg_flags & MSG_TRUNC)
            continue;
        const ControlMessages found = readControlMessages(message);
        const Bytes packet(receiveBuffer_.get(), static_cast<std::size_t>(length));
        Verdict verdict;
        if (kind_ == Kind::Raw) {
            verdict = classifyIpv4Datagram(packet, expected);
        } else {
            verdict = classifyIcmpMessage(packet, source.sin_addr.s_addr, expected);
            verdict.ttl = static_cast<std::uint8_t>(std::max(found.ttl, 0));
            verdict.tos = static_cast<std::uint8_t>(std::max(found.tos, 0));
        }
        if (verdict.kind == Verdict::Unrelated)
            continue;
        answer.from = verdict.from;
        answer.roundTripTime = wholeMilliseconds(arrivalTime(found.stamp, sentAt) - sentAt);
        if (verdict.kind == Verdict::Error) {
            answer.status = verdict.status;
        } else {
            answer.status = IP_SUCCESS;
            answer.ttl = verdict.ttl;
            answer.tos = verdict.tos;
            answer.flags = verdict.flags;
            answer.data = verdict.data;
        }
        return true;
    }
    return kind_ == Kind::Datagram && errorPending && takeQueuedError(expected, sentAt, answer);
}

EchoOutcome EchoSocket::echo(IPAddr destination, Bytes payload, const EchoSettings& settings,
                             DWORD timeoutMs) {
    const EchoQueueRoom room(fd_, echoQueueBytes_ == 0             ? 0
                                  : payload.size() > kLargePayload ? kReceiveQueueBytes
                                                                   : echoQueueBytes_);
    EchoOutcome outcome;
    if (const DWORD status = applyOptions(settings); status != IP_SUCCESS) {
        outcome.status = status;
        return outcome;
    }
    discardQueued();

    const std::uint16_t sequence = nextSequence_++;
    request_.carry(payload);
    const Bytes message = request_.stamp(identifier_, sequence);
    const EchoExpectation expected{destination, identifier_, sequence, request_.payload(),
                                   request_.payloadSum()};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;

    const Clock::time_point sentAt = Clock::now();
    while (sendto(fd_, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                  sizeof to) < 0) {
        if (errno != EINTR) {
            outcome.status = ipStatusForSendError(errno);
            return outcome;
        }
    }
    outcome.sentAt = sentAt;

    const Clock::time_point deadline = sentAt + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready[2] = {{fd_, POLLIN, 0}, {watchedFd_, 0, 0}};
        const int events = poll(
            ready, watchedFd_ >= 0 ? 2 : 1,
            static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX)));
        if (events < 0 && errno != EINTR) {
            outcome.status = IP_GENERAL_FAILURE;
            return outcome;
        }
        if (events > 0 && ready[1].revents != 0) {
            outcome.abandoned = true;
            return outcome;
        }
        if (events > 0 && ready[0].revents != 0) {
            EchoOutcome answer;
            answer.sentAt = sentAt;
            if (takeQueuedAnswer(expected, sentAt, (ready[0].revents & POLLERR) != 0, answer))
                return answer;
        }
        if (Clock::now() >= deadline) {
            outcome.status = IP_REQ_TIMED_OUT;
            return outcome;
        }
    }
}

} // namespace icmp
