// What the fuzz targets share: reading their input field by field, and failing loudly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace fuzzing {

// A broken property: says which, then aborts, so that the fuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
    std::abort();
}

// Reads the input from its front, field by field, big-endian; past the end every field is 0
// and every byte run is empty. The layout of each target's input is written at its top, so
// that seeds can be made by hand.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const std::byte*>(data), size) {}

    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }

    // Four bytes as they stand, for addresses in network byte order.
    std::uint32_t rawU32() {
        std::uint32_t value = 0;
        const std::span<const std::byte> bytes = run(4);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            reinterpret_cast<std::byte*>(&value)[i] = bytes[i];
        return value;
    }

    // The next `count` bytes, or as many as are left.
    std::span<const std::byte> run(std::size_t count) {
        const std::span<const std::byte> taken =
            rest_.first(count < rest_.size() ? count : rest_.size());
        rest_ = rest_.subspan(taken.size());
        return taken;
    }

    std::span<const std::byte> rest() { return run(rest_.size()); }

    // The same, copied into storage of their own size, so that the sanitizer sees any read
    // past them.
    std::vector<std::byte> copy(std::size_t count) {
        const std::span<const std::byte> taken = run(count);
        return {taken.begin(), taken.end()};
    }
    std::vector<std::byte> copyRest() { return copy(rest_.size()); }

private:
    std::uint64_t take(std::size_t count) {
        std::uint64_t value = 0;
        for (const std::byte b : run(count))
            value = value << 8 | std::to_integer<std::uint64_t>(b);
        return value;
    }

    std::span<const std::byte> rest_;
};

} // namespace fuzzing

#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? static_cast<void>(0) : ::fuzzing::fail(#condition, __FILE__, __LINE__))
