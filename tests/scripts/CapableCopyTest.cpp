// The step by which scripts/run and scripts/bench give the helper cap_net_raw
// (scripts/lib/capable-copy), run as root beside the build's user (uid 65534) who attacks it:
// a writable mapping of the build's helper, a rename race, a symlink at its path. Whatever the
// user does, every file that ends up capable is a new one of root's that the user cannot
// change, and the benchmark's form leaves nothing capable when its command ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Subprocess.h"
#include "Unprivileged.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kHelperContent[] = "#!/bin/sh\n# the build's own helper\n";

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool holdsCapability(const fs::path& file) {
    return ::lgetxattr(file.c_str(), "security.capability", nullptr, 0) > 0;
}

class CapableCopy : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot = testnet::whyNoUnprivilegedProcesses();
        if (whyNot.empty()) {
            copy_ = testnet::ProgramCopy::create({CAPABILITY_ATTACKER}, whyNot);
        }
        REQUIRE_OR_SKIP(whyNot);
        // The user's build tree, and in root's folder the place of the capable copy.
        build_ = copy_->workFolder() / "bin";
        fs::create_directory(build_);
        ASSERT_EQ(::chown(build_.c_str(), testnet::kUnprivilegedId, testnet::kUnprivilegedId), 0);
        writeUsersFile("icmp-raw-socket", kHelperContent);
        writeUsersFile("icmp.so", "the echo library\n");
        destination_ = copy_->folder() / "capable";
    }

    void writeUsersFile(const std::string& name, const std::string& content) {
        const fs::path file = build_ / name;
        std::ofstream(file, std::ios::binary) << content;
        ASSERT_EQ(::chown(file.c_str(), testnet::kUnprivilegedId, testnet::kUnprivilegedId), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0755), 0);
    }

    std::vector<std::string> capableCopy(const std::string& mode) const {
        const std::string user = std::to_string(testnet::kUnprivilegedId);
        return {CAPABLE_COPY, mode,   "--reader",   user + ":" + user, "--from",
                build_,       "--to", destination_, "icmp.so",         "icmp-raw-socket"};
    }

    testsupport::ProcessResult install() const {
        testsupport::ProcessOptions options;
        options.argv = capableCopy("install");
        options.errors = testsupport::Stream::ToOutput;
        return testsupport::RunProcess(options, 30s);
    }

    // The capability_attacker program, as the build's user, its input a pipe.
    std::unique_ptr<testsupport::Subprocess> attacker(const std::vector<std::string>& argv) {
        testsupport::ProcessOptions options;
        options.argv = {copy_->file("capability_attacker").string()};
        options.argv.insert(options.argv.end(), argv.begin(), argv.end());
        options.pipeInput = true;
        options.errors = testsupport::Stream::ToOutput;
        options.workingFolder = copy_->workFolder();
        options.user = testnet::kUnprivilegedId;
        std::string whyNot;
        auto process = testsupport::Subprocess::Start(options, whyNot);
        EXPECT_NE(process, nullptr) << whyNot;
        return process;
    }

    // Every capable file in the test's folder is root's copy of the helper, writable by no one
    // else, in root's folder; nothing in the user's build tree holds a capability.
    void expectNoCapableFileTheUserCanChange() const {
        for (const auto& entry : fs::recursive_directory_iterator(copy_->folder())) {
            if (!holdsCapability(entry.path())) {
                continue;
            }
            struct stat status {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
            EXPECT_EQ(entry.path(), destination_ / "icmp-raw-socket");
            EXPECT_TRUE(S_ISREG(status.st_mode)) << entry.path();
            EXPECT_EQ(status.st_uid, 0u) << entry.path();
            EXPECT_EQ(status.st_mode & 07777, 0755u) << entry.path();
            EXPECT_EQ(status.st_nlink, 1u) << entry.path();
        }
        struct stat folder {};
        if (::stat(destination_.c_str(), &folder) == 0) {
            EXPECT_EQ(folder.st_uid, 0u);
            EXPECT_EQ(folder.st_mode & 07777, 0750u);
        }
    }

    std::unique_ptr<testnet::ProgramCopy> copy_;
    fs::path build_;
    fs::path destination_;
};

TEST_F(CapableCopy, CopiesTheFilesAsRootsAndGivesOnlyTheHelperTheCapability) {
    const auto result = install();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(contentOf(destination_ / "icmp-raw-socket"), kHelperContent);
    EXPECT_TRUE(holdsCapability(destination_ / "icmp-raw-socket"));
    EXPECT_FALSE(holdsCapability(destination_ / "icmp.so"));
    EXPECT_FALSE(holdsCapability(build_ / "icmp-raw-socket"));
    expectNoCapableFileTheUserCanChange();

    // A rebuilt helper is copied anew, and the copy is capable again.
    writeUsersFile("icmp-raw-socket", "#!/bin/sh\n# rebuilt\n");
    ASSERT_EQ(install().exitCode, 0);
    EXPECT_EQ(contentOf(destination_ / "icmp-raw-socket"), "#!/bin/sh\n# rebuilt\n");
    EXPECT_TRUE(holdsCapability(destination_ / "icmp-raw-socket"));
    EXPECT_EQ(std::distance(fs::directory_iterator(destination_), fs::directory_iterator()), 2);
}

TEST_F(CapableCopy, AMappingTakenBeforeTheStepWritesIntoNoCapableFile) {
    const auto mapper = attacker({"map", (build_ / "icmp-raw-socket").string()});
    ASSERT_TRUE(mapper && mapper->WaitForOutput("mapped", 10s)) << (mapper ? mapper->Output() : "");
    const auto result = install();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    ASSERT_TRUE(mapper->WriteLine("") && mapper->WaitForOutput("wrote", 10s)) << mapper->Output();

    // The write went into the user's own file, not into root's copy.
    EXPECT_TRUE(contentOf(build_ / "icmp-raw-socket").starts_with("MAPPED-WRITE"));
    EXPECT_EQ(contentOf(destination_ / "icmp-raw-socket"), kHelperContent);
    EXPECT_TRUE(holdsCapability(destination_ / "icmp-raw-socket"));
    expectNoCapableFileTheUserCanChange();
}

TEST_F(CapableCopy, ARenameRaceDuringTheStepLeavesNoCapableFileOfTheUsers) {
    // A file only root may read, at which every other raced file is a symlink.
    const fs::path secret = copy_->folder() / "secret";
    std::ofstream(secret) << "root's secret\n";
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    const auto racer = attacker({"race", (build_ / "icmp-raw-socket").string(), secret.string()});
    ASSERT_TRUE(racer && racer->WaitForOutput("racing", 10s));
    int copied = 0;
    for (int trial = 0; trial < 100; ++trial) {
        const auto result = install();
        ASSERT_TRUE(result.finished) << result.output;
        copied += result.exitCode == 0 ? 1 : 0;
        ASSERT_NO_FATAL_FAILURE(expectNoCapableFileTheUserCanChange()) << "trial " << trial;
        if (fs::exists(destination_ / "icmp-raw-socket")) {
            EXPECT_EQ(contentOf(destination_ / "icmp-raw-socket").find("secret"),
                      std::string::npos);
        }
    }
    racer->Kill();
    EXPECT_GT(copied, 0) << "the race never let a copy through";
    expectNoCapableFileTheUserCanChange();
}

TEST_F(CapableCopy, ASymlinkAtTheHelpersPathIsRefusedAndItsTargetLeftAlone) {
    // A file only root may read, and another user's file that anyone may read.
    const fs::path secret = copy_->folder() / "secret";
    std::ofstream(secret) << "root's secret\n";
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path othersFile = copy_->folder() / "others-file";
    std::ofstream(othersFile) << "#!/bin/sh\n# another user's\n";
    ASSERT_EQ(::chown(othersFile.c_str(), 65533, 65533), 0);
    ASSERT_EQ(::chmod(othersFile.c_str(), 0755), 0);

    for (const fs::path& target : {secret, othersFile}) {
        SCOPED_TRACE(target);
        struct stat before {};
        ASSERT_EQ(::stat(target.c_str(), &before), 0);
        const fs::path link = build_ / "icmp-raw-socket";
        fs::remove(link);
        fs::create_symlink(target, link);
        ASSERT_EQ(::lchown(link.c_str(), testnet::kUnprivilegedId, testnet::kUnprivilegedId), 0);

        const auto result = install();
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.output.find("symlink"), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(destination_ / "icmp-raw-socket"));
        struct stat after {};
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_FALSE(holdsCapability(target));
        expectNoCapableFileTheUserCanChange();
    }
}

// The benchmark's form: the copy lives while the command runs and goes when it ends, however.
TEST_F(CapableCopy, TheBenchmarksCopyGoesWhenItsCommandEndsFailsOrIsInterrupted) {
    struct Ending {
        const char* name;
        const char* command; // prints its pid, then...
        int signalToScript;  // 0: none
        bool killTheCommand;
    };
    const Ending endings[] = {
        {"ends", "echo $$", 0, false},
        {"fails", "echo $$; exit 3", 0, false},
        {"script interrupted", "echo $$; exec sleep 60", SIGINT, false},
        {"script terminated", "echo $$; exec sleep 60", SIGTERM, false},
        {"script hung up", "echo $$; exec sleep 60", SIGHUP, false},
        {"command killed", "echo $$; exec sleep 60", 0, true},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        testsupport::ProcessOptions options;
        options.argv = capableCopy("with");
        options.argv.insert(options.argv.end(), {"--", "sh", "-c", ending.command});
        std::string whyNot;
        const auto script = testsupport::Subprocess::Start(options, whyNot);
        ASSERT_NE(script, nullptr) << whyNot;
        const auto pidLine = script->ReadLine(10s);
        ASSERT_TRUE(pidLine) << script->Errors();
        // The command runs only once the copy is in place.
        EXPECT_TRUE(holdsCapability(destination_ / "icmp-raw-socket"));
        if (ending.signalToScript != 0) {
            script->Signal(ending.signalToScript);
        }
        if (ending.killTheCommand) {
            ::kill(std::stoi(*pidLine), SIGKILL);
        }
        const auto status = script->WaitForExit(20s);
        ASSERT_TRUE(status) << "still running";
        // Its own status: 0 only when the command ended well.
        EXPECT_EQ(WIFEXITED(*status) && WEXITSTATUS(*status) == 0,
                  std::string_view(ending.name) == "ends")
            << script->Errors();
        EXPECT_FALSE(fs::exists(destination_)) << script->Errors();
        expectNoCapableFileTheUserCanChange();
    }
}

} // namespace
