/*
 * Sends ICMP messages through a raw socket and reads back whole IP packets, split into header and
 * message. Sending goes from sendEcho() through sendMessage(), which passes the bytes on
 * unchanged, so malformed messages can be sent too. Receiving goes from receiveAnswer() through
 * receive(), and each keeps its own deadline so that skipped packets do not extend the wait.
 * Failures to set up or send throw std::system_error, while a timeout gives an empty optional.
 */
#include "IcmpProbe.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>

namespace testnet {
namespace {

void setOption(int fd, int level, int name, int value) {
    if (::setsockopt(fd, level, name, &value, sizeof value) != 0) {
        throw std::system_error(errno, std::generic_category(), "setsockopt");
    }
}

} // namespace

// inet_pton() stores the bytes in network order already, so the result goes into s_addr without
// htonl().
std::uint32_t ipv4Address(const char* dotted) {
    in_addr address{};
    ::inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

std::vector<std::byte> bytesOf(std::string_view text) {
    const auto* first = reinterpret_cast<const std::byte*>(text.data());
    return {first, first + text.size()};
}

IcmpProbe::IcmpProbe() : socket_(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP)) {
    if (!socket_.valid()) {
        throw std::system_error(errno, std::generic_category(), "raw ICMP socket");
    }
    // Room for a request and a reply of the largest size; without CAP_NET_ADMIN in the initial
    // namespace only up to net.core.rmem_max.
    const int queueBytes = 4 << 20;
    // SO_RCVBUFFORCE may exceed the system's limit but needs a privilege; when it is refused, the
    // ordinary option is tried, and only its failure throws.
    if (::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUFFORCE, &queueBytes, sizeof queueBytes) !=
        0) {
        setOption(socket_.get(), SOL_SOCKET, SO_RCVBUF, queueBytes);
    }
}

void IcmpProbe::setTtl(int ttl) {
    setOption(socket_.get(), IPPROTO_IP, IP_TTL, ttl);
}

void IcmpProbe::setTos(int tos) {
    setOption(socket_.get(), IPPROTO_IP, IP_TOS, tos);
}

void IcmpProbe::setDontFragment() {
    // Besides setting the bit, this mode makes the kernel refuse a packet larger than the path
    // MTU, so such a send throws.
    setOption(socket_.get(), IPPROTO_IP, IP_MTU_DISCOVER, IP_PMTUDISC_DO);
}

void IcmpProbe::sendMessage(std::uint32_t destination, std::span<const std::byte> message) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    if (::sendto(socket_.get(), message.data(), message.size(), 0,
                 reinterpret_cast<const sockaddr*>(&to),
                 sizeof to) != static_cast<ssize_t>(message.size())) {
        throw std::system_error(errno, std::generic_category(), "sendto");
    }
}

void IcmpProbe::sendEcho(std::uint32_t destination, std::uint16_t identifier,
                         std::uint16_t sequence, std::span<const std::byte> payload) {
    sendMessage(destination, buildEchoMessage(kIcmpEchoRequest, identifier, sequence, payload));
}

std::optional<ReceivedPacket> IcmpProbe::receive(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    std::vector<std::byte> buffer(65536);
    for (;;) {
        // Rounded up, so that a remaining 0.4 ms becomes a 1 ms wait and not a poll() of 0 that
        // would spin until the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd readable{socket_.get(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            if (Clock::now() >= deadline) {
                return std::nullopt;
            }
            continue; // interrupted
        }
        // Does not block even if poll() reported data that is gone by now; a blocking read could
        // outlast the deadline.
        const ssize_t got = ::recv(socket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got <= 0) {
            continue;
        }
        const auto ip = parseIpv4(std::span<const std::byte>(buffer.data(), std::size_t(got)));
        if (!ip) {
            continue;
        }
        // Copies header and body, since both are views into the local buffer.
        return ReceivedPacket{
            ip->fields, {ip->header.begin(), ip->header.end()}, {ip->body.begin(), ip->body.end()}};
    }
}

std::optional<ReceivedPacket> IcmpProbe::receiveAnswer(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Clamped at zero once the deadline has passed; receive() then returns nothing at once,
        // even if a packet is queued.
        auto packet = receive(std::max(left, std::chrono::milliseconds(0)));
        // The empty check comes before message[0] is read, so a packet without any ICMP bytes is
        // returned as an answer.
        if (!packet || packet->message.empty() ||
            packet->message[0] != std::byte{kIcmpEchoRequest}) {
            return packet;
        }
    }
}

} // namespace testnet
