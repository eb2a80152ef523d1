// The engine with the system's own echo library: an echo to loopback, inside the tests' own
// network namespace (Wine sends it from its service, with the wineserver's rights and
// namespace: scripts/build-windows starts the wineserver in the namespace).
#include <gtest/gtest.h>

#include "Icmp.h"
#include "WineTesting.h"

TEST(EngineRealEcho, EchoToLoopbackIsAnswered) {
    REQUIRE_OR_SKIP(winetest::privateNetwork());
    TICMP engine;
    engine.SetAddress("127.0.0.1");
    engine.Timeout = 2000;
    const int replies = engine.SendEcho();
    if (replies == 0 && engine.LastError() == ERROR_ACCESS_DENIED)
        REQUIRE_OR_SKIP("no right to send echoes (root, or ping_group_range, is needed)");
    EXPECT_EQ(replies, 1) << "last error " << engine.LastError();
    EXPECT_EQ(engine.LastError(), 0u);
    EXPECT_EQ(engine.LastReply().Status, 0u);
    EXPECT_EQ(engine.LastReply().Address, inet_addr("127.0.0.1"));
    EXPECT_LT(engine.LastReply().RoundTripTime, 2000u);
    EXPECT_EQ(engine.TargetIP(), "127.0.0.1");
}

// Nothing routes there from a namespace that has only loopback: no reply, and the library's
// reason as the last error.
TEST(EngineRealEcho, EchoWithNoRouteIsNoReply) {
    REQUIRE_OR_SKIP(winetest::privateNetwork());
    TICMP engine;
    engine.SetAddress("10.9.9.9");
    engine.Timeout = 500;
    EXPECT_EQ(engine.SendEcho(), 0);
    EXPECT_NE(engine.LastError(), 0u);
}
