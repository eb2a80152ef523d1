// The first characters of a text, LeftStr, on any bytes and any count.
//
// Properties:
// - the result is the start of the text, empty for a count of 0 or less, and never ends
//   inside a character (the byte after it is no UTF-8 continuation byte);
// - a larger count never gives less, and taking the same count again changes nothing;
// - on valid UTF-8 the result is the first `count` characters as the C library's UTF-8
//   decoder reads them (all of them when there are fewer).
//
// Input, from the front: the count (4 bytes, signed, big-endian), then the text.
#include "StrUtils.hpp"

#include <climits>
#include <clocale>
#include <cuchar>
#include <optional>
#include <vector>

#include "FuzzInput.h"

namespace {

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// Where each character begins, by the C library's decoder; nothing for text that is not
// valid UTF-8.
std::optional<std::vector<std::size_t>> characterStarts(const String& text) {
    std::vector<std::size_t> starts;
    std::mbstate_t state{};
    for (std::size_t at = 0; at < text.size();) {
        char32_t character = 0;
        const std::size_t length =
            std::mbrtoc32(&character, text.data() + at, text.size() - at, &state);
        if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2))
            return std::nullopt;
        starts.push_back(at);
        at += length == 0 ? 1 : length; // 0: a null character, one byte
    }
    return starts;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        fuzzing::fail("setlocale(LC_CTYPE, \"C.UTF-8\")", __FILE__, __LINE__);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputReader input(data, size);
    const int count = static_cast<int>(input.u32());
    const std::span<const std::byte> bytes = input.rest();
    const String text(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    const String left = LeftStr(text, count);
    FUZZ_CHECK(text.starts_with(left));
    FUZZ_CHECK(count > 0 || left.empty());
    // A stray continuation byte at the very start is a character of its own.
    FUZZ_CHECK(left.empty() || left.size() == text.size() || !isContinuation(text[left.size()]));
    FUZZ_CHECK(LeftStr(left, count) == left);
    if (count < INT_MAX)
        FUZZ_CHECK(LeftStr(text, count + 1).starts_with(left));

    if (const auto starts = characterStarts(text)) {
        const std::size_t wanted = count <= 0 ? 0 : static_cast<std::size_t>(count);
        const std::size_t end = wanted < starts->size() ? (*starts)[wanted] : text.size();
        FUZZ_CHECK(left.size() == end);
    }
    return 0;
}
