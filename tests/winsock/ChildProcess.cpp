/*
 * Runs a program with its standard input and output tied to pipes and exchanges lines of text with
 * it. start creates the pipes and the child, then hands the parent's two ends to the object, which
 * closes them on destruction. Output read beyond the current line stays in unread_ for the next
 * readLine. Both timed waits fix a steady-clock deadline on entry, so retries do not lengthen
 * them.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll takes a negative timeout as no limit; with zero it just checks what
// is ready now.
int remainingMilliseconds(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

std::optional<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv) {
    // Writing to a child that has ended must fail the write, not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    int input[2];
    int output[2];
    // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold its own
    // input open and never see end of file there.
    if (::pipe2(input, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates do not carry the close-on-exec flag, so they survive into the new program
    // while the original descriptors close.
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::vector<char*> arguments;
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    pid_t pid = -1;
    const int failed =
        ::posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    // The parent must drop the child's ends: with output[1] still open here, readLine would not
    // see end of file when the child ends.
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    if (failed != 0) {
        ::close(input[1]);
        ::close(output[0]);
        return std::nullopt;
    }
    return ChildProcess(pid, input[1], output[0]);
}

ChildProcess::ChildProcess(pid_t pid, int input, int output)
    : pid_(pid), input_(input), output_(output) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), input_(std::exchange(other.input_, -1)),
      output_(std::exchange(other.output_, -1)), unread_(std::move(other.unread_)) {}

ChildProcess::~ChildProcess() {
    if (input_ >= 0) {
        ::close(input_);
    }
    if (output_ >= 0) {
        ::close(output_);
    }
    // pid_ is -1 after a move or a successful waitForExit, so an id already reaped, which the
    // system may reuse, is not signalled.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Buffered text is served before polling: after a chunk "a\nb\nc", this call returns "a",
        // the next "b", and "c" waits for its line break.
        if (const auto end = unread_.find('\n'); end != std::string::npos) {
            std::string line = unread_.substr(0, end);
            unread_.erase(0, end + 1);
            return line;
        }
        pollfd readable{output_, POLLIN, 0};
        const int ready = ::poll(&readable, 1, remainingMilliseconds(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        char chunk[256];
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        // Zero means end of file; an unfinished last line stays in unread_ and is not returned.
        if (got <= 0) {
            return std::nullopt;
        }
        unread_.append(chunk, static_cast<std::size_t>(got));
    }
}

bool ChildProcess::writeLine(const std::string& line) {
    const std::string text = line + "\n";
    return ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            pid_ = -1;
            return status;
        }
        if (ended < 0 && errno != EINTR) {
            return std::nullopt;
        }
        // Tested after waitpid, so even a zero timeout looks at the child once.
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
