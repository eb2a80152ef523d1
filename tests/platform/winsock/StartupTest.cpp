// Start-up and clean-up, and the last error they share with the kernel's.
#include <winsock.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// These tests pin down the program-wide count of starts and cleanups, and the error slot that the
// socket calls share with GetLastError. The tests balance their successful starts with as many
// cleanups, because a start left over would let a WSACleanup that a later test expects to fail
// succeed. Where a refusal's code is checked, the slot is often set to 0 first, so that an old
// code cannot pass for a new one.
TEST(Startup, OffersVersionOneOneAndFillsTheData) {
    // MAKEWORD puts the major version in the low byte, so these ask for 1.1, 2.2 and 1.2.
    for (const WORD requested : {MAKEWORD(1, 1), MAKEWORD(2, 2), MAKEWORD(1, 2)}) {
        SCOPED_TRACE(requested);
        WSADATA data;
        // With this fill, a field that WSAStartup leaves alone shows up: lpVendorInfo, for one,
        // would not be null.
        std::memset(&data, 0x5a, sizeof data);
        ASSERT_EQ(WSAStartup(requested, &data), 0);
        EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
        EXPECT_EQ(data.wHighVersion, MAKEWORD(1, 1));
        EXPECT_GT(std::strlen(data.szDescription), 0u);
        EXPECT_LE(std::strlen(data.szDescription), std::size_t{WSADESCRIPTION_LEN});
        EXPECT_GT(std::strlen(data.szSystemStatus), 0u);
        EXPECT_LE(std::strlen(data.szSystemStatus), std::size_t{WSASYS_STATUS_LEN});
        EXPECT_GT(data.iMaxSockets, 0);
        EXPECT_GT(data.iMaxUdpDg, 0);
        EXPECT_EQ(data.lpVendorInfo, nullptr);
        EXPECT_EQ(WSACleanup(), 0);
    }
}

TEST(Startup, RefusesVersionsBelowOneOneAndANullData) {
    for (const WORD requested : {MAKEWORD(1, 0), MAKEWORD(0, 9), MAKEWORD(0, 0)}) {
        SCOPED_TRACE(requested);
        WSADATA data{};
        WSASetLastError(0);
        EXPECT_EQ(WSAStartup(requested, &data), WSAVERNOTSUPPORTED);
        EXPECT_EQ(WSAGetLastError(), WSAVERNOTSUPPORTED);
    }
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), nullptr), WSAEFAULT);
    // Nothing was started by the refusals.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(Startup, EachStartNeedsItsCleanup) {
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_NE(gethostbyname("localhost"), nullptr) << "one use is left";
    EXPECT_EQ(WSACleanup(), 0);

    WSASetLastError(0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(gethostbyname("localhost"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(Startup, TheCountIsThePrograms) {
    WSADATA data{};
    std::thread([&] { ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0); }).join();
    // The join above makes sure the start has happened before this cleanup.
    EXPECT_EQ(WSACleanup(), 0) << "the start on another thread counts here";
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

TEST(LastError, IsTheKernelsSlotPerThread) {
    WSASetLastError(WSAEINVAL);
    EXPECT_EQ(GetLastError(), DWORD{WSAEINVAL});
    SetLastError(WSAENOBUFS);
    EXPECT_EQ(WSAGetLastError(), WSAENOBUFS);
    int otherThreads = -1;
    std::thread([&] {
        WSASetLastError(WSAEFAULT);
        otherThreads = WSAGetLastError();
    }).join();
    EXPECT_EQ(otherThreads, WSAEFAULT);
    // With one slot for all threads, this would read the other thread's WSAEFAULT.
    EXPECT_EQ(WSAGetLastError(), WSAENOBUFS);
}

} // namespace
