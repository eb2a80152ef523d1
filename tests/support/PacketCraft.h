#pragma once

// Building and reading IPv4 packets that carry ICMP, byte by byte, for the test fixtures.
// Addresses are in network byte order; identifiers, sequences and lengths in host order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace testnet {

inline constexpr std::uint8_t kIpProtocolIcmp = 1;
inline constexpr std::uint8_t kIcmpEchoReply = 0;
inline constexpr std::uint8_t kIcmpDestinationUnreachable = 3;
inline constexpr std::uint8_t kIcmpEchoRequest = 8;
inline constexpr std::uint8_t kIcmpTimeExceeded = 11;
inline constexpr std::uint8_t kIcmpFragmentationNeeded = 4; // code of type 3
inline constexpr std::size_t kIpv4HeaderLength = 20;        // as built here: no options
inline constexpr std::size_t kIcmpHeaderLength = 8;

// The one's complement sum used by IPv4 and ICMP; a message that carries its correct checksum
// sums to 0.
std::uint16_t internetChecksum(std::span<const std::byte> data);

struct Ipv4Fields {
    std::uint32_t source = 0;
    std::uint32_t destination = 0;
    std::uint8_t ttl = 64;
    std::uint8_t tos = 0;
    bool dontFragment = false;
    std::uint8_t protocol = kIpProtocolIcmp;
};

// A 20-byte header (total length and checksum filled in) followed by the body.
std::vector<std::byte> buildIpv4Packet(const Ipv4Fields& fields, std::span<const std::byte> body);

// type, code, checksum, the 4 bytes that follow (restOfHeader, big-endian), then the body.
std::vector<std::byte> buildIcmpMessage(std::uint8_t type, std::uint8_t code,
                                        std::uint32_t restOfHeader,
                                        std::span<const std::byte> body);

// Recomputes bytes 2-3 of an ICMP message (at least 4 bytes) after it was changed.
void fillIcmpChecksum(std::span<std::byte> message);

std::vector<std::byte> buildEchoMessage(std::uint8_t type, std::uint16_t identifier,
                                        std::uint16_t sequence, std::span<const std::byte> payload);

// Views into the buffer that was parsed: valid only as long as it is.
struct ParsedIpv4 {
    Ipv4Fields fields;
    std::span<const std::byte> header; // including options
    std::span<const std::byte> body;
};

// Accepts version 4 with a header length and total length that fit what was received.
std::optional<ParsedIpv4> parseIpv4(std::span<const std::byte> packet);

struct ParsedIcmp {
    std::uint8_t type = 0;
    std::uint8_t code = 0;
    std::uint16_t checksum = 0;
    std::uint16_t identifier = 0; // the first half of the 4 bytes after the checksum
    std::uint16_t sequence = 0;   // the second half
    bool checksumValid = false;
    std::span<const std::byte> body; // after the 8-byte header
};

// Needs at least the 8-byte header.
std::optional<ParsedIcmp> parseIcmp(std::span<const std::byte> message);

} // namespace testnet
