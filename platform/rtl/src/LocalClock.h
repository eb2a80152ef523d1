// The clock's shared arithmetic; each platform reads its own local time.
#pragma once

#include <cstdint>

#include "System.hpp"

// The point in time of a local date and time given as milliseconds since 1970-01-01 00:00 of
// the same local calendar (negative before it).
TDateTime DateTimeOfLocalMilliseconds(std::int64_t localMilliseconds);
