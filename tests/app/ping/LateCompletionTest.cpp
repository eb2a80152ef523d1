// Lookups on a sockets platform that, like Wine's, answers a cancel with success and still
// writes the host entry and posts the completion later. The platform here is a fake of this
// test's own: the test decides when a lookup writes its buffer and posts, on the GUI thread,
// after the component has abandoned it or has gone. A late write must land in a buffer that
// is still the abandoned lookup's own: never in a later lookup's result, never in freed memory
// (which the sanitizer build sees). The same fake can also honour its cancels, as the
// platform's documentation has it: then abandoned lookups must cost no memory at all.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "EventLoopTesting.h"
#include "Ping.h"

using namespace std::chrono_literals;

namespace {

struct FakeLookup {
    HWND window;
    UINT message;
    std::string name;
    char* buffer;
    int length;
};

// Every lookup ever started, cancelled or not, by handle.
std::map<std::uintptr_t, FakeLookup> lookups;
std::uintptr_t lastHandle = 0;
int lastError = 0;
// Off: a cancel answers success and does nothing. On: it ends a running lookup, and is
// refused for a handle that names none (cancelled or completed already).
bool cancelHonoured = false;
std::set<std::uintptr_t> ended;

// Writes a host entry with one address into the lookup's buffer, as the platform packs it, and
// posts the completion.
void complete(std::uintptr_t handle, const char* dotted) {
    ASSERT_TRUE(ended.insert(handle).second) << "a lookup ended already";
    const FakeLookup& lookup = lookups.at(handle);
    ASSERT_GE(lookup.length, 256);
    char* bytes = lookup.buffer;
    auto* entry = reinterpret_cast<hostent*>(bytes);
    auto** lists = reinterpret_cast<char**>(bytes + sizeof(hostent)); // aliases, then addresses
    char* address = reinterpret_cast<char*>(lists + 3);
    char* name = address + 4;
    const u_long value = inet_addr(dotted);
    std::memcpy(address, &value, 4);
    std::snprintf(name, 64, "%s", lookup.name.c_str());
    lists[0] = nullptr;
    lists[1] = address;
    lists[2] = nullptr;
    entry->h_name = name;
    entry->h_aliases = lists;
    entry->h_addrtype = AF_INET;
    entry->h_length = 4;
    entry->h_addr_list = lists + 1;
    PostMessageA(lookup.window, lookup.message, static_cast<WPARAM>(handle), 0);
}

} // namespace

// The sockets calls that the engine and the component make.
int WINAPI WSAStartup(WORD, LPWSADATA) {
    return 0;
}
int WINAPI WSACleanup(void) {
    return 0;
}
int WINAPI WSAGetLastError(void) {
    return lastError;
}
u_long WINAPI inet_addr(const char* cp) {
    unsigned parts[4];
    char rest;
    if (std::sscanf(cp, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &rest) != 4)
        return INADDR_NONE;
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i) {
        if (parts[i] > 255)
            return INADDR_NONE;
        bytes[i] = static_cast<unsigned char>(parts[i]);
    }
    u_long value;
    std::memcpy(&value, bytes, 4);
    return value;
}
char* WINAPI inet_ntoa(in_addr in) {
    static char text[16];
    unsigned char bytes[4];
    std::memcpy(bytes, &in.s_addr, 4);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}
hostent* WINAPI gethostbyname(const char*) {
    lastError = WSAHOST_NOT_FOUND;
    return nullptr;
}
HANDLE WINAPI WSAAsyncGetHostByName(HWND hWnd, u_int wMsg, const char* name, char* buf,
                                    int buflen) {
    lookups[++lastHandle] = FakeLookup{hWnd, wMsg, name, buf, buflen};
    return reinterpret_cast<HANDLE>(lastHandle);
}
int WINAPI WSACancelAsyncRequest(HANDLE hAsyncTaskHandle) {
    if (!cancelHonoured)
        return 0; // the lookup goes on and completes when the test says so
    if (!ended.insert(reinterpret_cast<std::uintptr_t>(hAsyncTaskHandle)).second) {
        lastError = WSAEALREADY;
        return SOCKET_ERROR;
    }
    return 0;
}

namespace {

class LateCompletionTest : public testing::Test {
public:
    void SetUp() override {
        lookups.clear();
        ended.clear();
        cancelHonoured = false;
    }

    void LookupDone(TObject* sender, WORD error) {
        events_.push_back("done " + std::to_string(error) + " " +
                          static_cast<TPing*>(sender)->LookupResult());
    }
    void turnLoopFor(std::chrono::milliseconds time) {
        testsupport::RunEventsUntil([] { return false; }, time);
    }

    std::vector<std::string> events_;
};

TEST_F(LateCompletionTest, AnAbandonedLookupWritingLateLeavesTheNewLookupsResult) {
    TPing ping(nullptr);
    ping.OnDnsLookupDone =
        TDnsLookupDone(static_cast<LateCompletionTest*>(this), &LateCompletionTest::LookupDone);
    ping.DnsLookup("first.test");
    const std::uintptr_t first = lastHandle;
    ping.DnsLookup("second.test"); // abandons the first, whose cancel changes nothing
    const std::uintptr_t second = lastHandle;
    EXPECT_NE(lookups.at(first).buffer, lookups.at(second).buffer);

    // The second writes and posts; the first writes late, before the second's completion has
    // been handled, then posts too.
    complete(second, "127.0.0.8");
    complete(first, "127.0.0.9");
    turnLoopFor(200ms);
    EXPECT_EQ(events_, std::vector<std::string>{"done 0 127.0.0.8"});
    EXPECT_EQ(ping.LookupResult(), "127.0.0.8");

    // Cancelled, then written late: reported once as cancelled, the result stays empty.
    ping.DnsLookup("third.test");
    ping.CancelDnsLookup();
    complete(lastHandle, "127.0.0.10");
    turnLoopFor(200ms);
    EXPECT_EQ(events_, (std::vector<std::string>{"done 0 127.0.0.8", "done 10004 "}));
    EXPECT_EQ(ping.LookupResult(), "");
}

TEST_F(LateCompletionTest, ALookupWritingLateAfterItsComponentHasGoneFindsItsBuffer) {
    {
        TPing ping(nullptr);
        ping.OnDnsLookupDone =
            TDnsLookupDone(static_cast<LateCompletionTest*>(this), &LateCompletionTest::LookupDone);
        ping.DnsLookup("gone.test");
    }
    EXPECT_EQ(events_, std::vector<std::string>{"done 10004 "});
    // Into the buffer the component handed out, then a completion for a window that has gone.
    complete(lastHandle, "127.0.0.9");
    turnLoopFor(200ms);
    EXPECT_EQ(events_.size(), 1u);
}

// A day of ticks abandoning a slow lookup each: under a cancel that does nothing each
// abandoned lookup keeps a buffer of its own until its completion arrives, and no longer.
TEST_F(LateCompletionTest, BuffersOfAbandonedLookupsLeaveWithTheirCompletions) {
    const std::size_t keptBefore = TPing::AbandonedBuffersKept();
    TPing ping(nullptr);
    ping.OnDnsLookupDone =
        TDnsLookupDone(static_cast<LateCompletionTest*>(this), &LateCompletionTest::LookupDone);
    constexpr std::size_t kAbandoned = 3000;
    for (std::size_t i = 0; i <= kAbandoned; ++i)
        ping.DnsLookup("slow.test");
    EXPECT_EQ(TPing::AbandonedBuffersKept(), keptBefore + kAbandoned);
    std::set<char*> buffers;
    for (const auto& [handle, lookup] : lookups)
        buffers.insert(lookup.buffer);
    EXPECT_EQ(buffers.size(), kAbandoned + 1);

    for (std::uintptr_t handle = lastHandle - kAbandoned; handle <= lastHandle; ++handle)
        complete(handle, handle == lastHandle ? "127.0.0.8" : "127.0.0.9");
    turnLoopFor(300ms);
    EXPECT_EQ(TPing::AbandonedBuffersKept(), keptBefore);
    EXPECT_EQ(events_, std::vector<std::string>{"done 0 127.0.0.8"});
}

// A cancel that ends the lookup: the component knows it by a second cancel being refused, and
// every later lookup takes the same buffer, whether the abandoned one was cancelled, had
// completed with its completion still queued, or was cancelled on its own.
TEST_F(LateCompletionTest, UnderACancelThatIsHonouredLookupsShareOneBuffer) {
    cancelHonoured = true;
    const std::size_t keptBefore = TPing::AbandonedBuffersKept();
    TPing ping(nullptr);
    ping.OnDnsLookupDone =
        TDnsLookupDone(static_cast<LateCompletionTest*>(this), &LateCompletionTest::LookupDone);
    for (int i = 0; i < 3000; ++i)
        ping.DnsLookup("slow.test");
    complete(lastHandle, "127.0.0.9"); // queued, then abandoned: the cancel is refused
    ping.DnsLookup("fast.test");
    ping.CancelDnsLookup();
    ping.DnsLookup("fast.test");
    complete(lastHandle, "127.0.0.8");
    turnLoopFor(200ms);

    std::set<char*> buffers;
    for (const auto& [handle, lookup] : lookups)
        buffers.insert(lookup.buffer);
    EXPECT_EQ(buffers.size(), 1u);
    EXPECT_EQ(TPing::AbandonedBuffersKept(), keptBefore);
    EXPECT_EQ(events_, (std::vector<std::string>{"done 10004 ", "done 0 127.0.0.8"}));
}

} // namespace
