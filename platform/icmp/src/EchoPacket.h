// Building and reading ICMP echo packets: pure functions, no sockets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace icmp {

inline constexpr std::size_t kEchoHeaderSize = 8;
inline constexpr std::size_t kIpv4MinHeaderSize = 20;
// 65535 bytes of IPv4 datagram less the 20-byte IP header and the 8-byte echo header.
inline constexpr std::size_t kMaxEchoPayload = 65507;

inline constexpr std::uint8_t kTypeEchoReply = 0;
inline constexpr std::uint8_t kTypeDestinationUnreachable = 3;
inline constexpr std::uint8_t kTypeSourceQuench = 4;
inline constexpr std::uint8_t kTypeEchoRequest = 8;
inline constexpr std::uint8_t kTypeTimeExceeded = 11;
inline constexpr std::uint8_t kTypeParameterProblem = 12;

using Bytes = std::span<const std::byte>;

// The ones' complement sum of the bytes taken as big-endian 16-bit words, an odd last byte
// padded with a zero, before it is complemented. Summed a machine word at a time.
std::uint16_t onesComplementSum(Bytes bytes);

// The internet checksum (ones' complement of the ones' complement sum) of the bytes.
std::uint16_t internetChecksum(Bytes bytes);

// True when the checksum field inside the message makes the whole message sum right.
bool checksumIsValid(Bytes icmpMessage);

// The 8-byte header of an echo request, checksum included, for a payload whose
// onesComplementSum is `payloadSum`.
std::array<std::byte, kEchoHeaderSize>
echoRequestHeader(std::uint16_t identifier, std::uint16_t sequence, std::uint16_t payloadSum);

// One echo request message, header and payload in one buffer. The payload is copied and
// summed only when it changes, so an echo like the last one costs a comparison and a new
// header.
class EchoRequest {
public:
    // From now on the message carries this payload.
    void carry(Bytes payload);
    // The whole message with this identifier and sequence; valid until the next call.
    Bytes stamp(std::uint16_t identifier, std::uint16_t sequence);
    Bytes payload() const;
    // The payload's onesComplementSum.
    std::uint16_t payloadSum() const { return payloadSum_; }

private:
    std::vector<std::byte> message_ = std::vector<std::byte>(kEchoHeaderSize);
    std::uint16_t payloadSum_ = 0;
};

// What the echo under way waits for.
struct EchoExpectation {
    std::uint32_t destination; // network byte order
    std::uint16_t identifier;
    std::uint16_t sequence;
    Bytes payload;
    // The payload's onesComplementSum, when known: a reply whose payload is found equal to it
    // then has its checksum checked from its header and this sum, without a second pass over
    // the payload.
    std::optional<std::uint16_t> payloadSum = std::nullopt;
};

// What a received packet means for the echo under way.
struct Verdict {
    enum Kind { Unrelated, Reply, Error };
    Kind kind = Unrelated;
    std::uint32_t status = 0; // the IP status code of an Error
    std::uint32_t from = 0;   // the replier, or the host that reported the error; network order
    std::uint8_t ttl = 0;     // of the received datagram, where its IP header was seen
    std::uint8_t tos = 0;
    std::uint8_t flags = 0; // IP header flags of the received datagram: 0x02 don't fragment
    Bytes data;             // a reply's echoed data
};

// A whole IPv4 datagram as a raw socket reads it: an echo reply to the echo under way, an
// ICMP error about it, or anything else (which the caller skips).
Verdict classifyIpv4Datagram(Bytes datagram, const EchoExpectation& expected);

// An ICMP message without its IP header, as a datagram socket reads it, from the sender
// `from` (network order): the reply to the echo under way, or unrelated.
Verdict classifyIcmpMessage(Bytes message, std::uint32_t from, const EchoExpectation& expected);

// True when the start of an echo request as it was sent (the 8-byte header at least) is the
// request of the echo under way.
bool isOurRequest(Bytes sentIcmpMessage, const EchoExpectation& expected);

// The IP status code for an ICMP error of this type and code, or 0 when the message is
// not an error about a datagram (a redirect, say) and the wait goes on.
std::uint32_t ipStatusForIcmpError(std::uint8_t type, std::uint8_t code);

} // namespace icmp
