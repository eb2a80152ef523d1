#include "DottedAddress.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace winsock {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 99; // above every base
}

// One part at text, which moves past it. Empty for no number, or for one above 32 bits.
std::optional<std::uint32_t> readPart(const char*& text) {
    unsigned base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    } else if (text[0] == '0') {
        base = 8; // the leading 0 itself is a digit of it: "0" alone is zero
    }
    const char* const digits = text;
    std::uint64_t value = 0;
    for (;; ++text) {
        const auto digit = static_cast<unsigned>(digitValue(*text));
        if (digit >= 16 && (*text == '.' || *text == '\0' || isBlank(*text))) {
            break;
        }
        if (digit >= base) {
            return std::nullopt; // "08", "1a", "0xg"
        }
        value = value * base + digit;
        if (value > 0xffffffff) {
            return std::nullopt;
        }
    }
    if (text == digits) {
        return std::nullopt; // "", "0x"
    }
    return static_cast<std::uint32_t>(value);
}

std::uint32_t fromBytes(const std::array<unsigned char, 4>& bytes) {
    std::uint32_t networkOrder = 0;
    std::memcpy(&networkOrder, bytes.data(), bytes.size());
    return networkOrder;
}

} // namespace

std::uint32_t parseDottedAddress(const char* text) {
    if (text == nullptr) {
        return noAddress;
    }
    std::array<std::uint32_t, 4> parts{};
    std::size_t count = 0;
    for (;;) {
        const std::optional<std::uint32_t> part = readPart(text);
        if (!part) {
            return noAddress;
        }
        parts[count++] = *part;
        if (*text != '.') {
            break; // the end or a blank: readPart stops at nothing else
        }
        if (count == parts.size()) {
            return noAddress; // a fifth part
        }
        ++text;
    }
    // Every part but the last is one byte; the last fills the bytes that are left.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (parts[i] > 0xff) {
            return noAddress;
        }
    }
    const unsigned lastPartBits = 8 * static_cast<unsigned>(5 - count);
    if (lastPartBits < 32 && parts[count - 1] >> lastPartBits != 0) {
        return noAddress;
    }
    std::uint32_t hostOrder = parts[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i) {
        hostOrder |= parts[i] << (24 - 8 * i);
    }
    return fromBytes(
        {static_cast<unsigned char>(hostOrder >> 24), static_cast<unsigned char>(hostOrder >> 16),
         static_cast<unsigned char>(hostOrder >> 8), static_cast<unsigned char>(hostOrder)});
}

DottedText formatDottedAddress(std::uint32_t networkOrder) {
    std::array<unsigned char, 4> bytes{};
    std::memcpy(bytes.data(), &networkOrder, bytes.size());
    DottedText text{};
    std::snprintf(text.data(), text.size(), "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

} // namespace winsock
