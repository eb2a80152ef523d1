/*
 * Exchanges real packets over loopback with an echo responder and compares what comes back, field
 * by field, with what was asked for. Each test starts a responder with a chosen behaviour before
 * it sends through a probe socket, since a request sent earlier would find nobody listening. The
 * fixture first moves to a private network and silences the kernel's echo. Decoys and ICMP errors
 * run as parameterised suites over small case tables. One decoy is too short for an ICMP socket to
 * see, so its test reads loopback through a packet socket instead.
 */
#include "Bytes.h"
#include "EchoResponder.h"
#include "IcmpProbe.h"
#include "PrivateNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>

namespace testnet {
namespace {

using namespace std::chrono_literals;

// Set during static initialisation by a function that uses no globals of its own, so the order in
// which source files are initialised does not matter.
const std::uint32_t kLoopback = ipv4Address("127.0.0.1");
constexpr auto kAnswerTimeout = 3s;
constexpr std::uint16_t kIdentifier = 0x4d2;

// A private network where the kernel stays silent, so only the responder answers.
class ResponderTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_OR_SKIP(enterPrivateNetwork());
        // With its own echo on, the kernel would answer each request too, and a test could read
        // that reply in place of the responder's. A failure here keeps the test body from running.
        ASSERT_TRUE(setKernelEcho(false));
    }
};

// The ASSERT lines return from this helper only, so after a failure the calling test is marked
// failed but carries on with its next statement. Both addresses are the same because request and
// reply stay on loopback.
void expectExactReply(const ReceivedPacket& packet, std::uint16_t sequence,
                      const std::vector<std::byte>& payload) {
    const auto icmp = packet.icmp();
    ASSERT_TRUE(icmp);
    EXPECT_EQ(icmp->type, kIcmpEchoReply);
    EXPECT_EQ(icmp->code, 0);
    EXPECT_TRUE(icmp->checksumValid);
    EXPECT_EQ(icmp->identifier, kIdentifier);
    EXPECT_EQ(icmp->sequence, sequence);
    EXPECT_EQ(testsupport::BytesOf(icmp->body), testsupport::BytesOf(payload));
    EXPECT_EQ(packet.ip.source, kLoopback);
    EXPECT_EQ(packet.ip.destination, kLoopback);
}

TEST_F(ResponderTest, AnswersWithTheExactReplyAndRecordsTheRequest) {
    // The reply TTL of 42 differs from the default 64 and from the request's 33, so a responder
    // that ignored the setting or copied the request's value would fail.
    EchoResponder responder(Behaviour{.replyTtl = 42});
    IcmpProbe probe;
    probe.setTtl(33);
    probe.setTos(0x28);
    probe.setDontFragment();
    const auto payload = bytesOf("the reply must carry these bytes");
    probe.sendEcho(kLoopback, kIdentifier, 7, payload);

    const auto answer = probe.receiveAnswer(kAnswerTimeout);
    ASSERT_TRUE(answer);
    expectExactReply(*answer, 7, payload);
    EXPECT_EQ(answer->ip.ttl, 42);
    // The request went out with TOS 0x28 and the don't-fragment bit set; the reply must take
    // neither over.
    EXPECT_EQ(answer->ip.tos, 0);
    EXPECT_FALSE(answer->ip.dontFragment);

    // Reading the list without waiting relies on a request being recorded before its answer is
    // sent.
    const auto seen = responder.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].source, kLoopback);
    EXPECT_EQ(seen[0].destination, kLoopback);
    EXPECT_EQ(seen[0].ttl, 33);
    EXPECT_EQ(seen[0].tos, 0x28);
    EXPECT_TRUE(seen[0].dontFragment);
    EXPECT_EQ(seen[0].identifier, kIdentifier);
    EXPECT_EQ(seen[0].sequence, 7);
    EXPECT_EQ(seen[0].payload, payload);

    // The first answer is already in, so the change can touch only the request sent after it, on
    // the same running responder.
    responder.setBehaviour(Behaviour{.replyTtl = 7, .replyTos = 0x48});
    probe.sendEcho(kLoopback, kIdentifier, 8, payload);
    const auto changed = probe.receiveAnswer(kAnswerTimeout);
    ASSERT_TRUE(changed);
    expectExactReply(*changed, 8, payload);
    EXPECT_EQ(changed->ip.ttl, 7);
    EXPECT_EQ(changed->ip.tos, 0x48);
}

TEST_F(ResponderTest, AnswersTheLargestPayload) {
    EchoResponder responder;
    IcmpProbe probe;
    // 65507 is the largest echo payload IPv4 can carry: with 8 bytes of ICMP header and 20 of IP
    // header it makes 65535, the limit of the 16-bit total length.
    std::vector<std::byte> payload(65507);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // i * 7 alone would repeat every 256 bytes. The i / 251 term shifts the pattern, so byte 0
        // is 0 but byte 256 is 1, and data moved by 256 bytes no longer matches.
        payload[i] = static_cast<std::byte>(i * 7 + i / 251);
    }
    probe.sendEcho(kLoopback, kIdentifier, 1, payload);
    const auto answer = probe.receiveAnswer(kAnswerTimeout);
    ASSERT_TRUE(answer);
    expectExactReply(*answer, 1, payload);
}

TEST_F(ResponderTest, IgnoresWhatIsNotAWellFormedEchoRequest) {
    EchoResponder responder;
    IcmpProbe probe;
    const auto payload = bytesOf("abcd");
    auto badChecksum = buildEchoMessage(kIcmpEchoRequest, kIdentifier, 1, payload);
    // Flips one bit of the stored checksum and leaves the rest of the request well formed.
    badChecksum[2] ^= std::byte{0x10};
    probe.sendMessage(kLoopback, badChecksum);
    auto nonZeroCode = buildEchoMessage(kIcmpEchoRequest, kIdentifier, 2, payload);
    nonZeroCode[1] = std::byte{1};
    // The checksum is computed again after the change, so the non-zero code is the only reason
    // left to ignore this request.
    fillIcmpChecksum(nonZeroCode);
    probe.sendMessage(kLoopback, nonZeroCode);
    // The good request goes last. Requests are handled in order, so an answer to either bad one
    // would arrive first and fail the check for sequence 4.
    probe.sendEcho(kLoopback, kIdentifier, 4, payload);

    const auto answer = probe.receiveAnswer(kAnswerTimeout);
    ASSERT_TRUE(answer);
    expectExactReply(*answer, 4, payload);
    EXPECT_FALSE(probe.receiveAnswer(300ms)) << "answered a malformed request";
    EXPECT_EQ(responder.requestCount(), 1u);
}

TEST_F(ResponderTest, DropsAndDelaysRequestsByTheirOrderOfArrival) {
    // Request 0 waits 300 ms, request 1 is dropped, request 2 falls back to `delay` (none).
    EchoResponder responder(Behaviour{.delays = {300ms}, .dropPattern = {false, true}});
    IcmpProbe probe;
    const auto payload = bytesOf("x");

    // Taken before the send, so the measured time covers the whole delay and cannot come out
    // shorter than it.
    const auto sent = std::chrono::steady_clock::now();
    probe.sendEcho(kLoopback, kIdentifier, 0, payload);
    const auto first = probe.receiveAnswer(kAnswerTimeout);
    ASSERT_TRUE(first);
    expectExactReply(*first, 0, payload);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms);

    probe.sendEcho(kLoopback, kIdentifier, 1, payload);
    // Waiting until the second request is recorded makes the silence that follows meaningful: the
    // request did arrive and was not merely slow.
    ASSERT_TRUE(responder.waitForRequests(2, kAnswerTimeout));
    EXPECT_FALSE(probe.receiveAnswer(400ms)) << "a dropped request was answered";

    probe.sendEcho(kLoopback, kIdentifier, 2, payload);
    const auto third = probe.receiveAnswer(kAnswerTimeout);
    ASSERT_TRUE(third);
    expectExactReply(*third, 2, payload);

    const auto seen = responder.requests();
    // Three, not two: a dropped request is still recorded, and it uses up an index like the
    // others.
    ASSERT_EQ(seen.size(), 3u);
    for (std::uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].sequence, i);
    }
}

struct DecoyCase {
    Decoy decoy;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const DecoyCase& decoyCase, std::ostream* out) {
    *out << decoyCase.name;
}

class DecoyTest : public ResponderTest,
                  public ::testing::WithParamInterface<std::tuple<DecoyCase, std::size_t>> {};

// Each decoy arrives before the real reply (Duplicate: after it) and has exactly its defect.
TEST_P(DecoyTest, ArrivesWithItsDefectAlongsideTheRealReply) {
    const auto [decoyCase, payloadSize] = GetParam();
    const Decoy decoy = decoyCase.decoy;
    std::vector<std::byte> payload(payloadSize);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // 24 bytes starting at 0x30 all differ, so a payload cut or changed at the wrong place
        // shows up in the comparison.
        payload[i] = static_cast<std::byte>(0x30 + i);
    }
    EchoResponder responder(Behaviour{.decoys = {decoy}});
    IcmpProbe probe;
    // The highest sequence whose successor still fits 16 bits. The + 1 below is computed as int,
    // so with 0xffff it would give 65536, which no received sequence can equal.
    constexpr std::uint16_t kSequence = 0xfffe;
    probe.sendEcho(kLoopback, kIdentifier, kSequence, payload);

    const auto first = probe.receiveAnswer(kAnswerTimeout);
    const auto second = probe.receiveAnswer(kAnswerTimeout);
    ASSERT_TRUE(first && second);
    // The second packet has to be the real answer for each decoy, since decoys leave as soon as
    // the request arrives. For Duplicate the two packets are identical, so their order cannot be
    // told apart.
    expectExactReply(*second, kSequence, payload);
    if (decoy == Decoy::Duplicate) {
        expectExactReply(*first, kSequence, payload);
        return;
    }
    const auto icmp = first->icmp();
    ASSERT_TRUE(icmp);
    EXPECT_EQ(icmp->type, kIcmpEchoReply);
    // From here each field is expected to be correct unless this decoy is the one that spoils it,
    // which also proves that a decoy has no second defect.
    EXPECT_EQ(icmp->checksumValid, decoy != Decoy::BadChecksum);
    EXPECT_EQ(icmp->identifier, decoy == Decoy::WrongIdentifier ? kIdentifier + 1 : kIdentifier);
    EXPECT_EQ(icmp->sequence, decoy == Decoy::WrongSequence ? kSequence + 1 : kSequence);
    EXPECT_EQ(first->ip.source, decoy == Decoy::OtherSource ? ipv4Address("127.0.0.2") : kLoopback);
    EXPECT_EQ(first->ip.destination, kLoopback);

    std::vector<std::byte> expectedPayload = payload;
    if (decoy == Decoy::TruncatedPayload) {
        // The payload is never empty here, because decoyCases() leaves out the truncated decoy
        // with size 0; pop_back() on an empty vector would be undefined.
        expectedPayload.pop_back();
    } else if (decoy == Decoy::AlteredPayload) {
        // Checks the size first: an altered empty payload has 1 byte, an altered 24-byte one keeps
        // its 24.
        ASSERT_EQ(icmp->body.size(), std::max<std::size_t>(payload.size(), 1));
        if (payload.empty()) {
            return; // one extra byte, of any value
        }
        // Flipped means all eight bits inverted: the first byte 0x30 must come back as 0xcf.
        expectedPayload[0] = ~expectedPayload[0];
    }
    EXPECT_EQ(testsupport::BytesOf(icmp->body), testsupport::BytesOf(expectedPayload));
}

// Each decoy with an empty and a short payload, but for the truncated empty one: no ICMP
// socket ever sees a message shorter than 8 bytes (see the test after this one).
std::vector<std::tuple<DecoyCase, std::size_t>> decoyCases() {
    const DecoyCase decoys[] = {
        {Decoy::WrongIdentifier, "WrongIdentifier"},
        {Decoy::WrongSequence, "WrongSequence"},
        {Decoy::BadChecksum, "BadChecksum"},
        {Decoy::TruncatedPayload, "TruncatedPayload"},
        {Decoy::AlteredPayload, "AlteredPayload"},
        {Decoy::OtherSource, "OtherSource"},
        {Decoy::Duplicate, "Duplicate"},
    };
    std::vector<std::tuple<DecoyCase, std::size_t>> cases;
    for (const DecoyCase& decoy : decoys) {
        for (const std::size_t payloadSize : {0, 24}) {
            // Leaves 13 cases: seven decoys with two sizes each, less the truncated empty one.
            if (decoy.decoy != Decoy::TruncatedPayload || payloadSize != 0) {
                cases.emplace_back(decoy, payloadSize);
            }
        }
    }
    return cases;
}

// Test names must be unique within the suite, so the payload size is part of them, as in
// BadChecksum_Payload24.
INSTANTIATE_TEST_SUITE_P(EachDecoy, DecoyTest, ::testing::ValuesIn(decoyCases()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_Payload" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Sees IP packets as loopback delivers them, even those the kernel hides from ICMP sockets.
class LoopbackCapture {
public:
    // SOCK_DGRAM makes the packet socket strip the link-layer header, so what is read starts at
    // the IP header, as parseIpv4() needs.
    LoopbackCapture() : socket_(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP))) {
        sockaddr_ll loopback{};
        loopback.sll_family = AF_PACKET;
        loopback.sll_protocol = htons(ETH_P_IP);
        // Binding to the index of lo limits the capture to that interface; index 0 would mean
        // every interface.
        loopback.sll_ifindex = static_cast<int>(::if_nametoindex("lo"));
        if (!socket_.valid() || ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&loopback),
                                       sizeof loopback) != 0) {
            throw std::system_error(errno, std::generic_category(), "packet socket on lo");
        }
    }

    // The next packet arriving on lo (loopback shows each packet leaving too: skipped).
    std::optional<ReceivedPacket> receive(std::chrono::milliseconds timeout) {
        std::vector<std::byte> buffer(65536);
        pollfd readable{socket_.get(), POLLIN, 0};
        // When poll() times out or fails, the loop ends and the caller gets nothing.
        while (::poll(&readable, 1, static_cast<int>(timeout / 1ms)) > 0) {
            sockaddr_ll from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got = ::recvfrom(socket_.get(), buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got <= 0 || from.sll_pkttype == PACKET_OUTGOING) {
                continue;
            }
            // The parsed header and body are views into the local buffer, so they are copied into
            // the result before the buffer goes away. Packets that do not parse are passed over.
            if (const auto ip = parseIpv4({buffer.data(), static_cast<std::size_t>(got)})) {
                return ReceivedPacket{ip->fields,
                                      {ip->header.begin(), ip->header.end()},
                                      {ip->body.begin(), ip->body.end()}};
            }
        }
        return std::nullopt;
    }

private:
    UniqueFd socket_;
};

TEST_F(ResponderTest, TruncatedDecoyOfAnEmptyEchoIsAFourByteMessage) {
    // The capture opens before the request is sent, because a packet socket shows only what passes
    // after it was bound.
    LoopbackCapture capture;
    EchoResponder responder(Behaviour{.decoys = {Decoy::TruncatedPayload}});
    IcmpProbe probe;
    probe.sendEcho(kLoopback, kIdentifier, 3, {});

    // The kernel drops ICMP messages shorter than 8 bytes before any ICMP socket sees them, so
    // the probe gets the real reply only.
    const auto answer = probe.receiveAnswer(kAnswerTimeout);
    ASSERT_TRUE(answer);
    expectExactReply(*answer, 3, {});

    std::optional<ReceivedPacket> decoy;
    // The request and the real reply are 8 bytes each with an empty payload, so the loop skips
    // them and stops at the first shorter message, or with no value when nothing more arrives. The
    // condition does all the work.
    while ((decoy = capture.receive(kAnswerTimeout)) && decoy->message.size() >= 8) {
    }
    ASSERT_TRUE(decoy) << "no short message on the wire";
    EXPECT_EQ(decoy->ip.protocol, kIpProtocolIcmp);
    EXPECT_EQ(decoy->ip.source, kLoopback);
    ASSERT_EQ(decoy->message.size(), 4u);
    EXPECT_EQ(decoy->message[0], std::byte{kIcmpEchoReply});
    EXPECT_EQ(decoy->message[1], std::byte{0});
    // The checksum must fit the four bytes alone: 00 00 ff ff adds up to 0xffff, whose complement
    // is 0. The checksum of the uncut reply would also cover identifier and sequence and would not
    // pass.
    EXPECT_EQ(internetChecksum(decoy->message), 0);
}

struct ErrorCase {
    IcmpError error;
    std::size_t payloadSize;
    std::uint32_t restOfHeader; // the 4 bytes after the checksum
    const char* name;
};

void PrintTo(const ErrorCase& errorCase, std::ostream* out) {
    *out << errorCase.name;
}

class ErrorAnswerTest : public ResponderTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorAnswerTest, QuotesTheRequestInsteadOfReplying) {
    const ErrorCase& errorCase = GetParam();
    // The TTL of 50 is set to show that replyTtl applies to error packets as well as to echo
    // replies.
    EchoResponder responder(Behaviour{.error = errorCase.error, .replyTtl = 50});
    IcmpProbe probe;
    const std::vector<std::byte> payload(errorCase.payloadSize, std::byte{0xab});
    probe.sendEcho(kLoopback, kIdentifier, 9, payload);

    // On loopback the probe reads its own request first: that is what the error must quote.
    const auto request = probe.receive(kAnswerTimeout);
    ASSERT_TRUE(request);
    // Makes sure the packet read is the request itself, since its bytes serve as the expected
    // quote below.
    ASSERT_EQ(request->message[0], std::byte{kIcmpEchoRequest});
    const auto answer = probe.receiveAnswer(kAnswerTimeout);
    ASSERT_TRUE(answer);
    const auto icmp = answer->icmp();
    ASSERT_TRUE(icmp);
    EXPECT_EQ(icmp->type, errorCase.error.type);
    EXPECT_EQ(icmp->code, errorCase.error.code);
    EXPECT_TRUE(icmp->checksumValid);
    // parseIcmp() splits these four bytes into identifier and sequence whatever the type, so they
    // are joined again here. For FragmentationNeeded they are 0 and 1280, the next-hop MTU in the
    // low half.
    EXPECT_EQ(std::uint32_t{icmp->identifier} << 16 | icmp->sequence, errorCase.restOfHeader);
    EXPECT_EQ(answer->ip.source, errorCase.error.reporter);
    EXPECT_EQ(answer->ip.destination, kLoopback);
    EXPECT_EQ(answer->ip.ttl, 50);

    std::vector<std::byte> quoted = request->header;
    // The quote is the IP header plus at most 520 bytes of the ICMP message. A 600-byte payload
    // makes a message of 608 bytes, cut to 520; the 16-byte one makes 24 and is quoted whole.
    const std::size_t quotedMessage = std::min<std::size_t>(request->message.size(), 520);
    quoted.insert(quoted.end(), request->message.begin(),
                  request->message.begin() + static_cast<std::ptrdiff_t>(quotedMessage));
    EXPECT_EQ(testsupport::BytesOf(icmp->body), testsupport::BytesOf(quoted));
    EXPECT_FALSE(probe.receiveAnswer(200ms)) << "an echo reply came as well";
}

// The payload sizes put one case above the 520-byte quoting limit and two below it, one of those
// with no payload at all.
INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorAnswerTest,
    ::testing::Values(ErrorCase{{3, 4, ipv4Address("198.18.9.9")}, 16, 1280, "FragmentationNeeded"},
                      ErrorCase{{11, 0, ipv4Address("198.18.9.10")}, 600, 0, "TimeExceededLong"},
                      ErrorCase{{3, 1, ipv4Address("198.18.9.11")}, 0, 0, "HostUnreachable"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace testnet
