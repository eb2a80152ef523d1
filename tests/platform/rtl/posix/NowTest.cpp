// The clock against the system's own local time, POSIX side.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "DecodedTime.h"
#include "SysUtils.hpp"

namespace {

// The clock Now() reads. std::time() may read the kernel's coarse clock, which can be a
// moment ahead of this one at a second's turn.
std::time_t realTimeSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

} // namespace

TEST(Now, IsTheLocalDateAndTime) {
    const std::time_t before = realTimeSeconds();
    const TDateTime now = Now();
    const std::time_t after = realTimeSeconds();

    tm local{};
    localtime_r(&before, &local);
    const double localDays =
        std::floor(static_cast<double>(before + local.tm_gmtoff) / 86400.0) + 25569.0;
    const long localSecondOfDay = (local.tm_hour * 60 + local.tm_min) * 60L + local.tm_sec;

    const DecodedTime t = decode(now);
    const long secondOfDay = (t.hour * 60 + t.minute) * 60L + t.second;
    const long elapsed = static_cast<long>(after - before);
    if (std::floor(now) == localDays) {
        EXPECT_GE(secondOfDay, localSecondOfDay);
        EXPECT_LE(secondOfDay, localSecondOfDay + elapsed);
    } else {
        // The day turned between the two readings.
        EXPECT_EQ(std::floor(now), localDays + 1);
        EXPECT_LE(secondOfDay, elapsed);
    }
}
