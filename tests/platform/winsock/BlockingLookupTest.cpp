// gethostbyname through the machine's resolver, with names its hosts file answers (nothing
// is asked of a name server). Unknown names are looked up in PrivateResolverTest.cpp, against
// a name server of the tests' own.
#include <winsock.h>

#include "HostEntryReading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

// Every test runs between one WSAStartup for version 1.1 and one matching WSACleanup, so no test
// depends on a startup made by another.
class BlockingLookup : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data{};
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    }
    void TearDown() override { WSACleanup(); }
};

TEST_F(BlockingLookup, LocalhostIsLoopbackUnderItsOfficialName) {
    const hostent* host = gethostbyname("localhost");
    ASSERT_NE(host, nullptr) << WSAGetLastError();
    EXPECT_STREQ(host->h_name, "localhost");
    EXPECT_EQ(host->h_addrtype, AF_INET);
    EXPECT_EQ(host->h_length, 4);
    ASSERT_NE(host->h_addr_list[0], nullptr);
    // h_addr is h_addr_list[0], so the null check has to come first. The four bytes are copied out
    // because a char pointer promises no alignment for in_addr.
    in_addr first{};
    std::memcpy(&first, host->h_addr, 4);
    EXPECT_STREQ(inet_ntoa(first), "127.0.0.1");
}

TEST_F(BlockingLookup, DottedTextIsItsOwnAnswer) {
    const hostent* host = gethostbyname("192.0.2.9");
    ASSERT_NE(host, nullptr) << WSAGetLastError();
    ASSERT_NE(host->h_addr_list[0], nullptr);
    in_addr first{};
    std::memcpy(&first, host->h_addr, 4);
    EXPECT_EQ(bytesOf(first.s_addr), (AddressBytes{192, 0, 2, 9}));
}

TEST_F(BlockingLookup, NullAndEmptyNamesAreRefused) {
    // Clearing the code first means the WSAEFAULT read below can only come from the null call. An
    // empty name is a different case: it counts as a name that was not found.
    WSASetLastError(0);
    EXPECT_EQ(gethostbyname(nullptr), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(gethostbyname(""), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

TEST_F(BlockingLookup, TheEntryIsTheThreadsUntilItsNextCall) {
    const hostent* mine = gethostbyname("localhost");
    ASSERT_NE(mine, nullptr);
    const hostent* theirs = nullptr;
    std::string theirName;
    std::thread([&] {
        theirs = gethostbyname("192.0.2.77");
        if (theirs != nullptr) {
            // The name is copied while the thread still runs, because the entry belongs to that
            // thread. After join() only the pointer value of theirs is compared and nothing is
            // read through it. A failed lookup leaves theirName empty, which the comparison below
            // reports.
            theirName = theirs->h_name;
        }
    }).join();
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(theirName, "192.0.2.77");
    EXPECT_STREQ(mine->h_name, "localhost") << "another thread's lookup leaves this one's alone";
}

} // namespace
