// Echo packets built and read without sockets.
#include "EchoPacket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "PacketCraft.h"
#include "ipexport.h"

using namespace icmp;

namespace {

using Packet = std::vector<std::byte>;

Packet bytesOf(std::initializer_list<unsigned> values) {
    Packet bytes;
    for (unsigned v : values)
        bytes.push_back(std::byte(v));
    return bytes;
}

// Writes the value big-endian over two bytes that must already exist, since nothing here grows the
// packet or checks the offset. 0x4000 at offset 6 becomes bytes 0x40, 0x00.
void put16(Packet& p, std::size_t at, unsigned value) {
    p[at] = std::byte(value >> 8);
    p[at + 1] = std::byte(value & 0xff);
}

// The result is in network byte order, so addresses are compared as stored in the packet, never as
// host integers.
std::uint32_t address(const char* dotted) {
    return inet_addr(dotted);
}

// An ICMP message: type, code, checksum, then two 16-bit header words and the body.
Packet icmpMessage(unsigned type, unsigned code, unsigned word1, unsigned word2,
                   const Packet& body) {
    // The two words are packed into one 32-bit value: 0x1234 and 7 give 0x12340007. In an echo
    // they are the identifier and the sequence; word2 must stay within 16 bits or it would spill
    // into word1.
    return testnet::buildIcmpMessage(static_cast<std::uint8_t>(type),
                                     static_cast<std::uint8_t>(code), word1 << 16 | word2, body);
}

// An IPv4 datagram carrying an ICMP message.
Packet ipv4(std::uint32_t source, std::uint32_t destination, const Packet& icmp, unsigned ttl = 64,
            unsigned tos = 0, unsigned flagsAndOffset = 0) {
    Packet p = testnet::buildIpv4Packet(
        {source, destination, static_cast<std::uint8_t>(ttl), static_cast<std::uint8_t>(tos)},
        icmp);
    // Offset 6 of the IPv4 header holds the flags and fragment offset. It is overwritten on every
    // call, even with the default 0, so the argument alone decides these bits: 0x4000 is don't
    // fragment, 0x2000 more fragments.
    put16(p, 6, flagsAndOffset);
    return p;
}

// The odd length of five bytes brings the zero-padded last word into the sums. This must stay
// above the expectations, which are initialised from it in order of definition.
const Packet kPayload = bytesOf({'p', 'i', 'n', 'g', '!'});
const std::uint32_t kTarget = address("127.0.0.7");
const std::uint32_t kUs = address("127.0.0.1");
const EchoExpectation kExpected{kTarget, 0x1234, 7, kPayload};
// The same, with the payload's sum known as the library knows it: every verdict must agree.
const EchoExpectation kExpectedWithSum{kTarget, 0x1234, 7, kPayload, onesComplementSum(kPayload)};

// Our own request as it was sent.
Packet request(std::uint16_t sequence = 7) {
    // The default sequence matches kExpected, so request() is the echo being waited for and
    // request(6) is a different one.
    return testnet::buildEchoMessage(8, 0x1234, sequence, kPayload);
}

} // namespace

// The first case adds up to 0x2ddf0; folding the carry 2 back in gives 0xddf2, whose complement is
// 0x220d.
TEST(InternetChecksum, KnownValuesEvenAndOddLength) {
    // Sum 0xddf2 as worked through in the internet checksum's own description.
    EXPECT_EQ(internetChecksum(bytesOf({0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7})), 0x220d);
    // An odd last byte counts as the high byte of a word padded with zero.
    EXPECT_EQ(internetChecksum(bytesOf({0x01})), 0xfeff);
    EXPECT_EQ(internetChecksum({}), 0xffff);
}

// The word-wide sums against the tests' own byte-by-byte checksum: every length up to a few
// words past the unrolled loop, at every alignment, on random bytes and on all-ones bytes
// (the most carries), and the largest datagrams.
TEST(InternetChecksum, AgreesWithAByteByByteSumAtEveryLengthAndAlignment) {
    // The fixed seed repeats the same bytes on each run, so a failure can be reproduced. The 8
    // spare bytes leave room for the longest view, 65535 bytes from offset 7.
    const Packet noise = [] {
        std::mt19937 random(11);
        Packet bytes(65535 + 8);
        for (auto& b : bytes)
            b = std::byte(random() & 0xff);
        return bytes;
    }();
    const Packet ones(noise.size(), std::byte{0xff});
    for (const Packet* source : {&noise, &ones}) {
        // Eight consecutive start offsets cover every position within an 8-byte word, wherever the
        // vector's storage begins.
        for (std::size_t offset = 0; offset < 8; ++offset) {
            for (std::size_t length = 0; length <= 100; ++length) {
                const Bytes bytes(source->data() + offset, length);
                ASSERT_EQ(internetChecksum(bytes), testnet::internetChecksum(bytes))
                    << "length " << length << ", offset " << offset;
            }
            for (std::size_t length : {1399u, 1400u, 8000u, 65487u, 65535u}) {
                const Bytes bytes(source->data() + offset, length);
                ASSERT_EQ(internetChecksum(bytes), testnet::internetChecksum(bytes))
                    << "length " << length << ", offset " << offset;
            }
        }
    }
}

// The request message against one built byte by byte, as its payload changes in place, grows,
// shrinks and empties, and as the sequence moves on.
TEST(EchoRequest, MessageIsTheRequestOfThePresentPayloadAndSequence) {
    // One object serves all the steps below, so anything kept from an earlier payload or sequence
    // would show up as a wrong message in a later step.
    EchoRequest request;
    // Stamping before any payload has been carried must give a bare 8-byte header with a valid
    // checksum.
    const Bytes fresh = request.stamp(0xbeef, 1);
    EXPECT_EQ(Packet(fresh.begin(), fresh.end()), testnet::buildEchoMessage(8, 0xbeef, 1, {}));
    Packet payload(56);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = std::byte(i * 7);
    std::uint16_t sequence = 1;
    // The payload is captured by reference, so each call sees the edits made just before it. The
    // sequence advances first, so even an unchanged payload needs a new checksum; carry comes
    // before stamp so that the message covers the present payload.
    const auto check = [&](const char* what) {
        ++sequence;
        request.carry(payload);
        const Bytes message = request.stamp(0xbeef, sequence);
        EXPECT_EQ(Packet(message.begin(), message.end()),
                  testnet::buildEchoMessage(8, 0xbeef, sequence, payload))
            << what;
        EXPECT_EQ(Packet(request.payload().begin(), request.payload().end()), payload) << what;
    };
    check("first payload");
    check("the same again");
    // Byte 55 is the low half of the last 16-bit word and byte 0, changed next, the high half of
    // the first. The length stays at 56, so a comparison of sizes would miss both changes.
    payload[55] ^= std::byte{0x80};
    check("last byte changed in place");
    payload[0] ^= std::byte{1};
    check("first byte changed in place");
    payload.resize(1473, std::byte{0xff});
    check("longer, odd");
    // After the shrink to 45 bytes the checksum must pad the last byte with zero; counting the old
    // byte 45 still held from the longer payload would spoil it.
    payload.resize(45);
    check("shorter");
    payload.clear();
    check("empty");
}

TEST(ClassifyIpv4Datagram, TakesTheExactReplyWithItsHeaderFields) {
    const Packet reply = ipv4(kTarget, kUs, icmpMessage(0, 0, 0x1234, 7, kPayload), 42, 0x28,
                              0x4000 /* don't fragment */);
    EXPECT_EQ(classifyIpv4Datagram(reply, kExpectedWithSum).kind, Verdict::Reply);
    const Verdict verdict = classifyIpv4Datagram(reply, kExpected);
    ASSERT_EQ(verdict.kind, Verdict::Reply);
    EXPECT_EQ(verdict.from, kTarget);
    EXPECT_EQ(verdict.ttl, 42);
    EXPECT_EQ(verdict.tos, 0x28);
    EXPECT_EQ(verdict.flags, IP_FLAG_DF);
    EXPECT_EQ(Packet(verdict.data.begin(), verdict.data.end()), kPayload);
}

TEST(ClassifyIpv4Datagram, SkipsEverythingButTheExactReply) {
    Packet badChecksum = ipv4(kTarget, kUs, icmpMessage(0, 0, 0x1234, 7, kPayload));
    // Byte 22 is the high byte of the ICMP checksum: 20 bytes of IP header, then type and code.
    badChecksum[22] ^= std::byte{1};
    Packet altered = kPayload;
    // This turns 'p' into 'P'. The message is built afterwards with a matching checksum, so the
    // payload itself has to give the difference away.
    altered[0] ^= std::byte{0x20};
    Packet cutShort = ipv4(kTarget, kUs, icmpMessage(0, 0, 0x1234, 7, kPayload));
    cutShort.pop_back(); // shorter than the IP header's total length says
    Packet longer = kPayload;
    // A zero appended to an odd-length payload leaves its checksum unchanged, because the padding
    // was zero already. The length must therefore be compared as well as the sum.
    longer.push_back(std::byte{0});

    const struct {
        const char* what;
        Packet datagram;
    } cases[] = {
        {"our own request", ipv4(kUs, kTarget, request())},
        {"wrong identifier", ipv4(kTarget, kUs, icmpMessage(0, 0, 0x1235, 7, kPayload))},
        {"wrong sequence", ipv4(kTarget, kUs, icmpMessage(0, 0, 0x1234, 6, kPayload))},
        {"other source", ipv4(address("127.0.0.8"), kUs, icmpMessage(0, 0, 0x1234, 7, kPayload))},
        {"bad checksum", badChecksum},
        {"altered payload", ipv4(kTarget, kUs, icmpMessage(0, 0, 0x1234, 7, altered))},
        {"payload cut short",
         ipv4(kTarget, kUs,
              icmpMessage(0, 0, 0x1234, 7, Packet(kPayload.begin(), kPayload.end() - 1)))},
        {"payload too long", ipv4(kTarget, kUs, icmpMessage(0, 0, 0x1234, 7, longer))},
        {"datagram cut short", cutShort},
        {"reply code not 0", ipv4(kTarget, kUs, icmpMessage(0, 1, 0x1234, 7, kPayload))},
        {"a fragment", ipv4(kTarget, kUs, icmpMessage(0, 0, 0x1234, 7, kPayload), 64, 0, 0x2000)},
        {"only an IP header", ipv4(kTarget, kUs, {})},
        {"nothing", {}},
        {"a redirect about our request",
         ipv4(address("127.0.0.9"), kUs, icmpMessage(5, 1, 0, 0, ipv4(kUs, kTarget, request())))},
        {"an error about another echo",
         ipv4(address("127.0.0.9"), kUs, icmpMessage(3, 1, 0, 0, ipv4(kUs, kTarget, request(6))))},
        {"an error about another destination",
         ipv4(address("127.0.0.9"), kUs,
              icmpMessage(3, 1, 0, 0, ipv4(kUs, address("127.0.0.8"), request())))},
    };
    // Both expectations must reject each datagram, so knowing the payload sum may not let through
    // anything that a full comparison refuses.
    for (const auto& c : cases)
        for (const EchoExpectation& expected : {kExpected, kExpectedWithSum})
            EXPECT_EQ(classifyIpv4Datagram(c.datagram, expected).kind, Verdict::Unrelated)
                << c.what << (expected.payloadSum ? ", payload sum known" : "");
}

TEST(ClassifyIpv4Datagram, TakesAnErrorAboutOurRequestFromTheReporter) {
    const std::uint32_t router = address("127.0.0.9");
    Packet quoted = ipv4(kUs, kTarget, request());
    // What remains is the IP header and the ICMP header, with identifier and sequence but no
    // payload. The quote must be matched on these, although its own total length still counts the
    // five payload bytes.
    quoted.resize(20 + 8); // routers may quote no more than the first 8 bytes
    const Verdict verdict =
        classifyIpv4Datagram(ipv4(router, kUs, icmpMessage(11, 0, 0, 0, quoted)), kExpected);
    ASSERT_EQ(verdict.kind, Verdict::Error);
    EXPECT_EQ(verdict.status, IP_TTL_EXPIRED_TRANSIT);
    EXPECT_EQ(verdict.from, router);
}

// There is no IP header here to read the source from, so it is passed beside the message. The same
// valid reply is taken from kTarget and skipped from kUs.
TEST(ClassifyIcmpMessage, TakesOnlyTheExactReplyFromTheDestination) {
    EXPECT_EQ(classifyIcmpMessage(icmpMessage(0, 0, 0x1234, 7, kPayload), kTarget, kExpected).kind,
              Verdict::Reply);
    EXPECT_EQ(classifyIcmpMessage(icmpMessage(0, 0, 0x1234, 7, kPayload), kUs, kExpected).kind,
              Verdict::Unrelated);
    EXPECT_EQ(classifyIcmpMessage(icmpMessage(0, 0, 0x1234, 8, kPayload), kTarget, kExpected).kind,
              Verdict::Unrelated);
    EXPECT_EQ(classifyIcmpMessage(request(), kTarget, kExpected).kind, Verdict::Unrelated);
}

// A status of 0 means the message is no error for the echo: redirects (5), echo replies (0) and
// requests (8) give it. Type 3 codes without a status of their own fall back to a general one, as
// 6 does to net and 13 to host unreachable.
TEST(IpStatusForIcmpError, MapsTypesAndCodes) {
    const struct {
        std::uint8_t type, code;
        std::uint32_t status;
    } cases[] = {
        {3, 0, IP_DEST_NET_UNREACHABLE},
        {3, 1, IP_DEST_HOST_UNREACHABLE},
        {3, 2, IP_DEST_PROT_UNREACHABLE},
        {3, 3, IP_DEST_PORT_UNREACHABLE},
        {3, 4, IP_PACKET_TOO_BIG},
        {3, 5, IP_BAD_ROUTE},
        {3, 6, IP_DEST_NET_UNREACHABLE},
        {3, 13, IP_DEST_HOST_UNREACHABLE},
        {11, 0, IP_TTL_EXPIRED_TRANSIT},
        {11, 1, IP_TTL_EXPIRED_REASSEM},
        {12, 0, IP_PARAM_PROBLEM},
        {4, 0, IP_SOURCE_QUENCH},
        {5, 0, 0},
        {0, 0, 0},
        {8, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ipStatusForIcmpError(c.type, c.code), c.status)
            << int(c.type) << "/" << int(c.code);
}
