#pragma once

// The tests' own raw ICMP socket: sends what a test composes and shows every ICMP packet that
// arrives in the namespace (the test's own requests on loopback too).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "PacketCraft.h"
#include "UniqueFd.h"

namespace testnet {

std::uint32_t ipv4Address(const char* dotted); // network byte order
std::vector<std::byte> bytesOf(std::string_view text);

struct ReceivedPacket {
    Ipv4Fields ip;
    std::vector<std::byte> header;  // the IP header
    std::vector<std::byte> message; // the ICMP message
    // Parsed view of message: valid while this packet lives.
    std::optional<ParsedIcmp> icmp() const { return parseIcmp(message); }
};

class IcmpProbe {
public:
    IcmpProbe(); // throws std::system_error without CAP_NET_RAW
    void setTtl(int ttl);
    void setTos(int tos);
    void setDontFragment();
    // The kernel adds the IP header; the ICMP message is sent as given.
    void sendMessage(std::uint32_t destination, std::span<const std::byte> message);
    void sendEcho(std::uint32_t destination, std::uint16_t identifier, std::uint16_t sequence,
                  std::span<const std::byte> payload);
    // The next ICMP packet of any kind, or nothing within the timeout.
    std::optional<ReceivedPacket> receive(std::chrono::milliseconds timeout);
    // The next one that is not an echo request.
    std::optional<ReceivedPacket> receiveAnswer(std::chrono::milliseconds timeout);

private:
    UniqueFd socket_;
};

} // namespace testnet
