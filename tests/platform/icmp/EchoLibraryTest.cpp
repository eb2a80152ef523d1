// The echo library as programs use it: loaded as "icmp.dll", bound by name, sending real
// echoes inside network namespaces of the test's own.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "BackgroundPinger.h"
#include "EchoResponder.h"
#include "PrivateNetwork.h"
#include "Requirement.h"
#include "icmpapi.h"
#include "windows.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kRecordSize = sizeof(ICMP_ECHO_REPLY);
constexpr std::byte kCanary{0xa5};

// The library bound the way a program binds it.
struct EchoLibrary {
    HMODULE module = LoadLibraryA("icmp.dll");
    PFN_IcmpCreateFile create = nullptr;
    PFN_IcmpCloseHandle close = nullptr;
    PFN_IcmpSendEcho send = nullptr;

    EchoLibrary() {
        if (module == nullptr)
            return;
        create = entry<PFN_IcmpCreateFile>("IcmpCreateFile");
        close = entry<PFN_IcmpCloseHandle>("IcmpCloseHandle");
        send = entry<PFN_IcmpSendEcho>("IcmpSendEcho");
    }
    template <typename Function>
    Function entry(const char* name) const {
        // Through a plain function pointer type, as entry points of any signature are.
        return reinterpret_cast<Function>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    }
    ~EchoLibrary() {
        if (module != nullptr)
            FreeLibrary(module);
    }
    bool bound() const { return create && close && send; }
};

std::vector<std::byte> patternPayload(std::size_t size, unsigned seed = 0) {
    std::vector<std::byte> payload(size);
    for (std::size_t i = 0; i < size; ++i)
        payload[i] = std::byte((i * 31 + 7 + seed) & 0xff);
    return payload;
}

struct Outcome {
    DWORD result = 0;
    DWORD lastError = 0;
    ICMP_ECHO_REPLY record{};
    std::vector<std::byte> data;   // the echoed data as the record describes it
    std::vector<std::byte> buffer; // the whole reply buffer, canaries included
    std::chrono::milliseconds elapsed{};
};

struct Echo {
    std::vector<std::byte> payload = patternPayload(56);
    std::optional<IP_OPTION_INFORMATION> options = IP_OPTION_INFORMATION{64, 0, 0, 0, 0};
    std::optional<std::size_t> replySize; // default: record + payload
    DWORD timeout = 2000;
    const char* destination = "127.0.0.1";
};

// Helper: this process may open neither kind of ICMP socket, so the library's capable helper
// does the echoes; every figure must be the datagram path's.
enum class SocketKind { Datagram, Raw, Helper };

const char* nameOf(SocketKind kind) {
    switch (kind) {
    case SocketKind::Datagram:
        return "Datagram";
    case SocketKind::Raw:
        return "Raw";
    default:
        return "Helper";
    }
}

std::string kindName(const testing::TestParamInfo<SocketKind>& info) {
    return nameOf(info.param);
}

// Failures and the test list name the kind, not its bytes.
void PrintTo(SocketKind kind, std::ostream* out) {
    *out << nameOf(kind);
}

class EchoLibraryTest : public testing::TestWithParam<SocketKind> {
protected:
    void SetUp() override {
        REQUIRE_OR_SKIP(testnet::enterPrivateNetwork());
        if (GetParam() == SocketKind::Datagram) {
            ASSERT_TRUE(testnet::allowDatagramPing(true));
        } else {
            REQUIRE_OR_SKIP(testnet::closeDatagramPing());
        }
        ASSERT_TRUE(testnet::setKernelEcho(false));
        responder_.emplace();
        if (GetParam() != SocketKind::Raw) {
            // Only the datagram path, or only the helper, can work from here on: this thread
            // may open no raw socket (the helper, started by root, gets its own).
            withoutRaw_.emplace();
            ASSERT_TRUE(withoutRaw_->active());
        }
        ASSERT_TRUE(library_.bound());
        handle_ = library_.create();
        ASSERT_NE(handle_, INVALID_HANDLE_VALUE) << GetLastError();
    }

    void TearDown() override {
        if (handle_ != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(library_.close(handle_));
        }
    }

    Outcome send(const Echo& echo, HANDLE handle = nullptr) {
        Outcome out;
        const std::size_t replySize = echo.replySize.value_or(kRecordSize + echo.payload.size());
        out.buffer.assign(replySize + 64, kCanary);
        IP_OPTION_INFORMATION options = echo.options.value_or(IP_OPTION_INFORMATION{});
        const auto start = Clock::now();
        out.result =
            library_.send(handle ? handle : handle_, inet_addr(echo.destination),
                          const_cast<std::byte*>(echo.payload.data()),
                          static_cast<WORD>(echo.payload.size()), echo.options ? &options : nullptr,
                          out.buffer.data(), static_cast<DWORD>(replySize), echo.timeout);
        out.lastError = GetLastError();
        out.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        if (replySize >= kRecordSize) {
            std::memcpy(&out.record, out.buffer.data(), kRecordSize);
            if (out.result == 1 && out.record.DataSize <= replySize - kRecordSize)
                out.data.assign(out.buffer.begin() + out.record.Data,
                                out.buffer.begin() + out.record.Data + out.record.DataSize);
        }
        // Nothing may be written past the reply size the library was given.
        for (std::size_t i = replySize; i < out.buffer.size(); ++i)
            EXPECT_EQ(out.buffer[i], kCanary) << "byte " << i << " past the reply buffer";
        return out;
    }

    EchoLibrary library_;
    std::optional<testnet::EchoResponder> responder_;
    std::optional<testnet::WithoutRawSockets> withoutRaw_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

INSTANTIATE_TEST_SUITE_P(BothSocketKinds, EchoLibraryTest,
                         testing::Values(SocketKind::Datagram, SocketKind::Raw, SocketKind::Helper),
                         kindName);

TEST_P(EchoLibraryTest, ReplyRecordHoldsTheReplyAndTheEchoedDataFollowsIt) {
    testnet::Behaviour behaviour;
    behaviour.replyTtl = 42;
    behaviour.replyTos = 0x20;
    responder_->setBehaviour(behaviour);
    const Echo echo;
    const Outcome out = send(echo);
    ASSERT_EQ(out.result, 1u);
    EXPECT_EQ(out.lastError, 0u);
    EXPECT_EQ(out.record.Address, inet_addr("127.0.0.1"));
    EXPECT_EQ(out.record.Status, 0u);
    EXPECT_EQ(out.record.DataSize, 56);
    EXPECT_EQ(out.record.Data, kRecordSize);
    EXPECT_EQ(out.data, echo.payload);
    EXPECT_EQ(out.record.Options.Ttl, 42);
    EXPECT_EQ(out.record.Options.Tos, 0x20);
    EXPECT_EQ(out.record.Options.OptionsSize, 0);
    EXPECT_EQ(out.record.Options.OptionsData, 0u);
    ASSERT_EQ(responder_->requestCount(), 1u);
    EXPECT_EQ(responder_->requests()[0].payload, echo.payload);
}

TEST_P(EchoLibraryTest, RequestCarriesTheOptionRecord) {
    const struct {
        std::optional<IP_OPTION_INFORMATION> options;
        std::uint8_t ttl, tos;
        bool dontFragment;
    } cases[] = {
        {IP_OPTION_INFORMATION{7, 0x28, IP_FLAG_DF, 0, 0}, 7, 0x28, true},
        {IP_OPTION_INFORMATION{200, 0, 0, 0, 0}, 200, 0, false},
        {std::nullopt, 64, 0, false}, // the system's defaults
        {IP_OPTION_INFORMATION{64, 0, IP_FLAG_DF, 0, 0}, 64, 0, true},
    };
    for (const auto& c : cases) {
        Echo echo;
        echo.options = c.options;
        ASSERT_EQ(send(echo).result, 1u);
    }
    const auto seen = responder_->requests();
    ASSERT_EQ(seen.size(), std::size(cases));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].ttl, cases[i].ttl) << i;
        EXPECT_EQ(seen[i].tos, cases[i].tos) << i;
        EXPECT_EQ(seen[i].dontFragment, cases[i].dontFragment) << i;
    }
}

TEST_P(EchoLibraryTest, RoundTripTimeFollowsTheRespondersDelay) {
    testnet::Behaviour behaviour;
    behaviour.delay = 150ms;
    responder_->setBehaviour(behaviour);
    const Outcome out = send(Echo{});
    ASSERT_EQ(out.result, 1u);
    EXPECT_GE(out.record.RoundTripTime, 150u);
    EXPECT_LE(out.record.RoundTripTime, static_cast<ULONG>(out.elapsed.count()));
    EXPECT_LE(out.record.RoundTripTime, 400u);
}

TEST_P(EchoLibraryTest, NoAnswerTimesOut) {
    testnet::Behaviour behaviour;
    behaviour.dropPattern = {true};
    responder_->setBehaviour(behaviour);
    Echo echo;
    echo.timeout = 300;
    const Outcome out = send(echo);
    EXPECT_EQ(out.result, 0u);
    EXPECT_EQ(out.lastError, static_cast<DWORD>(IP_REQ_TIMED_OUT));
    EXPECT_EQ(out.record.Status, static_cast<ULONG>(IP_REQ_TIMED_OUT));
    EXPECT_GE(out.elapsed, 300ms);
    EXPECT_LT(out.elapsed, 2000ms);
}

// Each decoy arrives at once, the true reply only after the delay: a round-trip time below
// the delay would mean the decoy was taken.
TEST_P(EchoLibraryTest, DecoysAreSkippedAndTheTrueReplyTaken) {
    using testnet::Decoy;
    const struct {
        const char* what;
        Decoy decoy;
    } cases[] = {
        {"wrong identifier", Decoy::WrongIdentifier}, {"wrong sequence", Decoy::WrongSequence},
        {"bad checksum", Decoy::BadChecksum},         {"truncated", Decoy::TruncatedPayload},
        {"altered payload", Decoy::AlteredPayload},   {"other source", Decoy::OtherSource},
    };
    for (std::size_t size : {0u, 56u}) {
        for (const auto& c : cases) {
            testnet::Behaviour behaviour;
            behaviour.decoys = {c.decoy};
            behaviour.delay = 120ms;
            responder_->setBehaviour(behaviour);
            Echo echo;
            echo.payload = patternPayload(size);
            const Outcome out = send(echo);
            ASSERT_EQ(out.result, 1u) << c.what << ", payload " << size;
            EXPECT_GE(out.record.RoundTripTime, 120u) << c.what << ", payload " << size;
            EXPECT_EQ(out.data, echo.payload) << c.what;
            EXPECT_EQ(out.record.Address, inet_addr("127.0.0.1")) << c.what;
        }
    }
}

// A late reply to an earlier echo, or a duplicate of one, is no answer to the present one
// even when its payload is the same.
TEST_P(EchoLibraryTest, LateAndDuplicateRepliesToEarlierEchoesAreSkipped) {
    testnet::Behaviour late;
    late.delays = {400ms};
    late.dropPattern = {false, true};
    responder_->setBehaviour(late);
    Echo echo;
    echo.timeout = 200;
    EXPECT_EQ(send(echo).result, 0u); // its reply comes 200 ms too late
    echo.timeout = 600;
    EXPECT_EQ(send(echo).result, 0u); // only that late reply arrives during this echo

    testnet::Behaviour duplicated;
    duplicated.decoys = {testnet::Decoy::Duplicate};
    duplicated.dropPattern = {false, true};
    responder_->setBehaviour(duplicated);
    echo.timeout = 2000;
    EXPECT_EQ(send(echo).result, 1u);
    echo.timeout = 300;
    EXPECT_EQ(send(echo).result, 0u); // only the duplicate of the previous reply arrives
}

TEST_P(EchoLibraryTest, IcmpErrorsGiveTheirStatusAndTheReporter) {
    const std::uint32_t router = inet_addr("127.0.0.9");
    const struct {
        std::uint8_t type, code;
        DWORD status;
    } cases[] = {
        {3, 0, IP_DEST_NET_UNREACHABLE},  {3, 1, IP_DEST_HOST_UNREACHABLE},
        {3, 2, IP_DEST_PROT_UNREACHABLE}, {3, 3, IP_DEST_PORT_UNREACHABLE},
        {3, 4, IP_PACKET_TOO_BIG},        {11, 0, IP_TTL_EXPIRED_TRANSIT},
        {12, 0, IP_PARAM_PROBLEM},
    };
    for (const auto& c : cases) {
        testnet::Behaviour behaviour;
        behaviour.error = testnet::IcmpError{c.type, c.code, router};
        responder_->setBehaviour(behaviour);
        Echo echo;
        // The kernel passes "fragmentation needed" on only for a don't-fragment request.
        echo.options = IP_OPTION_INFORMATION{64, 0, IP_FLAG_DF, 0, 0};
        const Outcome out = send(echo);
        EXPECT_EQ(out.result, 0u) << int(c.type) << "/" << int(c.code);
        EXPECT_EQ(out.lastError, c.status) << int(c.type) << "/" << int(c.code);
        EXPECT_EQ(out.record.Status, c.status) << int(c.type) << "/" << int(c.code);
        EXPECT_EQ(out.record.Address, router) << int(c.type) << "/" << int(c.code);
        EXPECT_LT(out.elapsed, 1500ms) << "an error ends the wait";
    }
}

TEST_P(EchoLibraryTest, PayloadSizesAtTheEdges) {
    for (std::size_t size : {0u, 1u, 65507u}) {
        Echo echo;
        echo.payload = patternPayload(size, 3);
        const Outcome out = send(echo);
        ASSERT_EQ(out.result, 1u) << size;
        EXPECT_EQ(out.record.DataSize, size);
        EXPECT_EQ(out.data, echo.payload) << size;
    }
    // One byte more than an IPv4 datagram can carry: refused without sending.
    const std::size_t before = responder_->requestCount();
    Echo tooBig;
    tooBig.payload = patternPayload(65508);
    const Outcome out = send(tooBig);
    EXPECT_EQ(out.result, 0u);
    EXPECT_EQ(out.lastError, static_cast<DWORD>(IP_PACKET_TOO_BIG));
    EXPECT_EQ(out.record.Status, static_cast<ULONG>(IP_PACKET_TOO_BIG));
    EXPECT_EQ(responder_->requestCount(), before);
}

TEST_P(EchoLibraryTest, ReplyBufferBoundsAreKept) {
    // Smaller than the record: refused, nothing written.
    Echo tiny;
    tiny.replySize = kRecordSize - 1;
    Outcome out = send(tiny);
    EXPECT_EQ(out.result, 0u);
    EXPECT_EQ(out.lastError, static_cast<DWORD>(IP_BUF_TOO_SMALL));
    for (std::size_t i = 0; i < kRecordSize - 1; ++i)
        EXPECT_EQ(out.buffer[i], kCanary);

    // Room for the record and part of the data: the data is cut, DataSize says how much.
    for (std::size_t room : {0u, 10u}) {
        Echo partial;
        partial.replySize = kRecordSize + room;
        out = send(partial);
        ASSERT_EQ(out.result, 1u) << room;
        EXPECT_EQ(out.record.DataSize, room);
        EXPECT_EQ(out.data,
                  std::vector<std::byte>(partial.payload.begin(), partial.payload.begin() + room));
    }

    // An echo without payload needs exactly the record.
    Echo empty;
    empty.payload.clear();
    empty.replySize = kRecordSize;
    out = send(empty);
    EXPECT_EQ(out.result, 1u);
    EXPECT_EQ(out.record.DataSize, 0);
}

TEST_P(EchoLibraryTest, SeveralHandlesOnSeveralThreadsEachTakeTheirOwnReplies) {
    testnet::Behaviour silent;
    silent.dropPattern = {true};
    responder_->setBehaviour(silent);
    ASSERT_TRUE(testnet::setKernelEcho(true));
    constexpr int kThreads = 4;
    constexpr int kEchoes = 25;
    std::vector<int> answered(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const HANDLE handle = library_.create();
            if (handle == INVALID_HANDLE_VALUE)
                return;
            for (int i = 0; i < kEchoes; ++i) {
                Echo echo;
                echo.payload = patternPayload(64, static_cast<unsigned>(t * 100 + i));
                const Outcome out = send(echo, handle);
                if (out.result == 1 && out.data == echo.payload)
                    ++answered[t];
            }
            library_.close(handle);
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(answered[t], kEchoes) << "thread " << t;
}

// Another pinger on the host sends large echoes 100 times a second while one handle sends
// every 3 s, as the monitor does. A raw socket sees every ICMP message of the host: the other
// pinger's replies must not crowd out its own.
TEST_P(EchoLibraryTest, EveryReplyIsKeptUnderAnotherPingersTraffic) {
    // The other pinger is another program: where only raw sockets work, it may open one.
    if (GetParam() == SocketKind::Helper)
        withoutRaw_.reset();
    testnet::BackgroundPinger pinger({.destination = inet_addr("127.0.0.1")});
    if (GetParam() == SocketKind::Helper)
        withoutRaw_.emplace();
    ASSERT_TRUE(pinger.waitForReplies(1, 2s));
    constexpr int kEchoes = 4;
    int answered = 0;
    for (int i = 0; i < kEchoes; ++i) {
        std::this_thread::sleep_for(3s);
        answered += send(Echo{}).result == 1 ? 1 : 0;
    }
    EXPECT_EQ(answered, kEchoes);
    EXPECT_GE(pinger.answered(), 300u) << "the other pinger's traffic was real";
}

TEST_P(EchoLibraryTest, OnlyUnicastDestinationsAreEchoed) {
    for (const char* destination : {"0.0.0.0", "0.1.2.3", "224.0.0.1", "240.0.0.1"}) {
        Echo echo;
        echo.destination = destination;
        const Outcome out = send(echo);
        EXPECT_EQ(out.result, 0u) << destination;
        EXPECT_EQ(out.lastError, static_cast<DWORD>(IP_BAD_DESTINATION)) << destination;
        EXPECT_EQ(out.record.Status, static_cast<ULONG>(IP_BAD_DESTINATION)) << destination;
        EXPECT_LT(out.elapsed, 1000ms) << destination;
    }
    EXPECT_EQ(responder_->requestCount(), 0u);
}

TEST_P(EchoLibraryTest, ZeroTimeToLiveAndIpOptionsAreRefused) {
    for (const IP_OPTION_INFORMATION options :
         {IP_OPTION_INFORMATION{0, 0, 0, 0, 0}, IP_OPTION_INFORMATION{64, 0, 0, 4, 0}}) {
        Echo echo;
        echo.options = options;
        const Outcome out = send(echo);
        EXPECT_EQ(out.result, 0u);
        EXPECT_EQ(out.lastError, static_cast<DWORD>(IP_BAD_OPTION));
    }
    EXPECT_EQ(responder_->requestCount(), 0u);
}

// A real router: the peer namespace forwards, so an echo whose time-to-live ends there, or
// whose destination it has no route to, comes back as the peer kernel's own ICMP error.
// Its link has an MTU of 1280, for don't-fragment payloads that do not fit.
class EchoOverLinkTest : public EchoLibraryTest {
protected:
    void SetUp() override {
        EchoLibraryTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        testnet::PeerNetwork::Options options;
        options.mtu = 1280;
        options.peerForwards = true;
        options.peerCommands = {{"ip", "route", "add", "198.18.1.0/24", "via", "198.18.0.1"}};
        std::string whyNot;
        peer_ = testnet::PeerNetwork::create(options, whyNot);
        REQUIRE_OR_SKIP(whyNot);
        ASSERT_TRUE(peer_);
        ASSERT_TRUE(
            testnet::runCommand({"ip", "route", "add", "198.18.0.0/15", "via", "198.18.0.2"}));
    }
    std::unique_ptr<testnet::PeerNetwork> peer_;
};

INSTANTIATE_TEST_SUITE_P(BothSocketKinds, EchoOverLinkTest,
                         testing::Values(SocketKind::Datagram, SocketKind::Raw, SocketKind::Helper),
                         kindName);

TEST_P(EchoOverLinkTest, DontFragmentPayloadOverTheLinkMtuIsTooBig) {
    const struct {
        std::size_t size;
        UCHAR flags;
        DWORD result;
        DWORD error;
    } cases[] = {
        {1280 - 28, IP_FLAG_DF, 1, IP_SUCCESS},
        {1280 - 27, IP_FLAG_DF, 0, IP_PACKET_TOO_BIG},
        {3000, 0, 1, IP_SUCCESS}, // fragmented on the way and reassembled
    };
    for (const auto& c : cases) {
        Echo echo;
        echo.destination = "198.18.0.2";
        echo.payload = patternPayload(c.size);
        echo.options = IP_OPTION_INFORMATION{64, 0, c.flags, 0, 0};
        const Outcome out = send(echo);
        EXPECT_EQ(out.result, c.result) << c.size;
        EXPECT_EQ(out.lastError, c.error) << c.size;
        if (c.result == 1) {
            EXPECT_EQ(out.data, echo.payload) << c.size;
        } else {
            EXPECT_EQ(out.record.Status, c.error) << c.size;
        }
    }
}

TEST_P(EchoOverLinkTest, RouterErrorsComeBackFromTheRouter) {
    Echo expiring;
    expiring.destination = "198.18.1.1";
    expiring.options = IP_OPTION_INFORMATION{1, 0, 0, 0, 0};
    Outcome out = send(expiring);
    EXPECT_EQ(out.result, 0u);
    EXPECT_EQ(out.lastError, static_cast<DWORD>(IP_TTL_EXPIRED_TRANSIT));
    EXPECT_EQ(out.record.Address, inet_addr("198.18.0.2"));

    Echo unroutable;
    unroutable.destination = "198.19.0.1";
    out = send(unroutable);
    EXPECT_EQ(out.result, 0u);
    EXPECT_EQ(out.lastError, static_cast<DWORD>(IP_DEST_NET_UNREACHABLE));
    EXPECT_EQ(out.record.Address, inet_addr("198.18.0.2"));
}

} // namespace

TEST(EchoLibrary, HandlesThatAreNotOpenAreRefused) {
    EchoLibrary library;
    ASSERT_TRUE(library.bound());
    std::byte reply[kRecordSize + 8];
    int notAHandle = 0;
    EXPECT_EQ(library.send(&notAHandle, inet_addr("127.0.0.1"), nullptr, 0, nullptr, reply,
                           sizeof reply, 100),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(library.close(&notAHandle));
    EXPECT_FALSE(library.close(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}
