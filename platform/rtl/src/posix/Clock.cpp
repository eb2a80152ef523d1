// The clock, POSIX side: the real-time clock and the time zone's offset at that instant.
#include <cstdint>
#include <ctime>

#include "LocalClock.h"
#include "SysUtils.hpp"

TDateTime Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return DateTimeOfLocalMilliseconds(
        (static_cast<std::int64_t>(now.tv_sec) + local.tm_gmtoff) * 1000 + now.tv_nsec / 1'000'000);
}
