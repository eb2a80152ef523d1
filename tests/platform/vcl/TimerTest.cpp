// The timer's countdown rules, measured with wide margins: only the order of events is
// asserted, never speed.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Dialogs.hpp"
#include "EventLoopTesting.h"
#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "Requirement.h"
#include "SysUtils.hpp"
#include "VclProbe.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Records each tick's sender and time, then lets a test act from inside the handler. It derives
// from TObject so that Tick can be bound as a TNotifyEvent.
struct TickLog : TObject {
    void Tick(TObject* sender) {
        senders.push_back(sender);
        ticks.push_back(Elapsed());
        // The hook runs after the tick is recorded, so inside it ticks.size() already counts the
        // current tick: the first call sees 1.
        if (onTick)
            onTick();
    }
    // Milliseconds since the log was made.
    long long Elapsed() const {
        return std::chrono::duration_cast<milliseconds>(Clock::now() - made).count();
    }
    // The steady clock never jumps back, so differences between recorded times stay meaningful
    // even if the system time is changed.
    const Clock::time_point made = Clock::now();
    std::vector<TObject*> senders;
    std::vector<long long> ticks; // milliseconds since the log was made
    std::function<void()> onTick;
};

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_OR_SKIP(vclprobe::PrepareApplication());
        timer = std::make_unique<TTimer>(nullptr);
        // A new timer is already enabled. It is stopped here so that each test sets its interval
        // first and knows the moment at which the countdown begins.
        timer->SetEnabled(false);
        timer->OnTimer = TNotifyEvent(&log, &TickLog::Tick);
    }

    // Runs the event loop until the log holds `count` ticks in all, not `count` further ones;
    // false when the time runs out first.
    bool WaitForTicks(std::size_t count, int timeoutMs = 10000) {
        return testsupport::RunEventsUntil([&] { return log.ticks.size() >= count; },
                                           milliseconds(timeoutMs));
    }

    // Declared before the timer, which is therefore destroyed first: the log its handler points to
    // outlives it.
    TickLog log;
    std::unique_ptr<TTimer> timer;
};

} // namespace

TEST_F(TimerTest, StartsEnabledWithAnIntervalOfASecond) {
    // A timer of its own, because SetUp has already changed the fixture's.
    TTimer fresh(nullptr);
    EXPECT_TRUE(fresh.Enabled());
    EXPECT_EQ(fresh.Interval(), 1000u);
}

TEST_F(TimerTest, FirstTickComesAWholeIntervalAfterEnablingAndNamesTheTimer) {
    timer->SetInterval(300);
    // Read before enabling, so the measured gap can only come out longer than the real countdown,
    // never shorter.
    const long long enabledAt = log.Elapsed();
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitForTicks(2));
    EXPECT_GE(log.ticks[0] - enabledAt, 299);
    // Half the interval is enough here: a first tick delivered late brings the second one closer
    // to it.
    EXPECT_GE(log.ticks[1] - log.ticks[0], 150); // and it goes on ticking
    EXPECT_EQ(log.senders[0], timer.get());
}

struct Touch {
    const char* what;
    std::function<void(TTimer&)> touch;
    unsigned intervalAfter; // the countdown restarts with this interval; 0: it goes on
};

void PrintTo(const Touch& c, std::ostream* out) {
    *out << c.what;
}

class TimerTouchTest : public TimerTest, public ::testing::WithParamInterface<Touch> {};

// Interval 1000, touched at about 500: a countdown that goes on ticks near 1000, a restarted
// one a whole interval after the touch (1500 or later).
TEST_P(TimerTouchTest, RestartsTheCountdownOnlyForARealChange) {
    constexpr unsigned interval = 1000;
    timer->SetInterval(interval);
    timer->SetEnabled(true);
    long long touchedAt = -1;
    testsupport::RunEventsFor(milliseconds(500));
    // On a stalled machine the tick may already have come. The touch is then left out, touchedAt
    // stays -1, and the assertion below reports the lost race instead of a misleading time.
    if (log.ticks.empty()) {
        touchedAt = log.Elapsed();
        GetParam().touch(*timer);
    }
    ASSERT_TRUE(WaitForTicks(1));
    ASSERT_GE(touchedAt, 0) << "the tick came before the touch";
    const long long first = log.ticks[0];
    // Touched at 500, a change to 700 may tick from 1199 on. An unbroken countdown must tick
    // before 500 + 1000 - 250 = 1250, which lies between its due time of 1000 and the 1500 of a
    // restarted one.
    if (GetParam().intervalAfter != 0)
        EXPECT_GE(first, touchedAt + GetParam().intervalAfter - 1);
    else
        EXPECT_LT(first, touchedAt + interval - 250);
}

// Setting a property to the value it already has must not disturb the countdown; a new interval,
// or switching off and on, starts it afresh.
INSTANTIATE_TEST_SUITE_P(
    Touches, TimerTouchTest,
    ::testing::Values(Touch{"SameInterval", [](TTimer& t) { t.SetInterval(1000); }, 0},
                      Touch{"EnableWhenEnabled", [](TTimer& t) { t.SetEnabled(true); }, 0},
                      Touch{"ChangedInterval", [](TTimer& t) { t.SetInterval(700); }, 700},
                      Touch{"DisableThenEnable",
                            [](TTimer& t) {
                                // No events run between the two calls, so the restart has to come
                                // from the calls themselves.
                                t.SetEnabled(false);
                                t.SetEnabled(true);
                            },
                            1000}),
    [](const ::testing::TestParamInfo<Touch>& info) { return info.param.what; });

TEST_F(TimerTest, IntervalZeroNeverTicksUntilGivenAnInterval) {
    timer->SetInterval(0);
    timer->SetEnabled(true);
    // Far longer than the 100 used below, so a timer that took 0 for "as fast as possible" would
    // have ticked by now.
    testsupport::RunEventsFor(milliseconds(400));
    EXPECT_TRUE(log.ticks.empty());
    timer->SetInterval(100); // still enabled: now it counts down
    EXPECT_TRUE(WaitForTicks(1));
}

TEST_F(TimerTest, ADisabledTimerStopsTicking) {
    timer->SetInterval(50);
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitForTicks(1));
    timer->SetEnabled(false);
    // Counted after disabling, so that ticks which came before it do not matter; the 300 that
    // follow are six intervals.
    const std::size_t ticked = log.ticks.size();
    testsupport::RunEventsFor(milliseconds(300));
    EXPECT_EQ(log.ticks.size(), ticked);
}

TEST_F(TimerTest, AHandlerBlockingForThreeIntervalsIsFollowedByOneTickNotThree) {
    timer->SetInterval(200);
    log.onTick = [&] {
        // Only the first tick blocks. Its 700 milliseconds cover three whole intervals of 200, and
        // the later ticks show what became of them.
        if (log.ticks.size() == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
    };
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitForTicks(3));
    // Missed ticks piled up would come back to back after the block.
    EXPECT_GE(log.ticks[2] - log.ticks[1], 100);
}

TEST_F(TimerTest, TicksFallingDueWhileItsMessageBoxIsOpenAreDropped) {
    timer->SetInterval(100);
    std::size_t ticksWhileOpen = 0;
    vclprobe::SeenBox box;
    log.onTick = [&] {
        // Later ticks must not open a box of their own, as nothing would be waiting to close it.
        if (log.ticks.size() != 1)
            return;
        // Arranged before ShowMessage, which does not return until the box is closed. The count is
        // taken while the box is still open, so it holds just the ticks that came by then.
        vclprobe::CloseNextMessageBox(box, 550, [&] { ticksWhileOpen = log.ticks.size(); });
        ShowMessage("tick");
    };
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitForTicks(3));
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(ticksWhileOpen, 1u);              // five fell due meanwhile
    EXPECT_GE(log.ticks[2] - log.ticks[1], 50); // none of them kept for later
}

TEST_F(TimerTest, AnErrorInTheHandlerShowsTheErrorBoxAndTheTimerGoesOn) {
    timer->SetInterval(100);
    std::size_t ticksWhileOpen = 0;
    vclprobe::SeenBox box;
    log.onTick = [&] {
        if (log.ticks.size() != 1)
            return;
        // The closing is arranged before the throw, since nothing after the throw runs and the
        // error box opens only once the handler has been left.
        vclprobe::CloseNextMessageBox(box, 450, [&] { ticksWhileOpen = log.ticks.size(); });
        throw Exception("The tick failed");
    };
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitForTicks(3));
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.title, Application->Title());
    EXPECT_EQ(box.text, "The tick failed."); // the full stop added
    EXPECT_EQ(box.icon, vclprobe::SeenBox::Icon::Error);
    EXPECT_EQ(box.buttonCount, 1);
    // Four intervals fall due in the 450 milliseconds, and none may tick while the error box is
    // open.
    EXPECT_EQ(ticksWhileOpen, 1u);
}

TEST_F(TimerTest, AHandlerMayDestroyItsOwnTimer) {
    // Made without an owner, so the delete in the handler is the only one. The fixture's own timer
    // stays disabled and adds no ticks to the log.
    auto* own = new TTimer(nullptr);
    own->SetInterval(20);
    own->OnTimer = TNotifyEvent(&log, &TickLog::Tick);
    log.onTick = [&] { delete own; };
    ASSERT_TRUE(WaitForTicks(1));
    // Five more intervals, in which a countdown that survived its timer would show itself.
    testsupport::RunEventsFor(milliseconds(100));
    EXPECT_EQ(log.ticks.size(), 1u);
}
