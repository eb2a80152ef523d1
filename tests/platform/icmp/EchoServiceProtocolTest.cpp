// The messages between the echo library and its helper, encoded and decoded without sockets.
#include "EchoServiceProtocol.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace icmp;

namespace {

using Message = std::vector<std::byte>;

// The encoders return only the fixed-size header, so what follows it is appended here to make the
// one contiguous message that the decoders take. Greetings and errors leave the rest empty.
template <std::size_t N>
Message join(const std::array<std::byte, N>& header, Bytes rest = {}) {
    Message message(header.begin(), header.end());
    message.insert(message.end(), rest.begin(), rest.end());
    return message;
}

// Byte i is i * 7 modulo 256, so payloadOf(4) is 0, 7, 14, 21. As 7 is odd, the pattern repeats
// only after 256 bytes, and data shifted by a few bytes would not compare equal.
Message payloadOf(std::size_t size) {
    Message payload(size);
    for (std::size_t i = 0; i < size; ++i)
        payload[i] = std::byte(i * 7 & 0xff);
    return payload;
}

TEST(EchoServiceProtocol, RequestsGoThroughWholeAtEveryPayloadSizeAndFlag) {
    // 65507 is the most an IPv4 packet can carry in an echo: 65535 less 20 bytes of IP header and
    // 8 of ICMP header.
    for (const std::size_t size : {0u, 1u, 56u, 65507u}) {
        const Message payload = payloadOf(size);
        for (const bool dontFragment : {false, true}) {
            // The timeout lies above 2147483647, so it comes back whole only if no step passes it
            // through a signed 32-bit number.
            const ServiceRequest sent{inet_addr("192.0.2.7"), 0,           0x28,
                                      dontFragment,           4000000000u, payload};
            const Message message = join(encodeRequestHeader(sent), payload);
            ServiceRequest got;
            ASSERT_EQ(decodeRequest(message, got), nullptr) << size;
            EXPECT_EQ(got.destination, sent.destination);
            EXPECT_EQ(got.ttl, 0);
            EXPECT_EQ(got.tos, 0x28);
            EXPECT_EQ(got.dontFragment, dontFragment);
            EXPECT_EQ(got.timeoutMs, 4000000000u);
            EXPECT_EQ(Message(got.payload.begin(), got.payload.end()), payload);
        }
    }
}

TEST(EchoServiceProtocol, AnswersAndGreetingsGoThroughWhole) {
    const Message data = payloadOf(65507);
    const ServiceAnswer reply{0, inet_addr("127.0.0.1"), 250, 42, 0x20, 0x02, data};
    const Message message = join(encodeAnswerHeader(reply), data);
    ServiceAnswer got;
    ASSERT_EQ(decodeAnswer(message, got), nullptr);
    EXPECT_EQ(got.status, 0u);
    EXPECT_EQ(got.address, reply.address);
    EXPECT_EQ(got.roundTripTime, 250u);
    EXPECT_EQ(got.ttl, 42);
    EXPECT_EQ(got.tos, 0x20);
    EXPECT_EQ(got.flags, 0x02);
    EXPECT_EQ(Message(got.data.begin(), got.data.end()), data);

    const ServiceAnswer error{11013, inet_addr("127.0.0.9"), 3, 0, 0, 0, {}};
    // The joined message is a temporary that ends with this statement, so the checks below read no
    // byte of its data. The reply's 65507 bytes must be gone from the reused answer.
    ASSERT_EQ(decodeAnswer(join(encodeAnswerHeader(error)), got), nullptr);
    EXPECT_EQ(got.status, 11013u);
    EXPECT_TRUE(got.data.empty());

    for (const std::uint32_t sent : {0u, 1u, 0xdeadbeefu}) {
        // 7 is none of the values sent, so a decoder that left the variable untouched would fail
        // the comparison.
        std::uint32_t error = 7;
        ASSERT_EQ(decodeGreeting(join(encodeGreeting(sent)), error), nullptr);
        EXPECT_EQ(error, sent);
    }
}

// A request changed in one place from a good one of 4 payload bytes.
struct Malformed {
    const char* what;
    Message message;
};

Message goodRequest() {
    const Message payload = payloadOf(4);
    return join(encodeRequestHeader({inet_addr("127.0.0.1"), 64, 0, true, 1000, payload}), payload);
}

// The index has to lie inside the 4-byte-payload message, since the subscript checks no range.
Message changed(std::size_t at, unsigned value) {
    Message message = goodRequest();
    message[at] = std::byte(value);
    return message;
}

TEST(EchoServiceProtocol, EveryMalformedRequestIsRefusedWithWhatIsWrong) {
    const Message good = goodRequest();
    Message cut = good;
    cut.pop_back();
    Message longer = goodRequest();
    longer.push_back(std::byte{0});
    // 0xff and 0xe4 in bytes 12 and 13 declare 255 * 256 + 228 = 65508 bytes, and that many do
    // follow the header. The lengths agree, which leaves the size limit as the reason to refuse.
    Message declaresTooMuch(kRequestHeaderSize + 65508);
    declaresTooMuch[0] = std::byte{1};
    declaresTooMuch[12] = std::byte{0xff};
    declaresTooMuch[13] = std::byte{0xe4};
    const Malformed cases[] = {
        {"empty", {}},
        {"header cut short", Message(good.begin(), good.begin() + 15)},
        {"payload one byte short", cut},
        {"one byte past the payload", longer},
        {"an answer's kind", changed(0, 2)},
        {"a greeting's kind", changed(0, 3)},
        {"kind 0", changed(0, 0)},
        {"more-fragments flag", changed(3, 0x03)},
        {"reserved flag", changed(3, 0x80)},
        {"first reserved byte", changed(14, 1)},
        {"second reserved byte", changed(15, 1)},
        {"65508 payload bytes", declaresTooMuch},
        {"a greeting", join(encodeGreeting(0))},
    };
    for (const auto& c : cases) {
        ServiceRequest request;
        const char* fault = decodeRequest(c.message, request);
        // This has to end the test on null, because the next line builds a string from the
        // pointer.
        ASSERT_NE(fault, nullptr) << c.what;
        EXPECT_FALSE(std::string(fault).empty()) << c.what;
    }
}

TEST(EchoServiceProtocol, MalformedAnswersAndGreetingsAreRefused) {
    const Message data = payloadOf(3);
    const Message good = join(encodeAnswerHeader({0, 1, 2, 64, 0, 0, data}), data);
    Message dataWithError = good;
    // A non-zero status makes this an error, yet 3 data bytes still follow the header.
    dataWithError[7] = std::byte{1};
    Message badFlags = good;
    badFlags[3] = std::byte{0x08};
    Message reserved = good;
    reserved[19] = std::byte{1};
    Message cut = good;
    cut.pop_back();
    // The last message is well formed but a request, so it must fail by its kind.
    for (const Message& message : {dataWithError, badFlags, reserved, cut, goodRequest()}) {
        ServiceAnswer answer;
        EXPECT_NE(decodeAnswer(message, answer), nullptr);
    }
    Message greeting = join(encodeGreeting(0));
    Message greetingReserved = greeting;
    greetingReserved[2] = std::byte{1};
    Message greetingLonger = greeting;
    greetingLonger.push_back(std::byte{0});
    for (const Message& message : {greetingReserved, greetingLonger, good}) {
        // Left unset because only the returned fault is looked at here.
        std::uint32_t error;
        EXPECT_NE(decodeGreeting(message, error), nullptr);
    }
}

TEST(EchoServiceProtocol, OnlyUnicastDestinationsAreAllowed) {
    const struct {
        const char* address;
        bool unicast;
    } cases[] = {
        {"127.0.0.1", true},        {"192.0.2.255", true}, // a subnet's broadcast is the helper's
        {"223.255.255.254", true},  {"0.0.0.0", false},         {"0.1.2.3", false},
        {"224.0.0.1", false},       {"239.255.255.250", false}, {"240.0.0.1", false},
        {"255.255.255.255", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isUnicastDestination(inet_addr(c.address)), c.unicast) << c.address;
}

} // namespace
