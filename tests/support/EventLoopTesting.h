// Turning the back end's event loop from a test (Qt's on Linux, the thread's messages on
// Windows). Call it on the thread whose events are to run; on Linux the application object
// exists already.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Runs events until done() is true (checked first, then after each batch of events) or the
// timeout passes. True when done() became true.
bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Runs events for the whole time given.
inline void RunEventsFor(std::chrono::milliseconds time) {
    RunEventsUntil([] { return false; }, time);
}

} // namespace testsupport
