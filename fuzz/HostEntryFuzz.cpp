// Host records packed into a caller's buffer as the platform's host entry, for buffers of
// every size and start alignment.
//
// Properties:
// - the bytes needed are the same whether or not the record fits, and no fewer than its
//   strings, addresses and pointer lists take;
// - a buffer too small is left untouched, and so is everything of a larger one past the
//   needed length;
// - the packed entry, read bytewise, lies wholly inside the needed length and gives back the
//   record; its pointer lists lie at pointer-aligned offsets, and in a pointer-aligned buffer
//   the entry reads in place as the system's code reads it.
//
// Input, from the front: name length 1 byte and the name; alias count 1, then each alias's
// length 1 and text; address count 1 and 4 bytes each; then how many bytes the buffer has
// beyond the needed length (2 bytes, signed, big-endian: negative is too small) and its
// misalignment (1 byte, % 16). Strings lose their null characters: the resolver hands over C
// strings.
#include "HostEntryPacking.h"
#include "HostEntryReading.h"

#include <winsock.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"

namespace {

constexpr char kCanary = '\x5a';

std::string cString(std::span<const std::byte> bytes) {
    std::string text;
    for (const std::byte b : bytes)
        if (b != std::byte{0})
            text.push_back(static_cast<char>(b));
    return text;
}

bool untouched(const char* begin, const char* end) {
    return std::all_of(begin, end, [](char c) { return c == kCanary; });
}

// The entry read the way the system's code reads it: straight through its pointers.
void readInPlace(const char* buffer, const winsock::HostRecord& record) {
    const auto* entry = reinterpret_cast<const hostent*>(buffer);
    FUZZ_CHECK(entry->h_name == record.officialName);
    std::size_t i = 0;
    for (; entry->h_aliases[i] != nullptr; ++i)
        FUZZ_CHECK(i < record.aliases.size() && entry->h_aliases[i] == record.aliases[i]);
    FUZZ_CHECK(i == record.aliases.size());
    for (i = 0; entry->h_addr_list[i] != nullptr; ++i) {
        FUZZ_CHECK(i < record.addresses.size());
        std::uint32_t address = 0;
        std::memcpy(&address, entry->h_addr_list[i], 4);
        FUZZ_CHECK(address == record.addresses[i]);
    }
    FUZZ_CHECK(i == record.addresses.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputReader input(data, size);
    winsock::HostRecord record;
    record.officialName = cString(input.run(input.u8()));
    for (unsigned count = input.u8(); count > 0; --count)
        record.aliases.push_back(cString(input.run(input.u8())));
    for (unsigned count = input.u8(); count > 0; --count)
        record.addresses.push_back(input.rawU32());
    const auto spare = static_cast<std::int16_t>(input.u16());
    const std::size_t shift = input.u8() % 16;

    const std::size_t needed = winsock::packedHostEntrySize(record);
    std::size_t least = (record.aliases.size() + 1 + record.addresses.size() + 1) * sizeof(char*) +
                        record.addresses.size() * 4 + sizeof(hostent) + record.officialName.size() +
                        1;
    for (const std::string& alias : record.aliases)
        least += alias.size() + 1;
    FUZZ_CHECK(needed >= least && needed < least + alignof(char*));
    FUZZ_CHECK(winsock::packHostEntry(record, nullptr, 0) == needed);

    const std::size_t bufferSize =
        spare < 0 && static_cast<std::size_t>(-spare) > needed ? 0 : needed + spare;
    // The storage ends where the buffer does, so that the sanitizer sees any write past it.
    std::vector<char> storage(shift + bufferSize, kCanary);
    char* const buffer = storage.data() + shift;
    const char* const bufferEnd = buffer + bufferSize;
    FUZZ_CHECK(winsock::packHostEntry(record, buffer, bufferSize) == needed);
    FUZZ_CHECK(untouched(storage.data(), buffer));
    if (bufferSize < needed) {
        FUZZ_CHECK(untouched(buffer, bufferEnd));
        return 0;
    }
    FUZZ_CHECK(untouched(buffer + needed, bufferEnd));

    ReadEntry entry;
    FUZZ_CHECK(readEntryInside(buffer, needed, entry));
    FUZZ_CHECK(entry.name == record.officialName && entry.aliases == record.aliases &&
               entry.addresses == record.addresses && entry.addressType == AF_INET &&
               entry.addressLength == 4);

    hostent header{};
    std::memcpy(&header, buffer, sizeof header);
    const auto offsetOf = [buffer](char** list) {
        return static_cast<std::size_t>(reinterpret_cast<char*>(list) - buffer);
    };
    FUZZ_CHECK(offsetOf(header.h_aliases) % alignof(char*) == 0);
    FUZZ_CHECK(offsetOf(header.h_addr_list) % alignof(char*) == 0);
    if (shift % alignof(hostent) == 0)
        readInPlace(buffer, record);
    return 0;
}
