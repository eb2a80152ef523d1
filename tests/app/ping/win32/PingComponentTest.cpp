// The ping component on the system's own sockets, window manager and echo library, under Wine,
// inside the tests' own network namespace: lookups answered at once or through the message
// loop, Wine's cancel that cancels nothing, an empty name, and a real echo to loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Ping.h"
#include "WineTesting.h"

using namespace std::chrono_literals;

namespace {

class PingComponentTest : public testing::Test {
public:
    void SetUp() override {
        REQUIRE_OR_SKIP(winetest::privateNetwork());
        REQUIRE_OR_SKIP(winetest::display());
        ping_ = std::make_unique<TPing>(nullptr);
        ping_->OnDnsLookupDone = TDnsLookupDone(this, &PingComponentTest::LookupDone);
        ping_->OnEchoReply = TPingReply(this, &PingComponentTest::EchoReply);
    }

    void LookupDone(TObject* sender, WORD error) {
        events_.push_back("done " + std::to_string(error) + " " +
                          static_cast<TPing*>(sender)->LookupResult());
    }
    void EchoReply(TObject* sender, TObject*, int status) {
        events_.push_back("reply " + std::to_string(status) + " " +
                          static_cast<TPing*>(sender)->TargetIP());
    }

    bool waitForEvents(std::size_t count) {
        return testsupport::RunEventsUntil([&] { return events_.size() >= count; }, 5s);
    }
    // Long enough for a lookup of a name in the hosts file to end, and its message to come.
    void turnLoopFor(std::chrono::milliseconds time) {
        testsupport::RunEventsUntil([] { return false; }, time);
    }

    std::unique_ptr<TPing> ping_;
    std::vector<std::string> events_;
};

TEST_F(PingComponentTest, AddressTextsAreAnsweredBeforeDnsLookupReturns) {
    ping_->DnsLookup("127.0.0.1");
    EXPECT_EQ(events_, std::vector<std::string>{"done 0 127.0.0.1"});
    ping_->DnsLookup("10.1");
    EXPECT_EQ(events_.back(), "done 0 10.0.0.1");
    turnLoopFor(200ms);
    EXPECT_EQ(events_.size(), 2u);
}

TEST_F(PingComponentTest, NamesComeBackThroughTheLoop) {
    ping_->DnsLookup("localhost");
    EXPECT_TRUE(events_.empty());
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events_, std::vector<std::string>{"done 0 127.0.0.1"});

    // No name server can be reached from the namespace: the resolver's own failure.
    ping_->DnsLookup("no-such-host.invalid");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events_.back(), "done " + std::to_string(WSATRY_AGAIN) + " ");
}

// The empty text reaches the platform as such, and its answer is reported like any name's:
// the system's resolver gives the machine's own entry for it.
TEST_F(PingComponentTest, EmptyNameIsAnsweredByThePlatformThroughTheLoop) {
    ASSERT_NO_THROW(ping_->DnsLookup(""));
    ASSERT_TRUE(waitForEvents(1));
    const hostent* own = gethostbyname("");
    if (own == nullptr) {
        EXPECT_NE(events_.back(), "done 0 ");
        return;
    }
    in_addr first;
    std::memcpy(&first.s_addr, own->h_addr_list[0], sizeof first.s_addr);
    EXPECT_EQ(events_, std::vector<std::string>{"done 0 " + std::string(inet_ntoa(first))});
}

// Wine's cancel answers success but the lookup still ends, writes its buffer and posts: the
// completion of the abandoned lookup changes nothing, and its write lands in a buffer that is
// still its own (the component's later lookup keeps its result).
TEST_F(PingComponentTest, AbandonedAndCancelledLookupsEndingAnywayChangeNothing) {
    ping_->DnsLookup("localhost");
    ping_->DnsLookup("127.0.0.3");
    EXPECT_EQ(events_, std::vector<std::string>{"done 0 127.0.0.3"});
    turnLoopFor(500ms);
    EXPECT_EQ(events_.size(), 1u);

    ping_->DnsLookup("localhost");
    ping_->CancelDnsLookup();
    EXPECT_EQ(events_.back(), "done 10004 ");
    turnLoopFor(500ms);
    EXPECT_EQ(events_.size(), 2u);
    EXPECT_EQ(ping_->LookupResult(), "");

    // A name abandoned for a name: only the second is reported.
    ping_->DnsLookup("localhost");
    ping_->DnsLookup("localhost");
    ASSERT_TRUE(waitForEvents(3));
    turnLoopFor(500ms);
    EXPECT_EQ(events_,
              (std::vector<std::string>{"done 0 127.0.0.3", "done 10004 ", "done 0 127.0.0.1"}));
}

// A day of ticks abandoning a lookup each, under that cancel: each abandoned lookup's buffer is
// kept until its completion arrives, and no longer.
TEST_F(PingComponentTest, BuffersOfAbandonedLookupsLeaveWithTheirCompletions) {
    const std::size_t keptBefore = TPing::AbandonedBuffersKept();
    for (int i = 0; i < 1000; ++i)
        ping_->DnsLookup("localhost");
    EXPECT_GT(TPing::AbandonedBuffersKept(), keptBefore);
    ASSERT_TRUE(testsupport::RunEventsUntil(
        [&] { return TPing::AbandonedBuffersKept() == keptBefore && !events_.empty(); }, 30s))
        << TPing::AbandonedBuffersKept() - keptBefore << " buffers kept";
    turnLoopFor(500ms);
    EXPECT_EQ(events_, std::vector<std::string>{"done 0 127.0.0.1"});
}

// The component goes while its lookup runs on: the lookup's late write finds its buffer.
TEST_F(PingComponentTest, DestroyedWithALookupRunningLivesOn) {
    ping_->DnsLookup("localhost");
    ping_.reset();
    EXPECT_EQ(events_, std::vector<std::string>{"done 10004 "});
    turnLoopFor(500ms);
    EXPECT_EQ(events_.size(), 1u);
}

TEST_F(PingComponentTest, TwoComponentsTakeOnlyTheirOwnCompletions) {
    TPing other(nullptr);
    struct Recorder : TObject {
        std::vector<std::string> events;
        void Done(TObject* sender, WORD error) {
            events.push_back(std::to_string(error) + " " +
                             static_cast<TPing*>(sender)->LookupResult());
        }
    } recorder;
    other.OnDnsLookupDone = TDnsLookupDone(&recorder, &Recorder::Done);
    ping_->DnsLookup("localhost");
    other.DnsLookup("no-such-host.invalid");
    ASSERT_TRUE(testsupport::RunEventsUntil(
        [&] { return events_.size() == 1 && recorder.events.size() == 1; }, 5s));
    EXPECT_EQ(events_, std::vector<std::string>{"done 0 127.0.0.1"});
    EXPECT_EQ(recorder.events, std::vector<std::string>{std::to_string(WSATRY_AGAIN) + " "});
}

TEST_F(PingComponentTest, EchoToLoopbackThroughTheSystemsLibrary) {
    ping_->DnsLookup("127.0.0.1");
    ping_->SetAddress(ping_->LookupResult());
    ping_->SetTimeout(2000);
    const int replies = ping_->Ping();
    if (replies == 0 && ping_->Reply().Status == 0)
        REQUIRE_OR_SKIP("no echo went out (root, or ping_group_range, is needed)");
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(events_.back(), "reply 1 127.0.0.1");
    EXPECT_LT(ping_->Reply().RoundTripTime, 2000u);
}

} // namespace
