// A host record packed into a caller's buffer as the platform's host entry: the entry at the
// start, then its alias pointer list, its address pointer list, the 4-byte addresses and the
// strings, every pointer pointing inside the same buffer. The buffer's start may have any
// alignment (everything is written bytewise); the pointer lists lie at pointer-aligned offsets
// from it, so a suitably aligned buffer can be read as an entry directly.
#pragma once

#include "Resolver.h"

#include <cstddef>

namespace winsock {

// The bytes the packed entry takes.
std::size_t packedHostEntrySize(const HostRecord& record);

// Packs the record when it fits in size bytes and writes nothing otherwise. Returns the bytes
// needed either way.
std::size_t packHostEntry(const HostRecord& record, char* buffer, std::size_t size);

} // namespace winsock
