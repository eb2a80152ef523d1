// The engine's blocking resolver against a name server of the test's own, through the
// recording fake echo library lying beside this executable as "icmp.dll".
#include <gtest/gtest.h>

#include "FakeIcmpModule.h"
#include "Icmp.h"
#include "PrivateNetwork.h"
#include "PrivateResolver.h"
#include "SlowNameServer.h"

namespace {

// A name is looked up once, on the first echo after each change of Address, and its first
// address is used from then on; the official name is the resolver's.
TEST(EngineResolver, HostNameIsLookedUpOnceUntilAddressChanges) {
    REQUIRE_OR_SKIP(testnet::enterPrivateNetwork());
    REQUIRE_OR_SKIP(testnet::usePrivateResolver());
    testnet::SlowNameServer server({
        .addresses = {{"pinged.test", {"127.0.0.5", "127.0.0.6"}}},
        .canonical = {{"alias.test", "pinged.test"}},
    });
    const HMODULE module = LoadLibraryA("icmp.dll");
    ASSERT_NE(module, nullptr);
    FakeIcmpState* fake = reinterpret_cast<FakeIcmpStateProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "FakeIcmpState")))();
    {
        TICMP engine;
        engine.SetAddress("alias.test");
        for (int i = 0; i < 3; ++i)
            engine.SendEcho();
        EXPECT_EQ(server.queryCount("alias.test"), 1u);
        EXPECT_EQ(engine.TargetHost(), "pinged.test");
        EXPECT_EQ(engine.TargetIP(), "127.0.0.5");
        EXPECT_EQ(fake->calls.back().destination, inet_addr("127.0.0.5"));

        engine.SetAddress("alias.test");
        engine.SendEcho();
        EXPECT_EQ(server.queryCount("alias.test"), 1u);
        engine.SetAddress("ALIAS.test");
        engine.SendEcho();
        EXPECT_EQ(server.queryCount("alias.test"), 2u); // names match in any case
    }
    FreeLibrary(module);
}

} // namespace
