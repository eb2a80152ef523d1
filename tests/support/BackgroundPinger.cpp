/*
 * Sends ICMP echo requests from a thread of its own and counts the replies in atomics that other
 * threads can read. The constructor opens the socket and the stop event before it starts the
 * thread. run() then alternates between sending when a request is due and polling, and hands a
 * readable socket to readReplies(). The destructor signals the stop event, which ends the loop,
 * and joins.
 */
#include "BackgroundPinger.h"

#include <algorithm>

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "PacketCraft.h"

namespace testnet {

BackgroundPinger::BackgroundPinger(const Options& options) : options_(options) {
    socket_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (!socket_.valid()) {
        socket_.reset(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
        // readReplies() needs to know: a raw socket delivers the IP header too, and other
        // programs' ICMP traffic.
        raw_ = true;
    }
    if (!socket_.valid()) {
        throw std::system_error(errno, std::generic_category(), "background pinger's socket");
    }
    // Any fixed value: on a datagram socket the kernel puts in its own.
    identifier_ = static_cast<std::uint16_t>(::getpid() ^ 0x5a5a);
    stopEvent_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopEvent_.valid()) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    thread_ = std::thread([this] { run(); });
}

BackgroundPinger::~BackgroundPinger() {
    // Nothing reads the event, so it stays readable until the loop looks at it. The join must come
    // before the members go, as the thread uses both descriptors.
    const std::uint64_t one = 1;
    (void)!::write(stopEvent_.get(), &one, sizeof one);
    thread_.join();
}

bool BackgroundPinger::waitForReplies(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The count is tested before the clock, so a timeout of 0 still gives true when enough replies
    // are in.
    while (answered_ < count) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void BackgroundPinger::run() {
    const std::vector<std::byte> payload(options_.payloadSize, std::byte{0x42});
    std::vector<std::byte> buffer(65536); // the largest IPv4 datagram
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = options_.destination;
    auto nextSend = std::chrono::steady_clock::now();
    std::uint16_t sequence = 0;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextSend) {
            const auto request =
                buildEchoMessage(kIcmpEchoRequest, identifier_, ++sequence, payload);
            if (::sendto(socket_.get(), request.data(), request.size(), 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0) {
                ++sent_;
            }
            // Advances from the planned time, not from now, so lateness does not add up: a send
            // planned for 10 ms but made at 13 is followed by one due at 20.
            nextSend += options_.period;
            // A period of 0 floods: one look at the stop event and the replies after each send.
            if (options_.period.count() != 0)
                continue;
        }
        // Rounding up keeps poll() from spinning: 0.3 ms left becomes 1 ms, not 0. In a flood
        // nextSend never moves on, so the wait is 0.
        const auto wait = std::max(std::chrono::ceil<std::chrono::milliseconds>(nextSend - now),
                                   std::chrono::milliseconds(0));
        pollfd watched[2] = {{socket_.get(), POLLIN, 0}, {stopEvent_.get(), POLLIN, 0}};
        if (::poll(watched, 2, static_cast<int>(wait.count())) < 0 && errno != EINTR) {
            return;
        }
        if (watched[1].revents != 0) {
            return;
        }
        if (watched[0].revents & POLLIN) {
            readReplies(buffer);
        }
    }
}

void BackgroundPinger::readReplies(std::span<std::byte> buffer) {
    for (;;) {
        // Drains the queue until recv() fails, normally because it is empty; without MSG_DONTWAIT
        // that last call would block the sending.
        const ssize_t got = ::recv(socket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got < 0) {
            return;
        }
        std::span<const std::byte> message(buffer.data(), static_cast<std::size_t>(got));
        if (raw_) {
            const auto ip = parseIpv4(message);
            if (!ip) {
                continue;
            }
            message = ip->body;
        }
        const auto icmp = parseIcmp(message);
        // A datagram socket receives only its own replies, under the kernel's identifier.
        if (icmp && icmp->type == kIcmpEchoReply && (!raw_ || icmp->identifier == identifier_)) {
            ++answered_;
        }
    }
}

} // namespace testnet
