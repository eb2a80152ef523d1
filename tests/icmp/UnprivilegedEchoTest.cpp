// The echo library in a process of an unprivileged user (not uid 0, no capabilities), in a
// network namespace of the test's own: a copy of the echo probe beside copies of the library
// and its raw-socket helper, the helper with or without cap_net_raw.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "PrivateNetwork.h"
#include "Unprivileged.h"

using namespace std::chrono_literals;

namespace {

// OutsideItsGroup: it holds cap_net_raw, as installed, but the user is not in the group that
// may run it (root:root 0750 here, where the package makes it root:pingmon 0750).
enum class Helper { WithCapability, WithoutCapability, OutsideItsGroup, Missing };

TEST(UnprivilegedEchoes, WorkThroughTheCapableHelperOrDatagramSocketsElseTheHintNamesBothWays) {
    TESTNET_REQUIRE(testnet::whyNoUnprivilegedProcesses());
    TESTNET_REQUIRE(testnet::enterPrivateNetwork());
    const struct {
        const char* what;
        bool datagramAllowed;
        Helper helper;
        bool answered;
    } cases[] = {
        {"raw-only, the helper holds cap_net_raw", false, Helper::WithCapability, true},
        {"raw-only, the helper holds no capability", false, Helper::WithoutCapability, false},
        {"raw-only, the user outside the capable helper's group", false, Helper::OutsideItsGroup,
         false},
        {"raw-only, no helper", false, Helper::Missing, false},
        {"datagram sockets allowed, no helper", true, Helper::Missing, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.datagramAllowed) {
            ASSERT_TRUE(testnet::allowDatagramPing(true));
        } else {
            TESTNET_REQUIRE(testnet::closeDatagramPing());
        }
        std::vector<std::filesystem::path> files = {ECHO_PROBE, ECHO_LIBRARY, KERNEL_LIBRARY};
        if (c.helper != Helper::Missing)
            files.emplace_back(RAW_SOCKET_HELPER);
        std::string whyNot;
        const auto copy = testnet::ProgramCopy::create(files, whyNot);
        TESTNET_REQUIRE(whyNot);
        const std::string helperPath = copy->file("icmp-raw-socket").string();
        if (c.helper == Helper::WithCapability || c.helper == Helper::OutsideItsGroup)
            TESTNET_REQUIRE(copy->grantRawCapability("icmp-raw-socket"));
        // chmod keeps the capability (chown would clear it).
        if (c.helper == Helper::OutsideItsGroup) {
            ASSERT_EQ(::chmod(helperPath.c_str(), 0750), 0);
        }

        const auto probe = testnet::UnprivilegedProcess::start(
            {copy->file(std::filesystem::path(ECHO_PROBE).filename()).string()}, copy->workFolder(),
            {}, whyNot);
        TESTNET_REQUIRE(whyNot);
        const int status = probe->finish(30s);
        const std::string& output = probe->output();
        EXPECT_NE(output.find("CapEff:\t0000000000000000"), std::string::npos) << output;
        EXPECT_NE(output.find("CapPrm:\t0000000000000000"), std::string::npos) << output;
        const std::string hint = "icmp.dll: this user may not send ICMP echoes; allow it with "
                                 "'sysctl net.ipv4.ping_group_range=\"0 2147483647\"', or as a "
                                 "member of group pingmon once the helper holds the capability "
                                 "('setcap cap_net_raw+ep " +
                                 helperPath + "'; see pingmon(1))\n";
        if (c.answered) {
            EXPECT_EQ(status, 0) << output;
            EXPECT_NE(output.find("answered 3"), std::string::npos) << output;
            EXPECT_EQ(output.find("icmp.dll:"), std::string::npos) << output;
        } else {
            EXPECT_EQ(status, 2) << output;
            EXPECT_NE(output.find("no handle, error 5\n"), std::string::npos) << output;
            EXPECT_NE(output.find(hint), std::string::npos) << output;
        }
    }
}

// A stand-in for the helper writes down what the library started it with.
TEST(UnprivilegedEchoes, TheHelperGetsNothingButItsSocketPairEndAndIsReaped) {
    TESTNET_REQUIRE(testnet::whyNoUnprivilegedProcesses());
    TESTNET_REQUIRE(testnet::enterPrivateNetwork());
    TESTNET_REQUIRE(testnet::closeDatagramPing());
    std::string whyNot;
    const auto copy =
        testnet::ProgramCopy::create({ECHO_PROBE, ECHO_LIBRARY, KERNEL_LIBRARY}, whyNot);
    TESTNET_REQUIRE(whyNot);
    ASSERT_EQ(copy->add(HELPER_SPY, "icmp-raw-socket"), "");

    const auto probe = testnet::UnprivilegedProcess::start(
        {copy->file(std::filesystem::path(ECHO_PROBE).filename()).string(), "--open-descriptor"},
        copy->workFolder(), {"SECRET=in the program's environment"}, whyNot);
    TESTNET_REQUIRE(whyNot);
    EXPECT_EQ(probe->finish(30s), 2) << probe->output();
    // No answer from the helper: the user is told as when it is refused.
    EXPECT_NE(
        probe->output().find("'setcap cap_net_raw+ep " + copy->file("icmp-raw-socket").string()),
        std::string::npos)
        << probe->output();
    EXPECT_NE(probe->output().find("no children left\n"), std::string::npos) << probe->output();

    std::ifstream record(copy->workFolder() / "helper-saw.txt");
    const std::string saw{std::istreambuf_iterator<char>(record), std::istreambuf_iterator<char>()};
    EXPECT_EQ(saw, "arguments 1: [icmp-raw-socket]\n"
                   "environment 0\n"
                   "descriptor 0 /dev/null\n"
                   "descriptor 1 /dev/null\n"
                   "descriptor 2 /dev/null\n"
                   "descriptor 3 socket\n");
}

} // namespace
