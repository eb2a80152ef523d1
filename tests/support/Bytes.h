// Bytes that a test compares, printed in hex when the comparison fails, so that the failure
// shows both sides and where they differ (a memcmp result shows neither).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <ranges>
#include <type_traits>
#include <vector>

namespace testsupport {

struct Bytes {
    std::vector<unsigned char> values;
    bool operator==(const Bytes&) const = default;
};

// The count, then every byte in hex, in groups of sixteen.
void PrintTo(const Bytes& bytes, std::ostream* out);

Bytes BytesAt(const void* data, std::size_t size);

// The bytes of a contiguous range (a vector, an array, a string).
template <std::ranges::contiguous_range Range>
Bytes BytesOf(const Range& range) {
    return BytesAt(std::ranges::data(range),
                   std::ranges::size(range) * sizeof(std::ranges::range_value_t<Range>));
}

// The bytes of an object that is copied bytewise (a record of the platform's).
template <class Object>
requires(std::is_trivially_copyable_v<Object> && !std::ranges::contiguous_range<Object>) Bytes
    BytesOf(const Object& object) {
    return BytesAt(&object, sizeof object);
}

} // namespace testsupport
