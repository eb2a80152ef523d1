#include "SysUtils.hpp"

#include "LocalClock.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

String Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    String text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}

namespace {

std::optional<int> digitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    if (value < 0 || value >= base)
        return std::nullopt;
    return value;
}

std::optional<int> parseInteger(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    // The magnitude of INT_MIN is one more than INT_MAX: accumulate in 64 bits and check the
    // bound as each digit arrives, so long texts cannot overflow.
    const std::int64_t limit = negative
                                   ? -static_cast<std::int64_t>(std::numeric_limits<int>::min())
                                   : std::numeric_limits<int>::max();
    std::int64_t magnitude = 0;
    for (const char c : text) {
        const std::optional<int> digit = digitValue(c, base);
        if (!digit)
            return std::nullopt;
        magnitude = magnitude * base + *digit;
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

constexpr std::int64_t kMillisecondsPerDay = 24 * 60 * 60 * 1000;
// Days from 1899-12-30, where TDateTime counts from, to 1970-01-01.
constexpr std::int64_t kUnixEpochDay = 25569;

} // namespace

int StrToInt(const String& S) {
    if (const std::optional<int> value = parseInteger(S))
        return *value;
    // Joined rather than formatted: "%s" would stop the quoted text at a null character.
    throw EConvertError("'" + S + "' is not a valid integer value");
}

String IntToStr(int Value) {
    return std::to_string(Value);
}

String UIntToStr(unsigned Value) {
    return std::to_string(Value);
}

TDateTime DateTimeOfLocalMilliseconds(std::int64_t localMilliseconds) {
    // The floor division keeps the time of day positive for instants before 1970.
    std::int64_t day = localMilliseconds / kMillisecondsPerDay;
    std::int64_t millisecondOfDay = localMilliseconds % kMillisecondsPerDay;
    if (millisecondOfDay < 0) {
        millisecondOfDay += kMillisecondsPerDay;
        --day;
    }
    // Whole days and the fraction added once: a single rounding, which DecodeTime undoes.
    return static_cast<double>(day + kUnixEpochDay) +
           static_cast<double>(millisecondOfDay) / static_cast<double>(kMillisecondsPerDay);
}

void DecodeTime(TDateTime DateTime, WORD& Hour, WORD& Min, WORD& Sec, WORD& MSec) {
    // The fraction taken apart from the whole days is exact; rounding it to milliseconds
    // before splitting keeps 0.999999 of a second from turning into 999 ms and 60 seconds.
    const double magnitude = std::fabs(DateTime);
    const double fraction = std::isfinite(magnitude) ? magnitude - std::floor(magnitude) : 0.0;
    const auto milliseconds =
        std::llround(fraction * static_cast<double>(kMillisecondsPerDay)) % kMillisecondsPerDay;
    Hour = static_cast<WORD>(milliseconds / 3'600'000);
    Min = static_cast<WORD>(milliseconds / 60'000 % 60);
    Sec = static_cast<WORD>(milliseconds / 1000 % 60);
    MSec = static_cast<WORD>(milliseconds % 1000);
}
