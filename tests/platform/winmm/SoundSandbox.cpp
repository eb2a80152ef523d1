/*
 * Builds a private sound setup on disk and points the process at it through environment variables.
 * The constructor lays out the folders, a theme index and a null default device; the device
 * setters rewrite the same .asoundrc, so the last call decides, and they belong before enter().
 * Since enter() changes the environment and current folder of the whole process, runInOwnProcess
 * forks a child in which those changes end. DeviceFifo supplies the reading end for a device that
 * writes to a pipe, and is opened in the child before the sound starts.
 */
#include "SoundSandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "AlarmSound.hpp"

namespace sound_test {

namespace {

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    // The stream's destructor cannot report a failed write, so the flush forces the text out while
    // its result can still be checked.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

void setVariable(const char* name, const std::filesystem::path& value) {
    ::setenv(name, value.c_str(), 1);
}

} // namespace

// The low byte goes first whatever the host's byte order: -2 is 0xfffe and becomes fe ff.
std::vector<std::uint8_t> pcmBytes(std::span<const std::int16_t> samples) {
    std::vector<std::uint8_t> bytes;
    for (const std::int16_t sample : samples) {
        bytes.push_back(static_cast<std::uint8_t>(sample & 0xff));
        bytes.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xff));
    }
    return bytes;
}

void writeWavFile(const std::filesystem::path& path, std::span<const std::int16_t> samples) {
    const std::vector<std::uint8_t> wav = alarm_sound::wavFile(samples, kSampleRate);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

SoundSandbox::SoundSandbox() : folder_("sound-test") {
    const std::filesystem::path& root = folder_.path();
    home_ = root / "home";
    themeFolder_ = root / "share" / "sounds" / "freedesktop";
    work_ = root / "work";
    for (const auto& folder :
         {home_ / ".config", home_ / ".cache", themeFolder_ / "stereo", root / "no-data", work_})
        std::filesystem::create_directories(folder);
    // Directories=stereo names the subfolder that addThemeSound and addThemeSoundFile fill; the
    // two must stay in step.
    writeText(themeFolder_ / "index.theme", "[Sound Theme]\nName=Default\nDirectories=stereo\n\n"
                                            "[stereo]\nOutputProfile=stereo\n");
    setDefaultDevice("{ type null }");
}

// Truncates .asoundrc, so each call replaces the previous device. The "!" makes ALSA override an
// existing default instead of merging with it.
void SoundSandbox::setDefaultDevice(const std::string& definition) const {
    writeText(home_ / ".asoundrc", "pcm.!default " + definition + "\n");
}

void SoundSandbox::setDeviceWritingTo(const std::filesystem::path& file) const {
    setDefaultDevice("{ type plug; slave.pcm { type file; slave.pcm \"null\"; file \"" +
                     file.string() + "\" } }");
}

void SoundSandbox::setDeviceWritingToPipe(const std::filesystem::path& fifo) const {
    setDefaultDevice("{ type file; slave.pcm \"null\"; file \"" + fifo.string() + "\" }");
}

void SoundSandbox::addThemeSound(const std::string& event,
                                 std::span<const std::int16_t> samples) const {
    writeWavFile(themeFolder_ / "stereo" / (event + ".wav"), samples);
}

void SoundSandbox::addThemeSoundFile(const std::filesystem::path& file) const {
    std::filesystem::copy_file(file, themeFolder_ / "stereo" / file.filename());
}

void SoundSandbox::enter() const {
    setVariable("HOME", home_);
    // ALSA also reads $XDG_CONFIG_HOME/alsa/asoundrc.
    setVariable("XDG_CONFIG_HOME", home_ / ".config");
    setVariable("XDG_CACHE_HOME", home_ / ".cache");
    setVariable("XDG_DATA_HOME", root() / "share");
    // This folder is created empty, so the search of the system data folders finds no installed
    // theme.
    setVariable("XDG_DATA_DIRS", root() / "no-data");
    ::unsetenv("ALSA_CONFIG_PATH");
    std::filesystem::current_path(work_);
}

// The path must not exist yet: mkfifo then fails with EEXIST and the constructor throws.
DeviceFifo::DeviceFifo(std::filesystem::path path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0)
        throw std::system_error(errno, std::generic_category(), "mkfifo");
}

DeviceFifo::~DeviceFifo() {
    if (fd_ >= 0)
        ::close(fd_);
}

void DeviceFifo::openForReading() {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "open fifo");
}

// Returns what has arrived when the writer closes: with count 8 and 5 bytes written before the
// close, the result has 5 bytes.
std::vector<std::uint8_t> DeviceFifo::read(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t done = 0;
    while (done < count) {
        // A pipe no writer has opened yet reads as ended: wait for the device's first bytes
        // instead. Once the device has closed its end, poll reports the hang-up.
        pollfd readable{fd_, POLLIN, 0};
        if (::poll(&readable, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        const ssize_t got = ::read(fd_, bytes.data() + done, count - done);
        // The descriptor is non-blocking, so a read can find nothing; going back to poll waits
        // without losing the bytes already collected.
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero means the pipe is drained and its writer has closed it; another error also ends
        // with the bytes so far.
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// Needs an open descriptor: before openForReading, or on another failure, fcntl returns -1 and the
// result is 0.
std::size_t DeviceFifo::capacity() const {
    const int size = ::fcntl(fd_, F_GETPIPE_SZ);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

// Linux lists one entry per thread in this folder, the calling thread included.
std::size_t threadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

testing::AssertionResult runInOwnProcess(const std::function<void()>& body) {
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0)
        return testing::AssertionFailure() << "fork: " << std::strerror(errno);
    if (child == 0) {
        ::alarm(60);
        const testing::TestResult& result =
            *testing::UnitTest::GetInstance()->current_test_info()->result();
        // The child inherits the results recorded before the fork. Counting from here keeps an
        // earlier failure in the parent's test from failing the child.
        const int partsBefore = result.total_part_count();
        try {
            body();
        } catch (const std::exception& error) {
            // An exception that left this block would unwind into the test runner, and the child
            // would carry on with the parent's remaining tests.
            ADD_FAILURE() << "exception: " << error.what();
        }
        bool failed = false;
        for (int i = partsBefore; i < result.total_part_count(); ++i)
            failed |= result.GetTestPartResult(i).failed();
        // _exit flushes no stdio buffers, so the child's failure report would be lost without
        // this. It also skips the exit handlers and static destructors inherited from the parent.
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(failed ? 1 : 0);
    }
    int status = 0;
    // A signal can interrupt the wait; without the retry the child would stay unreaped and status
    // would still be 0, which reads as success.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return testing::AssertionSuccess();
    if (WIFSIGNALED(status))
        return testing::AssertionFailure()
               << "the test's process ended by signal " << WTERMSIG(status)
               << (WTERMSIG(status) == SIGALRM ? " (a call did not return within a minute)" : "");
    return testing::AssertionFailure() << "the test's process failed (its report is above)";
}

} // namespace sound_test
