// The platform's view of its controls, for the code all platforms share.
#pragma once

#include <functional>

#include "EventLoop.h"
#include "VclWidgets.h"

// Calls the library's user code (handlers): whatever it throws goes to the application's error
// report.
inline void RunGuarded(const std::function<void()>& code) noexcept {
    platform::runGuarded(code);
}
