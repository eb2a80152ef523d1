// The monitor's window pinging as an unprivileged user (not uid 0, no capabilities), in a
// network namespace of the test's own: through datagram sockets, and in a raw-only namespace
// through the helper holding cap_net_raw. The window's process holds no capability either way.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "PrivateNetwork.h"
#include "Unprivileged.h"

using namespace std::chrono_literals;

namespace {

TEST(UnprivilegedWindow, PingsWithEmptyCapabilitySetsOverDatagramSocketsAndThroughTheHelper) {
    REQUIRE_OR_SKIP(testnet::whyNoUnprivilegedProcesses());
    REQUIRE_OR_SKIP(testnet::enterPrivateNetwork());
    for (const bool datagramAllowed : {true, false}) {
        SCOPED_TRACE(datagramAllowed ? "datagram sockets allowed" : "raw-only, through the helper");
        if (datagramAllowed) {
            ASSERT_TRUE(testnet::allowDatagramPing(true));
        } else {
            REQUIRE_OR_SKIP(testnet::closeDatagramPing());
        }
        std::string whyNot;
        const auto copy = testnet::ProgramCopy::create(
            {WINDOW_PROBE, ECHO_LIBRARY, KERNEL_LIBRARY, RAW_SOCKET_HELPER}, whyNot);
        REQUIRE_OR_SKIP(whyNot);
        if (!datagramAllowed)
            REQUIRE_OR_SKIP(copy->grantRawCapability("icmp-raw-socket"));

        const auto window = testnet::UnprivilegedProcess::start(
            {copy->file(std::filesystem::path(WINDOW_PROBE).filename()).string()},
            copy->workFolder(), {"QT_QPA_PLATFORM=offscreen"}, whyNot);
        REQUIRE_OR_SKIP(whyNot);
        ASSERT_TRUE(window->waitForOutput("answered", 30s)) << window->output();
        const auto credentials = testnet::credentialsOf(window->pid());
        ASSERT_TRUE(credentials);
        EXPECT_EQ(credentials->uid, testnet::kUnprivilegedId);
        EXPECT_EQ(credentials->effective, 0u);
        EXPECT_EQ(credentials->permitted, 0u);
        window->stop();
    }
}

} // namespace
