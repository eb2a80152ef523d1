// The C library's own inet_addr, kept in a unit of its own: its declaration clashes with the
// platform's.
#pragma once

#include <cstdint>

// Network byte order; all ones for no address. The text must not be null.
std::uint32_t systemInetAddr(const char* text);
