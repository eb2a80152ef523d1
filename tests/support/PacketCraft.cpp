/*
 * Builds IPv4 and ICMP packets as byte vectors and parses them back into fields and views. The
 * 16-bit fields pass through two big-endian helpers, so the result does not depend on the host's
 * byte order, while addresses are copied as they are because they are in network order already. In
 * both builders the checksum comes after the fields it covers. The parsers check lengths before
 * they slice, and the views they return point into the caller's buffer.
 */
#include "PacketCraft.h"

#include <cstring>

namespace testnet {
namespace {

// Reads the high byte first. The caller makes sure that at + 1 is within the data.
std::uint16_t load16(std::span<const std::byte> data, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(data[at]) << 8 |
                                      std::to_integer<unsigned>(data[at + 1]));
}

void store16(std::span<std::byte> data, std::size_t at, std::uint16_t value) {
    data[at] = static_cast<std::byte>(value >> 8);
    data[at + 1] = static_cast<std::byte>(value & 0xff);
}

} // namespace

// Adds the data as 16-bit big-endian words and returns the complement. For ff ff 00 02 the sum is
// 0x10001, which folds to 0x0002 and gives 0xfffd.
std::uint16_t internetChecksum(std::span<const std::byte> data) {
    std::uint64_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < data.size(); i += 2) {
        sum += load16(data, i);
    }
    if (i < data.size()) {
        sum += std::to_integer<std::uint64_t>(data[i]) << 8; // odd length: pad with a zero byte
    }
    // Adds the carries back into the low 16 bits; it loops because folding can itself produce a
    // new carry.
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum & 0xffff);
}

std::vector<std::byte> buildIpv4Packet(const Ipv4Fields& fields, std::span<const std::byte> body) {
    std::vector<std::byte> packet(kIpv4HeaderLength + body.size());
    std::span<std::byte> header(packet.data(), kIpv4HeaderLength);
    header[0] = std::byte{0x45}; // version 4, 5 words
    header[1] = std::byte{fields.tos};
    // The length field has 16 bits, so the body may have at most 65515 bytes; the cast would wrap
    // a larger total.
    store16(header, 2, static_cast<std::uint16_t>(packet.size()));
    store16(header, 4, 0); // identification: the kernel picks one when it is 0
    store16(header, 6, fields.dontFragment ? 0x4000 : 0);
    header[8] = std::byte{fields.ttl};
    header[9] = std::byte{fields.protocol};
    std::memcpy(&header[12], &fields.source, 4);
    std::memcpy(&header[16], &fields.destination, 4);
    // Must come last: it covers the whole header, and its own two bytes are still zero from the
    // vector's initialisation.
    store16(header, 10, internetChecksum(header));
    // An empty span may hold a null pointer, which memcpy() must not be given even for zero bytes.
    if (!body.empty()) {
        std::memcpy(packet.data() + kIpv4HeaderLength, body.data(), body.size());
    }
    return packet;
}

std::vector<std::byte> buildIcmpMessage(std::uint8_t type, std::uint8_t code,
                                        std::uint32_t restOfHeader,
                                        std::span<const std::byte> body) {
    std::vector<std::byte> message(kIcmpHeaderLength + body.size());
    message[0] = std::byte{type};
    message[1] = std::byte{code};
    // The high half goes first: 1280 becomes 00 00 05 00 in bytes 4 to 7.
    store16(message, 4, static_cast<std::uint16_t>(restOfHeader >> 16));
    store16(message, 6, static_cast<std::uint16_t>(restOfHeader & 0xffff));
    if (!body.empty()) {
        std::memcpy(message.data() + kIcmpHeaderLength, body.data(), body.size());
    }
    fillIcmpChecksum(message);
    return message;
}

void fillIcmpChecksum(std::span<std::byte> message) {
    // Clears the old value first, as it would otherwise be summed into the new checksum.
    store16(message, 2, 0);
    store16(message, 2, internetChecksum(message));
}

std::vector<std::byte> buildEchoMessage(std::uint8_t type, std::uint16_t identifier,
                                        std::uint16_t sequence,
                                        std::span<const std::byte> payload) {
    // Identifier 0x4d2 and sequence 7 combine to 0x04d20007.
    return buildIcmpMessage(type, 0, std::uint32_t{identifier} << 16 | sequence, payload);
}

std::optional<ParsedIpv4> parseIpv4(std::span<const std::byte> packet) {
    if (packet.size() < kIpv4HeaderLength || std::to_integer<unsigned>(packet[0]) >> 4 != 4) {
        return std::nullopt;
    }
    // The low four bits count 32-bit words: 0x45 means 5 words, 20 bytes.
    const std::size_t headerLength = (std::to_integer<unsigned>(packet[0]) & 0x0f) * 4u;
    const std::size_t totalLength = load16(packet, 2);
    // Together these tests give 20 <= header <= total <= received, which keeps both slices below
    // in range. The header checksum is not verified.
    if (headerLength < kIpv4HeaderLength || totalLength < headerLength ||
        totalLength > packet.size()) {
        return std::nullopt;
    }
    ParsedIpv4 parsed;
    parsed.fields.tos = std::to_integer<std::uint8_t>(packet[1]);
    parsed.fields.dontFragment = (load16(packet, 6) & 0x4000) != 0;
    parsed.fields.ttl = std::to_integer<std::uint8_t>(packet[8]);
    parsed.fields.protocol = std::to_integer<std::uint8_t>(packet[9]);
    std::memcpy(&parsed.fields.source, &packet[12], 4);
    std::memcpy(&parsed.fields.destination, &packet[16], 4);
    parsed.header = packet.first(headerLength);
    // Ends at the total length, so bytes received beyond it are left out.
    parsed.body = packet.subspan(headerLength, totalLength - headerLength);
    return parsed;
}

std::optional<ParsedIcmp> parseIcmp(std::span<const std::byte> message) {
    if (message.size() < kIcmpHeaderLength) {
        return std::nullopt;
    }
    ParsedIcmp parsed;
    parsed.type = std::to_integer<std::uint8_t>(message[0]);
    parsed.code = std::to_integer<std::uint8_t>(message[1]);
    parsed.checksum = load16(message, 2);
    parsed.identifier = load16(message, 4);
    parsed.sequence = load16(message, 6);
    // Summed with its stored checksum, an intact message gives 0xffff, whose complement is 0. A
    // wrong checksum is reported in this flag and does not reject the message.
    parsed.checksumValid = internetChecksum(message) == 0;
    parsed.body = message.subspan(kIcmpHeaderLength);
    return parsed;
}

} // namespace testnet
