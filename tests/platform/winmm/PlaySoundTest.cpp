// Playing named sounds and the beep on sound devices and themes of the tests' own. Each test
// plays in a child process, since the sound context is made once per process.
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "AlarmSound.hpp"
#include "SoundSandbox.h"
#include "SoundTheme.h"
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

// What the device has received once it holds at least count bytes (or after ten seconds).
std::vector<std::uint8_t> bytesOnceThere(const std::filesystem::path& path, std::size_t count) {
    for (int wait = 0; wait < 1000; ++wait) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (!error && size >= count)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fileBytes(path);
}

std::vector<std::uint8_t> repeated(const std::vector<std::uint8_t>& bytes, int times) {
    std::vector<std::uint8_t> all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), bytes.begin(), bytes.end());
    return all;
}

// How often the process's threads other than the caller's have been switched to and from, as
// the kernel counts it: each wake-up of a sleeping thread is one.
long otherThreadsSwitches() {
    long switches = 0;
    const std::string self = std::to_string(::gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self)
            continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos)
                switches += std::stol(line.substr(line.find(':') + 1));
    }
    return switches;
}

// Opens of the file from now on, as the kernel reports them.
class OpenWatch {
public:
    explicit OpenWatch(const std::filesystem::path& file)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(::inotify_add_watch(fd_, file.c_str(), IN_OPEN), 0);
    }
    ~OpenWatch() { ::close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool opened() const {
        alignas(inotify_event) char events[4096];
        return ::read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
};

class PlaySoundTest : public testing::Test {
protected:
    SoundSandbox sandbox;
};

} // namespace

TEST_F(PlaySoundTest, AsynchronousAlarmReturnsWhileTheDeviceStillWaitsAndThenPlaysItAll) {
    DeviceFifo device(sandbox.root() / "device");
    sandbox.setDeviceWritingToPipe(device.path());
    sandbox.addThemeSound("bell", bellSound());
    // The current folder's file comes before the alarm beside the executable.
    writeWavFile(sandbox.workFolder() / "trevoga.wav", longSound());
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        device.openForReading();
        // Nobody reads yet: the device is stuck after a pipe's worth, so only a call that
        // does not wait for the sound's end returns.
        EXPECT_EQ(PlaySoundA("trevoga.wav", nullptr, SND_ASYNC), TRUE);
        EXPECT_EQ(device.read(pcmBytes(longSound()).size()), pcmBytes(longSound()));
    }));
}

TEST_F(PlaySoundTest, SynchronousPlayReturnsOnlyOnceTheWholeSoundIsPlayed) {
    DeviceFifo device(sandbox.root() / "device");
    sandbox.setDeviceWritingToPipe(device.path());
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
        const std::vector<std::uint8_t> rest =
            device.read(pcmBytes(longSound()).size() - played.size());
        player.join();
        played.insert(played.end(), rest.begin(), rest.end());
        EXPECT_EQ(result, TRUE);
        EXPECT_EQ(played, pcmBytes(longSound()));
    }));
}

// Nobody reads the device's pipe: the sound can never end, and a call that waits for its end
// gives up once the sound's length and a little more have passed.
TEST_F(PlaySoundTest, SynchronousPlayOnAStalledDeviceReturnsAfterTheSoundsLength) {
    DeviceFifo device(sandbox.root() / "device");
    sandbox.setDeviceWritingToPipe(device.path());
    const std::vector<std::int16_t> sound = tone(440, 3.0); // more than a pipe's worth
    writeWavFile(sandbox.workFolder() / "stuck.wav", sound);
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        device.openForReading();
        ASSERT_GT(pcmBytes(sound).size(), device.capacity());
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(PlaySoundA("stuck.wav", nullptr, SND_FILENAME | SND_NODEFAULT), TRUE);
        const auto waited = std::chrono::steady_clock::now() - before;
        EXPECT_GE(waited, std::chrono::seconds(3));
        EXPECT_LT(waited, std::chrono::seconds(10));
    }));
}

TEST_F(PlaySoundTest, ANullNameStopsTheSound) {
    DeviceFifo device(sandbox.root() / "device");
    sandbox.setDeviceWritingToPipe(device.path());
    writeWavFile(sandbox.workFolder() / "long.wav", longSound());
    writeWavFile(sandbox.workFolder() / "other.wav", fileSound());
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        device.openForReading();
        // Nobody reads: the long sound cannot end by itself.
        ASSERT_EQ(PlaySoundA("long.wav", nullptr, SND_ASYNC | SND_FILENAME), TRUE);
        EXPECT_EQ(PlaySoundA(nullptr, nullptr, 0), TRUE);
        // Nothing plays any more, so a sound that must not interrupt one starts. (What the
        // device receives is no proof: the writing stuck on the full pipe cannot be taken
        // back, only forgotten.)
        EXPECT_EQ(PlaySoundA("other.wav", nullptr, SND_ASYNC | SND_NOSTOP), TRUE);
    }));
}

TEST_F(PlaySoundTest, NoStopLeavesThePlayingSoundAloneAndFails) {
    DeviceFifo device(sandbox.root() / "device");
    sandbox.setDeviceWritingToPipe(device.path());
    writeWavFile(sandbox.workFolder() / "long.wav", longSound());
    writeWavFile(sandbox.workFolder() / "other.wav", fileSound());
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        device.openForReading();
        ASSERT_EQ(PlaySoundA("long.wav", nullptr, SND_ASYNC), TRUE);
        EXPECT_EQ(PlaySoundA("other.wav", nullptr, SND_ASYNC | SND_NOSTOP), FALSE);
        EXPECT_EQ(device.read(pcmBytes(longSound()).size()), pcmBytes(longSound()));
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
    sandbox.setDeviceWritingToPipe(device.path());
    sandbox.addThemeSound("bell", longSound());
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        device.openForReading();
        EXPECT_EQ(MessageBeep(0), TRUE); // while the device waits for a reader
        EXPECT_EQ(device.read(pcmBytes(longSound()).size()), pcmBytes(longSound()));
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
        const std::size_t threadsBefore = threadCount();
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
        EXPECT_EQ(threadCount(), threadsBefore); // nothing to play, nothing started
        const std::vector<std::uint8_t> said = fileBytes(errors);
        EXPECT_TRUE(said.empty()) << std::string(said.begin(), said.end());
    }));
}

namespace {

struct RepeatCase {
    const char* what;
    std::function<BOOL()> play;
};

void PrintTo(const RepeatCase& c, std::ostream* out) {
    *out << c.what;
}

class RepeatedSound : public PlaySoundTest, public testing::WithParamInterface<RepeatCase> {};

} // namespace

// The beep of each tick and the alarm of each lost echo: the file is read and decoded once,
// and playing it again starts no thread and wakes none but the caller's, while every play
// still reaches the device whole.
TEST_P(RepeatedSound, IsDecodedOnceAndPlayedWithoutANewThreadOrAWakeUp) {
    const std::filesystem::path played = sandbox.root() / "played.raw";
    sandbox.setDeviceWritingTo(played);
    sandbox.addThemeSound("bell", bellSound());
    const std::filesystem::path alarm = sandbox.workFolder() / "trevoga.wav";
    writeWavFile(alarm, bellSound());
    const std::filesystem::path bell =
        sandbox.root() / "share" / "sounds" / "freedesktop" / "stereo" / "bell.wav";
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        const std::vector<std::uint8_t> once = pcmBytes(bellSound());
        ASSERT_EQ(GetParam().play(), TRUE);
        ASSERT_EQ(bytesOnceThere(played, once.size()), once);
        // What the first sound started has settled.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::size_t threads = threadCount();
        const long switches = otherThreadsSwitches();
        const OpenWatch bellOpens(bell);
        const OpenWatch alarmOpens(alarm);
        for (int again = 2; again <= 4; ++again) {
            ASSERT_EQ(GetParam().play(), TRUE);
            // One at a time, so that none stops the one before.
            ASSERT_EQ(bytesOnceThere(played, once.size() * again), repeated(once, again));
            // Past the sound's end, where a thread that stops streams would have woken.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        EXPECT_EQ(threadCount(), threads);
        EXPECT_EQ(otherThreadsSwitches(), switches);
        EXPECT_FALSE(bellOpens.opened());
        EXPECT_FALSE(alarmOpens.opened());
    }));
}

INSTANTIATE_TEST_SUITE_P(Sounds, RepeatedSound,
                         testing::Values(RepeatCase{"MessageBeep", [] { return MessageBeep(0); }},
                                         RepeatCase{"PlaySoundA async", [] {
                                                        return PlaySoundA("trevoga.wav", nullptr,
                                                                          SND_ASYNC | SND_FILENAME);
                                                    }}));

// The desktop's themes hold Ogg Vorbis files; the one installed with the program's packages.
TEST_F(PlaySoundTest, TheInstalledThemesOggVorbisBellPlays) {
    const std::filesystem::path bell = "/usr/share/sounds/freedesktop/stereo/bell.oga";
    ASSERT_TRUE(std::filesystem::exists(bell)) << "scripts/install-deps installs it";
    const std::filesystem::path played = sandbox.root() / "played.raw";
    sandbox.setDeviceWritingTo(played);
    sandbox.addThemeSoundFile(bell);
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        ASSERT_EQ(PlaySoundA("SystemDefault", nullptr, SND_ALIAS | SND_NODEFAULT), TRUE);
        const std::vector<std::uint8_t> bytes = fileBytes(played);
        // A bell of a fraction of a second, not silence, as whole 16-bit samples.
        EXPECT_GT(bytes.size(), 10'000u);
        EXPECT_EQ(bytes.size() % 2, 0u);
        EXPECT_NE(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(bytes.size()));
    }));
}

// A device that takes nothing (nobody reads its pipe) keeps every sound playing: sounds that
// follow, on both voices, start no thread of their own all the same.
TEST_F(PlaySoundTest, SoundsOnAStalledDeviceStartNoThreadEach) {
    DeviceFifo device(sandbox.root() / "device");
    sandbox.setDeviceWritingToPipe(device.path());
    sandbox.addThemeSound("bell", longSound());
    writeWavFile(sandbox.workFolder() / "trevoga.wav", longSound());
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        device.openForReading();
        ASSERT_EQ(MessageBeep(0), TRUE);
        const std::size_t threads = threadCount();
        for (int again = 0; again < 3; ++again) {
            EXPECT_EQ(MessageBeep(0), TRUE);
            EXPECT_EQ(PlaySoundA("trevoga.wav", nullptr, SND_ASYNC), TRUE);
        }
        EXPECT_EQ(threadCount(), threads);
    }));
}

TEST_F(PlaySoundTest, AChangedSoundFileIsPlayedAsItIsNow) {
    const std::filesystem::path played = sandbox.root() / "played.raw";
    sandbox.setDeviceWritingTo(played);
    writeWavFile(sandbox.workFolder() / "sound.wav", bellSound());
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        ASSERT_EQ(PlaySoundA("sound.wav", nullptr, SND_FILENAME), TRUE);
        writeWavFile(sandbox.workFolder() / "sound.wav", warningSound());
        ASSERT_EQ(PlaySoundA("sound.wav", nullptr, SND_FILENAME), TRUE);
        std::vector<std::uint8_t> both = pcmBytes(bellSound());
        const std::vector<std::uint8_t> now = pcmBytes(warningSound());
        both.insert(both.end(), now.begin(), now.end());
        EXPECT_EQ(fileBytes(played), both);
    }));
}

// The stream stays open between sounds; the device must stay open to others all the same.
TEST_F(PlaySoundTest, AnotherProgramPlaysWhileOursHoldsItsStream) {
    const std::filesystem::path played = sandbox.root() / "played.raw";
    sandbox.setDeviceWritingTo(played);
    sandbox.addThemeSound("bell", bellSound());
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        ASSERT_EQ(MessageBeep(0), TRUE);
        ASSERT_EQ(bytesOnceThere(played, pcmBytes(bellSound()).size()), pcmBytes(bellSound()));
        const pid_t other = ::fork();
        if (other == 0) {
            snd_pcm_t* pcm = nullptr;
            const std::vector<std::int16_t>& samples = warningSound();
            const bool ok =
                snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) == 0 &&
                snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                   kSampleRate, 1, 500000) == 0 &&
                snd_pcm_writei(pcm, samples.data(), samples.size()) ==
                    static_cast<snd_pcm_sframes_t>(samples.size()) &&
                snd_pcm_drain(pcm) == 0;
            ::_exit(ok ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(other, &status, 0), other);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(MessageBeep(0), TRUE); // and ours still plays after it
    }));
}

// The beep of every tick finds its theme sound once (the bell, as MessageBeep plays it); a sound
// added to the theme, or the theme named elsewhere, is found at the next sound.
TEST_F(PlaySoundTest, TheThemeIsSearchedOnceForAnEventUntilItChanges) {
    const std::filesystem::path played = sandbox.root() / "played.raw";
    sandbox.setDeviceWritingTo(played);
    sandbox.addThemeSound("bell", bellSound());
    const std::filesystem::path otherTheme = sandbox.root() / "other";
    std::filesystem::create_directories(otherTheme / "sounds" / "freedesktop" / "stereo");
    writeWavFile(otherTheme / "sounds" / "freedesktop" / "stereo" / "bell.wav", fileSound());
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        // On one voice, played to the end: the device's file holds them one after the other.
        const DWORD alias = SND_ALIAS | SND_NODEFAULT;
        std::vector<std::uint8_t> expected;
        // What the device holds once the sound has reached it after those before.
        const auto hears = [&](const std::vector<std::int16_t>& samples) {
            const std::vector<std::uint8_t> bytes = pcmBytes(samples);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
            return bytesOnceThere(played, expected.size()) == expected;
        };
        ASSERT_EQ(PlaySoundA("SystemDefault", nullptr, alias), TRUE);
        ASSERT_TRUE(hears(bellSound()));
        const std::uint64_t searches = winmm::themeSearches();
        for (int again = 0; again < 3; ++again) {
            ASSERT_EQ(PlaySoundA("SystemDefault", nullptr, alias), TRUE);
            ASSERT_TRUE(hears(bellSound()));
        }
        EXPECT_EQ(winmm::themeSearches(), searches);

        EXPECT_EQ(PlaySoundA("dialog-warning", nullptr, alias), FALSE);
        EXPECT_EQ(PlaySoundA("dialog-warning", nullptr, alias), FALSE);
        EXPECT_EQ(winmm::themeSearches(), searches + 1); // none found is kept too
        // Past the folder's last change by more than the file system's clock step.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sandbox.addThemeSound("dialog-warning", warningSound());
        EXPECT_EQ(PlaySoundA("dialog-warning", nullptr, alias), TRUE);
        EXPECT_TRUE(hears(warningSound()));

        ::setenv("XDG_DATA_HOME", otherTheme.c_str(), 1);
        ASSERT_EQ(PlaySoundA("SystemDefault", nullptr, alias), TRUE);
        EXPECT_TRUE(hears(fileSound()));
    }));
}

namespace {

enum class Heard { Nothing, Bell, Warning, File };

struct LookupCase {
    const char* name; // "@/x": x in the work folder, by its absolute path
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
    writeWavFile(sandbox.workFolder() / "dialog-warning-loud.wav", fileSound());
    const std::string name = std::string_view(c.name).starts_with("@/")
                                 ? (sandbox.workFolder() / (c.name + 2)).string()
                                 : c.name;
    EXPECT_TRUE(runInOwnProcess([&] {
        sandbox.enter();
        // Played to its end, so the device has it all on return.
        const BOOL result = PlaySoundA(name.c_str(), nullptr, c.flags);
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

INSTANTIATE_TEST_SUITE_P(
    Names, NameLookup,
    testing::Values(
        // Without a flag: the event first, then the file, then the default.
        LookupCase{"dialog-warning", 0, Heard::Warning}, LookupCase{"song.wav", 0, Heard::File},
        LookupCase{"no-such-sound", 0, Heard::Bell}, LookupCase{"", 0, Heard::Bell},
        LookupCase{"no-such-sound", SND_NODEFAULT, Heard::Nothing},
        // One kind of lookup only.
        LookupCase{"dialog-warning", SND_FILENAME, Heard::File},
        LookupCase{"dialog-warning", SND_ALIAS, Heard::Warning},
        LookupCase{"song.wav", SND_ALIAS, Heard::Bell},
        LookupCase{"song.wav", SND_ALIAS | SND_NODEFAULT, Heard::Nothing},
        LookupCase{"./song.wav", SND_FILENAME | SND_NODEFAULT, Heard::File},
        LookupCase{"bell", SND_FILENAME | SND_NODEFAULT, Heard::Nothing},
        // An event falls back on its shorter names; a file name never
        // does, nor is it ever an event, whatever its flags.
        LookupCase{"dialog-warning-loud", SND_ALIAS, Heard::Warning},
        LookupCase{"dialog-warning-loud.wav", 0, Heard::File},
        LookupCase{"dialog-warning-loud.wav", SND_ALIAS | SND_NODEFAULT, Heard::Nothing},
        LookupCase{"@/song.wav", 0, Heard::File}, LookupCase{"@/song", 0, Heard::Bell},
        LookupCase{"@/song", SND_ALIAS | SND_NODEFAULT, Heard::Nothing},
        // The platform's aliases, in any case.
        LookupCase{"SystemExclamation", SND_ALIAS, Heard::Warning},
        LookupCase{"systemdefault", SND_ALIAS | SND_NODEFAULT, Heard::Bell},
        // Not supported.
        LookupCase{"song.wav", SND_MEMORY, Heard::Nothing},
        LookupCase{"song.wav", SND_ASYNC | SND_LOOP, Heard::Nothing}));
