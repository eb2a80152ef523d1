// Dotted IPv4 address text, both ways. Addresses are in network byte order: their bytes in
// memory are the parts in the order they are written.
#pragma once

#include <array>
#include <cstdint>

namespace winsock {

inline constexpr std::uint32_t noAddress = 0xffffffff;

// The address of text in the forms a.b.c.d, a.b.c (c 16 bits), a.b (b 24 bits) and a (32 bits),
// each part decimal, octal (leading 0) or hexadecimal (leading 0x or 0X). The text ends at its
// terminator or at the first blank (space, tab, line break), and whatever follows a blank is
// ignored: "1.2.3.4 abc" is 1.2.3.4, as the system's own parser has it, but "1.2.3.4abc" and
// " 1.2.3.4" are no address. noAddress for no address, which 255.255.255.255 also gives.
std::uint32_t parseDottedAddress(const char* text);

// "a.b.c.d" with its terminator.
using DottedText = std::array<char, 16>;
DottedText formatDottedAddress(std::uint32_t networkOrder);

} // namespace winsock
