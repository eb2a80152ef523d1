// The raw socket's BPF program, run here by a small interpreter of classic BPF over datagrams
// built byte by byte.
#include "EchoFilter.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "BackgroundPinger.h"
#include "PacketCraft.h"
#include "PrivateNetwork.h"
#include "Requirement.h"
#include "UniqueFd.h"

using namespace std::chrono_literals;

namespace {

using Packet = std::vector<std::byte>;

// What the kernel does with the program: the number of bytes to keep (0 drops the datagram),
// or nothing when the program does what the kernel's checker would refuse.
std::optional<std::uint32_t> runFilter(const std::vector<sock_filter>& program,
                                       std::span<const std::byte> packet) {
    // The accumulator and the index register of classic BPF, both starting at zero.
    std::uint32_t a = 0;
    std::uint32_t x = 0;
    // A load past the end of the datagram drops it.
    const auto load = [&](std::uint64_t offset, std::size_t width, std::uint32_t& into) {
        // The offset is 64 bits wide so that a large op.k plus x can't wrap round and seem to lie
        // inside the datagram.
        if (offset + width > packet.size())
            return false;
        into = 0;
        // Loads are big-endian: the bytes 12 34 become 0x1234, so the filter can compare an
        // identifier in the machine's own order.
        for (std::size_t i = 0; i < width; ++i)
            into = into << 8 | std::to_integer<std::uint32_t>(packet[offset + i]);
        return true;
    };
    for (std::size_t pc = 0; pc < program.size(); ++pc) {
        const sock_filter& op = program[pc];
        std::uint32_t loaded = 0;
        switch (op.code) {
        case BPF_LD | BPF_B | BPF_ABS:
        case BPF_LD | BPF_H | BPF_ABS:
        case BPF_LD | BPF_B | BPF_IND:
        case BPF_LD | BPF_H | BPF_IND: {
            const bool indexed = BPF_MODE(op.code) == BPF_IND;
            // Indexed loads add x to the constant, which is how a filter reaches past an IP header
            // of varying length. A failed load is a verdict, 0, and not a broken program.
            if (!load(std::uint64_t{op.k} + (indexed ? x : 0), BPF_SIZE(op.code) == BPF_B ? 1 : 2,
                      a))
                return 0;
            break;
        }
        case BPF_LDX | BPF_B | BPF_MSH:
            if (!load(op.k, 1, loaded))
                return 0;
            // The low four bits of an IP header's first byte count 4-byte words: 0x45 gives 20
            // bytes, 0x46 gives 24.
            x = (loaded & 0x0f) * 4;
            break;
        case BPF_ALU | BPF_AND | BPF_K:
            a &= op.k;
            break;
        case BPF_ALU | BPF_LSH | BPF_K:
            a <<= op.k;
            break;
        case BPF_ALU | BPF_ADD | BPF_K:
            a += op.k;
            break;
        case BPF_ALU | BPF_ADD | BPF_X:
            a += x;
            break;
        case BPF_MISC | BPF_TAX:
            x = a;
            break;
        case BPF_JMP | BPF_JEQ | BPF_K: {
            // Jumps count from the next instruction; the loop's own ++pc supplies that one step.
            // The offsets are unsigned, so control only moves forward and every program comes to
            // an end.
            const std::size_t offset = a == op.k ? op.jt : op.jf;
            if (pc + 1 + offset >= program.size()) {
                ADD_FAILURE() << "jump out of the program at " << pc;
                return std::nullopt;
            }
            pc += offset;
            break;
        }
        case BPF_RET | BPF_K:
            return op.k;
        default:
            // An unknown instruction fails the test at once, since skipping it would give a
            // verdict the kernel might not share. A filter that starts using another instruction
            // needs a case here.
            ADD_FAILURE() << "instruction " << op.code << " at " << pc
                          << " is not known to this interpreter";
            return std::nullopt;
        }
    }
    ADD_FAILURE() << "the program runs off its end";
    return std::nullopt;
}

// The two bytes differ, so a filter that mixes up the byte order sees 0x3412 and is caught.
constexpr std::uint16_t kOurs = 0x1234;
// The addresses are in network byte order. The router is neither end of the echo, so an error can
// be recognised only by what it quotes, not by its sender.
const std::uint32_t kUs = inet_addr("127.0.0.1");
const std::uint32_t kTarget = inet_addr("127.0.0.7");
const std::uint32_t kRouter = inet_addr("127.0.0.9");
const Packet kPayload(56, std::byte{0x61});

Packet ipv4(std::uint32_t source, std::uint32_t destination, const Packet& body,
            std::uint8_t protocol = testnet::kIpProtocolIcmp) {
    return testnet::buildIpv4Packet(
        {.source = source, .destination = destination, .protocol = protocol}, body);
}

// The same datagram with 4 bytes of IP options (no-operations) after its header.
Packet withIpOptions(Packet datagram) {
    // Expects a header of 20 bytes, with the options going in right behind it. The first byte then
    // says six words, 24 bytes; the total length and checksum fields stay as they were built.
    datagram.insert(datagram.begin() + 20, 4, std::byte{1});
    datagram[0] = std::byte{0x46};
    return datagram;
}

Packet echo(std::uint8_t type, std::uint16_t identifier) {
    return testnet::buildEchoMessage(type, identifier, 7, kPayload);
}

Packet reply(std::uint16_t identifier) {
    return ipv4(kTarget, kUs, echo(testnet::kIcmpEchoReply, identifier));
}

Packet ourRequest() {
    return ipv4(kUs, kTarget, echo(testnet::kIcmpEchoRequest, kOurs));
}

// An ICMP error from the router quoting `quoted`, cut to `quotedBytes` as routers may cut it.
Packet error(std::uint8_t type, std::uint8_t code, Packet quoted, std::size_t quotedBytes = 576) {
    // In our request the IP header takes bytes 0 to 19, the ICMP type is byte 20 and the
    // identifier bytes 24 and 25. A cut to 28 therefore keeps the whole echo header, a cut to 24
    // loses just the identifier, and a cut to 12 ends inside the IP header.
    if (quoted.size() > quotedBytes)
        quoted.resize(quotedBytes);
    return ipv4(kRouter, kUs, testnet::buildIcmpMessage(type, code, 0, quoted));
}

} // namespace

TEST(RawEchoFilter, KeepsOnlyRepliesAndErrorsAboutThisIdentifiersEchoes) {
    const auto program = icmp::rawEchoFilter(kOurs);
    // A UDP header whose bytes read like the start of our echo request.
    const Packet udp = {std::byte{8},    std::byte{0},    std::byte{0}, std::byte{0},
                        std::byte{0x12}, std::byte{0x34}, std::byte{0}, std::byte{7}};
    // Most dropped cases differ from a kept one in a single respect: the identifier, its byte
    // order, the quoted type or protocol, or the length quoted. The timestamp reply carries kOurs
    // where an echo reply would, so only its type can rule it out.
    const struct {
        const char* what;
        Packet datagram;
        bool kept;
    } cases[] = {
        {"our reply", reply(kOurs), true},
        {"our reply behind IP options", withIpOptions(reply(kOurs)), true},
        {"our reply without payload",
         ipv4(kTarget, kUs, testnet::buildEchoMessage(0, kOurs, 7, {})), true},
        {"another program's reply", reply(kOurs + 1), false},
        {"a reply whose identifier is byte-swapped", reply(0x3412), false},
        {"our own request", ourRequest(), false},
        {"unreachable about our request", error(3, 1, ourRequest()), true},
        {"too big about our request, 8 bytes quoted", error(3, 4, ourRequest(), 28), true},
        {"source quench about our request", error(4, 0, ourRequest()), true},
        {"time exceeded about our request", error(11, 0, ourRequest()), true},
        {"time exceeded quoting IP options", error(11, 0, withIpOptions(ourRequest())), true},
        {"parameter problem about our request", error(12, 0, ourRequest()), true},
        {"unreachable behind IP options", withIpOptions(error(3, 3, ourRequest())), true},
        {"unreachable about another program's request",
         error(3, 1, ipv4(kUs, kTarget, echo(testnet::kIcmpEchoRequest, kOurs + 1))), false},
        {"unreachable about a reply of our identifier", error(3, 1, reply(kOurs)), false},
        {"unreachable about a UDP datagram", error(3, 3, ipv4(kUs, kTarget, udp, 17)), false},
        {"an error quoting too little to tell", error(11, 0, ourRequest(), 24), false},
        {"an error quoting only part of an IP header", error(11, 0, ourRequest(), 12), false},
        {"a redirect about our request", error(5, 1, ourRequest()), false},
        {"a timestamp reply of our identifier",
         ipv4(kTarget, kUs, testnet::buildIcmpMessage(14, 0, std::uint32_t{kOurs} << 16, {})),
         false},
        {"only an IP header", ipv4(kTarget, kUs, {}), false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        const auto kept = runFilter(program, c.datagram);
        // No verdict means that the interpreter refused the program, which is kept apart from a
        // dropped datagram.
        ASSERT_TRUE(kept.has_value()) << c.what;
        if (c.kept) {
            // The verdict is a byte count, and a smaller one would cut the datagram short, so
            // being nonzero is not enough.
            EXPECT_GE(*kept, c.datagram.size()) << c.what << ": kept whole";
        } else {
            EXPECT_EQ(*kept, 0u) << c.what;
        }
    }
}

TEST(RawEchoFilter, TheIdentifierIsThisSocketsOwn) {
    // The ends of the range and the top bit alone, where a sign or width mistake in the comparison
    // would show.
    for (const std::uint16_t identifier : {0x0000, 0x0001, 0x8000, 0xffff}) {
        const auto program = icmp::rawEchoFilter(identifier);
        // A refused program would also differ from 0 here, but runFilter has then already recorded
        // a failure.
        EXPECT_NE(runFilter(program, reply(identifier)), 0u) << identifier;
        // Flipping the lowest bit gives a neighbour inside the range: 0x0000 is tried against
        // 0x0001, 0xffff against 0xfffe.
        EXPECT_EQ(runFilter(program, reply(static_cast<std::uint16_t>(identifier ^ 1))), 0u)
            << identifier;
    }
}

// The same program in the kernel, on a raw socket of the test's namespace: what the kernel
// hands the filter (the IP header first) and the identifier's byte order are what the
// interpreter above assumes. Another pinger's replies never take room in the queue, whatever
// the machine's load; this socket's own reply does.
TEST(RawEchoFilter, InTheKernelOnlyThisIdentifiersReplyIsQueued) {
    REQUIRE_OR_SKIP(testnet::enterPrivateNetwork());
    // The kernel has to answer pings itself here, as both the pinger and this socket's request
    // count on its replies.
    ASSERT_TRUE(testnet::setKernelEcho(true));
    testnet::UniqueFd raw(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    ASSERT_TRUE(raw.valid()) << std::strerror(errno);
    // Not const, because sock_fprog holds a plain pointer to the instructions.
    auto program = icmp::rawEchoFilter(kOurs);
    const sock_fprog attached{static_cast<unsigned short>(program.size()), program.data()};
    // Attached before any ping is sent: a filter judges datagrams as they arrive and doesn't
    // remove those already queued.
    ASSERT_EQ(::setsockopt(raw.get(), SOL_SOCKET, SO_ATTACH_FILTER, &attached, sizeof attached), 0)
        << std::strerror(errno);
    {
        testnet::BackgroundPinger pinger({.destination = kUs});
        // Waiting for 20 replies proves that there was traffic to filter; without it the empty
        // queue below would mean nothing.
        ASSERT_TRUE(pinger.waitForReplies(20, 10s));
    }
    std::byte buffer[65536];
    // With MSG_DONTWAIT an empty queue gives -1 at once instead of blocking.
    EXPECT_LT(::recv(raw.get(), buffer, sizeof buffer, MSG_DONTWAIT), 0)
        << "another pinger's reply or request was queued";
    // Only the ICMP message is built, since the kernel puts the IP header in front on a raw socket
    // like this one.
    const Packet request = echo(testnet::kIcmpEchoRequest, kOurs);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = kUs;
    ASSERT_EQ(::sendto(raw.get(), request.data(), request.size(), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(request.size()));
    // Over loopback the request also comes back to this socket, so the first datagram queued is
    // the reply only if the filter drops our own request.
    pollfd ready{raw.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 10000), 1) << "our own reply was filtered out";
    const ssize_t got = ::recv(raw.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    ASSERT_GT(got, 0);
    // A raw IPv4 socket delivers the IP header too, so it is parsed first and the ICMP message
    // taken from its body.
    const auto ip = testnet::parseIpv4(std::span(buffer, static_cast<std::size_t>(got)));
    ASSERT_TRUE(ip);
    const auto icmp = testnet::parseIcmp(ip->body);
    ASSERT_TRUE(icmp);
    EXPECT_EQ(icmp->type, testnet::kIcmpEchoReply);
    EXPECT_EQ(icmp->identifier, kOurs);
    EXPECT_LT(::recv(raw.get(), buffer, sizeof buffer, MSG_DONTWAIT), 0) << "more than our reply";
}
