/*
 * Turns greetings, requests and answers into fixed byte layouts and back, with no I/O and no
 * shared state. Encoders fill a zeroed array at fixed offsets; decoders read the same offsets, so
 * the two must change together. Requests and answers pass checkFrame first, which settles size and
 * kind before other fields are read. A decoder writes its output only after its last check, and
 * the payload it hands out still points into the message.
 */
#include "EchoServiceProtocol.h"

#include <cstring>

namespace icmp {
namespace {

constexpr std::uint8_t kKindRequest = 1;
constexpr std::uint8_t kKindAnswer = 2;
constexpr std::uint8_t kKindGreeting = 3;
// The three flag bits of an IP header: reserved, don't fragment, more fragments.
constexpr std::uint8_t kIpHeaderFlags = 0x07;

template <std::size_t N>
void put16(std::array<std::byte, N>& out, std::size_t at, std::uint32_t value) {
    out[at] = std::byte(value >> 8 & 0xff);
    out[at + 1] = std::byte(value & 0xff);
}

// High half first: 1000 is 0x000003e8 and goes out as 00 00 03 e8.
template <std::size_t N>
void put32(std::array<std::byte, N>& out, std::size_t at, std::uint32_t value) {
    put16(out, at, value >> 16);
    put16(out, at + 2, value & 0xffff);
}

// Copied without swapping, since the value already lies in memory in network order; put32 would
// reverse it on a little-endian host.
template <std::size_t N>
void putAddress(std::array<std::byte, N>& out, std::size_t at, std::uint32_t address) {
    std::memcpy(out.data() + at, &address, sizeof address);
}

// The index is not checked here, so callers compare the message's size first.
std::uint8_t get8(Bytes in, std::size_t at) {
    return std::to_integer<std::uint8_t>(in[at]);
}

std::uint32_t get16(Bytes in, std::size_t at) {
    return std::uint32_t{get8(in, at)} << 8 | get8(in, at + 1);
}

std::uint32_t get32(Bytes in, std::size_t at) {
    return get16(in, at) << 16 | get16(in, at + 2);
}

std::uint32_t getAddress(Bytes in, std::size_t at) {
    std::uint32_t address;
    std::memcpy(&address, in.data() + at, sizeof address);
    return address;
}

// The message's kind and length against what a header of `headerSize` bytes declares.
const char* checkFrame(Bytes message, std::uint8_t kind, std::size_t headerSize,
                       std::size_t lengthAt, Bytes& rest) {
    // Must come first: the kind and length reads below rely on the header being there.
    if (message.size() < headerSize)
        return "shorter than its header";
    if (get8(message, 0) != kind)
        return "of another kind";
    // Two bytes can declare up to 65535, so the payload limit needs its own check.
    const std::size_t declared = get16(message, lengthAt);
    if (declared > kMaxEchoPayload)
        return "declaring more than 65507 payload bytes";
    // A request declaring 32 bytes must be exactly 16 + 32 = 48 long.
    if (message.size() != headerSize + declared)
        return "longer or shorter than it declares";
    rest = message.subspan(headerSize);
    return nullptr;
}

} // namespace

std::array<std::byte, kGreetingSize> encodeGreeting(std::uint32_t error) {
    // The bytes not named here become zero, as decodeGreeting demands of bytes 1 to 3.
    std::array<std::byte, kGreetingSize> out{std::byte{kKindGreeting}};
    put32(out, 4, error);
    return out;
}

std::array<std::byte, kRequestHeaderSize> encodeRequestHeader(const ServiceRequest& request) {
    // Zeroing also covers bytes 14 and 15, which decodeRequest requires to be zero.
    std::array<std::byte, kRequestHeaderSize> out{};
    out[0] = std::byte{kKindRequest};
    out[1] = std::byte{request.ttl};
    out[2] = std::byte{request.tos};
    out[3] = std::byte{request.dontFragment ? kDontFragmentFlag : std::uint8_t{0}};
    putAddress(out, 4, request.destination);
    put32(out, 8, request.timeoutMs);
    // put16 keeps the low 16 bits only, so a payload of 65536 bytes would be declared as 0.
    put16(out, 12, static_cast<std::uint32_t>(request.payload.size()));
    return out;
}

std::array<std::byte, kAnswerHeaderSize> encodeAnswerHeader(const ServiceAnswer& answer) {
    std::array<std::byte, kAnswerHeaderSize> out{};
    out[0] = std::byte{kKindAnswer};
    out[1] = std::byte{answer.ttl};
    out[2] = std::byte{answer.tos};
    // Masked because decodeAnswer refuses the whole answer over any higher bit.
    out[3] = std::byte(answer.flags & kIpHeaderFlags);
    put32(out, 4, answer.status);
    putAddress(out, 8, answer.address);
    put32(out, 12, answer.roundTripTime);
    put16(out, 16, static_cast<std::uint32_t>(answer.data.size()));
    return out;
}

const char* decodeGreeting(Bytes message, std::uint32_t& error) {
    if (message.size() != kGreetingSize)
        return "not 8 bytes long";
    if (get8(message, 0) != kKindGreeting)
        return "of another kind";
    if (get8(message, 1) != 0 || get16(message, 2) != 0)
        return "with reserved bytes set";
    error = get32(message, 4);
    return nullptr;
}

const char* decodeRequest(Bytes message, ServiceRequest& request) {
    Bytes payload;
    if (const char* fault = checkFrame(message, kKindRequest, kRequestHeaderSize, 12, payload))
        return fault;
    const std::uint8_t flags = get8(message, 3);
    if ((flags & ~kDontFragmentFlag) != 0)
        return "with flags other than don't-fragment";
    if (get16(message, 14) != 0)
        return "with reserved bytes set";
    // Nothing can fail from here on, so a refused message leaves the caller's request as it was.
    request.ttl = get8(message, 1);
    request.tos = get8(message, 2);
    request.dontFragment = flags != 0;
    request.destination = getAddress(message, 4);
    request.timeoutMs = get32(message, 8);
    request.payload = payload;
    return nullptr;
}

const char* decodeAnswer(Bytes message, ServiceAnswer& answer) {
    Bytes data;
    if (const char* fault = checkFrame(message, kKindAnswer, kAnswerHeaderSize, 16, data))
        return fault;
    const std::uint8_t flags = get8(message, 3);
    if ((flags & ~kIpHeaderFlags) != 0)
        return "with flags outside the IP header's three";
    if (get16(message, 18) != 0)
        return "with reserved bytes set";
    const std::uint32_t status = get32(message, 4);
    if (status != 0 && !data.empty())
        return "carrying data without a reply";
    answer.ttl = get8(message, 1);
    answer.tos = get8(message, 2);
    answer.flags = flags;
    answer.status = status;
    answer.address = getAddress(message, 8);
    answer.roundTripTime = get32(message, 12);
    answer.data = data;
    return nullptr;
}

bool isUnicastDestination(std::uint32_t destination) {
    const std::uint8_t first = *reinterpret_cast<const std::uint8_t*>(&destination);
    return first != 0 && first < 224;
}

} // namespace icmp
