// Turning the application's event loop from a test. The test program's main() (in the same
// library) makes the application object before any test runs; call these on the main thread.
#pragma once

#include <chrono>
#include <functional>

// Processes events until done() is true (checked first, then after each batch of events) or
// the timeout passes. True when done() became true.
bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
