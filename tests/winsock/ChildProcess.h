// A program run as a child with pipes to its standard input and output. Killed and reaped on
// destruction if it still runs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess {
public:
    // Empty when it cannot start.
    static std::optional<ChildProcess> start(const std::vector<std::string>& argv);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // One line of its output without the line break; empty after the timeout or its end.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    bool writeLine(const std::string& line);

    // Its wait status once it has ended; empty after the timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

private:
    ChildProcess(pid_t pid, int input, int output);

    pid_t pid_;
    int input_;  // its standard input
    int output_; // its standard output
    std::string unread_;
};
