#pragma once

// An echo responder of the tests' own, on a thread in the current network namespace. It reads
// echo requests from a raw ICMP socket and answers through a header-including raw socket, so
// a test chooses what comes back: delays, drops, decoys and ICMP errors. Turn the kernel's
// own echo off (setKernelEcho(false)) so that only it answers. Needs CAP_NET_RAW.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "UniqueFd.h"

namespace testnet {

// Extra packets sent when a request arrives, each a complete packet with one defect.
enum class Decoy {
    WrongIdentifier,  // identifier + 1
    WrongSequence,    // sequence + 1
    BadChecksum,      // ICMP checksum off by one
    TruncatedPayload, // last payload byte cut off; an empty payload gives a 4-byte ICMP packet
    AlteredPayload,   // first payload byte flipped; an empty payload gets one extra byte
    OtherSource,      // the exact reply, but from the request's destination + 1
    Duplicate,        // the real answer is sent twice, the copy right after it
};

struct IcmpError {
    std::uint8_t type;
    std::uint8_t code;
    std::uint32_t reporter; // IPv4, network byte order
};

struct Behaviour {
    std::chrono::milliseconds delay{0};              // before the real answer
    std::vector<std::chrono::milliseconds> delays{}; // per request (index = order of arrival);
                                                     // where given, replaces delay
    std::vector<bool> dropPattern{};  // request i gets no answer at all if dropPattern[i % size()]
    std::vector<Decoy> decoys{};      // sent at once when the request arrives, before the delay,
                                      // in this order
    std::optional<IcmpError> error{}; // answer with this ICMP error instead of an echo reply
    std::uint8_t replyTtl = 64;
    std::uint8_t replyTos = 0;
};

struct SeenRequest {
    std::uint32_t source, destination; // network byte order
    std::uint8_t ttl, tos;
    bool dontFragment;
    std::uint16_t identifier, sequence; // host byte order
    std::vector<std::byte> payload;     // the echo data (after the 8-byte ICMP header)
};

// Requests are answered one after another: a delayed answer delays those to later requests.
// Only well-formed echo requests (IPv4, type 8 code 0, correct checksum) are recorded and
// answered; the index of a request counts from the responder's start.
class EchoResponder {
public:
    // Opens the sockets and starts the thread; throws std::system_error on failure.
    explicit EchoResponder(Behaviour behaviour = {});
    ~EchoResponder();
    EchoResponder(const EchoResponder&) = delete;
    EchoResponder& operator=(const EchoResponder&) = delete;

    // Applies to requests recorded from now on.
    void setBehaviour(Behaviour behaviour);
    std::vector<SeenRequest> requests() const;
    std::size_t requestCount() const;
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void run();
    void handle(std::span<const std::byte> packet);
    // False when the responder is stopping.
    bool pause(std::chrono::milliseconds duration) const;
    void send(std::span<const std::byte> packet, std::uint32_t destination) const;

    UniqueFd receiveSocket_;
    UniqueFd sendSocket_;
    UniqueFd stopEvent_;

    mutable std::mutex mutex_;
    mutable std::condition_variable requestSeen_;
    Behaviour behaviour_;
    std::vector<SeenRequest> requests_;

    std::thread thread_; // last: starts once everything above exists
};

} // namespace testnet
