// The clock, Win32 side: the system's local time, which the system derives from its time zone
// settings, daylight saving included.
#include <cstdint>

#include "LocalClock.h"
#include "SysUtils.hpp"
#include "windows.h"

namespace {

// Milliseconds from 1601-01-01, where file times count from, to 1970-01-01.
constexpr std::int64_t kFileTimeEpochToUnixEpoch = 11'644'473'600'000;

} // namespace

TDateTime Now() {
    SYSTEMTIME local;
    GetLocalTime(&local);
    // The local calendar date and time as a count, without a second time zone step.
    FILETIME asCount;
    SystemTimeToFileTime(&local, &asCount);
    const std::int64_t hundredNanoseconds =
        (static_cast<std::int64_t>(asCount.dwHighDateTime) << 32) | asCount.dwLowDateTime;
    return DateTimeOfLocalMilliseconds(hundredNanoseconds / 10'000 - kFileTimeEpochToUnixEpoch);
}
