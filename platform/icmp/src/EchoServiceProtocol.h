// What the echo library and its capable helper say to each other over their socket pair, one
// message per datagram: pure functions, no sockets. The helper holds the raw socket and does
// every echo itself; nothing but these messages ever crosses the pair.
//
// Every message starts with its kind. Numbers are big-endian; addresses are the four bytes as
// they stand in a packet (network order).
//
//   greeting  8 bytes: kind 3, three zero bytes, the errno with which opening or restricting
//             the raw socket failed (0: ready). The helper's first message; it ends after one
//             that is not ready.
//   request   16 bytes, then the payload: kind 1, TTL (0: the system's default), TOS, flags
//             (0x02 don't fragment, no other bit), destination 4, time-out in ms 4, payload
//             length 2, two zero bytes.
//   answer    20 bytes, then the echoed data: kind 2, TTL, TOS and IP header flags (three bits)
//             of the reply, IP status 4, the replying or reporting address 4, round-trip time
//             in ms 4, data length 2, two zero bytes. Only a reply (status 0) carries data.
//
// A request or answer of any other form is refused whole: the decoders name what is wrong.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "EchoPacket.h"

namespace icmp {

// The helper finds its end of the socket pair at this descriptor.
inline constexpr int kEchoServiceChannelFd = 3;

inline constexpr std::size_t kGreetingSize = 8;
inline constexpr std::size_t kRequestHeaderSize = 16;
inline constexpr std::size_t kAnswerHeaderSize = 20;
inline constexpr std::size_t kMaxRequestSize = kRequestHeaderSize + kMaxEchoPayload;
inline constexpr std::size_t kMaxAnswerSize = kAnswerHeaderSize + kMaxEchoPayload;

// The don't-fragment bit, as it stands in the request's flags and in the IP header's.
inline constexpr std::uint8_t kDontFragmentFlag = 0x02;

struct ServiceRequest {
    std::uint32_t destination = 0; // network order
    std::uint8_t ttl = 0;          // 0: the system's default
    std::uint8_t tos = 0;
    bool dontFragment = false;
    std::uint32_t timeoutMs = 0;
    Bytes payload;
};

struct ServiceAnswer {
    std::uint32_t status = 0;
    std::uint32_t address = 0; // network order
    std::uint32_t roundTripTime = 0;
    std::uint8_t ttl = 0;
    std::uint8_t tos = 0;
    std::uint8_t flags = 0;
    Bytes data; // a reply's echoed data
};

std::array<std::byte, kGreetingSize> encodeGreeting(std::uint32_t error);

// The header to send before `request.payload` (at most kMaxEchoPayload bytes), in the same
// message.
std::array<std::byte, kRequestHeaderSize> encodeRequestHeader(const ServiceRequest& request);

// The header to send before `answer.data` (at most kMaxEchoPayload bytes, empty unless the
// status is 0), in the same message.
std::array<std::byte, kAnswerHeaderSize> encodeAnswerHeader(const ServiceAnswer& answer);

// Each decoder gives nullptr and fills in the fields (views into `message`), or says what is
// wrong with the message.
const char* decodeGreeting(Bytes message, std::uint32_t& error);
const char* decodeRequest(Bytes message, ServiceRequest& request);
const char* decodeAnswer(Bytes message, ServiceAnswer& answer);

// False for what no echo request of the helper may go to: "this network" (0.0.0.0/8), the
// limited broadcast, multicast (224.0.0.0/4) and the reserved block above it.
bool isUnicastDestination(std::uint32_t destination);

} // namespace icmp
