// The ping component on the real platform stand-ins: lookups answered at once or through the
// event loop from a name server of the test's own, echoes through the real echo library to a
// responder on loopback, all inside namespaces the test process makes for itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Bytes.h"
#include "EchoResponder.h"
#include "EventLoop.h"
#include "EventLoopTesting.h"
#include "Ping.h"
#include "PrivateNetwork.h"
#include "PrivateResolver.h"
#include "SlowNameServer.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kSlowDelay = 1500ms;

// Made once per process: the lookup workers outlive each test, and keep the namespaces they
// were started in.
struct TestNetwork {
    std::string whyNot;
    std::optional<testnet::SlowNameServer> names;
    std::optional<testnet::EchoResponder> responder;

    TestNetwork() {
        whyNot = testnet::enterPrivateNetwork();
        if (whyNot.empty())
            whyNot = testnet::usePrivateResolver();
        if (!whyNot.empty())
            return;
        if (!testnet::allowDatagramPing(true) || !testnet::setKernelEcho(false)) {
            whyNot = "cannot set the namespace's ICMP settings";
            return;
        }
        names.emplace(testnet::SlowNameServer::Options{
            .addresses = {{"fast.test", {"127.0.0.7", "127.0.0.8"}}, {"slow.test", {"127.0.0.9"}}},
            .delays = {{"slow.test", kSlowDelay}},
        });
        responder.emplace();
    }
};

TestNetwork& network() {
    static TestNetwork instance;
    return instance;
}

class PingComponentTest : public testing::Test {
public:
    void SetUp() override {
        REQUIRE_OR_SKIP(network().whyNot);
        network().responder->setBehaviour({});
        ping_ = std::make_unique<TPing>(nullptr);
        ping_->OnDnsLookupDone = TDnsLookupDone(this, &PingComponentTest::LookupDone);
        ping_->OnEchoRequest = TPingRequest(this, &PingComponentTest::EchoRequest);
        ping_->OnEchoReply = TPingReply(this, &PingComponentTest::EchoReply);
        ping_->OnDisplay = TPingDisplay(this, &PingComponentTest::Display);
    }

    void LookupDone(TObject* sender, WORD error) {
        auto* ping = static_cast<TPing*>(sender);
        events_.push_back("done " + std::to_string(error) + " " + ping->LookupResult());
        if (onLookupDone_)
            onLookupDone_(*ping);
    }
    void EchoRequest(TObject* sender, TObject* icmp) {
        EXPECT_EQ(sender, ping_.get());
        EXPECT_NE(icmp, nullptr);
        events_.push_back("request");
    }
    void EchoReply(TObject* sender, TObject*, int status) {
        auto* ping = static_cast<TPing*>(sender);
        events_.push_back("reply " + std::to_string(status) + " " + ping->TargetIP());
    }
    void Display(TObject*, TObject*, const String& msg) { events_.push_back("display " + msg); }

    bool waitForEvents(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        return testsupport::RunEventsUntil([&] { return events_.size() >= count; }, timeout);
    }
    // Turns the loop for a while, for events that must not come.
    void turnLoopFor(std::chrono::milliseconds time) {
        testsupport::RunEventsUntil([] { return false; }, time);
    }

    std::unique_ptr<TPing> ping_;
    std::vector<std::string> events_;
    std::function<void(TPing&)> onLookupDone_;
};

TEST_F(PingComponentTest, AddressTextsAreAnsweredBeforeDnsLookupReturns) {
    ping_->DnsLookup("127.0.0.1");
    EXPECT_EQ(events_, std::vector<std::string>{"done 0 127.0.0.1"});
    ping_->DnsLookup("10.1"); // a short form, in its normal dotted form
    EXPECT_EQ(events_.back(), "done 0 10.0.0.1");
    turnLoopFor(100ms);
    EXPECT_EQ(events_.size(), 2u); // no message follows
    ping_->CancelDnsLookup();      // nothing pending: nothing happens
    EXPECT_EQ(events_.size(), 2u);
}

TEST_F(PingComponentTest, NamesAndTheAllOnesAddressComeBackThroughTheLoop) {
    ping_->DnsLookup("fast.test");
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(ping_->LookupResult().empty()); // empty while pending
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events_.back(), "done 0 127.0.0.7"); // the first address

    ping_->DnsLookup("255.255.255.255");
    EXPECT_EQ(events_.size(), 1u);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events_.back(), "done 0 255.255.255.255");
}

TEST_F(PingComponentTest, NameThatDoesNotResolveReportsTheResolversCode) {
    ping_->DnsLookup("nowhere.test");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events_.back(), "done " + std::to_string(WSAHOST_NOT_FOUND) + " ");
}

TEST_F(PingComponentTest, ANewLookupAbandonsThePendingOne) {
    ping_->DnsLookup("slow.test");
    ping_->DnsLookup("fast.test");
    ASSERT_TRUE(waitForEvents(1));
    turnLoopFor(kSlowDelay + 500ms);
    EXPECT_EQ(events_, std::vector<std::string>{"done 0 127.0.0.7"});

    // An address text while a name is pending: reported at once, and nothing pends after.
    ping_->DnsLookup("slow.test");
    ping_->DnsLookup("127.0.0.3");
    EXPECT_EQ(events_.back(), "done 0 127.0.0.3");
    ping_->CancelDnsLookup();
    turnLoopFor(kSlowDelay + 500ms);
    EXPECT_EQ(events_.size(), 2u);
    EXPECT_EQ(ping_->LookupResult(), "127.0.0.3");
}

TEST_F(PingComponentTest, AQueuedCompletionOfAnAbandonedLookupIsDropped) {
    ping_->DnsLookup("fast.test");
    // The answer comes at once; without the loop turning, its message stays queued.
    ASSERT_TRUE(network().names->waitForQuery("fast.test", 5s));
    std::this_thread::sleep_for(300ms);
    ping_->DnsLookup("127.0.0.3");
    turnLoopFor(300ms);
    EXPECT_EQ(events_, std::vector<std::string>{"done 0 127.0.0.3"});
}

// The sockets here honour a cancel: a day of ticks abandoning a lookup still in the resolver
// keeps no buffer behind, and the last lookup still gets its answer.
TEST_F(PingComponentTest, AbandonedLookupsKeepNoBuffers) {
    for (int i = 0; i < 3000; ++i)
        ping_->DnsLookup(i % 2 == 0 ? "slow.test" : "fast.test");
    EXPECT_EQ(TPing::AbandonedBuffersKept(), 0u);
    ping_->DnsLookup("slow.test");
    ping_->CancelDnsLookup();
    ping_->DnsLookup("fast.test");
    ASSERT_TRUE(waitForEvents(2));
    turnLoopFor(kSlowDelay + 500ms);
    EXPECT_EQ(events_, (std::vector<std::string>{"done 10004 ", "done 0 127.0.0.7"}));
    EXPECT_EQ(TPing::AbandonedBuffersKept(), 0u);
}

TEST_F(PingComponentTest, CancellingAPendingLookupReportsItOnce) {
    ping_->DnsLookup("slow.test");
    ping_->CancelDnsLookup();
    EXPECT_EQ(events_, std::vector<std::string>{"done 10004 "});
    turnLoopFor(kSlowDelay + 500ms);
    EXPECT_EQ(events_.size(), 1u);
}

TEST_F(PingComponentTest, DestructionCancelsAPendingLookupWhileTheEngineStillLives) {
    ping_->DnsLookup("slow.test");
    onLookupDone_ = [](TPing& ping) { EXPECT_EQ(ping.Size(), 56); }; // the engine is there
    ping_.reset();
    EXPECT_EQ(events_, std::vector<std::string>{"done 10004 "});
    turnLoopFor(kSlowDelay + 500ms);
    EXPECT_EQ(events_.size(), 1u);

    {
        TPing idle(nullptr);
        idle.OnDnsLookupDone =
            TDnsLookupDone(static_cast<PingComponentTest*>(this), &PingComponentTest::LookupDone);
    }
    EXPECT_EQ(events_.size(), 1u); // destroyed with nothing pending: no event
}

// The lookup has ended and its completion is queued: the cancel that destruction makes is
// refused, which cannot leave the destructor; the completion dies with the window.
TEST_F(PingComponentTest, DestructionWithACompletionQueuedReleasesEverythingQuietly) {
    ping_->DnsLookup("fast.test");
    ASSERT_TRUE(network().names->waitForQuery("fast.test", 5s));
    std::this_thread::sleep_for(300ms);
    EXPECT_NO_THROW(ping_.reset());
    turnLoopFor(300ms);
    EXPECT_TRUE(events_.empty());
}

TEST_F(PingComponentTest, TwoComponentsShareTheClassAndTakeOnlyTheirOwnCompletions) {
    TPing other(nullptr);
    std::vector<std::string> otherEvents;
    struct Recorder : TObject {
        std::vector<std::string>* events;
        void Done(TObject* sender, WORD error) {
            events->push_back(std::to_string(error) + " " +
                              static_cast<TPing*>(sender)->LookupResult());
        }
    } recorder;
    recorder.events = &otherEvents;
    other.OnDnsLookupDone = TDnsLookupDone(&recorder, &Recorder::Done);
    WNDCLASSA registered;
    EXPECT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "KVZPingWindowClass", &registered));

    ping_->DnsLookup("fast.test");
    other.DnsLookup("localhost");
    ASSERT_TRUE(testsupport::RunEventsUntil(
        [&] { return events_.size() == 1 && otherEvents.size() == 1; }, 5s));
    turnLoopFor(200ms);
    EXPECT_EQ(events_, std::vector<std::string>{"done 0 127.0.0.7"});
    EXPECT_EQ(otherEvents, std::vector<std::string>{"0 127.0.0.1"});
}

TEST_F(PingComponentTest, HandlersMayPingAndLookUpAgainFromInsideTheEvent) {
    onLookupDone_ = [this](TPing& ping) {
        ping.SetAddress(ping.LookupResult());
        ping.Ping();
        if (events_.size() < 4) // once more, for the next address
            ping.DnsLookup("127.0.0.2");
    };
    ping_->DnsLookup("localhost");
    ASSERT_TRUE(waitForEvents(6));
    EXPECT_EQ(events_,
              (std::vector<std::string>{"done 0 127.0.0.1", "request", "reply 1 127.0.0.1",
                                        "done 0 127.0.0.2", "request", "reply 1 127.0.0.2"}));
    EXPECT_EQ(ping_->Reply().Status, 0u);
    EXPECT_EQ(ping_->Reply().DataSize, 56);
}

TEST_F(PingComponentTest, LostEchoEndsInOnEchoReplyWithStatusZero) {
    testnet::Behaviour silent;
    silent.dropPattern = {true};
    network().responder->setBehaviour(silent);
    ping_->SetTimeout(300);
    ping_->SetAddress("127.0.0.1");
    EXPECT_EQ(ping_->Ping(), 0);
    EXPECT_EQ(events_, (std::vector<std::string>{"request", "reply 0 127.0.0.1"}));
    EXPECT_EQ(ping_->Reply().Status, static_cast<ULONG>(IP_REQ_TIMED_OUT));
}

TEST_F(PingComponentTest, RoundTripTimeOfARealEcho) {
    testnet::Behaviour delayed;
    delayed.delay = 120ms;
    network().responder->setBehaviour(delayed);
    ping_->SetAddress("127.0.0.1");
    EXPECT_EQ(ping_->Ping(), 1);
    EXPECT_GE(ping_->Reply().RoundTripTime, 120u);
    EXPECT_LT(ping_->Reply().RoundTripTime, 1000u);
}

TEST_F(PingComponentTest, UnresolvableAddressGivesTwoTextsAndNoEchoEvents) {
    ping_->SetAddress("nowhere.test");
    EXPECT_EQ(ping_->Ping(), 0);
    EXPECT_EQ(events_, (std::vector<std::string>{"display Unable to resolve nowhere.test",
                                                 "display Invalid host address"}));
}

// An empty name reaches the platform as an empty text: no address, so a name lookup, which the
// platform's resolver answers with its own failure through the loop.
TEST_F(PingComponentTest, EmptyNameIsLookedUpAndFailsWithThePlatformsReport) {
    EXPECT_NO_THROW(ping_->DnsLookup(""));
    EXPECT_TRUE(events_.empty());
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events_, std::vector<std::string>{"done " + std::to_string(WSAHOST_NOT_FOUND) + " "});
    EXPECT_TRUE(ping_->LookupResult().empty());
    ping_->CancelDnsLookup(); // nothing is pending
    EXPECT_EQ(events_.size(), 1u);
}

TEST_F(PingComponentTest, SettingsLiveInTheEngineUncheckedAndReadsBeforeAnyEcho) {
    EXPECT_EQ(ping_->Size(), 56);
    EXPECT_EQ(ping_->Timeout(), 4000);
    EXPECT_EQ(ping_->TTL(), 64);
    EXPECT_EQ(ping_->Flags(), 0);
    EXPECT_TRUE(ping_->Address().empty());
    EXPECT_TRUE(ping_->TargetIP().empty());
    const ICMP_ECHO_REPLY reply = ping_->Reply();
    const ICMP_ECHO_REPLY zero{};
    EXPECT_EQ(testsupport::BytesOf(reply), testsupport::BytesOf(zero));
    ping_->SetSize(-7);
    ping_->SetTimeout(-1);
    ping_->SetTTL(1000);
    ping_->SetFlags(-3);
    EXPECT_EQ(ping_->Size(), -7);
    EXPECT_EQ(ping_->Timeout(), -1);
    EXPECT_EQ(ping_->TTL(), 1000);
    EXPECT_EQ(ping_->Flags(), -3);
}

TEST_F(PingComponentTest, AnErrorRaisedByTheLookupHandlerGoesToTheErrorReport) {
    std::vector<std::string> reported;
    platform::setErrorReport([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            reported.push_back(e.what());
        }
    });
    onLookupDone_ = [](TPing&) { throw Exception("from the handler"); };
    ping_->DnsLookup("fast.test");
    EXPECT_TRUE(testsupport::RunEventsUntil([&] { return !reported.empty(); }, 5s));
    EXPECT_EQ(reported, std::vector<std::string>{"from the handler"});
    platform::setErrorReport({});
}

} // namespace
