/*
 * One layout pass computes each region's offset and the total size, and both the size query and
 * the packing rely on it, so the two agree for the same record. Packing compares that total with
 * the caller's room before its first write, then fills the regions through running offsets for
 * pointers, addresses and strings. The stored pointers are absolute, so a packed entry holds only
 * at the place where it was packed: copying its bytes elsewhere leaves them pointing into the old
 * buffer.
 */
#include "HostEntryPacking.h"

#include "winsock.h"

#include <cstring>

namespace winsock {
namespace {

constexpr std::size_t addressLength = 4;

// Rounds up through integer division: offset 13 at alignment 8 gives 20 / 8 * 8 = 16, while 16
// stays 16.
constexpr std::size_t alignedUp(std::size_t offset, std::size_t alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

// Offsets from the buffer's start of each part of the packed entry.
struct Layout {
    std::size_t aliasList;
    std::size_t addressList;
    std::size_t addresses;
    std::size_t strings;
    std::size_t end;
};

Layout layoutOf(const HostRecord& record) {
    Layout layout{};
    layout.aliasList = alignedUp(sizeof(hostent), alignof(char*));
    // The extra slot holds the null that ends the list. With 8-byte pointers, one alias takes 16
    // bytes and two addresses take 24.
    layout.addressList = layout.aliasList + (record.aliases.size() + 1) * sizeof(char*);
    layout.addresses = layout.addressList + (record.addresses.size() + 1) * sizeof(char*);
    layout.strings = layout.addresses + record.addresses.size() * addressLength;
    layout.end = layout.strings + record.officialName.size() + 1;
    for (const std::string& alias : record.aliases) {
        layout.end += alias.size() + 1;
    }
    return layout;
}

void putPointer(char* buffer, std::size_t& offset, char* pointer) {
    std::memcpy(buffer + offset, &pointer, sizeof pointer);
    offset += sizeof pointer;
}

// Copies the text with its terminator at offset, which moves past it; returns where it lies.
char* putString(char* buffer, std::size_t& offset, const std::string& text) {
    char* const placed = buffer + offset;
    std::memcpy(placed, text.c_str(), text.size() + 1);
    offset += text.size() + 1;
    return placed;
}

} // namespace

std::size_t packedHostEntrySize(const HostRecord& record) {
    return layoutOf(record).end;
}

std::size_t packHostEntry(const HostRecord& record, char* buffer, std::size_t size) {
    const Layout layout = layoutOf(record);
    if (buffer == nullptr || size < layout.end) {
        return layout.end;
    }
    std::size_t stringAt = layout.strings;
    hostent entry{};
    entry.h_name = putString(buffer, stringAt, record.officialName);
    entry.h_aliases = reinterpret_cast<char**>(buffer + layout.aliasList);
    entry.h_addrtype = AF_INET;
    entry.h_length = static_cast<short>(addressLength);
    entry.h_addr_list = reinterpret_cast<char**>(buffer + layout.addressList);
    std::memcpy(buffer, &entry, sizeof entry);

    // Runs through both lists without a reset: once the aliases' null is written it equals
    // layout.addressList, so this order must match layoutOf.
    std::size_t pointerAt = layout.aliasList;
    for (const std::string& alias : record.aliases) {
        putPointer(buffer, pointerAt, putString(buffer, stringAt, alias));
    }
    putPointer(buffer, pointerAt, nullptr);

    std::size_t addressAt = layout.addresses;
    for (const std::uint32_t address : record.addresses) {
        putPointer(buffer, pointerAt, buffer + addressAt);
        std::memcpy(buffer + addressAt, &address, addressLength);
        addressAt += addressLength;
    }
    putPointer(buffer, pointerAt, nullptr);
    return layout.end;
}

} // namespace winsock
