// Dotted address text through inet_addr and inet_ntoa.
#include <winsock.h>

#include "HostEntryReading.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

namespace {

// One text and the address bytes in network order, first part first.
struct ParseCase {
    const char* text;
    std::optional<AddressBytes> address; // empty: INADDR_NONE
};

// Building a std::string from a null pointer is undefined, so null gets its own text. The quotes
// make empty text and leading blanks visible.
std::string printable(const char* text) {
    return text == nullptr ? "(null)" : "\"" + std::string(text) + "\"";
}

TEST(InetAddr, ParsesEveryFormAndRejectsTheRest) {
    const ParseCase cases[] = {
        {"1.2.3.4", AddressBytes{1, 2, 3, 4}},
        {"10.1", AddressBytes{10, 0, 0, 1}},
        {"1.2.3", AddressBytes{1, 2, 0, 3}},
        {"1.2.0x0304", AddressBytes{1, 2, 3, 4}},
        {"1.0x020304", AddressBytes{1, 2, 3, 4}},
        {"0x01020304", AddressBytes{1, 2, 3, 4}},
        {"16909060", AddressBytes{1, 2, 3, 4}},
        {"0x7f.1", AddressBytes{127, 0, 0, 1}},
        {"0X7F.0.0.0xFf", AddressBytes{127, 0, 0, 255}},
        {"010.0.0.1", AddressBytes{8, 0, 0, 1}},
        {"0.0.0.0", AddressBytes{0, 0, 0, 0}},
        {"0", AddressBytes{0, 0, 0, 0}},
        {"1.2.65535", AddressBytes{1, 2, 255, 255}},
        {"1.16777215", AddressBytes{1, 255, 255, 255}},
        {"4294967295", AddressBytes{255, 255, 255, 255}},
        // Text after a blank is ignored; anything else after the address is not.
        {"1.2.3.4 abc", AddressBytes{1, 2, 3, 4}},
        {"1.2.3.4\tabc", AddressBytes{1, 2, 3, 4}},
        {"1.2.3.4abc", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
        {"256.1.1.1", std::nullopt},
        {"1.256.1.1", std::nullopt},
        {"1.1.1.256", std::nullopt},
        {"1.2.65536", std::nullopt},
        {"1.16777216", std::nullopt},
        {"4294967296", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"08.1.1.1", std::nullopt},
        {"1.09", std::nullopt},
        {"0x", std::nullopt},
        {"0xg.1", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.", std::nullopt},
        {".1", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"a.b.c.d", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(printable(c.text));
        const u_long parsed = inet_addr(c.text);
        if (c.address) {
            EXPECT_EQ(bytesOf(parsed), *c.address);
        } else {
            EXPECT_EQ(parsed, INADDR_NONE);
        }
    }
    // All 32 bits set is a valid address and also the error value, so a caller cannot detect an
    // error from the result alone.
    EXPECT_EQ(inet_addr("255.255.255.255"), INADDR_NONE) << "the two cannot be told apart";
}

// Checked at compile time. Where the native unsigned long has 64 bits, as on 64-bit Linux, u_long
// must be another type.
TEST(InetAddr, IsThirtyTwoBitsAsOnThePlatform) {
    static_assert(sizeof(u_long) == 4);
    static_assert(sizeof(in_addr) == 4);
}

// The broadcast address survives the round trip because INADDR_NONE has the same bits.
TEST(InetNtoa, FormatsWhatInetAddrParses) {
    for (const char* text : {"0.0.0.0", "127.0.0.1", "192.0.2.255", "255.255.255.255"}) {
        in_addr address{};
        address.s_addr = inet_addr(text);
        EXPECT_STREQ(inet_ntoa(address), text);
    }
    in_addr bytewise{};
    // Filling the union by bytes checks the order of the parts without relying on inet_addr.
    bytewise.S_un.S_un_b = {10, 20, 30, 40};
    EXPECT_STREQ(inet_ntoa(bytewise), "10.20.30.40");
}

TEST(InetNtoa, EachThreadHasItsOwnBufferThatTheNextCallReuses) {
    in_addr first{};
    first.s_addr = inet_addr("1.2.3.4");
    in_addr second{};
    second.s_addr = inet_addr("5.6.7.8");

    char* const mine = inet_ntoa(first);
    char* theirs = nullptr;
    std::string theirText;
    std::thread([&] {
        theirs = inet_ntoa(second);
        // Copied inside the thread, since its buffer may vanish when it ends. Afterwards the
        // pointer is compared but not read.
        theirText = theirs;
    }).join();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(theirText, "5.6.7.8");
    EXPECT_STREQ(mine, "1.2.3.4") << "another thread's call leaves this one's text alone";

    // The same buffer comes back, so the text that mine pointed to has been replaced.
    EXPECT_EQ(inet_ntoa(second), mine);
    EXPECT_STREQ(mine, "5.6.7.8");
}

} // namespace
