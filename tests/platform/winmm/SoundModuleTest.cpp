// The sound libraries come with the output module, loaded at the first sound: without the
// module, or with one that does not load, no sound plays and nothing is raised; only a module
// that is there but does not load is named on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SoundSandbox.h"
#include "Subprocess.h"
#include "TempFolder.h"
#include "mmsystem.h"
#include "winbase.h"
#include "winuser.h"

using namespace sound_test;

namespace {

// Set in a copy of this program that lies in a folder without the module.
constexpr const char* kInCopy = "WINMM_TESTS_COPY_WITHOUT_MODULE";

// In the copy: a working device and sounds to play, and still every sound fails.
void expectNoSound() {
    const SoundSandbox sandbox;
    const std::filesystem::path played = sandbox.root() / "played.raw";
    sandbox.setDeviceWritingTo(played);
    std::vector<std::int16_t> samples(2205, 1000);
    sandbox.addThemeSound("bell", samples);
    writeWavFile(sandbox.workFolder() / "trevoga.wav", samples);
    sandbox.enter();
    const std::size_t threads = threadCount();
    SetLastError(1234);
    EXPECT_EQ(PlaySoundA("trevoga.wav", nullptr, SND_ASYNC), FALSE);
    EXPECT_EQ(PlaySoundA("trevoga.wav", nullptr, SND_SYNC), FALSE);
    EXPECT_EQ(MessageBeep(0), FALSE);
    EXPECT_EQ(PlaySoundA(nullptr, nullptr, 0), TRUE);
    EXPECT_EQ(GetLastError(), 1234u);
    EXPECT_EQ(threadCount(), threads);
    EXPECT_FALSE(std::filesystem::exists(played));
}

} // namespace

// No module is no sound and no word; a module that is there but does not load is a broken
// installation, which the loader names once, however many sounds are asked for.
TEST(SoundModule, MissingOrNotLoadingMeansNoSoundAndABrokenOneIsNamedOnce) {
    if (std::getenv(kInCopy)) {
        expectNoSound();
        return;
    }
    const std::string self = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "a module that is no library" : "no module");
        const testsupport::TempFolder folder("sound-module");
        const std::filesystem::path copy = folder.path() / "winmm_tests";
        std::filesystem::copy_file("/proc/self/exe", copy);
        if (broken)
            std::ofstream(folder.path() / "sound-output.so") << "not a library\n";
        testsupport::ProcessOptions options;
        options.argv = {copy.string(), "--gtest_filter=SoundModule." + self};
        options.environment = testsupport::EnvironmentWithout({kInCopy, "LD_"});
        options.environment->push_back(std::string(kInCopy) + "=1");
        const testsupport::ProcessResult result =
            testsupport::RunProcess(options, std::chrono::seconds(60));
        ASSERT_TRUE(result.whyNot.empty()) << result.whyNot;
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        if (broken) {
            const std::string line =
                "sound-output: module not loaded: " + (folder.path() / "sound-output.so").string() +
                ": ";
            EXPECT_TRUE(result.errors.starts_with(line)) << result.errors;
            EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1)
                << result.errors;
        } else {
            EXPECT_EQ(result.errors, "");
        }
    }
}
