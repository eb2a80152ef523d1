/*
 * Stamps echo requests and turns received packet bytes into a verdict on the echo under way.
 * Outgoing, EchoRequest takes the payload in carry, and stamp then writes a header whose checksum
 * joins the header's sum to the kept payload sum. Incoming, a datagram is parsed down to its ICMP
 * message and tested as a reply; failing that, it is tested as an error, whose quoted request goes
 * through the same IP header parser. Identifier and sequence tie both directions together.
 * Returned spans view the caller's packet or the request's buffer and live no longer than those
 * bytes.
 */
#include "EchoPacket.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ipexport.h"

namespace icmp {
namespace {

// Does no bounds check: callers must have established that offset + 1 lies inside the bytes.
std::uint16_t readBigEndian16(Bytes bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes[offset]) << 8 |
                                      std::to_integer<unsigned>(bytes[offset + 1]));
}

// Addresses stay in network byte order: the four bytes as they stand in the packet.
std::uint32_t readNetworkAddress(Bytes bytes, std::size_t offset) {
    std::uint32_t address = 0;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), 4,
                reinterpret_cast<std::byte*>(&address));
    return address;
}

// One pass can leave a new carry, hence the loop: 0x1ffff gives 0xffff + 1 = 0x10000, and a second
// pass gives 1.
std::uint16_t fold(std::uint32_t sum) {
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(sum);
}

// Ones' complement addition of 64-bit words: a carry out of the top comes back in at the
// bottom. Since 2^16 - 1 divides 2^64 - 1, folding the result gives the 16-bit sum.
std::uint64_t addWithEndAroundCarry(std::uint64_t sum, std::uint64_t word) {
    sum += word;
    // Unsigned addition wraps, so a sum below the word just added means a carry was lost. With all
    // 64 bits set, adding 2 wraps to 1, and the carry makes it 2. The extra 1 cannot wrap again,
    // because a wrapped sum is at most 2^64 - 2.
    return sum + (sum < word ? 1 : 0);
}

std::uint64_t loadWord(const std::byte* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word); // any alignment
    return word;
}

// Meaningful only after parseIcmpOverIpv4 returned true, since a refused datagram can leave it
// partly filled. The addresses stay in network byte order, and the payload is a view into the
// parsed datagram.
struct Ipv4Header {
    std::size_t headerLength;
    std::uint8_t tos;
    std::uint8_t ttl;
    std::uint8_t flags;
    std::uint32_t source;
    std::uint32_t destination;
    Bytes payload;
};

constexpr std::uint8_t kProtocolIcmp = 1;

// The header of an IPv4 datagram carrying ICMP, or false. `mayBeCut` accepts a datagram
// shorter than its total length, as an ICMP error quotes one.
bool parseIcmpOverIpv4(Bytes datagram, bool mayBeCut, Ipv4Header& header) {
    if (datagram.size() < kIpv4MinHeaderSize)
        return false;
    const unsigned versionAndLength = std::to_integer<unsigned>(datagram[0]);
    // The low four bits count 32-bit words: 5 means 20 bytes, and 15, the largest, 60.
    header.headerLength = (versionAndLength & 0x0f) * 4u;
    const std::size_t totalLength = readBigEndian16(datagram, 2);
    // These bounds keep the payload span below in range: a header longer than the datagram or than
    // the stated total length would make its length wrap below zero.
    if (versionAndLength >> 4 != 4 || header.headerLength < kIpv4MinHeaderSize ||
        header.headerLength > datagram.size() || totalLength < header.headerLength)
        return false;
    if (std::to_integer<std::uint8_t>(datagram[9]) != kProtocolIcmp)
        return false;
    if (totalLength > datagram.size() && !mayBeCut)
        return false;
    const std::uint16_t flagsAndOffset = readBigEndian16(datagram, 6);
    // The mask covers the more-fragments bit and the 13-bit offset but leaves out don't-fragment,
    // so 0x4000 passes while 0x2000 is refused.
    if (!mayBeCut && (flagsAndOffset & 0x3fff) != 0) // a fragment, not a whole datagram
        return false;
    header.tos = std::to_integer<std::uint8_t>(datagram[1]);
    header.ttl = std::to_integer<std::uint8_t>(datagram[8]);
    header.flags = static_cast<std::uint8_t>(flagsAndOffset >> 13);
    header.source = readNetworkAddress(datagram, 12);
    header.destination = readNetworkAddress(datagram, 16);
    // Bytes after the stated total length are dropped, as they would upset the exact size
    // comparison and the checksum; a cut datagram yields what is there.
    header.payload = datagram.subspan(header.headerLength,
                                      std::min(totalLength, datagram.size()) - header.headerLength);
    return true;
}

bool isOurReply(Bytes message, std::uint32_t from, const EchoExpectation& expected) {
    const std::size_t size = expected.payload.size();
    // The size test must stay first, because the reads after it rely on at least 8 bytes. The
    // checksum comes last: once the payload has compared equal, the known payload sum can stand in
    // for summing the received bytes. The 8-byte header has an even length, so the two sums can
    // simply be added.
    return message.size() == kEchoHeaderSize + size && from == expected.destination &&
           std::to_integer<std::uint8_t>(message[0]) == kTypeEchoReply &&
           std::to_integer<std::uint8_t>(message[1]) == 0 &&
           readBigEndian16(message, 4) == expected.identifier &&
           readBigEndian16(message, 6) == expected.sequence &&
           (size == 0 ||
            std::memcmp(message.data() + kEchoHeaderSize, expected.payload.data(), size) == 0) &&
           (expected.payloadSum
                ? fold(std::uint32_t{onesComplementSum(message.first(kEchoHeaderSize))} +
                       *expected.payloadSum) == 0xffff
                : checksumIsValid(message));
}

} // namespace

std::uint16_t onesComplementSum(Bytes bytes) {
    const std::byte* at = bytes.data();
    std::size_t left = bytes.size();
    // Summed in the machine's byte order, which changes only the order of the result's two
    // bytes (the sum of byte-swapped words is the byte-swapped sum).
    std::uint64_t sum = 0;
    // Four words a round; the loop after it takes the remaining whole words. Both consume even
    // byte counts, so the 16-bit pairing holds for the tail.
    for (; left >= 32; at += 32, left -= 32) {
        sum = addWithEndAroundCarry(sum, loadWord(at));
        sum = addWithEndAroundCarry(sum, loadWord(at + 8));
        sum = addWithEndAroundCarry(sum, loadWord(at + 16));
        sum = addWithEndAroundCarry(sum, loadWord(at + 24));
    }
    for (; left >= 8; at += 8, left -= 8)
        sum = addWithEndAroundCarry(sum, loadWord(at));
    if (left != 0) {
        // The rest padded with zero bytes after it: an odd last byte pairs with a zero.
        std::uint64_t last = 0;
        std::memcpy(&last, at, left);
        sum = addWithEndAroundCarry(sum, last);
    }
    // Each half folds to at most 0xffff, so their sum is at most 0x1fffe and one more fold brings
    // it to 16 bits.
    std::uint16_t folded = fold(static_cast<std::uint32_t>(
        fold(static_cast<std::uint32_t>(sum >> 32)) + fold(static_cast<std::uint32_t>(sum))));
    // On a little-endian machine the bytes 12 34 were loaded as 0x3412; swapping gives the
    // big-endian 0x1234 that callers expect.
    if constexpr (std::endian::native == std::endian::little)
        folded = static_cast<std::uint16_t>(folded << 8 | folded >> 8);
    return folded;
}

std::uint16_t internetChecksum(Bytes bytes) {
    return static_cast<std::uint16_t>(~onesComplementSum(bytes));
}

// The field holds the complement of the sum of everything else, so adding it in gives all ones.
bool checksumIsValid(Bytes icmpMessage) {
    return onesComplementSum(icmpMessage) == 0xffff;
}

std::array<std::byte, kEchoHeaderSize>
echoRequestHeader(std::uint16_t identifier, std::uint16_t sequence, std::uint16_t payloadSum) {
    std::array<std::byte, kEchoHeaderSize> header{std::byte{kTypeEchoRequest},
                                                  std::byte{0},
                                                  std::byte{0},
                                                  std::byte{0},
                                                  std::byte(identifier >> 8),
                                                  std::byte(identifier & 0xff),
                                                  std::byte(sequence >> 8),
                                                  std::byte(sequence & 0xff)};
    // The payload follows the 8-byte header, so its 16-bit words line up with the message's.
    const std::uint16_t checksum =
        static_cast<std::uint16_t>(~fold(std::uint32_t{onesComplementSum(header)} + payloadSum));
    // Stored only now, because the sum needs these two bytes to be zero. Identifier 0x1234,
    // sequence 1 and no payload sum to 0x0800 + 0x1234 + 0x0001 = 0x1a35, so the checksum is
    // 0xe5ca.
    header[2] = std::byte(checksum >> 8);
    header[3] = std::byte(checksum & 0xff);
    return header;
}

void EchoRequest::carry(Bytes payload) {
    // Sizes are compared first, which keeps memcmp within the buffer. A new object already matches
    // an empty payload, with the right sum of 0.
    const bool same = payload.size() + kEchoHeaderSize == message_.size() &&
                      (payload.empty() || std::memcmp(message_.data() + kEchoHeaderSize,
                                                      payload.data(), payload.size()) == 0);
    if (same)
        return;
    message_.resize(kEchoHeaderSize + payload.size());
    if (!payload.empty())
        std::memcpy(message_.data() + kEchoHeaderSize, payload.data(), payload.size());
    payloadSum_ = onesComplementSum(payload);
}

// Overwrites only the first 8 bytes, so the payload and its sum carry over from one sequence
// number to the next.
Bytes EchoRequest::stamp(std::uint16_t identifier, std::uint16_t sequence) {
    const auto header = echoRequestHeader(identifier, sequence, payloadSum_);
    std::memcpy(message_.data(), header.data(), header.size());
    return message_;
}

Bytes EchoRequest::payload() const {
    return message_.size() > kEchoHeaderSize ? Bytes(message_).subspan(kEchoHeaderSize) : Bytes{};
}

// The payload is not compared, since an ICMP error may quote no more than the 8 header bytes.
bool isOurRequest(Bytes sentIcmpMessage, const EchoExpectation& expected) {
    return sentIcmpMessage.size() >= kEchoHeaderSize &&
           std::to_integer<std::uint8_t>(sentIcmpMessage[0]) == kTypeEchoRequest &&
           std::to_integer<std::uint8_t>(sentIcmpMessage[1]) == 0 &&
           readBigEndian16(sentIcmpMessage, 4) == expected.identifier &&
           readBigEndian16(sentIcmpMessage, 6) == expected.sequence;
}

std::uint32_t ipStatusForIcmpError(std::uint8_t type, std::uint8_t code) {
    switch (type) {
    case kTypeDestinationUnreachable:
        switch (code) {
        case 0:  // network unreachable
        case 6:  // network unknown
        case 9:  // network administratively prohibited
        case 11: // network unreachable for this type of service
            return IP_DEST_NET_UNREACHABLE;
        case 2:
            return IP_DEST_PROT_UNREACHABLE;
        case 3:
            return IP_DEST_PORT_UNREACHABLE;
        case 4: // fragmentation needed with don't-fragment set
            return IP_PACKET_TOO_BIG;
        case 5:
            return IP_BAD_ROUTE;
        default: // host unreachable, unknown, prohibited, isolated
            return IP_DEST_HOST_UNREACHABLE;
        }
    case kTypeTimeExceeded:
        // Code 1 is a reassembly time-out; other codes count as the time-to-live running out on
        // the way.
        return code == 1 ? IP_TTL_EXPIRED_REASSEM : IP_TTL_EXPIRED_TRANSIT;
    case kTypeParameterProblem:
        return IP_PARAM_PROBLEM;
    case kTypeSourceQuench:
        return IP_SOURCE_QUENCH;
    default:
        return 0;
    }
}

// Without an IP header, the verdict's ttl, tos and flags stay 0, and an error message comes out as
// Unrelated.
Verdict classifyIcmpMessage(Bytes message, std::uint32_t from, const EchoExpectation& expected) {
    Verdict verdict;
    if (isOurReply(message, from, expected)) {
        verdict.kind = Verdict::Reply;
        verdict.from = from;
        verdict.data = message.subspan(kEchoHeaderSize);
    }
    return verdict;
}

Verdict classifyIpv4Datagram(Bytes datagram, const EchoExpectation& expected) {
    Verdict verdict;
    Ipv4Header header;
    if (!parseIcmpOverIpv4(datagram, false, header) || header.payload.size() < kEchoHeaderSize)
        return verdict;
    const Bytes message = header.payload;
    // Filled in before the kind is known, so an Unrelated verdict can carry them too; callers must
    // go by the kind.
    verdict.from = header.source;
    verdict.ttl = header.ttl;
    verdict.tos = header.tos;
    verdict.flags = header.flags;

    if (isOurReply(message, header.source, expected)) {
        verdict.kind = Verdict::Reply;
        verdict.data = message.subspan(kEchoHeaderSize);
        return verdict;
    }
    const std::uint8_t type = std::to_integer<std::uint8_t>(message[0]);
    const std::uint32_t status =
        ipStatusForIcmpError(type, std::to_integer<std::uint8_t>(message[1]));
    // An error quotes the IP header and at least the first 8 bytes of the datagram it is about.
    Ipv4Header quoted;
    // An error may come from a router on the way, so its own source is not checked; the quoted
    // destination must match instead. The shortest one accepted is 20 + 8 + 20 + 8 = 56 bytes.
    if (status != 0 && checksumIsValid(message) &&
        parseIcmpOverIpv4(message.subspan(kEchoHeaderSize), true, quoted) &&
        quoted.destination == expected.destination && isOurRequest(quoted.payload, expected)) {
        verdict.kind = Verdict::Error;
        verdict.status = status;
    }
    return verdict;
}

} // namespace icmp
