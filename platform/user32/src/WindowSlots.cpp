/*
 * Each slot access goes through one bounds check before it copies bytes to or from a single buffer
 * sized at construction.
 */
#include "WindowSlots.h"

#include <cstring>

namespace user32 {

WindowSlots::WindowSlots(std::size_t byteCount) : bytes_(byteCount) {}

bool WindowSlots::fits(int byteIndex, std::size_t width) const {
    // The width test comes first so the unsigned subtraction cannot wrap: with 4 bytes and width
    // 8, 4 - 8 would give a huge limit.
    return byteIndex >= 0 && width <= bytes_.size() &&
           static_cast<std::size_t>(byteIndex) <= bytes_.size() - width;
}

template <typename Value>
std::optional<Value> WindowSlots::read(int byteIndex) const {
    if (!fits(byteIndex, sizeof(Value))) {
        return std::nullopt;
    }
    // Slots may sit at any byte offset, so they are copied rather than dereferenced.
    Value value;
    std::memcpy(&value, bytes_.data() + byteIndex, sizeof(Value));
    return value;
}

template <typename Value>
std::optional<Value> WindowSlots::exchange(int byteIndex, Value value) {
    // This read also does the bounds check for the write below.
    const std::optional<Value> previous = read<Value>(byteIndex);
    if (previous) {
        std::memcpy(bytes_.data() + byteIndex, &value, sizeof(Value));
    }
    return previous;
}

// The template bodies are visible only here, so callers elsewhere can link only the types
// instantiated below.
template std::optional<LONG> WindowSlots::read<LONG>(int) const;
template std::optional<LONG_PTR> WindowSlots::read<LONG_PTR>(int) const;
template std::optional<LONG> WindowSlots::exchange<LONG>(int, LONG);
template std::optional<LONG_PTR> WindowSlots::exchange<LONG_PTR>(int, LONG_PTR);

} // namespace user32
