// A component whose hidden window cannot be made: a class of that name, registered first by
// someone else, refuses to make windows. Settings, echoes and address texts still work; a
// name lookup is refused by the platform, which gives the start failure.
#include <gtest/gtest.h>

#include <string>

#include "Ping.h"
#include "PrivateNetwork.h"

namespace {

LRESULT CALLBACK RefusingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        return FALSE;
    return DefWindowProcA(window, message, wParam, lParam);
}

struct Recorder : TObject {
    std::vector<std::string> events;
    void Done(TObject* sender, WORD error) {
        events.push_back(std::to_string(error) + " " + static_cast<TPing*>(sender)->LookupResult());
    }
};

} // namespace

TEST(PingWithoutWindow, AddressTextsWorkAndNameLookupsAreRefused) {
    // Where the engine may open its echo socket.
    REQUIRE_OR_SKIP(testnet::enterPrivateNetwork());
    ASSERT_TRUE(testnet::allowDatagramPing(true));
    WNDCLASSA refusing{};
    refusing.lpfnWndProc = RefusingProcedure;
    refusing.hInstance = GetModuleHandleA(nullptr);
    refusing.lpszClassName = "KVZPingWindowClass";
    ASSERT_NE(RegisterClassA(&refusing), 0);

    TPing ping(nullptr);
    Recorder recorder;
    ping.OnDnsLookupDone = TDnsLookupDone(&recorder, &Recorder::Done);
    ping.DnsLookup("127.0.0.1");
    EXPECT_EQ(recorder.events, std::vector<std::string>{"0 127.0.0.1"});
    try {
        ping.DnsLookup("localhost");
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(),
                  "localhost: can't start DNS lookup, error #" + std::to_string(WSAEINVAL));
    }
    EXPECT_EQ(recorder.events.size(), 1u);
    EXPECT_TRUE(ping.LookupResult().empty());
}
