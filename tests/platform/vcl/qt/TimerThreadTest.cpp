// Qt's side of the timer: a countdown needs the thread's event dispatcher.
#include <gtest/gtest.h>

#include <thread>

#include "ExtCtrls.hpp"
#include "SysUtils.hpp"

TEST(TimerWithoutEventLoop, RaisesNotEnoughTimersWhenNoCountdownCanBeHad) {
    // A thread Qt did not start has no event dispatcher: it gets no timers.
    String message;
    std::thread worker([&] {
        try {
            TTimer timer(nullptr); // enabled, interval 1000: asks for a countdown at once
        } catch (const Exception& error) {
            message = error.Message();
        }
    });
    worker.join();
    EXPECT_EQ(message, "Not enough timers available");
}
