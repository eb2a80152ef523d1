// A window's extra bytes, read and written as slots of 32 bits or of a pointer's width at any
// byte offset where the slot fits.
#pragma once

#include "windef.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace user32 {

class WindowSlots {
public:
    // All bytes start at zero.
    explicit WindowSlots(std::size_t byteCount);

    // Value is LONG or LONG_PTR. Empty when the slot at byteIndex does not fit in the bytes
    // (a negative index never does).
    template <typename Value>
    std::optional<Value> read(int byteIndex) const;

    // Stores the value and returns the slot's previous one; empty, storing nothing, when the
    // slot does not fit.
    template <typename Value>
    std::optional<Value> exchange(int byteIndex, Value value);

private:
    bool fits(int byteIndex, std::size_t width) const;

    std::vector<std::byte> bytes_;
};

} // namespace user32
