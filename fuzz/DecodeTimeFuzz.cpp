// The time of day of a point in time, DecodeTime, on any value.
//
// Properties:
// - for every value, NaN and infinities included, the parts are in range (hours below 24,
//   minutes and seconds below 60, milliseconds below 1000);
// - for a finite value they make the time of day of its absolute value rounded to the nearest
//   millisecond (a half millisecond before midnight is midnight);
// - a value built as the clock builds it, whole days (up to the year 9999) plus the
//   millisecond of the day as a fraction, gives that millisecond back exactly.
//
// Input, from the front: the value's 8 bytes (a big-endian double), then a day (4 bytes) and
// a millisecond (4 bytes), each reduced into its range.
#include "SysUtils.hpp"

#include <bit>
#include <cmath>

#include "FuzzInput.h"

namespace {

constexpr long long kMillisecondsPerDay = 86'400'000;
constexpr long long kLastDay = 2'958'465; // 9999-12-31

long long decodedMillisecond(TDateTime value) {
    WORD hour = 0, minute = 0, second = 0, millisecond = 0;
    DecodeTime(value, hour, minute, second, millisecond);
    FUZZ_CHECK(hour < 24 && minute < 60 && second < 60 && millisecond < 1000);
    return ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputReader input(data, size);
    const auto value =
        std::bit_cast<double>(static_cast<std::uint64_t>(input.u32()) << 32 | input.u32());
    const long long decoded = decodedMillisecond(value);
    if (std::isfinite(value)) {
        const double magnitude = std::fabs(value);
        // The fraction is exact in a double; its product is exact enough in a long double.
        const long double exact =
            static_cast<long double>(magnitude - std::floor(magnitude)) * kMillisecondsPerDay;
        const long double distance = std::fabs(exact - static_cast<long double>(decoded));
        FUZZ_CHECK(distance <= 0.5L + 1e-6L ||
                   (decoded == 0 && kMillisecondsPerDay - exact <= 0.5L + 1e-6L));
    }

    const long long day = static_cast<long long>(input.u32()) % (kLastDay + 1);
    const long long millisecond = static_cast<long long>(input.u32()) % kMillisecondsPerDay;
    const TDateTime clock = static_cast<double>(day) + static_cast<double>(millisecond) /
                                                           static_cast<double>(kMillisecondsPerDay);
    FUZZ_CHECK(decodedMillisecond(clock) == millisecond);
    return 0;
}
