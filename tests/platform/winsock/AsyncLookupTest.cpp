// Asynchronous lookups of names the machine's hosts file answers, delivered through the event
// loop. Slow and unknown names are in PrivateResolverTest.cpp.
#include <winsock.h>

#include "CompletionWindow.h"
#include "EventLoopTesting.h"
#include "HostEntryReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Untouched memory is recognised by this value, so a write of the very same byte would go
// unnoticed.
constexpr char canary = '\x5a';
constexpr auto deliveryTimeout = 20s;

// A caller's buffer with canary bytes after it, so that a write past the given length shows.
struct LookupBuffer {
    // Even a length of 0 leaves 64 canary bytes behind a non-null pointer, so a zero-length case
    // does not become a null-buffer case.
    explicit LookupBuffer(std::size_t length) : length(length), bytes(length + 64, canary) {}
    char* data() { return bytes.data(); }
    // Reports the length without the canary tail; this is what the lookup is told it may use.
    int size() const { return static_cast<int>(length); }
    bool untouched() const {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == canary; });
    }
    // With the entry's length as offset, this covers both the unused part of the buffer and the
    // tail beyond it.
    bool untouchedFrom(std::size_t offset) const {
        return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end(),
                           [](char c) { return c == canary; });
    }

    std::size_t length;
    std::vector<char> bytes;
};

// Each test runs between its own WSAStartup and WSACleanup. The window is a member, so it exists
// before SetUp and outlives TearDown.
class AsyncLookup : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data{};
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
        ASSERT_NE(window.handle(), nullptr);
    }
    void TearDown() override { WSACleanup(); }

    // The buffer is filled after this returns, so it must stay alive and in place until the
    // completion arrives or the lookup is cancelled.
    HANDLE start(const char* name, LookupBuffer& buffer) {
        return WSAAsyncGetHostByName(window.handle(), lookupDoneMessage, name, buffer.data(),
                                     buffer.size());
    }

    // Counts completions since the window was made, not new ones. A test that has already received
    // some must pass the earlier count plus the number it expects.
    bool waitForCompletions(std::size_t count) {
        return testsupport::RunEventsUntil([&] { return window.completions().size() >= count; },
                                           deliveryTimeout);
    }

    // The length the packed entry of localhost takes.
    std::size_t localhostEntryLength() {
        // Runs a real lookup with ample room to learn the length, which depends on the machine's
        // hosts file. It leaves one more completion in the window, and a failure yields 0, which
        // the caller must check.
        LookupBuffer buffer(MAXGETHOSTSTRUCT);
        const std::size_t before = window.completions().size();
        if (start("localhost", buffer) == nullptr || !waitForCompletions(before + 1)) {
            ADD_FAILURE() << "no lookup of localhost";
            return 0;
        }
        return window.completions().back().length;
    }

    CompletionWindow window;
};

// The ASSERT macros leave just this helper, not the test that called it. The length must be the
// one delivered with the completion, as it bounds both the entry and the canary check.
void expectLocalhostEntry(LookupBuffer& buffer, std::size_t length) {
    ReadEntry entry;
    ASSERT_TRUE(readEntryInside(buffer.data(), length, entry));
    EXPECT_EQ(entry.name, "localhost");
    EXPECT_EQ(entry.addressType, AF_INET);
    EXPECT_EQ(entry.addressLength, 4);
    ASSERT_FALSE(entry.addresses.empty());
    EXPECT_EQ(bytesOf(entry.addresses[0]), (AddressBytes{127, 0, 0, 1}));
    EXPECT_TRUE(buffer.untouchedFrom(length)) << "written past the entry's length";
}

TEST_F(AsyncLookup, LocalhostArrivesAsTheMessageWithTheEntryInTheBuffer) {
    LookupBuffer buffer(MAXGETHOSTSTRUCT + 1);
    const HANDLE task = start("localhost", buffer);
    ASSERT_NE(task, nullptr) << WSAGetLastError();
    ASSERT_TRUE(waitForCompletions(1));
    const Completion& done = window.completions()[0];
    EXPECT_EQ(done.task, task);
    EXPECT_EQ(done.error, 0);
    // The name and addresses are packed behind the structure in the same buffer, so the total must
    // exceed the structure's size.
    ASSERT_GT(done.length, sizeof(hostent));
    expectLocalhostEntry(buffer, done.length);

    // The system's code reads the first address in place.
    const auto* host = reinterpret_cast<const hostent*>(buffer.data());
    in_addr first{};
    // Copying the bytes avoids assuming that the packed address is aligned for an in_addr.
    std::memcpy(&first, host->h_addr, 4);
    EXPECT_STREQ(inet_ntoa(first), "127.0.0.1");
}

TEST_F(AsyncLookup, ABufferBelowTheNeededLengthGetsNoBuffersAndStaysUntouched) {
    const std::size_t needed = localhostEntryLength();
    ASSERT_GT(needed, sizeof(hostent));
    // The last size is one byte short, the closest failing case; the exact size is tried after the
    // loop and must succeed.
    for (const std::size_t size : {std::size_t{0}, std::size_t{16}, needed - 1}) {
        SCOPED_TRACE(size);
        LookupBuffer buffer(size);
        const std::size_t before = window.completions().size();
        const HANDLE task = start("localhost", buffer);
        // A buffer that is too short does not refuse the start: the error arrives with the
        // completion.
        ASSERT_NE(task, nullptr);
        ASSERT_TRUE(waitForCompletions(before + 1));
        const Completion& done = window.completions().back();
        EXPECT_EQ(done.task, task);
        EXPECT_EQ(done.error, WSAENOBUFS);
        // The failed completion still carries the needed length, so a caller can try again with a
        // buffer of that size.
        EXPECT_EQ(done.length, needed);
        EXPECT_TRUE(buffer.untouched());
    }
    LookupBuffer exact(needed);
    const std::size_t before = window.completions().size();
    ASSERT_NE(start("localhost", exact), nullptr);
    ASSERT_TRUE(waitForCompletions(before + 1));
    EXPECT_EQ(window.completions().back().error, 0);
    expectLocalhostEntry(exact, needed);
}

TEST_F(AsyncLookup, RefusedStartsReturnZeroWithTheReason) {
    LookupBuffer buffer(MAXGETHOSTSTRUCT);
    // Keeps a handle that once named a window, unlike the made-up one in the cases below.
    CompletionWindow gone;
    gone.destroy();
    struct RefusedCase {
        const char* what;
        HWND window;
        const char* name;
        char* buffer;
        int length;
        int error;
    };
    const RefusedCase cases[] = {
        {"null name", window.handle(), nullptr, buffer.data(), buffer.size(), WSAEFAULT},
        {"null buffer", window.handle(), "localhost", nullptr, buffer.size(), WSAEFAULT},
        {"negative length", window.handle(), "localhost", buffer.data(), -1, WSAEFAULT},
        {"destroyed window", gone.handle(), "localhost", buffer.data(), buffer.size(), WSAEINVAL},
        {"null window", nullptr, "localhost", buffer.data(), buffer.size(), WSAEINVAL},
        {"made-up window", reinterpret_cast<HWND>(0x7fff1234), "localhost", buffer.data(),
         buffer.size(), WSAEINVAL},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so an error left by the previous one cannot satisfy the check.
        WSASetLastError(0);
        EXPECT_EQ(WSAAsyncGetHostByName(c.window, lookupDoneMessage, c.name, c.buffer, c.length),
                  nullptr);
        EXPECT_EQ(WSAGetLastError(), c.error);
    }
    // A lookup started afterwards still arrives, alone.
    ASSERT_NE(start("localhost", buffer), nullptr);
    ASSERT_TRUE(waitForCompletions(1));
    // The condition is never met, so the loop turns for the full 200 ms and a message from a
    // refused start would have time to appear.
    testsupport::RunEventsUntil([] { return false; }, 200ms);
    EXPECT_EQ(window.completions().size(), 1u);
}

// Uses no fixture because the fixture would call WSAStartup. It depends on other tests in the
// process having balanced their startups with cleanups.
TEST(AsyncLookupNotStarted, IsRefused) {
    CompletionWindow window;
    char buffer[MAXGETHOSTSTRUCT];
    WSASetLastError(0);
    EXPECT_EQ(WSAAsyncGetHostByName(window.handle(), lookupDoneMessage, "localhost", buffer,
                                    sizeof buffer),
              nullptr);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    // No lookup had this handle, yet the expected error is the missing startup: that check must
    // come before the one on the handle, which would give WSAEINVAL.
    EXPECT_EQ(WSACancelAsyncRequest(reinterpret_cast<HANDLE>(1)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST_F(AsyncLookup, CancellingACompletedLookupIsTooLate) {
    LookupBuffer buffer(MAXGETHOSTSTRUCT);
    const HANDLE task = start("localhost", buffer);
    ASSERT_NE(task, nullptr);
    // Without turning the loop: the message is posted and waits in the queue. A lookup in the
    // hosts file takes far less than this.
    std::this_thread::sleep_for(1s);
    WSASetLastError(0);
    EXPECT_EQ(WSACancelAsyncRequest(task), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEALREADY);
    // Being too late to cancel must not withdraw the message already in the queue.
    ASSERT_TRUE(waitForCompletions(1)) << "the posted message still arrives";
    EXPECT_EQ(window.completions()[0].task, task);
    EXPECT_EQ(window.completions()[0].error, 0);

    // Also once handled, and from inside the handler.
    EXPECT_EQ(WSACancelAsyncRequest(task), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEALREADY);
    int cancelInHandler = 0;
    int errorInHandler = 0;
    // Runs while the completion is being handled. The results go into locals and are checked after
    // the loop, once the wait has shown that the handler ran.
    window.onCompletion = [&](const Completion& done) {
        cancelInHandler = WSACancelAsyncRequest(done.task);
        errorInHandler = WSAGetLastError();
    };
    // The first lookup has completed, so its buffer is free to be used again.
    ASSERT_NE(start("localhost", buffer), nullptr);
    ASSERT_TRUE(waitForCompletions(2));
    EXPECT_EQ(cancelInHandler, SOCKET_ERROR);
    EXPECT_EQ(errorInHandler, WSAEALREADY);
}

TEST_F(AsyncLookup, AHandleNoLookupHadIsInvalid) {
    LookupBuffer buffer(MAXGETHOSTSTRUCT);
    const HANDLE task = start("localhost", buffer);
    ASSERT_NE(task, nullptr);
    const auto issued = reinterpret_cast<std::uintptr_t>(task);
    // Zero is the value a refused start returns. The other two lie above the one handle this test
    // has been given, and no further lookup is started that could receive them.
    for (const std::uintptr_t never : {std::uintptr_t{0}, issued + 1, issued + 1000}) {
        SCOPED_TRACE(never);
        WSASetLastError(0);
        EXPECT_EQ(WSACancelAsyncRequest(reinterpret_cast<HANDLE>(never)), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    }
    // The buffer is a local variable, so the lookup must finish before the test returns and
    // destroys it.
    ASSERT_TRUE(waitForCompletions(1));
}

// Whether the cancel or the worker wins, the outcome agrees with the answer: a cancelled
// lookup never writes or posts, one that was too late does both. (With a slow name server the
// cancel always wins: PrivateResolverTest.cpp.)
TEST_F(AsyncLookup, CancelRightAfterTheStartIsNeverHalfDone) {
    constexpr int lookups = 50;
    struct Started {
        // Held by pointer so that the address given to the lookup stays valid when the vector
        // grows and moves its elements.
        std::unique_ptr<LookupBuffer> buffer;
        HANDLE task;
        bool cancelled;
    };
    std::vector<Started> started;
    std::set<HANDLE> tooLate;
    for (int i = 0; i < lookups; ++i) {
        auto buffer = std::make_unique<LookupBuffer>(MAXGETHOSTSTRUCT);
        const HANDLE task = start("localhost", *buffer);
        ASSERT_NE(task, nullptr);
        const bool cancelled = WSACancelAsyncRequest(task) == 0;
        // A refused cancel promises a completion, so these handles form the exact set of messages
        // expected below.
        if (!cancelled) {
            EXPECT_EQ(WSAGetLastError(), WSAEALREADY);
            tooLate.insert(task);
        }
        started.push_back({std::move(buffer), task, cancelled});
    }
    // If every cancel succeeded the count is 0 and the wait is already satisfied; the extra time
    // below then does the checking.
    ASSERT_TRUE(waitForCompletions(tooLate.size()));
    // Time for any stray message of a cancelled lookup to show up.
    testsupport::RunEventsUntil([] { return false; }, 500ms);
    ASSERT_EQ(window.completions().size(), tooLate.size());
    for (const Completion& done : window.completions()) {
        EXPECT_TRUE(tooLate.contains(done.task));
    }
    for (const Started& lookup : started) {
        if (lookup.cancelled) {
            // Checked after the extra time, so a worker still writing after its lookup was
            // cancelled would be caught too.
            EXPECT_TRUE(lookup.buffer->untouched()) << "cancelled task " << lookup.task;
        }
    }
}

TEST_F(AsyncLookup, ManyLookupsAtOnceEachArriveWithTheirOwnHandle) {
    constexpr std::size_t lookups = 64;
    std::vector<std::unique_ptr<LookupBuffer>> buffers;
    std::vector<HANDLE> tasks;
    for (std::size_t i = 0; i < lookups; ++i) {
        buffers.push_back(std::make_unique<LookupBuffer>(MAXGETHOSTSTRUCT));
        tasks.push_back(start("localhost", *buffers.back()));
        ASSERT_NE(tasks.back(), nullptr);
    }
    // All the handles are compared together, so one given out twice among these lookups makes the
    // set smaller than 64.
    EXPECT_EQ(std::set<HANDLE>(tasks.begin(), tasks.end()).size(), lookups);
    ASSERT_TRUE(waitForCompletions(lookups));
    std::set<HANDLE> delivered;
    for (const Completion& done : window.completions()) {
        EXPECT_EQ(done.error, 0);
        delivered.insert(done.task);
        // Completions may arrive in another order than the starts, so the handle, not the
        // position, leads to the buffer.
        const auto index = static_cast<std::size_t>(
            std::find(tasks.begin(), tasks.end(), done.task) - tasks.begin());
        // find returns the end for an unknown handle, giving index 64; stopping here keeps the
        // next line from reading past the buffers.
        ASSERT_LT(index, lookups);
        expectLocalhostEntry(*buffers[index], done.length);
    }
    // Arrivals alone could include a duplicate that hides a missing lookup; 64 distinct handles
    // rule that out.
    EXPECT_EQ(delivered.size(), lookups);
}

TEST_F(AsyncLookup, AWindowThatIsGoneBeforeTheCompletionGetsNothing) {
    LookupBuffer first(MAXGETHOSTSTRUCT);
    CompletionWindow doomed;
    ASSERT_NE(WSAAsyncGetHostByName(doomed.handle(), lookupDoneMessage, "localhost", first.data(),
                                    first.size()),
              nullptr);
    // The loop has not turned since the start, so even a message already posted has not been
    // handled when the window goes.
    doomed.destroy();
    LookupBuffer second(MAXGETHOSTSTRUCT);
    // A second lookup to a living window shows that delivery still works, so the silence of the
    // destroyed one means something.
    ASSERT_NE(start("localhost", second), nullptr);
    ASSERT_TRUE(waitForCompletions(1));
    testsupport::RunEventsUntil([] { return false; }, 200ms);
    EXPECT_TRUE(doomed.completions().empty());
    EXPECT_EQ(window.completions().size(), 1u);
}

} // namespace
