// The echo library in a process of an unprivileged user (not uid 0, no capabilities), in a
// network namespace of the test's own: a copy of the echo probe beside copies of the library
// and its raw-socket helper, the helper with or without cap_net_raw.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EchoResponder.h"
#include "PrivateNetwork.h"
#include "Requirement.h"
#include "Unprivileged.h"

using namespace std::chrono_literals;

namespace {

enum class Helper {
    WithCapability,
    WithoutCapability,
    UsersOwnWithoutCapability,
    KeptOutByItsMode,
    Missing
};

// The library's one line when this user may not send echoes: what became of the helper, and
// the way out that is the user's, or the administrator's.
std::string hintFor(Helper helper, const std::string& path) {
    const std::string datagramWay =
        "allow ICMP sockets with 'sysctl net.ipv4.ping_group_range=\"0 2147483647\"'";
    const std::string start = "icmp.dll: this user may not send ICMP echoes; the helper " + path;
    const std::string end = " (see pingmon(1))\n";
    switch (helper) {
    case Helper::WithoutCapability:
        return start + " lacks its capability: give it with 'setcap cap_net_raw+ep " + path +
               "', or " + datagramWay + end;
    case Helper::UsersOwnWithoutCapability:
        return start +
               " lacks its capability, which no file but one only root can change may hold: run "
               "root's copy of the program (scripts/run makes one), or " +
               datagramWay + end;
    case Helper::KeptOutByItsMode:
        return start +
               " is there, but its mode (or its folder's) keeps this user from running it: ask "
               "the administrator" +
               end;
    case Helper::Missing:
        return start + " is missing: reinstall it, or " + datagramWay + end;
    default:
        return "";
    }
}

TEST(UnprivilegedEchoes, WorkThroughTheCapableHelperOrDatagramSocketsElseTheHintSaysWhyNot) {
    REQUIRE_OR_SKIP(testnet::whyNoUnprivilegedProcesses());
    REQUIRE_OR_SKIP(testnet::enterPrivateNetwork());
    const struct {
        const char* what;
        bool datagramAllowed;
        Helper helper;
        bool answered;
    } cases[] = {
        {"raw-only, the helper holds cap_net_raw", false, Helper::WithCapability, true},
        {"raw-only, the helper holds no capability", false, Helper::WithoutCapability, false},
        // A build's own helper, which its user may change: setcap is no advice for it.
        {"raw-only, the user's own helper holds no capability", false,
         Helper::UsersOwnWithoutCapability, false},
        // An administrator's override: capable, but root:root 0750 keeps others out.
        {"raw-only, the helper capable but 0750", false, Helper::KeptOutByItsMode, false},
        {"raw-only, no helper", false, Helper::Missing, false},
        {"datagram sockets allowed, no helper", true, Helper::Missing, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.datagramAllowed) {
            ASSERT_TRUE(testnet::allowDatagramPing(true));
        } else {
            REQUIRE_OR_SKIP(testnet::closeDatagramPing());
        }
        std::vector<std::filesystem::path> files = {ECHO_PROBE, ECHO_LIBRARY, KERNEL_LIBRARY};
        if (c.helper != Helper::Missing)
            files.emplace_back(RAW_SOCKET_HELPER);
        std::string whyNot;
        const auto copy = testnet::ProgramCopy::create(files, whyNot);
        REQUIRE_OR_SKIP(whyNot);
        const std::string helperPath = copy->file("icmp-raw-socket").string();
        if (c.helper == Helper::WithCapability || c.helper == Helper::KeptOutByItsMode)
            REQUIRE_OR_SKIP(copy->grantRawCapability("icmp-raw-socket"));
        if (c.helper == Helper::KeptOutByItsMode) {
            ASSERT_EQ(::chmod(helperPath.c_str(), 0750), 0);
        }
        if (c.helper == Helper::UsersOwnWithoutCapability) {
            ASSERT_EQ(
                ::chown(helperPath.c_str(), testnet::kUnprivilegedId, testnet::kUnprivilegedId), 0);
        }

        const auto probe = testnet::UnprivilegedProcess::start(
            {copy->file(std::filesystem::path(ECHO_PROBE).filename()).string()}, copy->workFolder(),
            {}, whyNot);
        REQUIRE_OR_SKIP(whyNot);
        const int status = probe->finish(30s);
        const std::string& output = probe->output();
        EXPECT_NE(output.find("CapEff:\t0000000000000000"), std::string::npos) << output;
        EXPECT_NE(output.find("CapPrm:\t0000000000000000"), std::string::npos) << output;
        if (c.helper == Helper::WithCapability) {
            // It held cap_net_raw until its socket was open.
            EXPECT_NE(output.find("helper CapEff:\t0000000000000000\n"), std::string::npos)
                << output;
            EXPECT_NE(output.find("helper CapPrm:\t0000000000000000\n"), std::string::npos)
                << output;
            // Its user cannot copy its socket out of it either. It ends with the handle.
            EXPECT_NE(output.find("helper descriptors taken 0\n"), std::string::npos) << output;
            EXPECT_NE(output.find("closed: no children left\n"), std::string::npos) << output;
        }
        if (c.answered) {
            EXPECT_EQ(status, 0) << output;
            EXPECT_NE(output.find("answered 3"), std::string::npos) << output;
            EXPECT_EQ(output.find("icmp.dll:"), std::string::npos) << output;
        } else {
            EXPECT_EQ(status, 2) << output;
            EXPECT_NE(output.find("no handle, error 5\n"), std::string::npos) << output;
            EXPECT_NE(output.find(hintFor(c.helper, helperPath)), std::string::npos) << output;
            // One line, and only one.
            EXPECT_EQ(output.find("icmp.dll:"), output.rfind("icmp.dll:")) << output;
        }
    }
}

// The probe as the unprivileged user waits for an echo that gets no answer, its helper
// stopped (as its user may stop it); killed, the probe takes the stopped helper with it.
TEST(UnprivilegedEchoes, AStoppedHelperEndsWithItsCaller) {
    REQUIRE_OR_SKIP(testnet::whyNoUnprivilegedProcesses());
    REQUIRE_OR_SKIP(testnet::enterPrivateNetwork());
    REQUIRE_OR_SKIP(testnet::closeDatagramPing());
    ASSERT_TRUE(testnet::setKernelEcho(false));
    std::string whyNot;
    const auto copy = testnet::ProgramCopy::create(
        {ECHO_PROBE, ECHO_LIBRARY, KERNEL_LIBRARY, RAW_SOCKET_HELPER}, whyNot);
    REQUIRE_OR_SKIP(whyNot);
    REQUIRE_OR_SKIP(copy->grantRawCapability("icmp-raw-socket"));
    testnet::Behaviour silent;
    silent.dropPattern = {true};
    testnet::EchoResponder responder(silent);
    const auto probe = testnet::UnprivilegedProcess::start(
        {copy->file(std::filesystem::path(ECHO_PROBE).filename()).string(), "--echo", "56:60000"},
        copy->workFolder(), {}, whyNot);
    REQUIRE_OR_SKIP(whyNot);
    ASSERT_TRUE(responder.waitForRequests(1, 10s)) << probe->output();

    // The helper: the probe's one child.
    pid_t helper = -1;
    const std::filesystem::path tasks = "/proc/" + std::to_string(probe->pid()) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream children(task.path() / "children");
        if (children >> helper)
            break;
    }
    ASSERT_GT(helper, 0);
    ASSERT_EQ(::kill(helper, SIGSTOP), 0);
    const auto state = [&] {
        std::ifstream status("/proc/" + std::to_string(helper) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("State:"))
                return line;
        return std::string("gone");
    };
    const auto waitFor = [&](const auto& done) {
        for (const auto deadline = std::chrono::steady_clock::now() + 5s;
             !done() && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(5ms);
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return state().find("(stopped)") != std::string::npos; })) << state();

    ::kill(probe->pid(), SIGKILL);
    EXPECT_EQ(probe->finish(10s), 128 + SIGKILL);
    // Gone, or dead and waiting for whoever reaps orphans here.
    EXPECT_TRUE(waitFor([&] {
        const std::string now = state();
        return now == "gone" || now.find("(zombie)") != std::string::npos;
    })) << state();
}

struct TableEcho {
    int size;
    int timeoutMs;
    std::chrono::milliseconds delay; // the responder's
    bool dropped;
};

// The probe's lines for `echoes` as the unprivileged user, over a datagram socket or through
// the capable helper, against a fresh responder behaving as told (per echo its delay and drop).
// Each line's round-trip time is checked against the responder's delay and left out, so that
// the lines of both paths compare whole.
std::vector<std::string> echoTable(bool datagram, testnet::Behaviour behaviour,
                                   const std::vector<TableEcho>& echoes, std::string& whyNot) {
    std::vector<std::string> lines;
    if (datagram ? !testnet::allowDatagramPing(true)
                 : !(whyNot = testnet::closeDatagramPing()).empty())
        return lines;
    std::vector<std::string> arguments;
    for (const auto& echo : echoes) {
        behaviour.delays.push_back(echo.delay);
        behaviour.dropPattern.push_back(echo.dropped);
        arguments.push_back("--echo");
        arguments.push_back(std::to_string(echo.size) + ":" + std::to_string(echo.timeoutMs));
    }
    const auto copy = testnet::ProgramCopy::create(
        {ECHO_PROBE, ECHO_LIBRARY, KERNEL_LIBRARY, RAW_SOCKET_HELPER}, whyNot);
    if (!copy || (!datagram && !(whyNot = copy->grantRawCapability("icmp-raw-socket")).empty()))
        return lines;
    testnet::EchoResponder responder(behaviour);
    arguments.insert(arguments.begin(),
                     copy->file(std::filesystem::path(ECHO_PROBE).filename()).string());
    const auto probe =
        testnet::UnprivilegedProcess::start(arguments, copy->workFolder(), {}, whyNot);
    if (!probe)
        return lines;
    probe->finish(60s);
    std::istringstream output(probe->output());
    for (std::string line; std::getline(output, line);) {
        if (!line.starts_with("echo "))
            continue;
        const std::size_t index = lines.size();
        const std::size_t at = line.find(" rtt ");
        const std::size_t end = line.find(' ', at + 5);
        const unsigned long rtt = std::stoul(line.substr(at + 5, end - at - 5));
        if (index < echoes.size() && line.find("result 1 ") != std::string::npos) {
            const auto delay = static_cast<unsigned long>(echoes[index].delay.count());
            EXPECT_GE(rtt, delay) << line;
            EXPECT_LT(rtt, delay + 50) << line;
        }
        lines.push_back(line.erase(at, end - at));
    }
    EXPECT_EQ(lines.size(), echoes.size()) << probe->output();
    return lines;
}

// As the unprivileged user in a namespace where only raw sockets work, the echoes through the
// helper give every figure the datagram path gives: replies after 0, 20 and 250 ms with every
// kind of decoy before them, 0 and 65507 bytes, a time-out, and an ICMP error.
TEST(UnprivilegedEchoes, ThroughTheHelperEveryFigureIsTheDatagramPaths) {
    REQUIRE_OR_SKIP(testnet::whyNoUnprivilegedProcesses());
    REQUIRE_OR_SKIP(testnet::enterPrivateNetwork());
    ASSERT_TRUE(testnet::setKernelEcho(false));
    using testnet::Decoy;
    testnet::Behaviour decoys;
    decoys.decoys = {Decoy::WrongIdentifier,  Decoy::WrongSequence,  Decoy::BadChecksum,
                     Decoy::TruncatedPayload, Decoy::AlteredPayload, Decoy::OtherSource};
    decoys.replyTtl = 42;
    const std::vector<TableEcho> echoes = {
        {56, 2000, 0ms, false}, {56, 2000, 20ms, false},   {56, 2000, 250ms, false},
        {0, 2000, 0ms, false},  {65507, 2000, 0ms, false}, {56, 300, 0ms, true},
    };
    testnet::Behaviour error;
    error.error = testnet::IcmpError{3, 1, inet_addr("127.0.0.9")};
    const std::vector<TableEcho> erring = {{56, 2000, 0ms, false}};
    const struct {
        testnet::Behaviour behaviour;
        std::vector<TableEcho> echoes;
        std::vector<std::string> expected;
    } runs[] = {
        {decoys,
         echoes,
         {
             "echo 0 result 1 status 0 from 127.0.0.1 size 56 ttl 42 data same",
             "echo 1 result 1 status 0 from 127.0.0.1 size 56 ttl 42 data same",
             "echo 2 result 1 status 0 from 127.0.0.1 size 56 ttl 42 data same",
             "echo 3 result 1 status 0 from 127.0.0.1 size 0 ttl 42 data same",
             "echo 4 result 1 status 0 from 127.0.0.1 size 65507 ttl 42 data same",
             "echo 5 result 0 status 11010 from 0.0.0.0 size 0 ttl 0 data different",
         }},
        {error,
         erring,
         {"echo 0 result 0 status 11003 from 127.0.0.9 size 0 ttl 0 data different"}},
    };
    for (const auto& run : runs) {
        std::string whyNot;
        const auto datagram = echoTable(true, run.behaviour, run.echoes, whyNot);
        REQUIRE_OR_SKIP(whyNot);
        const auto helper = echoTable(false, run.behaviour, run.echoes, whyNot);
        REQUIRE_OR_SKIP(whyNot);
        EXPECT_EQ(datagram, run.expected);
        EXPECT_EQ(helper, datagram);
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
    REQUIRE_OR_SKIP(
        runProbe(HELPER_SPY, {"--open-descriptor"}, {"SECRET=in the program's environment"}));
    EXPECT_EQ(status_, 2) << output_;
    // No greeting from the helper: the user is told it did not become ready.
    EXPECT_NE(output_.find("the helper " + copy_->file("icmp-raw-socket").string() +
                           " did not become ready (Protocol error): reinstall it, or allow ICMP "
                           "sockets with "),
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
    REQUIRE_OR_SKIP(runProbe(HELPER_WITH_DESCRIPTORS, {}, {}));
    EXPECT_EQ(status_, 2) << output_;
    EXPECT_NE(output_.find("no handle, error 5\n"), std::string::npos) << output_;
    EXPECT_NE(output_.find("open sockets 0\n"), std::string::npos) << output_;
}

} // namespace
