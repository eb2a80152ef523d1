// Playing named sounds and the beep on sound devices and themes of the tests' own. Each test
// plays in a child process, since the sound context is made once per process.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "AlarmSound.hpp"
#include "SoundSandbox.h"
#include "mmsystem.h"
#include "winuser.h"

using namespace sound_test;

namespace {

std::vector<std::int16_t> tone(double frequencyHz, double seconds) {
    const std::array<alarm_sound::Tone, 1> tones{{{frequencyHz, seconds}}};
    return alarm_sound::toneSamples(kSampleRate, tones);
}

// Sounds told apart by their samples.
const std::vector<std::int16_t>& bellSound() {
    static const std::vector<std::int16_t> samples = tone(500, 0.2);
    return samples;
}
const std::vector<std::int16_t>& warningSound() {
    static const std::vector<std::int16_t> samples = tone(1200, 0.2);
    return samples;
}
const std::vector<std::int16_t>& fileSound() {
    static const std::vector<std::int16_t> samples = tone(800, 0.2);
    return samples;
}
// Long enough that its bytes overfill a pipe many times over.
const std::vector<std::int16_t>& longSound() {
    static const std::vector<std::int16_t> samples = tone(440, 6.0);
    return samples;
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PlaySoundTest : public testing::Test {
protected:
    SoundSandbox sandbox;
};

} // namespace

TEST_F(PlaySoundTest, AsynchronousAlarmReturnsWhileTheDeviceStillWaitsAndThenPlaysItAll) {
    DeviceFifo device(sandbox.root() / "device");
    sandbox.setDeviceWritingTo(device.path());
    sandbox.addThemeSound("bell", bellSound());
    // The current folder's file comes before the alarm beside the executable.
    writeWavFile(sandbox.workFolder() / "trevoga.wav", longSound());
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        device.openForReading();
        // Nobody reads yet: the device is stuck after a pipe's worth, so only a call that
        // does not wait for the sound's end returns.
        EXPECT_EQ(PlaySoundA("trevoga.wav", nullptr, SND_ASYNC), TRUE);
        EXPECT_EQ(device.readToEnd(), pcmBytes(longSound()));
    }));
}

TEST_F(PlaySoundTest, SynchronousPlayReturnsOnlyOnceTheWholeSoundIsPlayed) {
    DeviceFifo device(sandbox.root() / "device");
    sandbox.setDeviceWritingTo(device.path());
    const std::filesystem::path file = sandbox.root() / "long.wav";
    writeWavFile(file, longSound());
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        device.openForReading();
        std::atomic<bool> returned{false};
        BOOL result = FALSE;
        std::thread player([&] {
            result = PlaySoundA(file.c_str(), nullptr, SND_FILENAME);
            returned = true;
        });
        std::vector<std::uint8_t> played = device.read(16 * 1024);
        // The device cannot have taken more than this plus a pipe's worth: the sound is not
        // over, and the call must still be waiting.
        ASSERT_LT(played.size() + device.capacity(), pcmBytes(longSound()).size());
        EXPECT_FALSE(returned);
        const std::vector<std::uint8_t> rest = device.readToEnd();
        player.join();
        played.insert(played.end(), rest.begin(), rest.end());
        EXPECT_EQ(result, TRUE);
        EXPECT_EQ(played, pcmBytes(longSound()));
    }));
}

TEST_F(PlaySoundTest, ANullNameStopsTheSound) {
    DeviceFifo device(sandbox.root() / "device");
    sandbox.setDeviceWritingTo(device.path());
    writeWavFile(sandbox.workFolder() / "long.wav", longSound());
    writeWavFile(sandbox.workFolder() / "other.wav", fileSound());
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        device.openForReading();
        // Nobody reads: the long sound cannot end by itself.
        ASSERT_EQ(PlaySoundA("long.wav", nullptr, SND_ASYNC | SND_FILENAME), TRUE);
        EXPECT_EQ(PlaySoundA(nullptr, nullptr, 0), TRUE);
        // Nothing plays any more, so a sound that must not interrupt one starts. (What the
        // device receives is no proof: on this device, which takes samples as fast as they
        // come, libcanberra's stop forgets the sound but lets its writing run on.)
        EXPECT_EQ(PlaySoundA("other.wav", nullptr, SND_ASYNC | SND_NOSTOP), TRUE);
    }));
}

TEST_F(PlaySoundTest, NoStopLeavesThePlayingSoundAloneAndFails) {
    DeviceFifo device(sandbox.root() / "device");
    sandbox.setDeviceWritingTo(device.path());
    writeWavFile(sandbox.workFolder() / "long.wav", longSound());
    writeWavFile(sandbox.workFolder() / "other.wav", fileSound());
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        device.openForReading();
        ASSERT_EQ(PlaySoundA("long.wav", nullptr, SND_ASYNC), TRUE);
        EXPECT_EQ(PlaySoundA("other.wav", nullptr, SND_ASYNC | SND_NOSTOP), FALSE);
        EXPECT_EQ(device.readToEnd(), pcmBytes(longSound()));
    }));
}

TEST_F(PlaySoundTest, TheAlarmBesideTheExecutableIsFoundFromAnyCurrentFolder) {
    const std::filesystem::path played = sandbox.root() / "played.raw";
    sandbox.setDeviceWritingTo(played);
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        ASSERT_TRUE(std::filesystem::exists(ALARM_SOUND_FILE));
        EXPECT_EQ(PlaySoundA("trevoga.wav", nullptr, SND_NODEFAULT), TRUE);
        EXPECT_EQ(fileBytes(played), pcmBytes(alarm_sound::alarmSamples()));
    }));
}

TEST_F(PlaySoundTest, MessageBeepPlaysTheThemesBellAndReturnsAtOnce) {
    DeviceFifo device(sandbox.root() / "device");
    sandbox.setDeviceWritingTo(device.path());
    sandbox.addThemeSound("bell", longSound());
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        device.openForReading();
        EXPECT_EQ(MessageBeep(0), TRUE); // while the device waits for a reader
        EXPECT_EQ(device.readToEnd(), pcmBytes(longSound()));
    }));
}

TEST_F(PlaySoundTest, WithoutAThemeOrAFileNothingPlays) {
    const std::filesystem::path played = sandbox.root() / "played.raw";
    sandbox.setDeviceWritingTo(played);
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        EXPECT_EQ(PlaySoundA("no-such-sound", nullptr, 0), FALSE);
        EXPECT_EQ(MessageBeep(0), FALSE);
        EXPECT_TRUE(fileBytes(played).empty());
    }));
}

TEST_F(PlaySoundTest, WithoutASoundDeviceEveryCallFailsAtOnceAndSaysNothing) {
    sandbox.setDefaultDevice("{ type hw; card \"nosuchcard\" }");
    sandbox.addThemeSound("bell", bellSound());
    writeWavFile(sandbox.workFolder() / "trevoga.wav", fileSound());
    const std::filesystem::path errors = sandbox.root() / "stderr.txt";
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(errorFile, 0);
        const int savedStderr = ::dup(STDERR_FILENO);
        ::dup2(errorFile, STDERR_FILENO);
        const BOOL asynchronous = PlaySoundA("trevoga.wav", nullptr, SND_ASYNC);
        const BOOL synchronous = PlaySoundA("trevoga.wav", nullptr, 0);
        const BOOL beep = MessageBeep(0);
        const BOOL stop = PlaySoundA(nullptr, nullptr, 0);
        std::fflush(stderr);
        ::dup2(savedStderr, STDERR_FILENO);
        ::close(savedStderr);
        ::close(errorFile);
        EXPECT_EQ(asynchronous, FALSE);
        EXPECT_EQ(synchronous, FALSE);
        EXPECT_EQ(beep, FALSE);
        EXPECT_EQ(stop, TRUE);
        const std::vector<std::uint8_t> said = fileBytes(errors);
        EXPECT_TRUE(said.empty()) << std::string(said.begin(), said.end());
    }));
}

namespace {

enum class Heard { Nothing, Bell, Warning, File };

struct LookupCase {
    const char* name;
    DWORD flags;
    Heard heard;
};

void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << '"' << c.name << "\" flags 0x" << std::hex << c.flags;
}

class NameLookup : public PlaySoundTest, public testing::WithParamInterface<LookupCase> {};

} // namespace

TEST_P(NameLookup, PlaysTheEventTheFileOrTheDefaultAsTheFlagsSay) {
    const LookupCase& c = GetParam();
    const std::filesystem::path played = sandbox.root() / "played.raw";
    sandbox.setDeviceWritingTo(played);
    sandbox.addThemeSound("bell", bellSound());
    sandbox.addThemeSound("dialog-warning", warningSound());
    writeWavFile(sandbox.workFolder() / "song.wav", fileSound());
    writeWavFile(sandbox.workFolder() / "dialog-warning", fileSound());
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        // Played to its end, so the device has it all on return.
        const BOOL result = PlaySoundA(c.name, nullptr, c.flags);
        const std::vector<std::uint8_t> bytes = fileBytes(played);
        switch (c.heard) {
        case Heard::Nothing:
            EXPECT_EQ(result, FALSE);
            EXPECT_TRUE(bytes.empty());
            break;
        case Heard::Bell:
            EXPECT_EQ(result, TRUE);
            EXPECT_EQ(bytes, pcmBytes(bellSound()));
            break;
        case Heard::Warning:
            EXPECT_EQ(result, TRUE);
            EXPECT_EQ(bytes, pcmBytes(warningSound()));
            break;
        case Heard::File:
            EXPECT_EQ(result, TRUE);
            EXPECT_EQ(bytes, pcmBytes(fileSound()));
            break;
        }
    }));
}

INSTANTIATE_TEST_SUITE_P(Names, NameLookup,
                         testing::Values(
                             // Without a flag: the event first, then the file, then the default.
                             LookupCase{"dialog-warning", 0, Heard::Warning},
                             LookupCase{"song.wav", 0, Heard::File},
                             LookupCase{"no-such-sound", 0, Heard::Bell},
                             LookupCase{"", 0, Heard::Bell},
                             LookupCase{"no-such-sound", SND_NODEFAULT, Heard::Nothing},
                             // One kind of lookup only.
                             LookupCase{"dialog-warning", SND_FILENAME, Heard::File},
                             LookupCase{"dialog-warning", SND_ALIAS, Heard::Warning},
                             LookupCase{"song.wav", SND_ALIAS, Heard::Bell},
                             LookupCase{"song.wav", SND_ALIAS | SND_NODEFAULT, Heard::Nothing},
                             LookupCase{"./song.wav", SND_FILENAME | SND_NODEFAULT, Heard::File},
                             LookupCase{"bell", SND_FILENAME | SND_NODEFAULT, Heard::Nothing},
                             // The platform's aliases, in any case.
                             LookupCase{"SystemExclamation", SND_ALIAS, Heard::Warning},
                             LookupCase{"systemdefault", SND_ALIAS | SND_NODEFAULT, Heard::Bell},
                             // Not supported.
                             LookupCase{"song.wav", SND_MEMORY, Heard::Nothing},
                             LookupCase{"song.wav", SND_ASYNC | SND_LOOP, Heard::Nothing}));
