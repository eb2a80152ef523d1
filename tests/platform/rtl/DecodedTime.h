// A time of day as DecodeTime gives it, comparable and printable in test messages.
#pragma once

#include <ostream>

#include "SysUtils.hpp"

struct DecodedTime {
    WORD hour, minute, second, millisecond;
    bool operator==(const DecodedTime&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const DecodedTime& t) {
    return out << t.hour << ':' << t.minute << ':' << t.second << '.' << t.millisecond;
}

inline DecodedTime decode(TDateTime value) {
    DecodedTime t{};
    DecodeTime(value, t.hour, t.minute, t.second, t.millisecond);
    return t;
}
