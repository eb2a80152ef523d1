// Lookups against the tests' own name server in a private namespace: unknown and failing
// names, answers held back, and lookups cancelled or cleaned up while inside the resolver.
#include <winsock.h>

#include "CompletionWindow.h"
#include "EventLoop.h"
#include "EventLoopTesting.h"
#include "HostEntryReading.h"
#include "PrivateNameService.h"
#include "PrivateNetwork.h"
#include "Subprocess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Marks buffer bytes that no lookup has written.
constexpr char canary = '\x5a';
// Upper limits for waits that normally end much sooner; they are reached only when something fails
// to arrive.
constexpr auto deliveryTimeout = 20s;
constexpr auto queryTimeout = 10s;
// Long enough for a worker that got the slow answer to have come back with it.
constexpr auto slowAnswerAndMargin = privatenames::slowDelay + 2s;
// What "at once" means against a resolver that hangs for privatenames::resolverTimeout.
constexpr auto promptly = privatenames::resolverTimeout / 4;

// A result buffer of the customary MAXGETHOSTSTRUCT size, filled with canaries so that untouched()
// can show that a failed or cancelled lookup wrote nothing. It must outlive the lookup started
// into it, or that lookup must be cancelled first.
struct LookupBuffer {
    LookupBuffer() : bytes(MAXGETHOSTSTRUCT, canary) {}
    char* data() { return bytes.data(); }
    int size() const { return static_cast<int>(bytes.size()); }
    bool untouched() const {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == canary; });
    }
    std::vector<char> bytes;
};

class PrivateResolver : public testing::Test {
protected:
    void SetUp() override {
        // This comes before any lookup of the test, because a worker thread takes over the
        // namespaces of the thread that creates it.
        REQUIRE_OR_SKIP(privatenames::useForThisProcess());
        WSADATA data{};
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
        // TearDown runs even when SetUp stopped early, so the flag keeps WSACleanup paired with a
        // startup that succeeded.
        started_ = true;
        ASSERT_NE(window.handle(), nullptr);
    }
    void TearDown() override {
        if (started_) {
            WSACleanup();
        }
    }

    HANDLE start(const char* name, LookupBuffer& buffer) {
        return WSAAsyncGetHostByName(window.handle(), lookupDoneMessage, name, buffer.data(),
                                     buffer.size());
    }

    // Starts the lookup and waits until its query reached the server: its worker is then
    // inside the resolver.
    HANDLE startAndWaitForQuery(const char* name, LookupBuffer& buffer) {
        // The server's counts add up over the whole process, so the wait is for one more than
        // before, not for a fixed number.
        const std::size_t before = privatenames::queriesFor(name);
        const HANDLE task = start(name, buffer);
        // EXPECT is used because ASSERT cannot return from a function with a result. Callers
        // therefore check the handle again themselves.
        EXPECT_NE(task, nullptr) << WSAGetLastError();
        EXPECT_TRUE(privatenames::waitForQueries(name, before + 1, queryTimeout)) << name;
        return task;
    }

    bool waitForCompletions(std::size_t count) {
        // Completions are posted messages, so they reach the window's procedure only while this
        // thread's event loop runs. The count covers the window's whole life, not just the latest
        // lookup.
        return testsupport::RunEventsUntil([&] { return window.completions().size() >= count; },
                                           deliveryTimeout);
    }

    void turnTheLoopFor(std::chrono::milliseconds span) {
        // The condition is never met, so the loop runs for the whole span and a message that
        // should not exist gets its chance to arrive.
        testsupport::RunEventsUntil([] { return false; }, span);
    }

    CompletionWindow window;

private:
    bool started_ = false;
};

TEST_F(PrivateResolver, KnownNamesResolveWithAliasesAndAllAddresses) {
    const hostent* host = gethostbyname(privatenames::fastAlias);
    ASSERT_NE(host, nullptr) << WSAGetLastError();
    // The alias leads to the canonical name, so the entry's official name is fast.test and the
    // name asked for moves into the alias list.
    EXPECT_STREQ(host->h_name, privatenames::fast);
    ASSERT_NE(host->h_aliases[0], nullptr);
    EXPECT_STREQ(host->h_aliases[0], privatenames::fastAlias);

    LookupBuffer buffer;
    const HANDLE task = start(privatenames::fastAlias, buffer);
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(waitForCompletions(1));
    const Completion done = window.completions()[0];
    EXPECT_EQ(done.task, task);
    EXPECT_EQ(done.error, 0);
    ReadEntry entry;
    // Reading is bounded by the length the message reported, not by the buffer's size, so a
    // reported length that is too short fails here.
    ASSERT_TRUE(readEntryInside(buffer.data(), done.length, entry));
    EXPECT_EQ(entry.name, privatenames::fast);
    EXPECT_EQ(entry.aliases, std::vector<std::string>{privatenames::fastAlias});
    EXPECT_EQ(entry.addresses,
              (std::vector<std::uint32_t>{addressOf({192, 0, 2, 1}), addressOf({192, 0, 2, 2})}));
}

TEST_F(PrivateResolver, ResolverFailuresBecomeTheSocketsCodes) {
    // Each name is looked up both ways: the blocking call reports its code through
    // WSAGetLastError, the asynchronous one through the message, and the two must agree.
    const struct {
        const char* name;
        int error;
    } cases[] = {
        {"nothing-here.invalid", WSAHOST_NOT_FOUND},
        {privatenames::failing, WSATRY_AGAIN},
        {privatenames::dangling, WSANO_RECOVERY},
        {privatenames::noAddresses, WSANO_DATA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the code so that one left by the previous case cannot pass for this one's.
        WSASetLastError(0);
        EXPECT_EQ(gethostbyname(c.name), nullptr);
        EXPECT_EQ(WSAGetLastError(), c.error);

        LookupBuffer buffer;
        // The window keeps the completions of earlier cases, so this case waits for one more and
        // looks at the last.
        const std::size_t before = window.completions().size();
        const HANDLE task = start(c.name, buffer);
        ASSERT_NE(task, nullptr);
        ASSERT_TRUE(waitForCompletions(before + 1));
        const Completion done = window.completions().back();
        EXPECT_EQ(done.task, task);
        EXPECT_EQ(done.error, c.error);
        EXPECT_EQ(done.length, 0u);
        EXPECT_TRUE(buffer.untouched());
    }
}

// The resolver needs more than its first scratch buffer, and the entry more than a
// MAXGETHOSTSTRUCT buffer.
TEST_F(PrivateResolver, LargeAnswersArriveWhole) {
    // Built in the order the server lists the addresses, since both the blocking and the
    // asynchronous results are compared in order.
    std::vector<std::uint32_t> expected;
    for (unsigned i = 1; i <= privatenames::manyAddresses; ++i) {
        expected.push_back(addressOf({192, 0, 2, i}));
    }
    const hostent* host = gethostbyname(privatenames::many);
    ASSERT_NE(host, nullptr) << WSAGetLastError();
    std::vector<std::uint32_t> blocking;
    for (char** address = host->h_addr_list; *address != nullptr; ++address) {
        std::uint32_t networkOrder = 0;
        std::memcpy(&networkOrder, *address, 4);
        blocking.push_back(networkOrder);
    }
    EXPECT_EQ(blocking, expected);
    // The thread's storage serves a small entry next.
    host = gethostbyname(privatenames::fast);
    ASSERT_NE(host, nullptr);
    EXPECT_STREQ(host->h_name, privatenames::fast);

    LookupBuffer small;
    // With 8-byte pointers the address list takes 101 * 8 = 808 bytes and the addresses 400 more,
    // which already exceeds the 1024 bytes of MAXGETHOSTSTRUCT.
    ASSERT_NE(start(privatenames::many, small), nullptr);
    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_EQ(window.completions()[0].error, WSAENOBUFS);
    // With WSAENOBUFS the length in the message is the size needed. The second attempt uses a
    // buffer of exactly that size, so a figure one byte short would fail again.
    const std::size_t needed = window.completions()[0].length;
    EXPECT_GT(needed, std::size_t{MAXGETHOSTSTRUCT});
    EXPECT_TRUE(small.untouched());

    std::vector<char> large(needed);
    ASSERT_NE(WSAAsyncGetHostByName(window.handle(), lookupDoneMessage, privatenames::many,
                                    large.data(), static_cast<int>(large.size())),
              nullptr);
    ASSERT_TRUE(waitForCompletions(2));
    EXPECT_EQ(window.completions()[1].error, 0);
    ReadEntry entry;
    ASSERT_TRUE(readEntryInside(large.data(), large.size(), entry));
    EXPECT_EQ(entry.addresses, expected);
}

TEST_F(PrivateResolver, WhileALookupHangsTheLoopTurnsAndCancelReturnsAtOnce) {
    LookupBuffer buffer;
    // The time covers both the start and the query's arrival. The limit is 20 s / 4 = 5 s, so a
    // start that waited for the hanging resolver would exceed it.
    const auto startedAt = Clock::now();
    const HANDLE task = startAndWaitForQuery(privatenames::hangingLoop, buffer);
    ASSERT_NE(task, nullptr);
    EXPECT_LT(Clock::now() - startedAt, promptly) << "the start waited for the resolver";

    bool postedWorkRan = false;
    // Work posted to the loop must run while the worker still sits in the resolver, which shows
    // that the lookup does not occupy this thread.
    ASSERT_TRUE(platform::postToLoop([&] { postedWorkRan = true; }));
    EXPECT_TRUE(testsupport::RunEventsUntil([&] { return postedWorkRan; }, promptly));

    const auto cancelAt = Clock::now();
    // The query has already reached the server, so this cancels a lookup whose worker is inside
    // the resolver. The call must not wait for that worker to return.
    EXPECT_EQ(WSACancelAsyncRequest(task), 0);
    EXPECT_LT(Clock::now() - cancelAt, promptly);
    EXPECT_TRUE(window.completions().empty());
    EXPECT_TRUE(buffer.untouched());
}

TEST_F(PrivateResolver, AFastLookupIsNotHeldUpByAHangingOne) {
    LookupBuffer hanging;
    // Waiting for the query makes sure one worker is already stuck before the quick lookup starts.
    // If lookups ran one after another, the quick one would miss the 5-second limit below.
    const HANDLE hangingTask = startAndWaitForQuery(privatenames::hangingBeside, hanging);
    ASSERT_NE(hangingTask, nullptr);
    LookupBuffer quick;
    const HANDLE quickTask = start(privatenames::fast, quick);
    ASSERT_NE(quickTask, nullptr);
    ASSERT_TRUE(
        testsupport::RunEventsUntil([&] { return !window.completions().empty(); }, promptly));
    ASSERT_EQ(window.completions().size(), 1u);
    EXPECT_EQ(window.completions()[0].task, quickTask);
    EXPECT_EQ(window.completions()[0].error, 0);
    // Success shows that the lookup was still pending. It also ends the lookup before its buffer,
    // a local of this test, goes away.
    EXPECT_EQ(WSACancelAsyncRequest(hangingTask), 0) << "still pending";
}

TEST_F(PrivateResolver, ALookupCancelledRightAfterItsStartNeverWritesOrPosts) {
    LookupBuffer buffer;
    // There is no wait for the query here, so the cancel may come before the worker has asked the
    // server or just after. Neither case may write or post.
    const HANDLE task = start(privatenames::slowCancelled, buffer);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(WSACancelAsyncRequest(task), 0);
    // The loop turns for 2 s + 2 s = 4 s, past the moment when the slow answer would have come
    // back.
    turnTheLoopFor(slowAnswerAndMargin);
    EXPECT_TRUE(window.completions().empty());
    EXPECT_TRUE(buffer.untouched());
    EXPECT_EQ(WSACancelAsyncRequest(task), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEALREADY) << "an issued handle that is no longer pending";
}

// The system's component cancels its pending lookup and starts the next one into the same
// buffer; the old worker comes back from the resolver while the new entry lies there.
TEST_F(PrivateResolver, ACancelledLookupNeverWritesIntoTheBufferItsSuccessorUses) {
    LookupBuffer shared;
    // The old worker must be inside the resolver when it is cancelled, so that it comes back about
    // two seconds later, after the successor has filled the buffer.
    const HANDLE old = startAndWaitForQuery(privatenames::slowReused, shared);
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(WSACancelAsyncRequest(old), 0);

    const HANDLE successor = start(privatenames::fast, shared);
    ASSERT_NE(successor, nullptr);
    ASSERT_TRUE(waitForCompletions(1));
    ASSERT_EQ(window.completions()[0].task, successor);
    // A copy of the whole buffer, bytes behind the entry included, so a late write anywhere in it
    // is noticed.
    const std::vector<char> successorsEntry = shared.bytes;

    turnTheLoopFor(slowAnswerAndMargin);
    EXPECT_EQ(window.completions().size(), 1u);
    EXPECT_EQ(shared.bytes, successorsEntry);
    ReadEntry entry;
    ASSERT_TRUE(readEntryInside(shared.data(), window.completions()[0].length, entry));
    EXPECT_EQ(entry.name, privatenames::fast);
}

TEST_F(PrivateResolver, TheLastCleanupCancelsPendingLookupsAtOnce) {
    // Startups are counted. The fixture made the first and this test makes a second, so it takes
    // two cleanups to reach the last one.
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0); // a second use
    LookupBuffer queued;
    LookupBuffer resolving;
    // The first lookup is known to be inside the resolver. The second is started without waiting,
    // so it may not have got that far when the cleanup comes.
    const HANDLE resolvingTask = startAndWaitForQuery(privatenames::slowCleanedUp, resolving);
    const HANDLE queuedTask = start(privatenames::slowCleanedUpToo, queued);
    ASSERT_NE(resolvingTask, nullptr);
    ASSERT_NE(queuedTask, nullptr);

    ASSERT_EQ(WSACleanup(), 0);
    // Only the final cleanup is timed, as that is the one that has to deal with the pending
    // lookups.
    const auto cleanupAt = Clock::now();
    ASSERT_EQ(WSACleanup(), 0) << "the last one";
    EXPECT_LT(Clock::now() - cleanupAt, promptly);

    // Gives TearDown's WSACleanup a startup to match, and lets the cancel calls below run with the
    // library started.
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0); // the fixture's use again
    turnTheLoopFor(slowAnswerAndMargin);
    EXPECT_TRUE(window.completions().empty());
    EXPECT_TRUE(queued.untouched());
    EXPECT_TRUE(resolving.untouched());
    // Handles issued before the cleanup are still recognised after the new startup: they count as
    // no longer pending, not as unknown.
    for (const HANDLE task : {resolvingTask, queuedTask}) {
        EXPECT_EQ(WSACancelAsyncRequest(task), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAEALREADY);
    }
}

// The parameter says whether the child cleans up before it exits. The lookup runs in the child
// process, so no window or startup is needed here.
class ExitWithAHangingLookup : public testing::TestWithParam<bool> {};

TEST_P(ExitWithAHangingLookup, EndsTheProcessPromptly) {
    REQUIRE_OR_SKIP(privatenames::useForThisProcess());
    const bool cleanUp = GetParam();
    // Each variant has its own name, so their queries are counted apart.
    const char* name = cleanUp ? privatenames::hangingAtExitCleanedUp : privatenames::hangingAtExit;
    const std::size_t before = privatenames::queriesFor(name);
    // The child inherits this thread's namespaces, and so asks the server too.
    testsupport::ProcessOptions options;
    options.argv = {WINSOCK_EXIT_PROBE, name, cleanUp ? "cleanup" : "no-cleanup"};
    // The child is told when to exit by a line on its input.
    options.pipeInput = true;
    options.errors = testsupport::Stream::Inherit;
    std::string whyNot;
    const auto probe = testsupport::Subprocess::Start(options, whyNot);
    ASSERT_NE(probe, nullptr) << whyNot;
    // The started line and then the query at the server show that the child's lookup is inside the
    // resolver before it is told to return.
    EXPECT_EQ(probe->ReadLine(queryTimeout), "started");
    ASSERT_TRUE(privatenames::waitForQueries(name, before + 1, queryTimeout));

    const auto returnAt = Clock::now();
    ASSERT_TRUE(probe->WriteLine("return"));
    // The wait may last the full 20 seconds, while the check below allows only 5, so an exit that
    // is merely slow is reported apart from one that does not come.
    const std::optional<int> status = probe->WaitForExit(privatenames::resolverTimeout);
    ASSERT_TRUE(status.has_value()) << "the process waited for the resolver";
    EXPECT_LT(Clock::now() - returnAt, promptly);
    // The exit code means something only after a normal exit; a child ended by a signal fails here
    // with its raw status.
    ASSERT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutCleanup, ExitWithAHangingLookup, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             // Names the two variants in the test's output, where the default
                             // would be a bare index.
                             return info.param ? "AfterTheLastCleanup" : "WithoutCleanup";
                         });

} // namespace
