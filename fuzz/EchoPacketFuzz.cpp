// ICMP packets as the echo library reads them: whole IPv4 datagrams from a raw socket and bare
// ICMP messages from a datagram socket, classified as the reply to the echo under way, an
// error about it, or unrelated; and requests built by the library, read back.
//
// Properties:
// - no read outside the received bytes, and a reply's data lies inside them;
// - the sum and checksum agree with the tests' byte-by-byte ones, on any bytes at any
//   alignment;
// - a packet is taken as our reply exactly when it is an unfragmented IPv4 ICMP echo reply,
//   code 0, from our destination, with our identifier, sequence and payload and a valid
//   checksum (and the verdict carries the header's TTL, TOS and flags); in the datagram form
//   the same without the IP header, and never an error;
// - a packet is taken as an error exactly when it is a checksummed ICMP error about a datagram
//   that quotes our request (to our destination, with our identifier and sequence), and the
//   verdict carries the status for its type and code and the reporter;
// - the raw socket's filter (run by libpcap's interpreter) keeps every datagram taken as a
//   reply or an error, whole, and drops echo replies carrying another identifier;
// - a request the library builds is its own request with a valid checksum, its reply is taken
//   in both forms, a reply with another identifier or from another host is not, and an error
//   quoting it is taken with the right status however little of it is quoted; the same
//   request object then carrying a second payload builds that one as right.
//
// Input, from the front (numbers big-endian):
//   form       1 byte: low bits % 3: 0 raw datagram, 1 datagram-socket message, 2 round trip;
//              0x80: the ICMP checksum is filled in before classifying (forms 0 and 1)
//   expected   destination 4 bytes as in a packet, identifier 2, sequence 2,
//              payload length 1 and the payload
//   form 0     the datagram: the rest
//   form 1     sender 4 bytes as in a packet, then the message: the rest
//   form 2     reporter 4 bytes, TTL 1, TOS 1, flags 1 (0x01: don't fragment), error type 1,
//              error code 1, bytes of the request's payload the error quotes 1, then the
//              second payload: length 1 and the payload
#include "EchoFilter.h"
#include "EchoPacket.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ClassicBpf.h"
#include "FuzzInput.h"
#include "PacketCraft.h"

using icmp::Bytes;
using icmp::EchoExpectation;
using icmp::Verdict;

namespace {

using Packet = std::vector<std::byte>;

constexpr std::uint32_t kUs = 0x0100007f; // 127.0.0.1 as it stands in a packet

unsigned byteAt(Bytes bytes, std::size_t at) {
    return std::to_integer<unsigned>(bytes[at]);
}

unsigned word16At(Bytes bytes, std::size_t at) {
    return byteAt(bytes, at) << 8 | byteAt(bytes, at + 1);
}

std::uint32_t addressAt(Bytes bytes, std::size_t at) {
    std::uint32_t address = 0;
    std::memcpy(&address, bytes.data() + at, 4);
    return address;
}

bool sameBytes(Bytes a, Bytes b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool lies(Bytes part, Bytes whole) {
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

// Every start alignment of a machine word, and every odd and even length left over.
void checkChecksums(Bytes bytes) {
    for (std::size_t shift = 0; shift < 8 && shift <= bytes.size(); ++shift) {
        const Bytes part = bytes.subspan(shift);
        const std::uint16_t expected = testnet::internetChecksum(part);
        FUZZ_CHECK(icmp::onesComplementSum(part) == static_cast<std::uint16_t>(~expected));
        FUZZ_CHECK(icmp::internetChecksum(part) == expected);
        FUZZ_CHECK(icmp::checksumIsValid(part) == (testnet::internetChecksum(part) == 0));
    }
}

// The ICMP message of an unfragmented IPv4 datagram carrying ICMP, as the tests read one.
std::optional<testnet::ParsedIpv4> wholeIcmpDatagram(Bytes datagram) {
    std::optional<testnet::ParsedIpv4> ip = testnet::parseIpv4(datagram);
    if (!ip || ip->fields.protocol != testnet::kIpProtocolIcmp ||
        (word16At(datagram, 6) & 0x3fff) != 0 || ip->body.size() < testnet::kIcmpHeaderLength)
        return std::nullopt;
    return ip;
}

bool isOurReply(Bytes message, std::uint32_t from, const EchoExpectation& expected) {
    const std::optional<testnet::ParsedIcmp> icmp = testnet::parseIcmp(message);
    return icmp && from == expected.destination && icmp->type == 0 && icmp->code == 0 &&
           icmp->identifier == expected.identifier && icmp->sequence == expected.sequence &&
           icmp->checksumValid && sameBytes(icmp->body, expected.payload);
}

// The first 8 bytes of our request inside the IPv4 datagram an error quotes, which may be cut
// short anywhere after them.
bool quotesOurRequest(Bytes quoted, const EchoExpectation& expected) {
    if (quoted.size() < 20 || byteAt(quoted, 0) >> 4 != 4 || byteAt(quoted, 9) != 1)
        return false;
    const std::size_t headerLength = (byteAt(quoted, 0) & 0x0f) * 4u;
    const std::size_t end = std::min<std::size_t>(word16At(quoted, 2), quoted.size());
    if (headerLength < 20 || headerLength + 8 > end ||
        addressAt(quoted, 16) != expected.destination)
        return false;
    const Bytes request = quoted.subspan(headerLength);
    return byteAt(request, 0) == 8 && byteAt(request, 1) == 0 &&
           word16At(request, 4) == expected.identifier && word16At(request, 6) == expected.sequence;
}

// The filter the raw socket attaches for this identifier, which must pass the checks.
std::vector<sock_filter> rawFilter(std::uint16_t identifier) {
    std::vector<sock_filter> program = icmp::rawEchoFilter(identifier);
    FUZZ_CHECK(fuzzing::isValidClassicBpf(program));
    return program;
}

void checkFilter(Bytes datagram, const Verdict& verdict, const EchoExpectation& expected) {
    const std::uint32_t kept = fuzzing::runClassicBpf(rawFilter(expected.identifier), datagram);
    if (verdict.kind != Verdict::Unrelated)
        FUZZ_CHECK(kept >= datagram.size());
    const std::optional<testnet::ParsedIpv4> ip = testnet::parseIpv4(datagram);
    if (ip && ip->fields.protocol == testnet::kIpProtocolIcmp && ip->body.size() >= 8 &&
        byteAt(ip->body, 0) == 0 && word16At(ip->body, 4) != expected.identifier)
        FUZZ_CHECK(kept == 0);
}

void checkRawDatagram(Bytes datagram, const EchoExpectation& expected) {
    const Verdict verdict = icmp::classifyIpv4Datagram(datagram, expected);
    checkFilter(datagram, verdict, expected);
    FUZZ_CHECK(lies(verdict.data, datagram));
    const std::optional<testnet::ParsedIpv4> ip = wholeIcmpDatagram(datagram);
    const bool reply = ip && isOurReply(ip->body, ip->fields.source, expected);
    const std::optional<testnet::ParsedIcmp> message =
        ip ? testnet::parseIcmp(ip->body) : std::nullopt;
    const std::uint32_t status =
        message ? icmp::ipStatusForIcmpError(message->type, message->code) : 0;
    const bool error = message && !reply && status != 0 && message->checksumValid &&
                       quotesOurRequest(message->body, expected);

    FUZZ_CHECK((verdict.kind == Verdict::Reply) == reply);
    FUZZ_CHECK((verdict.kind == Verdict::Error) == error);
    if (reply) {
        FUZZ_CHECK(verdict.data.data() == message->body.data());
        FUZZ_CHECK(verdict.data.size() == expected.payload.size());
        FUZZ_CHECK(verdict.status == 0);
    } else {
        FUZZ_CHECK(verdict.data.empty());
    }
    if (error)
        FUZZ_CHECK(verdict.status == status);
    if (reply || error) {
        FUZZ_CHECK(verdict.from == ip->fields.source);
        FUZZ_CHECK(verdict.ttl == ip->fields.ttl);
        FUZZ_CHECK(verdict.tos == ip->fields.tos);
        FUZZ_CHECK(verdict.flags == word16At(datagram, 6) >> 13);
    }
    if (verdict.kind == Verdict::Unrelated)
        FUZZ_CHECK(verdict.status == 0);
}

void checkSocketMessage(Bytes message, std::uint32_t from, const EchoExpectation& expected) {
    const Verdict verdict = icmp::classifyIcmpMessage(message, from, expected);
    FUZZ_CHECK(verdict.kind != Verdict::Error);
    FUZZ_CHECK(lies(verdict.data, message));
    FUZZ_CHECK((verdict.kind == Verdict::Reply) == isOurReply(message, from, expected));
    if (verdict.kind == Verdict::Reply) {
        FUZZ_CHECK(verdict.from == from);
        FUZZ_CHECK(verdict.data.data() == message.data() + 8);
        FUZZ_CHECK(verdict.data.size() == expected.payload.size());
    } else {
        FUZZ_CHECK(verdict.data.empty());
    }
}

// Fills in the checksum of the ICMP message inside what will be classified, so that the
// fuzzer reaches what lies beyond the check.
void fillChecksum(Packet& packet, bool withIpHeader) {
    std::size_t begin = 0;
    std::size_t end = packet.size();
    if (withIpHeader) {
        if (packet.size() < 20)
            return;
        begin = (std::to_integer<unsigned>(packet[0]) & 0x0f) * 4u;
        end = std::min<std::size_t>(word16At(packet, 2), packet.size());
    }
    if (begin + 4 <= end)
        testnet::fillIcmpChecksum(std::span(packet).subspan(begin, end - begin));
}

struct RoundTrip {
    std::uint32_t reporter;
    std::uint8_t ttl, tos;
    bool dontFragment;
    std::uint8_t errorType, errorCode;
    std::size_t quotedPayload;
    Bytes secondPayload;
};

// A request as the library sends it, header and payload.
void checkBuiltRequest(Bytes request, std::uint16_t identifier, std::uint16_t sequence,
                       Bytes payload) {
    const EchoExpectation expected{0, identifier, sequence, payload};
    FUZZ_CHECK(icmp::checksumIsValid(request));
    FUZZ_CHECK(icmp::isOurRequest(request, expected));
    const std::optional<testnet::ParsedIcmp> parsed = testnet::parseIcmp(request);
    FUZZ_CHECK(parsed && parsed->checksumValid && parsed->type == 8 && parsed->code == 0 &&
               parsed->identifier == identifier && parsed->sequence == sequence &&
               sameBytes(parsed->body, payload));
    const auto header =
        icmp::echoRequestHeader(identifier, sequence, icmp::onesComplementSum(payload));
    FUZZ_CHECK(sameBytes(request.first(8), header));
}

Packet replyTo(Bytes request, std::uint16_t identifier) {
    Packet reply(request.begin(), request.end());
    reply[0] = std::byte{0};
    reply[4] = std::byte(identifier >> 8);
    reply[5] = std::byte(identifier & 0xff);
    testnet::fillIcmpChecksum(reply);
    return reply;
}

void checkRoundTrip(const RoundTrip& trip, const EchoExpectation& expected) {
    icmp::EchoRequest builder;
    builder.carry(expected.payload);
    const Bytes built = builder.stamp(expected.identifier, expected.sequence);
    checkBuiltRequest(built, expected.identifier, expected.sequence, expected.payload);
    FUZZ_CHECK(sameBytes(builder.payload(), expected.payload));
    const Packet request(built.begin(), built.end());

    const Packet reply = replyTo(request, expected.identifier);
    const Packet datagram = testnet::buildIpv4Packet(
        {expected.destination, kUs, trip.ttl, trip.tos, trip.dontFragment}, reply);
    const Verdict taken = icmp::classifyIpv4Datagram(datagram, expected);
    FUZZ_CHECK(taken.kind == Verdict::Reply);
    checkFilter(datagram, taken, expected);
    FUZZ_CHECK(sameBytes(taken.data, expected.payload));
    FUZZ_CHECK(taken.from == expected.destination && taken.ttl == trip.ttl &&
               taken.tos == trip.tos && taken.flags == (trip.dontFragment ? 0x02 : 0));
    FUZZ_CHECK(icmp::classifyIcmpMessage(reply, expected.destination, expected).kind ==
               Verdict::Reply);

    const Packet otherReply = replyTo(request, static_cast<std::uint16_t>(expected.identifier + 1));
    FUZZ_CHECK(icmp::classifyIpv4Datagram(
                   testnet::buildIpv4Packet({expected.destination, kUs}, otherReply), expected)
                   .kind == Verdict::Unrelated);
    FUZZ_CHECK(icmp::classifyIcmpMessage(otherReply, expected.destination, expected).kind ==
               Verdict::Unrelated);
    if (trip.reporter != expected.destination) {
        FUZZ_CHECK(icmp::classifyIpv4Datagram(testnet::buildIpv4Packet({trip.reporter, kUs}, reply),
                                              expected)
                       .kind == Verdict::Unrelated);
        FUZZ_CHECK(icmp::classifyIcmpMessage(reply, trip.reporter, expected).kind ==
                   Verdict::Unrelated);
    }

    // The next echo: another sequence, and maybe another payload.
    const auto nextSequence = static_cast<std::uint16_t>(expected.sequence + 1);
    builder.carry(trip.secondPayload);
    checkBuiltRequest(builder.stamp(expected.identifier, nextSequence), expected.identifier,
                      nextSequence, trip.secondPayload);
    FUZZ_CHECK(sameBytes(builder.payload(), trip.secondPayload));

    if (trip.errorType == 0)
        return; // an echo reply is no error, and could even pass for ours
    Packet quoted = testnet::buildIpv4Packet({kUs, expected.destination}, request);
    quoted.resize(20 + 8 + std::min(trip.quotedPayload, expected.payload.size()));
    const Packet error = testnet::buildIpv4Packet(
        {trip.reporter, kUs}, testnet::buildIcmpMessage(trip.errorType, trip.errorCode, 0, quoted));
    const Verdict reported = icmp::classifyIpv4Datagram(error, expected);
    const std::uint32_t status = icmp::ipStatusForIcmpError(trip.errorType, trip.errorCode);
    FUZZ_CHECK(reported.kind == (status != 0 ? Verdict::Error : Verdict::Unrelated));
    checkFilter(error, reported, expected);
    if (status != 0)
        FUZZ_CHECK(reported.status == status && reported.from == trip.reporter);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputReader input(data, size);
    const std::uint8_t form = input.u8();
    const bool fixChecksum = (form & 0x80) != 0;
    EchoExpectation expected{};
    expected.destination = input.rawU32();
    expected.identifier = input.u16();
    expected.sequence = input.u16();
    const Packet payload = input.copy(input.u8());
    expected.payload = payload;

    switch ((form & 0x7f) % 3) {
    case 0: {
        Packet datagram = input.copyRest();
        if (fixChecksum)
            fillChecksum(datagram, true);
        checkChecksums(datagram);
        checkRawDatagram(datagram, expected);
        break;
    }
    case 1: {
        const std::uint32_t from = input.rawU32();
        Packet message = input.copyRest();
        if (fixChecksum)
            fillChecksum(message, false);
        checkChecksums(message);
        checkSocketMessage(message, from, expected);
        break;
    }
    default: {
        RoundTrip trip{};
        trip.reporter = input.rawU32();
        trip.ttl = input.u8();
        trip.tos = input.u8();
        trip.dontFragment = (input.u8() & 0x01) != 0;
        trip.errorType = input.u8();
        trip.errorCode = input.u8();
        trip.quotedPayload = input.u8();
        const Packet secondPayload = input.copy(input.u8());
        trip.secondPayload = secondPayload;
        checkRoundTrip(trip, expected);
        break;
    }
    }
    return 0;
}
