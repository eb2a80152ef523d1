// Packing a host record into a caller's buffer as the platform's host entry.
#include <winsock.h>

#include "HostEntryPacking.h"
#include "HostEntryReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using winsock::HostRecord;
using winsock::packedHostEntrySize;
using winsock::packHostEntry;

// Fills buffers before packing, so that a byte written where none should be shows up as a changed
// value.
constexpr char canary = '\x5a';

HostRecord typicalRecord() {
    return {"host.example.test",
            {"www.example.test", "alias"},
            {addressOf({192, 0, 2, 1}), addressOf({198, 51, 100, 7})}};
}

// Aliases and addresses must match in order as well as in content. The type and length are
// expected to be AF_INET and 4 even for a record without any addresses.
void expectSameRecord(const ReadEntry& entry, const HostRecord& record) {
    EXPECT_EQ(entry.name, record.officialName);
    EXPECT_EQ(entry.aliases, record.aliases);
    EXPECT_EQ(entry.addresses, record.addresses);
    EXPECT_EQ(entry.addressType, AF_INET);
    EXPECT_EQ(entry.addressLength, 4);
}

TEST(HostEntryPacking, EverythingLiesInsideTheNeededLength) {
    // The records cover both lists filled, no aliases, everything empty, and an empty alias
    // between two others, which must not be taken for the end of the list.
    const HostRecord records[] = {
        typicalRecord(),
        {"solo", {}, {addressOf({127, 0, 0, 1})}},
        {"", {}, {}},
        {"many", {"a", "", "ccc"}, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const HostRecord& record : records) {
        SCOPED_TRACE(record.officialName);
        const std::size_t needed = packedHostEntrySize(record);
        // Exactly the needed length, in storage of that size only, so that ASan sees any
        // write beyond it.
        std::vector<char> buffer(needed, canary);
        ASSERT_EQ(packHostEntry(record, buffer.data(), buffer.size()), needed);
        ReadEntry entry;
        ASSERT_TRUE(readEntryInside(buffer.data(), needed, entry));
        expectSameRecord(entry, record);
        // The entry is readable in place, as the system's code reads it.
        const auto* direct = reinterpret_cast<const hostent*>(buffer.data());
        // With no addresses h_addr is the list's null terminator, so it may be read through only
        // when the record has at least one.
        if (!record.addresses.empty()) {
            std::uint32_t first = 0;
            std::memcpy(&first, direct->h_addr, 4);
            EXPECT_EQ(first, record.addresses[0]);
        }
        // The list is dereferenced as an array of char*, so it has to start on a pointer boundary,
        // whatever the lengths of the parts packed around it.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(direct->h_addr_list) % alignof(char*), 0u);
    }
}

TEST(HostEntryPacking, NeededLengthCountsEveryPart) {
    const HostRecord record = typicalRecord();
    // sizeof a literal counts its terminator, so the strings take 18 + 17 + 6 = 41 bytes.
    const std::size_t strings =
        sizeof "host.example.test" + sizeof "www.example.test" + sizeof "alias";
    // Two aliases and two addresses, each list closed by a null pointer, make six pointers: 48
    // bytes where a pointer takes 8. The 2 * 4 below is the address bytes themselves.
    const std::size_t pointers = (2 + 1 + 2 + 1) * sizeof(char*);
    EXPECT_EQ(packedHostEntrySize(record), sizeof(hostent) + pointers + 2 * 4 + strings);
}

TEST(HostEntryPacking, WritesNothingWhenItDoesNotFit) {
    const HostRecord record = typicalRecord();
    const std::size_t needed = packedHostEntrySize(record);
    // The sizes run from nothing to one byte short. The real buffer is larger than the size
    // passed, so a stray write changes a canary instead of leaving the storage. The return value
    // is the needed length in each case.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, sizeof(hostent), needed - 1}) {
        SCOPED_TRACE(size);
        std::vector<char> buffer(needed + 16, canary);
        EXPECT_EQ(packHostEntry(record, buffer.data(), size), needed);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == canary; }));
    }
    // A null buffer of size 0 works as a pure question for the needed length.
    EXPECT_EQ(packHostEntry(record, nullptr, 0), needed);
}

TEST(HostEntryPacking, WritesOnlyItsLengthOfALargerBuffer) {
    const HostRecord record = typicalRecord();
    const std::size_t needed = packedHostEntrySize(record);
    std::vector<char> buffer(MAXGETHOSTSTRUCT, canary);
    ASSERT_EQ(packHostEntry(record, buffer.data(), buffer.size()), needed);
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(needed), buffer.end(),
                            [](char c) { return c == canary; }));
}

TEST(HostEntryPacking, AnUnalignedBufferStartIsFine) {
    const HostRecord record = typicalRecord();
    const std::size_t needed = packedHostEntrySize(record);
    // The extra alignof(char*) bytes leave room for the largest shift: with an alignment of 8 the
    // shifts run from 1 to 7, and the entry still ends inside the storage.
    std::vector<char> storage(needed + alignof(char*));
    for (std::size_t shift = 1; shift < alignof(char*); ++shift) {
        SCOPED_TRACE(shift);
        char* const buffer = storage.data() + shift;
        ASSERT_EQ(packHostEntry(record, buffer, needed), needed);
        ReadEntry entry;
        // The entry is checked through the bytewise reader, since at these shifts it cannot be
        // read in place as a hostent.
        ASSERT_TRUE(readEntryInside(buffer, needed, entry));
        expectSameRecord(entry, record);
    }
}

} // namespace
