/*
 * Answers ICMP echo requests from a background thread, in whatever way the current Behaviour asks
 * for. run() waits for a packet or the stop event; handle() checks the packet, records it, then
 * sends decoys, pauses and sends the reply or an ICMP error. The mutex guards the recorded
 * requests and the behaviour, which other threads read and replace, and a condition variable wakes
 * those waiting for requests. The destructor signals the stop event, which both run() and pause()
 * watch, and then joins the thread.
 */
#include "EchoResponder.h"

#include "PacketCraft.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace testnet {
namespace {

constexpr std::size_t kReceiveBufferSize = 65536; // the largest IPv4 packet, and lo's MTU
constexpr std::size_t kQuotedMessageLimit = 520;  // ICMP bytes an error quotes after the header
constexpr std::uint32_t kFragmentationNeededMtu = 1280;
constexpr int kReceiveQueueBytes = 4 << 20; // room for a burst of the largest requests

UniqueFd openSocket(int type, int protocol, const char* what) {
    UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC, protocol));
    if (!fd.valid()) {
        throw std::system_error(errno, std::generic_category(), what);
    }
    return fd;
}

std::uint32_t nextAddress(std::uint32_t address) {
    return htonl(ntohl(address) + 1);
}

} // namespace

EchoResponder::EchoResponder(Behaviour behaviour)
    : receiveSocket_(openSocket(SOCK_RAW, IPPROTO_ICMP, "raw ICMP socket (needs CAP_NET_RAW)")),
      sendSocket_(openSocket(SOCK_RAW, IPPROTO_RAW, "raw IP socket (needs CAP_NET_RAW)")),
      behaviour_(std::move(behaviour)) {
    // The raw socket sees every ICMP packet here, our own replies included: take requests only.
    icmp_filter onlyEchoRequests{~(1u << ICMP_ECHO)};
    // A set bit blocks its ICMP type. ICMP_ECHO is 8, so the mask 0xfffffeff lets only type 8
    // through.
    if (::setsockopt(receiveSocket_.get(), SOL_RAW, ICMP_FILTER, &onlyEchoRequests,
                     sizeof onlyEchoRequests) != 0) {
        throw std::system_error(errno, std::generic_category(), "ICMP_FILTER");
    }
    // The forced size may exceed the system's limit but needs a privilege; the plain option is
    // capped at that limit. Its result is ignored, since a smaller queue still works.
    if (::setsockopt(receiveSocket_.get(), SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveQueueBytes,
                     sizeof kReceiveQueueBytes) != 0) {
        ::setsockopt(receiveSocket_.get(), SOL_SOCKET, SO_RCVBUF, &kReceiveQueueBytes,
                     sizeof kReceiveQueueBytes);
    }
    stopEvent_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopEvent_.valid()) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    // Started last, so the thread finds the sockets, the filter and the stop event ready, and a
    // throw above leaves no thread to join.
    thread_ = std::thread([this] { run(); });
}

EchoResponder::~EchoResponder() {
    // The event is never read back, so one write ends a pause() in progress and then the loop in
    // run(). The join keeps the descriptors open until the thread is done with them.
    const std::uint64_t one = 1;
    (void)!::write(stopEvent_.get(), &one, sizeof one);
    thread_.join();
}

// Applies to requests recorded from now on; one already being handled goes on with its own copy.
void EchoResponder::setBehaviour(Behaviour behaviour) {
    std::lock_guard lock(mutex_);
    behaviour_ = std::move(behaviour);
}

std::vector<SeenRequest> EchoResponder::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t EchoResponder::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool EchoResponder::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked first, so requests that arrived before the call count too; false
    // means the timeout passed with fewer than count.
    return requestSeen_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void EchoResponder::run() {
    std::vector<std::byte> buffer(kReceiveBufferSize);
    pollfd watched[2] = {{receiveSocket_.get(), POLLIN, 0}, {stopEvent_.get(), POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "testnet: EchoResponder stops: poll: %s\n", std::strerror(errno));
            return;
        }
        // Tested before the socket, so a stop wins over packets still queued.
        if (watched[1].revents != 0) {
            return;
        }
        if ((watched[0].revents & POLLIN) == 0) {
            continue;
        }
        // MSG_TRUNC returns the packet's full length even when the buffer is smaller, which lets
        // the check below discard a cut packet. MSG_DONTWAIT keeps the thread from blocking where
        // it would not notice a stop.
        const ssize_t got =
            ::recv(receiveSocket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (got > 0 && static_cast<std::size_t>(got) <= buffer.size()) {
            handle(std::span<const std::byte>(buffer.data(), static_cast<std::size_t>(got)));
        }
    }
}

void EchoResponder::handle(std::span<const std::byte> packet) {
    // The kernel hands raw sockets packets before checking them: take only what a host would
    // answer.
    const auto ip = parseIpv4(packet);
    if (!ip || ip->fields.protocol != kIpProtocolIcmp) {
        return;
    }
    const auto icmp = parseIcmp(ip->body);
    if (!icmp || icmp->type != kIcmpEchoRequest || icmp->code != 0 || !icmp->checksumValid) {
        return;
    }
    // The payload is copied because the packet lies in the buffer that the next receive
    // overwrites.
    SeenRequest seen{ip->fields.source,       ip->fields.destination,
                     ip->fields.ttl,          ip->fields.tos,
                     ip->fields.dontFragment, icmp->identifier,
                     icmp->sequence,          {icmp->body.begin(), icmp->body.end()}};
    Behaviour behaviour;
    std::size_t index = 0;
    {
        // Recording and copying the behaviour under one lock ties each index to the behaviour in
        // force at that moment. The lock is released before the sending and the pause, so callers
        // are not held up by a long delay.
        std::lock_guard lock(mutex_);
        index = requests_.size();
        requests_.push_back(std::move(seen));
        behaviour = behaviour_;
    }
    // This comes before any answer is sent, so a waiter can wake while the reply is still to come.
    requestSeen_.notify_all();

    // The pattern repeats over all recorded requests: with {false, true}, indexes 1, 3 and 5 get
    // no answer, nor any decoys. The empty test also prevents a modulo by zero.
    if (!behaviour.dropPattern.empty() &&
        behaviour.dropPattern[index % behaviour.dropPattern.size()]) {
        return;
    }

    const Ipv4Fields replyHeader{.source = ip->fields.destination,
                                 .destination = ip->fields.source,
                                 .ttl = behaviour.replyTtl,
                                 .tos = behaviour.replyTos,
                                 .dontFragment = false,
                                 .protocol = kIpProtocolIcmp};
    const std::span<const std::byte> payload = icmp->body;
    const auto reply = [&](std::uint16_t identifier, std::uint16_t sequence,
                           std::span<const std::byte> data) {
        return buildEchoMessage(kIcmpEchoReply, identifier, sequence, data);
    };
    const auto sendToRequester = [&](const Ipv4Fields& header, std::span<const std::byte> body) {
        send(buildIpv4Packet(header, body), header.destination);
    };

    // Decoys go out in list order and before the delay, so they are sent ahead of the real answer.
    for (const Decoy decoy : behaviour.decoys) {
        std::vector<std::byte> message;
        Ipv4Fields header = replyHeader;
        switch (decoy) {
        case Decoy::WrongIdentifier:
            message =
                reply(static_cast<std::uint16_t>(icmp->identifier + 1), icmp->sequence, payload);
            break;
        case Decoy::WrongSequence:
            message =
                reply(icmp->identifier, static_cast<std::uint16_t>(icmp->sequence + 1), payload);
            break;
        case Decoy::BadChecksum:
            message = reply(icmp->identifier, icmp->sequence, payload);
            // XOR rather than +1: 0xffff + 1 would wrap to 0x0000, an equally valid checksum.
            message[3] ^= std::byte{1};
            break;
        case Decoy::TruncatedPayload:
            // An empty payload has no byte to lose, so the ICMP header itself is cut and its
            // checksum recomputed, leaving the length as the only defect.
            if (payload.empty()) {
                message = reply(icmp->identifier, icmp->sequence, payload);
                message.resize(4); // type, code and checksum only
                fillIcmpChecksum(message);
            } else {
                message =
                    reply(icmp->identifier, icmp->sequence, payload.first(payload.size() - 1));
            }
            break;
        case Decoy::AlteredPayload: {
            // The altered payload keeps its length with the first byte inverted, 0x42 becoming
            // 0xbd; an empty one gains a single byte instead, so that it differs as well.
            std::vector<std::byte> altered(std::max<std::size_t>(payload.size(), 1),
                                           std::byte{0x5a});
            if (!payload.empty()) {
                std::copy(payload.begin(), payload.end(), altered.begin());
                altered[0] = ~altered[0];
            }
            message = reply(icmp->identifier, icmp->sequence, altered);
            break;
        }
        case Decoy::OtherSource:
            message = reply(icmp->identifier, icmp->sequence, payload);
            header.source = nextAddress(header.source);
            break;
        case Decoy::Duplicate:
            continue; // sent with the real answer
        }
        sendToRequester(header, message);
    }

    // Listed delays apply by index, then the common one takes over: with delays {50, 0} and delay
    // 10, requests wait 50, 0, 10, 10 ms. Later requests stay in the socket's queue meanwhile, as
    // this thread also receives.
    const std::chrono::milliseconds delay =
        index < behaviour.delays.size() ? behaviour.delays[index] : behaviour.delay;
    if (!pause(delay)) {
        return;
    }

    Ipv4Fields answerHeader = replyHeader;
    std::vector<std::byte> answer;
    if (behaviour.error) {
        const IcmpError& error = *behaviour.error;
        // The error quotes the request's IP header and at most 520 bytes of its body: a 1000-byte
        // body is cut to 520, a 60-byte one is quoted whole.
        std::vector<std::byte> quoted(ip->header.begin(), ip->header.end());
        const std::size_t quotedMessage = std::min(ip->body.size(), kQuotedMessageLimit);
        quoted.insert(quoted.end(), ip->body.begin(), ip->body.begin() + quotedMessage);
        const bool fragmentationNeeded =
            error.type == kIcmpDestinationUnreachable && error.code == kIcmpFragmentationNeeded;
        answer = buildIcmpMessage(error.type, error.code,
                                  fragmentationNeeded ? kFragmentationNeededMtu : 0, quoted);
        answerHeader.source = error.reporter;
    } else {
        answer = reply(icmp->identifier, icmp->sequence, payload);
    }
    // Each Duplicate entry adds one copy, so two of them send the answer three times; an ICMP
    // error is repeated in the same way.
    const auto copies =
        1 + std::count(behaviour.decoys.begin(), behaviour.decoys.end(), Decoy::Duplicate);
    for (std::ptrdiff_t i = 0; i < copies; ++i) {
        sendToRequester(answerHeader, answer);
    }
}

bool EchoResponder::pause(std::chrono::milliseconds duration) const {
    using Clock = std::chrono::steady_clock;
    // A fixed deadline keeps interrupted polls from lengthening the pause. A duration of 0 returns
    // true without looking at the stop event.
    const auto deadline = Clock::now() + duration;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return true;
        }
        pollfd stop{stopEvent_.get(), POLLIN, 0};
        const int ready = ::poll(&stop, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return false;
        }
        // If poll() fails for another reason the pause ends early and the answer is still sent;
        // only a stop gives false.
        if (ready < 0 && errno != EINTR) {
            return true;
        }
    }
}

// The packet already carries its IP header; the address here serves to route it. A failure is only
// reported, so the responder carries on with the next request.
void EchoResponder::send(std::span<const std::byte> packet, std::uint32_t destination) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    if (::sendto(sendSocket_.get(), packet.data(), packet.size(), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        // Header-including sockets do not fragment: a packet above the route's MTU fails.
        std::fprintf(stderr, "testnet: EchoResponder could not send %zu bytes: %s\n", packet.size(),
                     std::strerror(errno));
    }
}

} // namespace testnet
