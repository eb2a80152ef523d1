// The echo library in a process of an unprivileged user (not uid 0, no capabilities), in a
// network namespace of the test's own: a copy of the echo probe beside copies of the library
// and its raw-socket helper, the helper with or without cap_net_raw.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "PrivateNetwork.h"
#include "Unprivileged.h"

using namespace std::chrono_literals;

namespace {

enum class Helper { WithCapability, WithoutCapability, Missing };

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
        if (c.helper == Helper::WithCapability)
            TESTNET_REQUIRE(copy->grantRawCapability("icmp-raw-socket"));

        const auto probe = testnet::UnprivilegedProcess::start(
            {copy->file(std::filesystem::path(ECHO_PROBE).filename()).string()}, copy->workFolder(),
            {}, whyNot);
        TESTNET_REQUIRE(whyNot);
        const int status = probe->finish(30s);
        const std::string& output = probe->output();
        EXPECT_NE(output.find("CapEff:\t0000000000000000"), std::string::npos) << output;
        EXPECT_NE(output.find("CapPrm:\t0000000000000000"), std::string::npos) << output;
        const std::string hint = "icmp.dll: this user may not send ICMP echoes; allow it with "
                                 "'sysctl net.ipv4.ping_group_range=\"0 2147483647\"', or give "
                                 "the helper the capability ('setcap cap_net_raw+ep " +
                                 helperPath + "'; see pingmon(1))\n";
        if (c.helper == Helper::WithCapability) {
            // It held cap_net_raw until its socket was open.
            EXPECT_NE(output.find("helper CapEff:\t0000000000000000\n"), std::string::npos)
                << output;
            EXPECT_NE(output.find("helper CapPrm:\t0000000000000000\n"), std::string::npos)
                << output;
        }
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

// The probe run to its end as the unprivileged user in a raw-only namespace, with a stand-in
// in the helper's place.
class HelperStandIn : public ::testing::Test {
protected:
    // "" once the probe has ended, else why it could not run (for TESTNET_REQUIRE).
    std::string runProbe(const char* standIn, std::vector<std::string> arguments,
                         const std::vector<std::string>& environment) {
        std::string whyNot = testnet::whyNoUnprivilegedProcesses();
        if (whyNot.empty())
            whyNot = testnet::enterPrivateNetwork();
        if (whyNot.empty())
            whyNot = testnet::closeDatagramPing();
        if (whyNot.empty())
            copy_ =
                testnet::ProgramCopy::create({ECHO_PROBE, ECHO_LIBRARY, KERNEL_LIBRARY}, whyNot);
        if (!whyNot.empty())
            return whyNot;
        if (const std::string failure = copy_->add(standIn, "icmp-raw-socket"); !failure.empty()) {
            ADD_FAILURE() << failure;
            return failure;
        }
        arguments.insert(arguments.begin(),
                         copy_->file(std::filesystem::path(ECHO_PROBE).filename()).string());
        const auto probe = testnet::UnprivilegedProcess::start(arguments, copy_->workFolder(),
                                                               environment, whyNot);
        if (!probe)
            return whyNot;
        status_ = probe->finish(30s);
        output_ = probe->output();
        return "";
    }

    std::unique_ptr<testnet::ProgramCopy> copy_;
    int status_ = -1;
    std::string output_;
};

// A stand-in that writes down what the library started it with, and answers nothing.
TEST_F(HelperStandIn, TheHelperGetsNothingButItsSocketPairEndAndIsReaped) {
    TESTNET_REQUIRE(
        runProbe(HELPER_SPY, {"--open-descriptor"}, {"SECRET=in the program's environment"}));
    EXPECT_EQ(status_, 2) << output_;
    // No answer from the helper: the user is told as when it is refused.
    EXPECT_NE(output_.find("'setcap cap_net_raw+ep " + copy_->file("icmp-raw-socket").string()),
              std::string::npos)
        << output_;
    EXPECT_NE(output_.find("no children left\n"), std::string::npos) << output_;

    std::ifstream record(copy_->workFolder() / "helper-saw.txt");
    const std::string saw{std::istreambuf_iterator<char>(record), std::istreambuf_iterator<char>()};
    EXPECT_EQ(saw, "arguments 1: [icmp-raw-socket]\n"
                   "environment 0\n"
                   "descriptor 0 /dev/null\n"
                   "descriptor 1 /dev/null\n"
                   "descriptor 2 /dev/null\n"
                   "descriptor 3 socket\n");
}

// A stand-in that greets "ready" with descriptors attached: the greeting is refused, and none
// of the descriptors is kept.
TEST_F(HelperStandIn, AGreetingCarryingDescriptorsIsRefusedAndNoneStaysOpen) {
    TESTNET_REQUIRE(runProbe(HELPER_WITH_DESCRIPTORS, {}, {}));
    EXPECT_EQ(status_, 2) << output_;
    EXPECT_NE(output_.find("no handle, error 5\n"), std::string::npos) << output_;
    EXPECT_NE(output_.find("open sockets 0\n"), std::string::npos) << output_;
}

} // namespace
