// Number text read by StrToInt, against a small model of its rules.
//
// The model: blanks (spaces and tabs) first, then at most one sign, then decimal digits, or
// hexadecimal digits after "$", "0x" or "0X"; the signed value must fit in 32 bits. Every
// byte of the text counts, a null character too.
//
// Properties:
// - StrToInt gives the model's value where it has one;
// - elsewhere it raises EConvertError (and nothing else) whose message is
//   "'<the text>' is not a valid integer value", the whole text quoted as it was given;
// - the decimal text IntToStr writes for a value reads back as that value.
//
// Input: the text, every byte of it.
#include "SysUtils.hpp"

#include <charconv>
#include <optional>
#include <string_view>

#include "FuzzInput.h"

namespace {

std::optional<int> modelValue(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    int base = 10;
    for (const std::string_view prefix : {"$", "0x", "0X"}) {
        if (text.starts_with(prefix)) {
            base = 16;
            text.remove_prefix(prefix.size());
            break;
        }
    }
    const std::string_view digits = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    if (text.empty() || text.find_first_not_of(digits) != std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size() - 1));
    long long magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt; // too long for 64 bits, so too long for 32
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const String text(reinterpret_cast<const char*>(data), size);
    const std::optional<int> expected = modelValue(text);
    try {
        const int value = StrToInt(text);
        FUZZ_CHECK(expected && value == *expected);
        FUZZ_CHECK(StrToInt(IntToStr(value)) == value);
    } catch (const EConvertError& error) {
        FUZZ_CHECK(!expected);
        FUZZ_CHECK(error.Message() == "'" + text + "' is not a valid integer value");
    }
    return 0;
}
