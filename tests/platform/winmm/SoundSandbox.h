// A sound setup of a test's own, in a child process of its own: an ALSA default device that
// writes what is played to a file or a named pipe, a desktop sound theme, a current folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace sound_test {

inline constexpr unsigned kSampleRate = 22050;

// The bytes a device receives for the samples: 16-bit little-endian, as they are.
std::vector<std::uint8_t> pcmBytes(std::span<const std::int16_t> samples);

void writeWavFile(const std::filesystem::path& path, std::span<const std::int16_t> samples);

// Everything under a temporary folder, removed at the end.
class SoundSandbox {
public:
    SoundSandbox();
    SoundSandbox(const SoundSandbox&) = delete;
    SoundSandbox& operator=(const SoundSandbox&) = delete;

    // The current folder of the test's process once it has entered.
    const std::filesystem::path& workFolder() const { return work_; }
    const std::filesystem::path& root() const { return folder_.path(); }

    // The ALSA definition of the default device ("{ type null }").
    void setDefaultDevice(const std::string& definition) const;
    // A default device that writes the raw samples it plays to the file, as a sound card's
    // mixer takes them: without ever making its caller wait.
    void setDeviceWritingTo(const std::filesystem::path& file) const;
    // ALSA's file device itself on the named pipe: its writes wait while nobody reads, which
    // shows what returns before a sound has ended.
    void setDeviceWritingToPipe(const std::filesystem::path& fifo) const;

    // Adds an event sound to the desktop theme ("bell" -> .../stereo/bell.wav).
    void addThemeSound(const std::string& event, std::span<const std::int16_t> samples) const;
    // Adds a sound file as it is to the desktop theme, under its own name ("bell.oga").
    void addThemeSoundFile(const std::filesystem::path& file) const;

    // Makes this process use the sandbox: its device, its theme as the only one, and the work
    // folder as the current one. Only in a child, before its first sound.
    void enter() const;

private:
    testsupport::TempFolder folder_;
    std::filesystem::path home_;
    std::filesystem::path themeFolder_;
    std::filesystem::path work_;
};

// A named pipe as a sound device's file: the device's writes block while nobody reads, which
// shows what returns before a sound has ended.
class DeviceFifo {
public:
    explicit DeviceFifo(std::filesystem::path path);
    ~DeviceFifo();
    DeviceFifo(const DeviceFifo&) = delete;
    DeviceFifo& operator=(const DeviceFifo&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Opens the reading end without waiting, so that the device's open does not wait for a
    // reader. In the child, before the sound starts.
    void openForReading();
    // Reads up to count bytes, fewer only at the end of the device's writing. Waits for the
    // device to open its end and write.
    std::vector<std::uint8_t> read(std::size_t count);
    // How much the pipe holds before a writer blocks.
    std::size_t capacity() const;

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// How many threads this process has now.
std::size_t threadCount();

// Runs the body in a child process: a fresh sound context and an environment of its own. The
// child prints its own failures; here they count as one. A child that has not ended after a
// minute is stopped, so a call that never returns fails instead of hanging.
testing::AssertionResult runInOwnProcess(const std::function<void()>& body);

} // namespace sound_test
