// Messages posted to windows and work posted to the loop: delivered on the loop's thread, in
// order, only while the loop turns, and never to a window that is gone.
#include "EventLoop.h"
#include "EventLoopTesting.h"
#include "RecordingWindow.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// From the range that window classes use for themselves, so the system's messages around creation
// do not add to its count.
constexpr UINT completion = WM_USER + 2;
// The limit for waiting on the loop, long enough for a slow machine. It is no fixed delay: the
// waits are for a condition.
constexpr auto patience = 20s;

// Every test ends with a check that no message reached the recording procedure without a log,
// whatever else the test looked at.
class PostedMessages : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can count on the class
    // being registered.
    void SetUp() override { ASSERT_NE(recordingClassName(), nullptr); }
    void TearDown() override {
        // The report set by collectErrors holds this fixture, which is deleted after the test, so
        // it has to be taken away here.
        platform::setErrorReport({});
        // The count is program-wide and only grows, so it is compared with its value at the start
        // and not with zero.
        EXPECT_EQ(messagesWithoutLog(), strayBefore_) << "a message reached a window that is gone";
    }

    // Collects what reaches the error report, until the test ends.
    std::vector<std::string>& collectErrors() {
        // An exception_ptr does not tell its type, so the error is thrown again and caught by
        // type. An int 42 is kept as "int 42", which tells it from an exception's text.
        platform::setErrorReport([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& thrown) {
                errors_.push_back(thrown.what());
            } catch (int thrown) {
                errors_.push_back("int " + std::to_string(thrown));
            }
        });
        return errors_;
    }

private:
    // Taken when the fixture is constructed, before SetUp and the test body, and gtest makes a new
    // fixture for each test.
    int strayBefore_ = messagesWithoutLog();
    std::vector<std::string> errors_;
};

TEST_F(PostedMessages, ArriveInPostingOrderOnTheLoopThreadWithTheirParameters) {
    RecordingWindow window;
    ASSERT_NE(window.handle(), nullptr);
    // Creating the window has already logged messages. The posted ones are those after this
    // position.
    const std::size_t created = window.log.messages.size();
    for (UINT message : {completion, UINT{WM_USER}, completion}) {
        // Both parameters derive from the message, so a mix-up between posts shows. For
        // completion, 1026, they are 1027 and -1026; the negative one also shows that the sign
        // survives.
        ASSERT_EQ(PostMessageA(window.handle(), message, message + 1, -LPARAM{message}), TRUE);
    }
    ASSERT_TRUE(testsupport::RunEventsUntil(
        [&] { return window.log.messages.size() == created + 3; }, patience));
    const std::vector<ReceivedMessage> posted(window.log.messages.begin() + created,
                                              window.log.messages.end());
    const UINT expected[] = {completion, WM_USER, completion};
    for (std::size_t i = 0; i < posted.size(); ++i) {
        EXPECT_EQ(posted[i].window, window.handle());
        EXPECT_EQ(posted[i].message, expected[i]);
        EXPECT_EQ(posted[i].wParam, expected[i] + 1);
        EXPECT_EQ(posted[i].lParam, -LPARAM{expected[i]});
        EXPECT_EQ(posted[i].thread, std::this_thread::get_id());
    }
}

// The sender's number travels as wParam and its running count as lParam, so the receiving side can
// check each thread's order on its own.
TEST_F(PostedMessages, FromManyThreadsAllArriveOnTheLoopThreadEachThreadInOrder) {
    RecordingWindow window;
    ASSERT_NE(window.handle(), nullptr);
    constexpr int threadCount = 8;
    constexpr int postsPerThread = 500;
    std::atomic<int> refused{0};
    {
        // Holds the threads until all eight are there, so that their posts really compete.
        std::latch start(threadCount);
        // The threads are joined as this block ends. After it the count of refusals is final and
        // all 4000 posts have been made, though the loop has not turned yet.
        std::vector<std::jthread> posters;
        for (int poster = 0; poster < threadCount; ++poster) {
            posters.emplace_back([&, poster] {
                start.arrive_and_wait();
                for (int sequence = 0; sequence < postsPerThread; ++sequence) {
                    // Refusals are only counted here and asserted on the test's own thread, since
                    // a fatal assertion in a worker would not end the test.
                    if (!PostMessageA(window.handle(), completion, poster, sequence)) {
                        ++refused;
                    }
                }
            });
        }
    }
    ASSERT_EQ(refused, 0);
    ASSERT_TRUE(testsupport::RunEventsUntil(
        [&] { return window.log.countOf(completion) == threadCount * postsPerThread; }, patience));

    // Holds the next count due from each thread. Arrivals (3,0), (5,0), (3,1) pass, because
    // threads may interleave freely; (3,1) ahead of (3,0) fails.
    std::vector<LPARAM> nextSequence(threadCount, 0);
    for (const auto& received : window.log.messages) {
        if (received.message != completion) {
            continue;
        }
        EXPECT_EQ(received.thread, std::this_thread::get_id());
        // Fatal, because wParam is the index into nextSequence on the next line.
        ASSERT_LT(received.wParam, WPARAM{threadCount});
        EXPECT_EQ(received.lParam, nextSequence[received.wParam]++)
            << "out of order from thread " << received.wParam;
    }
}

TEST_F(PostedMessages, PostToNoWindowFails) {
    RecordingWindow gone;
    ASSERT_EQ(DestroyWindow(gone.handle()), TRUE);
    // The object still returns the old handle after the window is destroyed, so a stale handle and
    // a null one are both tried. They must fail alike.
    for (HWND handle : {gone.handle(), HWND{nullptr}}) {
        SetLastError(0);
        EXPECT_EQ(PostMessageA(handle, completion, 0, 0), FALSE);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
    }
}

TEST_F(PostedMessages, QueuedForADestroyedWindowAreNeverDelivered) {
    RecordingWindow doomed;
    ASSERT_NE(doomed.handle(), nullptr);
    // The loop does not turn between these posts and the DestroyWindow below, so all 50 are still
    // waiting when the window goes.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(PostMessageA(doomed.handle(), completion, 0, i), TRUE);
    }
    ASSERT_EQ(DestroyWindow(doomed.handle()), TRUE);

    RecordingWindow later; // were handles reused, it could get the doomed window's messages
    ASSERT_NE(later.handle(), nullptr);
    EXPECT_NE(later.handle(), doomed.handle());
    ASSERT_EQ(PostMessageA(later.handle(), completion, 1, 1000), TRUE);
    // Delivery is in order: once the last post arrived, every earlier one had its turn.
    ASSERT_TRUE(
        testsupport::RunEventsUntil([&] { return later.log.countOf(completion) > 0; }, patience));

    // The log belongs to the RecordingWindow object and outlives the window, so it can still be
    // read. A message that reached the procedure without a log would be caught in TearDown.
    EXPECT_EQ(doomed.log.countOf(completion), 0u);
    ASSERT_EQ(later.log.countOf(completion), 1u);
    // The value 1000 lies outside the 0 to 49 posted to the doomed window, so it identifies the
    // later window's own message.
    EXPECT_EQ(later.log.messages.back().lParam, 1000);
}

// The first message keeps its procedure busy in a loop of its own, so the second, already queued
// behind it, can arrive in time only if that inner loop delivers it.
TEST_F(PostedMessages, ArriveInsideANestedLoopRunByAProcedure) {
    QEventLoop* nestedLoop = nullptr;
    bool secondArrived = false;
    bool secondArrivedInsideNestedLoop = false;
    RecordingWindow window(
        [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
            if (message != completion) {
                return std::nullopt;
            }
            if (wParam == 1) {
                // As a modal box does: its own loop, until it is dismissed.
                QEventLoop nested;
                nestedLoop = &nested;
                // Ends the inner loop should the second message never come, so that the test fails
                // and does not hang.
                QTimer::singleShot(patience, &nested, &QEventLoop::quit);
                nested.exec();
                // The loop object is about to go out of scope. Cleared, the pointer keeps a late
                // second message from calling quit on it.
                nestedLoop = nullptr;
                // Read as soon as the inner loop ends: true if the second message ended it, false
                // if only the timer did.
                secondArrivedInsideNestedLoop = secondArrived;
            } else {
                secondArrived = true;
                if (nestedLoop != nullptr) {
                    nestedLoop->quit();
                }
            }
            return 0;
        });
    ASSERT_NE(window.handle(), nullptr);
    ASSERT_EQ(PostMessageA(window.handle(), completion, 1, 0), TRUE);
    ASSERT_EQ(PostMessageA(window.handle(), completion, 2, 0), TRUE);
    ASSERT_TRUE(
        testsupport::RunEventsUntil([&] { return window.log.countOf(completion) == 2; }, patience));
    EXPECT_TRUE(secondArrivedInsideNestedLoop);
}

TEST_F(PostedMessages, NotDeliveredWhileTheLoopThreadIsBlocked) {
    RecordingWindow window;
    ASSERT_NE(window.handle(), nullptr);
    ASSERT_EQ(PostMessageA(window.handle(), completion, 0, 0), TRUE);
    std::jthread worker([&] { PostMessageA(window.handle(), completion, 1, 0); });
    // The join returns although the loop's thread handles no events, so posting does not wait for
    // delivery.
    worker.join();
    std::this_thread::sleep_for(100ms); // a plain blocking call on the loop's thread
    // Two posts are pending, one from each thread, and neither may arrive during the sleep. The
    // wait below then shows that they were held back and not lost.
    EXPECT_EQ(window.log.countOf(completion), 0u);
    EXPECT_TRUE(
        testsupport::RunEventsUntil([&] { return window.log.countOf(completion) == 2; }, patience));
}

TEST_F(PostedMessages, PostedWorkRunsOnTheLoopThreadInOrderWithMessages) {
    RecordingWindow window;
    ASSERT_NE(window.handle(), nullptr);
    // Filled in by the posted work with the number of messages delivered before it. The queue is
    // message, work, message, so it must be exactly 1: 0 would mean that the work overtook the
    // first, 2 that it fell behind the last.
    std::size_t deliveredBeforeWork = 0;
    std::thread::id workThread;
    bool workRan = false;
    ASSERT_EQ(PostMessageA(window.handle(), completion, 0, 0), TRUE);
    std::jthread poster([&] {
        EXPECT_TRUE(platform::postToLoop([&] {
            deliveredBeforeWork = window.log.countOf(completion);
            workThread = std::this_thread::get_id();
            workRan = true;
        }));
    });
    // Joined before the second message is posted, which fixes the order of posts made from two
    // threads.
    poster.join();
    ASSERT_EQ(PostMessageA(window.handle(), completion, 0, 0), TRUE);
    ASSERT_TRUE(
        testsupport::RunEventsUntil([&] { return window.log.countOf(completion) == 2; }, patience));
    EXPECT_TRUE(workRan);
    EXPECT_EQ(deliveredBeforeWork, 1u);
    EXPECT_EQ(workThread, std::this_thread::get_id());
}

TEST_F(PostedMessages, WhatAProcedureThrowsGoesToTheErrorReportAndLaterMessagesArrive) {
    // A reference to the fixture's list, so it shows the errors that arrive later.
    const auto& errors = collectErrors();
    // Kind 1 throws an exception, kind 2 an int, and kind 3 goes on to the default procedure to
    // show that delivery continues after both.
    RecordingWindow window([](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == completion && wParam == 1) {
            throw std::runtime_error("reply lost");
        }
        if (message == completion && wParam == 2) {
            throw 42;
        }
        return std::nullopt;
    });
    ASSERT_NE(window.handle(), nullptr);
    for (WPARAM kind : {1, 2, 3}) {
        ASSERT_EQ(PostMessageA(window.handle(), completion, kind, 0), TRUE);
    }
    ASSERT_TRUE(platform::postToLoop([] { throw std::logic_error("posted work failed"); }));
    // The failing work was posted last, so by its error, the third, the three messages before it
    // have had their turn.
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return errors.size() == 3; }, patience));
    EXPECT_EQ(errors, (std::vector<std::string>{"reply lost", "int 42", "posted work failed"}));
    // The recording procedure logs a message before it calls the handler, so the two that threw
    // are counted as well.
    EXPECT_EQ(window.log.countOf(completion), 3u);
}

TEST_F(PostedMessages, AFailingErrorReportDoesNotStopTheLoop) {
    // The first work fails and then its report fails too. Only if both are contained does the
    // second work get to run.
    platform::setErrorReport([](std::exception_ptr) { throw std::runtime_error("report broke"); });
    bool laterWorkRan = false;
    ASSERT_TRUE(platform::postToLoop([] { throw std::runtime_error("first"); }));
    ASSERT_TRUE(platform::postToLoop([&] { laterWorkRan = true; }));
    EXPECT_TRUE(testsupport::RunEventsUntil([&] { return laterWorkRan; }, patience));
}

} // namespace
