/*
 * Turns a packed hostent into plain C++ values, checking each pointer against the buffer's bounds
 * before reading through it. readEntryInside copies out the fixed part, then follows the name, the
 * alias list and the address list through a BoundedReader, and stops at the first one that leaves
 * the buffer. bytesOf and addressOf convert between a network-order address and its four bytes by
 * copying memory, so the result does not depend on the host's byte order.
 */
#include "HostEntryReading.h"

// Only for the entry's layout; this file includes no system socket header.
#include <winsock.h>

#include <cstring>

namespace {

// Views the half-open range [begin_, end_) without owning it, so the buffer must outlive the
// reader.
class BoundedReader {
public:
    BoundedReader(const char* buffer, std::size_t size) : begin_(buffer), end_(buffer + size) {}

    bool holds(const char* at, std::size_t length) const {
        // The length is compared with what remains, not added to the pointer, so a huge length
        // cannot overflow. In a 10-byte buffer, 4 bytes at offset 8 fail because only 2 remain.
        return at >= begin_ && at <= end_ && length <= static_cast<std::size_t>(end_ - at);
    }

    // The string at, when it and its terminator lie inside.
    bool readString(const char* at, std::string& out) const {
        // Proves that at lies inside before the distance to end_ is used as the search limit for
        // the terminator.
        if (!holds(at, 1)) {
            return false;
        }
        const void* terminator = std::memchr(at, '\0', static_cast<std::size_t>(end_ - at));
        if (terminator == nullptr) {
            return false;
        }
        out.assign(at, static_cast<const char*>(terminator));
        return true;
    }

    // The pointers of a null-terminated list, each copied out bytewise.
    bool readList(char** list, std::vector<char*>& out) const {
        const char* at = reinterpret_cast<const char*>(list);
        for (;;) {
            char* element = nullptr;
            // Each slot is checked before it is read, the closing null included, so a list without
            // a terminator ends in false at the buffer's end.
            if (!holds(at, sizeof element)) {
                return false;
            }
            std::memcpy(&element, at, sizeof element);
            if (element == nullptr) {
                return true;
            }
            out.push_back(element);
            at += sizeof element;
        }
    }

private:
    const char* begin_;
    const char* end_;
};

} // namespace

testing::AssertionResult readEntryInside(const char* buffer, std::size_t size, ReadEntry& out) {
    const BoundedReader reader(buffer, size);
    if (!reader.holds(buffer, sizeof(hostent))) {
        return testing::AssertionFailure() << "the buffer cannot hold an entry";
    }
    hostent entry{};
    std::memcpy(&entry, buffer, sizeof entry);
    // Drops what an earlier read left in out. After a failure it holds the parts read up to that
    // point.
    out = ReadEntry{};
    out.addressType = entry.h_addrtype;
    out.addressLength = entry.h_length;
    if (!reader.readString(entry.h_name, out.name)) {
        return testing::AssertionFailure() << "the name lies outside";
    }
    std::vector<char*> aliases;
    if (!reader.readList(entry.h_aliases, aliases)) {
        return testing::AssertionFailure() << "the alias list lies outside";
    }
    for (const char* alias : aliases) {
        if (!reader.readString(alias, out.aliases.emplace_back())) {
            return testing::AssertionFailure() << "an alias lies outside";
        }
    }
    std::vector<char*> addresses;
    if (!reader.readList(entry.h_addr_list, addresses)) {
        return testing::AssertionFailure() << "the address list lies outside";
    }
    for (const char* address : addresses) {
        // Four bytes are read whatever h_length says; callers compare addressLength themselves.
        if (!reader.holds(address, 4)) {
            return testing::AssertionFailure() << "an address lies outside";
        }
        std::uint32_t networkOrder = 0;
        std::memcpy(&networkOrder, address, 4);
        out.addresses.push_back(networkOrder);
    }
    return testing::AssertionSuccess();
}

AddressBytes bytesOf(std::uint32_t networkOrder) {
    unsigned char bytes[4];
    std::memcpy(bytes, &networkOrder, 4);
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

// The bytes keep their order in memory: {192, 0, 2, 1} is stored as C0 00 02 01, which a
// little-endian host reads as 0x010200C0.
std::uint32_t addressOf(const AddressBytes& bytes) {
    const unsigned char raw[4] = {
        static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]),
        static_cast<unsigned char>(bytes[2]), static_cast<unsigned char>(bytes[3])};
    std::uint32_t networkOrder = 0;
    std::memcpy(&networkOrder, raw, 4);
    return networkOrder;
}
