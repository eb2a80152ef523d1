// What the Windows tests share when they run under Wine from scripts/build-windows: whether
// they run inside the network namespace that the script makes for them, skipping (or under
// CI=true failing) without it, and turning the thread's message loop.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace winetest {

bool failInsteadOfSkip();

// Empty inside the tests' own network namespace (loopback only), else why not.
std::string privateNetwork();

// Empty when there is a display (the hidden windows of components need one), else why not.
std::string display();

// Dispatches this thread's messages until done() is true (checked first, then after each
// message) or the timeout passes. True when done() became true.
bool runMessagesUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

} // namespace winetest

// Skips the test with the reason when there is one; under CI=true fails instead.
#define WINETEST_REQUIRE(reasonExpr)                                                               \
    do {                                                                                           \
        const std::string winetestReason_ = (reasonExpr);                                          \
        if (!winetestReason_.empty()) {                                                            \
            if (::winetest::failInsteadOfSkip())                                                   \
                FAIL() << winetestReason_;                                                         \
            GTEST_SKIP() << winetestReason_;                                                       \
        }                                                                                          \
    } while (false)
