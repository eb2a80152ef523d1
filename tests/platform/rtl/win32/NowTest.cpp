// The clock against the system's own local time, Win32 side. The test runs in a time zone
// that is neither whole hours from UTC nor the machine's (UTC+5:45, see CMakeLists.txt).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "SysUtils.hpp"
#include "windows.h"

namespace {

// A system time as milliseconds of its own calendar since 1601-01-01.
std::int64_t millisecondsOf(const SYSTEMTIME& time) {
    FILETIME count;
    SystemTimeToFileTime(&time, &count);
    return ((static_cast<std::int64_t>(count.dwHighDateTime) << 32) | count.dwLowDateTime) / 10'000;
}

// TDateTime counts days from 1899-12-30, 109205 days after 1601-01-01.
std::int64_t millisecondsOf(TDateTime value) {
    return std::llround((value + 109'205.0) * 86'400'000.0);
}

} // namespace

TEST(Now, IsTheSystemsLocalDateAndTime) {
    SYSTEMTIME before, after, utc;
    GetLocalTime(&before);
    GetSystemTime(&utc);
    const TDateTime now = Now();
    GetLocalTime(&after);
    // To the millisecond, between two readings of the system's local time.
    EXPECT_GE(millisecondsOf(now), millisecondsOf(before));
    EXPECT_LE(millisecondsOf(now), millisecondsOf(after));

    // Local time, not UTC: the zone's offset lies between them.
    const std::int64_t offset = millisecondsOf(now) - millisecondsOf(utc);
    EXPECT_NEAR(static_cast<double>(offset), (5 * 60 + 45) * 60'000.0, 2000.0);
}
