// What the engine hands the echo library, and what it makes of the answer: through a fake
// library that records each call, lying beside this executable as "icmp.dll".
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bytes.h"
#include "FakeIcmpModule.h"
#include "Icmp.h"
#include "NameIsolation.h"

namespace {

const std::string kPayloadText = "ping monitor echo request payload 0123456789.";

// The engine's payload for a given length: the text, then spaces.
std::string expectedPayload(std::size_t length) {
    std::string payload = kPayloadText.substr(0, std::min(length, kPayloadText.size()));
    payload.resize(length, ' ');
    return payload;
}

class EngineEchoTest : public testing::Test {
protected:
    void SetUp() override {
        // Names that do not resolve go to a name server of the test's own, never further.
        REQUIRE_OR_SKIP(names_.whyNot());
        ASSERT_EQ(kPayloadText.size(), 45u);
        module_ = LoadLibraryA("icmp.dll");
        ASSERT_NE(module_, nullptr);
        fake_ = reinterpret_cast<FakeIcmpStateProc>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, "FakeIcmpState")))();
        *fake_ = FakeIcmpState{};
        engine_ = std::make_unique<TICMP>();
        engine_->OnDisplay = TICMPDisplay(this, &EngineEchoTest::Display);
        engine_->OnEchoRequest = TICMPEchoRequest(this, &EngineEchoTest::EchoRequest);
        engine_->OnEchoReply = TICMPEchoReply(this, &EngineEchoTest::EchoReply);
        engine_->SetAddress("127.0.0.1");
    }
    void TearDown() override {
        engine_.reset();
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    void Display(TObject* sender, const String& msg) {
        EXPECT_EQ(sender, engine_.get());
        events_.push_back("display " + msg);
    }
    void EchoRequest(TObject* sender) {
        EXPECT_EQ(sender, engine_.get());
        events_.push_back("request, calls so far " + std::to_string(fake_->calls.size()));
        if (onRequest_)
            onRequest_();
    }
    void EchoReply(TObject* sender, int status) {
        EXPECT_EQ(sender, engine_.get());
        events_.push_back("reply " + std::to_string(status) + ", last error " +
                          std::to_string(engine_->LastError()) + ", rtt " +
                          std::to_string(engine_->LastReply().RoundTripTime));
    }

    // Sends with the given Size; the library reads every byte of the request it is handed and
    // writes every byte of the reply buffer it is told of.
    const FakeIcmpCall& sendWithSize(int size, WORD requestSize, DWORD replySize) {
        fake_->expectedRequestBuffer = requestSize;
        fake_->expectedReplyBuffer = replySize;
        engine_->Size = size;
        engine_->SendEcho();
        return fake_->calls.back();
    }

    NameIsolation names_;
    HMODULE module_ = nullptr;
    FakeIcmpState* fake_ = nullptr;
    std::unique_ptr<TICMP> engine_;
    std::vector<std::string> events_;
    std::function<void()> onRequest_;
};

// A Size beyond 65535 sends its low 16 bits of payload; the reply buffer then stops at what
// the largest reply needs (a 65535-byte echo, an ICMP error's 8 bytes and the record), so that
// no Size allocates more than that.
TEST_F(EngineEchoTest, PayloadRequestSizeAndBuffersFollowSize) {
    const struct {
        int size;
        WORD requestSize;
        DWORD replySize;
    } cases[] = {
        {0, 0, 28},
        {1, 1, 29},
        {20, 20, 48},
        {45, 45, 73},
        {46, 46, 74},
        {56, 56, 84},
        {65500, 65500, 65528},
        {65535, 65535, 65563},
        {65536, 0, 65564},
        {65536 + 7, 7, 65571},
        {65536 + 64, 64, 65571},
        {2147483647, 65535, 65571},
        {-5, 0, 28}, // a negative size is an echo without payload
    };
    for (const auto& c : cases) {
        const FakeIcmpCall& call = sendWithSize(c.size, c.requestSize, c.replySize);
        EXPECT_EQ(call.requestSize, c.requestSize) << c.size;
        EXPECT_EQ(call.replySize, c.replySize) << c.size;
        EXPECT_EQ(call.requestDataIsNull, c.size <= 0) << c.size;
        const std::string sent(call.requestData.begin(), call.requestData.end());
        EXPECT_EQ(sent, expectedPayload(c.requestSize)) << c.size;
        EXPECT_EQ(call.replyHeadOnEntry, std::vector<unsigned char>(28, 0)) << c.size;
        EXPECT_EQ(call.destination, inet_addr("127.0.0.1"));
        EXPECT_EQ(call.timeout, 4000u);
    }
    EXPECT_EQ(events_.size(), 2 * std::size(cases)); // each echo went out and came back
}

TEST_F(EngineEchoTest, OptionRecordTakesTheLowBitsOfTtlAndFlags) {
    const struct {
        int ttl, flags;
        unsigned char expected[8];
    } cases[] = {
        {64, 0, {64, 0, 0, 0, 0, 0, 0, 0}},
        {320, 258, {64, 0, 2, 0, 0, 0, 0, 0}},
        {1, 2, {1, 0, 2, 0, 0, 0, 0, 0}},
        {-1, -1, {255, 0, 255, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        engine_->TTL = c.ttl;
        engine_->Flags = c.flags;
        engine_->Timeout = 1234;
        engine_->SendEcho();
        const FakeIcmpCall& call = fake_->calls.back();
        ASSERT_FALSE(call.optionsAreNull);
        EXPECT_EQ(testsupport::BytesAt(call.options, 8), testsupport::BytesAt(c.expected, 8))
            << c.ttl << "/" << c.flags;
        EXPECT_EQ(call.timeout, 1234u);
    }
}

TEST_F(EngineEchoTest, ReplyAndFailureReachLastReplyLastErrorAndOnEchoReply) {
    fake_->result = 1;
    fake_->lastError = 0;
    fake_->record.RoundTripTime = 23;
    EXPECT_EQ(engine_->SendEcho(), 1);
    EXPECT_EQ(engine_->LastReply().RoundTripTime, 23u);

    fake_->result = 0;
    fake_->lastError = 11010;
    fake_->record = ICMP_ECHO_REPLY{};
    fake_->record.Status = 11010;
    EXPECT_EQ(engine_->SendEcho(), 0);
    EXPECT_EQ(engine_->LastError(), 11010u);
    EXPECT_EQ(engine_->LastReply().Status, 11010u);

    // Each echo: the request event before the call, the reply event after LastError and
    // LastReply were taken; no text.
    EXPECT_EQ(events_, (std::vector<std::string>{
                           "request, calls so far 0", "reply 1, last error 0, rtt 23",
                           "request, calls so far 1", "reply 0, last error 11010, rtt 0"}));
}

// The library reports an ICMP error as one record whose status is the error: no reply, and the
// status is the last error; the record itself is kept.
TEST_F(EngineEchoTest, IcmpErrorStoredAsARecordIsNoReply) {
    for (const DWORD status : {DWORD{IP_DEST_HOST_UNREACHABLE}, DWORD{IP_TTL_EXPIRED_TRANSIT}}) {
        events_.clear();
        fake_->result = 1;
        fake_->lastError = 0;
        fake_->record = ICMP_ECHO_REPLY{};
        fake_->record.Status = status;
        fake_->record.Address = inet_addr("127.0.0.9");
        EXPECT_EQ(engine_->SendEcho(), 0) << status;
        EXPECT_EQ(engine_->LastError(), status);
        EXPECT_EQ(engine_->LastReply().Status, status);
        EXPECT_EQ(engine_->LastReply().Address, inet_addr("127.0.0.9"));
        EXPECT_EQ(events_, (std::vector<std::string>{
                               "request, calls so far " + std::to_string(fake_->calls.size() - 1),
                               "reply 0, last error " + std::to_string(status) + ", rtt 0"}));
    }
}

TEST_F(EngineEchoTest, SettingsChangedInOnEchoRequest) {
    onRequest_ = [this] {
        engine_->TTL = 7;
        engine_->Flags = 2;
        engine_->Timeout = 99;
        engine_->Size = 10;
        engine_->SetAddress("127.0.0.2");
    };
    engine_->Size = 56;
    engine_->SendEcho();
    const FakeIcmpCall first = fake_->calls.back();
    EXPECT_EQ(first.options[0], 7);                       // TTL: this echo
    EXPECT_EQ(first.options[2], 2);                       // Flags: this echo
    EXPECT_EQ(first.timeout, 99u);                        // Timeout: this echo
    EXPECT_EQ(first.requestSize, 56);                     // Size: from the next echo on
    EXPECT_EQ(first.destination, inet_addr("127.0.0.1")); // the echo under way keeps its target
    EXPECT_FALSE(engine_->Resolved());

    onRequest_ = nullptr;
    engine_->SendEcho();
    EXPECT_EQ(fake_->calls.back().requestSize, 10);
    EXPECT_EQ(fake_->calls.back().destination, inet_addr("127.0.0.2"));
}

TEST_F(EngineEchoTest, AddressAssignmentAndDottedForms) {
    engine_->SetAddress("127.1");
    engine_->SendEcho();
    EXPECT_TRUE(engine_->Resolved());
    EXPECT_EQ(engine_->TargetHost(), "127.1"); // as typed
    EXPECT_EQ(engine_->TargetIP(), "127.0.0.1");
    EXPECT_EQ(engine_->TargetAddr(), inet_addr("127.0.0.1"));

    engine_->SetAddress("127.1"); // the same text keeps the resolution
    EXPECT_TRUE(engine_->Resolved());

    engine_->SetAddress("localhost");
    engine_->SendEcho();
    EXPECT_EQ(engine_->TargetHost(), "localhost");
    EXPECT_EQ(engine_->TargetIP(), "127.0.0.1");
    engine_->SetAddress("LOCALHOST"); // another letter case is another text
    EXPECT_FALSE(engine_->Resolved());
}

TEST_F(EngineEchoTest, UnresolvableNameSendsNothingAndTriesAgainNextTime) {
    engine_->SetAddress("127.0.0.3");
    engine_->SendEcho();
    const ICMP_ECHO_REPLY before = engine_->LastReply();
    events_.clear();
    fake_->calls.clear();

    engine_->SetAddress("no-such-host.invalid");
    EXPECT_EQ(engine_->SendEcho(), 0);
    EXPECT_EQ(engine_->SendEcho(), 0);
    // Each try: the resolver's failure, then the engine's own.
    EXPECT_EQ(events_, (std::vector<std::string>{"display Unable to resolve no-such-host.invalid",
                                                 "display Invalid host address",
                                                 "display Unable to resolve no-such-host.invalid",
                                                 "display Invalid host address"}));
    EXPECT_TRUE(fake_->calls.empty());
    EXPECT_EQ(engine_->LastError(), 11018u);
    EXPECT_EQ(testsupport::BytesOf(engine_->LastReply()), testsupport::BytesOf(before));
    EXPECT_EQ(engine_->TargetAddr(), INADDR_NONE);
    EXPECT_EQ(engine_->TargetIP(), "127.0.0.3"); // the last successful resolution's
    EXPECT_EQ(engine_->TargetHost(), "127.0.0.3");

    // A direct caller of Resolve sees the resolver's own code.
    engine_->Resolve();
    EXPECT_EQ(engine_->LastError(), static_cast<DWORD>(NameIsolation::kUnknownNameError));
}

// The engine adds no check of its own: an empty text goes to the parser and then to the
// resolver, and whatever the resolver makes of it is followed. Linux's finds no such host; the
// Windows resolver gives the machine's own entry, which is then pinged.
TEST_F(EngineEchoTest, EmptyAddressGoesToTheResolverAndIsFollowed) {
    const hostent* own = gethostbyname("");
    engine_->SetAddress("");
    if (own == nullptr) {
        EXPECT_EQ(engine_->SendEcho(), 0);
        EXPECT_EQ(events_, (std::vector<std::string>{"display Unable to resolve ",
                                                     "display Invalid host address"}));
        EXPECT_TRUE(fake_->calls.empty());
        return;
    }
    u_long ownAddress;
    std::memcpy(&ownAddress, own->h_addr_list[0], sizeof ownAddress);
    const std::string ownName = own->h_name;
    EXPECT_EQ(engine_->SendEcho(), 1);
    EXPECT_TRUE(engine_->Resolved());
    EXPECT_EQ(engine_->TargetHost(), ownName);
    ASSERT_EQ(fake_->calls.size(), 1u);
    EXPECT_EQ(fake_->calls.back().destination, ownAddress);
}

// All ones is the parser's mark of "no address", so the text goes to the resolver, which
// reads it as that address: resolved, yet never sent to.
TEST_F(EngineEchoTest, AllOnesAddressResolvesButIsNeverSentTo) {
    engine_->SetAddress("255.255.255.255");
    EXPECT_EQ(engine_->SendEcho(), 0);
    EXPECT_TRUE(engine_->Resolved());
    EXPECT_EQ(engine_->TargetIP(), "255.255.255.255");
    EXPECT_EQ(engine_->SendEcho(), 0);
    EXPECT_EQ(events_, (std::vector<std::string>{"display Invalid host address",
                                                 "display Invalid host address"}));
    EXPECT_EQ(engine_->LastError(), 11018u);
    EXPECT_TRUE(fake_->calls.empty());
}

TEST_F(EngineEchoTest, ExceptionFromACallbackPassesOut) {
    onRequest_ = [] { throw std::runtime_error("from the request event"); };
    EXPECT_THROW(engine_->SendEcho(), std::runtime_error);
    EXPECT_TRUE(fake_->calls.empty());
    // The buffers are released: the sanitizer build's leak check sees to it.
}

TEST_F(EngineEchoTest, ExceptionFromTheLibraryPassesOut) {
    fake_->duringCall = [] { throw std::runtime_error("from the library"); };
    EXPECT_THROW(engine_->SendEcho(), std::runtime_error);
    // The buffers are released: the sanitizer build's leak check sees to it.
}

} // namespace
