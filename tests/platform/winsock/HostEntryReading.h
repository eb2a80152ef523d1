// Reads a host entry out of a lookup's buffer the careful way: bytewise (the buffer may start
// anywhere), and checking that everything the entry points to lies inside the buffer.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ReadEntry {
    std::string name;
    std::vector<std::string> aliases;
    std::vector<std::uint32_t> addresses; // network byte order
    short addressType = 0;
    short addressLength = 0;
};

// Fails, saying what lies outside, when a pointer or string of the entry leaves
// [buffer, buffer + size).
testing::AssertionResult readEntryInside(const char* buffer, std::size_t size, ReadEntry& out);

// The bytes of a network-order address, in order: {127, 0, 0, 1} for loopback.
using AddressBytes = std::array<unsigned, 4>;
AddressBytes bytesOf(std::uint32_t networkOrder);
std::uint32_t addressOf(const AddressBytes& bytes);
