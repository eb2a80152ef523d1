/*
 * Checks the namespace helpers against the real kernel by sending ICMP echoes and looking at what
 * comes back. Tests enter a new private network first, so their sysctls, routes and links do not
 * touch the machine's own. Datagram ping sockets cover loopback and the veth pair, while IcmpProbe
 * is used where the test looks at the raw answer, such as a time-exceeded message. Where silence
 * is the expected result the wait is shorter, because it is always spent in full.
 */
#include "Bytes.h"
#include "IcmpProbe.h"
#include "PrivateNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace testnet {
namespace {

using namespace std::chrono_literals;

// Upper limit for answers that should come; a reply ends the wait at once, so only a failing test
// takes this long.
constexpr auto kAnswerTimeout = 3s;

UniqueFd openDatagramPingSocket() {
    return UniqueFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
}

// The kernel checks CAP_NET_RAW when the socket is created, so opening one is enough to learn
// whether the capability is effective.
bool rawSocketOpens() {
    return UniqueFd(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP)).valid();
}

// 0 when sent, else errno. The kernel owns the identifier of a datagram socket.
int sendDatagramEcho(int fd, std::uint32_t destination, std::uint16_t sequence,
                     std::span<const std::byte> payload) {
    // The identifier is passed as 0 because the kernel puts the socket's own in its place.
    const auto message = buildEchoMessage(kIcmpEchoRequest, 0, sequence, payload);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    return ::sendto(fd, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                    sizeof to) < 0
               ? errno
               : 0;
}

// The ICMP message of the next reply (datagram sockets get no IP header).
std::optional<std::vector<std::byte>> receiveDatagramReply(int fd) {
    pollfd readable{fd, POLLIN, 0};
    // A timeout (0) and a poll error (negative) both count as no reply. The division turns 3s into
    // 3000 milliseconds.
    if (::poll(&readable, 1, static_cast<int>(kAnswerTimeout / 1ms)) <= 0) {
        return std::nullopt;
    }
    std::vector<std::byte> message(65536);
    const ssize_t got = ::recv(fd, message.data(), message.size(), 0);
    if (got < 0) {
        return std::nullopt;
    }
    // Cut to the received length, since the payload comparison in expectDatagramReply() would
    // otherwise include the unused rest of the buffer.
    message.resize(static_cast<std::size_t>(got));
    return message;
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function; the
// calling test goes on.
void expectDatagramReply(int fd, std::uint16_t sequence, const std::vector<std::byte>& payload) {
    const auto reply = receiveDatagramReply(fd);
    ASSERT_TRUE(reply) << "no reply";
    const auto icmp = parseIcmp(*reply);
    ASSERT_TRUE(icmp);
    EXPECT_EQ(icmp->type, kIcmpEchoReply);
    EXPECT_EQ(icmp->sequence, sequence);
    EXPECT_EQ(testsupport::BytesOf(icmp->body), testsupport::BytesOf(payload));
}

TEST(PrivateNetwork, KernelAnswersOnLoopbackUnlessItsEchoIsOff) {
    REQUIRE_OR_SKIP(enterPrivateNetwork());
    IcmpProbe probe;
    const auto payload = bytesOf("kernel echo");
    probe.sendEcho(ipv4Address("127.0.0.1"), 77, 1, payload);
    const auto answer = probe.receiveAnswer(kAnswerTimeout);
    ASSERT_TRUE(answer) << "loopback of the new namespace does not answer";
    EXPECT_EQ(answer->message[0], std::byte{kIcmpEchoReply});

    // The answer received above shows that the path works, so silence from here on can be put down
    // to the setting.
    ASSERT_TRUE(setKernelEcho(false));
    probe.sendEcho(ipv4Address("127.0.0.1"), 77, 2, payload);
    EXPECT_FALSE(probe.receiveAnswer(300ms));
    EXPECT_FALSE(setSysctl("net/ipv4/no_such_setting", "1"));
}

TEST(PrivateNetwork, DatagramPingNeedsThePingGroupRangeButNoRawCapability) {
    REQUIRE_OR_SKIP(enterPrivateNetwork());
    // Has to come before allowDatagramPing(), as it checks the namespace's initial state.
    EXPECT_FALSE(openDatagramPingSocket().valid()) << "a new namespace should allow no group";
    ASSERT_TRUE(allowDatagramPing(true));
    {
        // The inner block limits how long the capability is dropped: its end runs the destructor,
        // and the check after it needs the capability back.
        WithoutRawSockets withoutRaw;
        ASSERT_TRUE(withoutRaw.active());
        // Cleared so that the EPERM below cannot be left over from an earlier call.
        errno = 0;
        EXPECT_FALSE(rawSocketOpens());
        EXPECT_EQ(errno, EPERM);

        const UniqueFd socket = openDatagramPingSocket();
        ASSERT_TRUE(socket.valid()) << std::strerror(errno);
        const auto payload = bytesOf("no privilege needed");
        ASSERT_EQ(sendDatagramEcho(socket.get(), ipv4Address("127.0.0.1"), 5, payload), 0);
        expectDatagramReply(socket.get(), 5, payload);
    }
    EXPECT_TRUE(rawSocketOpens()) << "the capability was not raised again";
}

// Puts the test in a private network where datagram pings are allowed, so that peers attach to
// that network and sockets need no raw capability.
class PeerNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_OR_SKIP(enterPrivateNetwork());
        ASSERT_TRUE(allowDatagramPing(true));
    }

    // A function that returns a value cannot use ASSERT, so a failure is recorded here with its
    // reason and the caller must still check for nullptr before using the peer.
    std::unique_ptr<PeerNetwork> createPeer(const PeerNetwork::Options& options) {
        std::string whyNot;
        auto peer = PeerNetwork::create(options, whyNot);
        EXPECT_TRUE(peer) << whyNot;
        return peer;
    }
};

TEST_F(PeerNetworkTest, PeerAnswersOverTheVethPairWhichGoesWithIt) {
    auto peer = createPeer({});
    ASSERT_TRUE(peer);
    // Copied, because the name is needed after the peer object is gone.
    const std::string localInterface = peer->localInterface();
    EXPECT_NE(::if_nametoindex(localInterface.c_str()), 0u);

    const UniqueFd socket = openDatagramPingSocket();
    ASSERT_TRUE(socket.valid());
    const auto payload = bytesOf("over veth");
    ASSERT_EQ(sendDatagramEcho(socket.get(), ipv4Address("198.18.0.2"), 1, payload), 0);
    expectDatagramReply(socket.get(), 1, payload);

    EXPECT_TRUE(peer->runInPeer({"ip", "link", "show", peer->peerInterface()}));
    // The near end exists only on this side, so finding it would mean that the command ran in the
    // wrong namespace.
    EXPECT_FALSE(peer->runInPeer({"ip", "link", "show", localInterface}))
        << "the command did not run in the peer";
    peer.reset();
    // Checked without waiting: the destructor deletes the link itself instead of leaving that to
    // the kernel's later namespace cleanup.
    EXPECT_EQ(::if_nametoindex(localInterface.c_str()), 0u);
}

TEST_F(PeerNetworkTest, SmallMtuRefusesLargerDontFragmentSends) {
    auto peer = createPeer({.mtu = 1280});
    ASSERT_TRUE(peer);
    const UniqueFd socket = openDatagramPingSocket();
    ASSERT_TRUE(socket.valid());
    // Sets the don't-fragment flag and makes the kernel refuse a packet above the path MTU;
    // without it the large send would be fragmented and succeed.
    const int dontFragment = IP_PMTUDISC_DO;
    ASSERT_EQ(
        ::setsockopt(socket.get(), IPPROTO_IP, IP_MTU_DISCOVER, &dontFragment, sizeof dontFragment),
        0);
    const std::uint32_t peerAddress = ipv4Address("198.18.0.2");

    // Headers add 8 bytes for ICMP and 20 for IPv4: 1200 becomes 1228 and fits into 1280, while
    // 1300 becomes 1328 and does not.
    const std::vector<std::byte> fits(1200, std::byte{1});
    ASSERT_EQ(sendDatagramEcho(socket.get(), peerAddress, 1, fits), 0);
    expectDatagramReply(socket.get(), 1, fits);
    const std::vector<std::byte> tooLarge(1300, std::byte{2});
    EXPECT_EQ(sendDatagramEcho(socket.get(), peerAddress, 2, tooLarge), EMSGSIZE);
}

// Covers two kinds of failure in the extra peer commands: a program that runs and rejects its
// arguments, and one that does not exist. The reason must quote the failing command in the first
// case.
TEST_F(PeerNetworkTest, ReportsACommandThatFails) {
    std::string whyNot;
    EXPECT_FALSE(PeerNetwork::create({.peerCommands = {{"ip", "route", "add", "bogus"}}}, whyNot));
    EXPECT_NE(whyNot.find("ip route add bogus"), std::string::npos) << whyNot;
    EXPECT_FALSE(PeerNetwork::create({.peerCommands = {{"no-such-program-here"}}}, whyNot));
    EXPECT_NE(whyNot.find("could not be run"), std::string::npos) << whyNot;
}

// Beyond the peer lies 198.18.1.0/24: a forwarding peer reports a TTL of 1 as expired, one
// that does not forward stays silent.
class PeerForwardingTest : public PeerNetworkTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PeerForwardingTest, ExpiredTtlIsReportedOnlyByAForwardingPeer) {
    const bool forwards = GetParam();
    // The peer's route sends the far network back through this side, so the destination is
    // routable there and the expired TTL is what a forwarding peer reports.
    auto peer = createPeer(
        {.peerForwards = forwards,
         .peerCommands = {{"ip", "route", "add", "198.18.1.0/24", "via", "198.18.0.1"}}});
    ASSERT_TRUE(peer);
    ASSERT_TRUE(runCommand({"ip", "route", "add", "198.18.1.0/24", "via", "198.18.0.2"}));

    IcmpProbe probe;
    // The sender transmits with a TTL of 1; a forwarding peer would lower it to 0, so it drops the
    // packet and answers with time exceeded from its own address, 198.18.0.2.
    probe.setTtl(1);
    probe.sendEcho(ipv4Address("198.18.1.5"), 99, 1, bytesOf("beyond"));
    const auto answer = probe.receiveAnswer(forwards ? kAnswerTimeout : 500ms);
    if (!forwards) {
        EXPECT_FALSE(answer);
        return;
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->message[0], std::byte{kIcmpTimeExceeded});
    EXPECT_EQ(answer->ip.source, ipv4Address("198.18.0.2"));
}

// Bool() supplies false and true, so both kinds of peer are tested; the lambda gives the two
// instances readable names.
INSTANTIATE_TEST_SUITE_P(Forwarding, PeerForwardingTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Forwards" : "DoesNotForward");
});

} // namespace
} // namespace testnet
