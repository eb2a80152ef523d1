// Programs run by the tests as children: started with the arguments, environment, folder,
// network namespace and user the test chooses, talked to through pipes, and killed and reaped
// when the test lets go of them. Linux only.
#pragma once

#include <sys/types.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Requirement.h"
#include "UniqueFd.h"

namespace testsupport {

// Where a child's standard output or error goes.
enum class Stream {
    Capture,       // a pipe that the test reads
    ToOutput,      // (standard error only) the same pipe as its standard output
    ToErrorStream, // (standard output only) the test's own standard error
    Inherit,       // the test's own
    Discard,       // /dev/null
    ToFile,        // (standard output only) ProcessOptions::outputFile, made anew
};

struct ProcessOptions {
    // argv[0] is a path, or a name looked for along PATH when it holds no '/'.
    std::vector<std::string> argv;
    // Exactly these "NAME=value" entries; this process's own environment when not given.
    std::optional<std::vector<std::string>> environment;
    std::filesystem::path workingFolder; // this process's own when empty
    bool pipeInput = false;              // else its standard input is /dev/null
    Stream output = Stream::Capture;
    Stream errors = Stream::Capture;
    std::filesystem::path outputFile; // for Stream::ToFile
    // Descriptors of the test's that the program gets under the same numbers (as a pipe it is
    // to report on); every other one of the test's is closed in it.
    std::vector<int> passedDescriptors;
    // What ends it when the test lets go of it while it runs: a program that cleans up after
    // itself on SIGTERM (an X server) is given that, and SIGKILL if it has not ended after
    // five seconds.
    int endSignal = SIGKILL;
    int networkNamespace = -1; // a descriptor of /proc/<pid>/ns/net to run inside, if any
    // The user (and group) it runs as, giving up uid 0 for good with every supplementary
    // group, which clears its capabilities.
    std::optional<uid_t> user;
};

// This process's environment without the entries whose names start with one of `prefixes`.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string_view>& prefixes);

class Subprocess {
public:
    // nullptr, with the reason in whyNot, when the program cannot be started (as when it is
    // not installed or the user or namespace cannot be taken).
    static std::unique_ptr<Subprocess> Start(const ProcessOptions& options, std::string& whyNot);

    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;
    ~Subprocess(); // kills and reaps it if it still runs

    pid_t pid() const { return pid_; }

    bool WriteLine(std::string_view line);
    void CloseInput() { input_.reset(); }

    // The next line of its standard output, without the line break; empty after the timeout
    // or at the end of its output.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Reads until `text` has appeared in its output; false after the timeout or its end.
    bool WaitForOutput(std::string_view text, std::chrono::milliseconds timeout);
    // What it wrote so far and nobody took with ReadLine.
    const std::string& Output() const { return output_; }
    const std::string& Errors() const { return errors_; }

    // Its wait status once it has ended and its captured streams are closed; empty after the
    // timeout (it is left running).
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    // The wait status when it has ended by now, without waiting.
    std::optional<int> Ended();
    // Sends the signal unless it has been reaped.
    void Signal(int signal);
    // Kills it with SIGKILL unless it has ended, and reaps it.
    void Kill();
    // Adds a remark of the test's own to its collected output.
    void Note(std::string_view remark) { output_ += remark; }

private:
    Subprocess(pid_t pid, int endSignal, testnet::UniqueFd input, testnet::UniqueFd output,
               testnet::UniqueFd errors);
    // Waits up to the timeout for either captured stream and appends what came; false when
    // nothing came (timeout, or both ended).
    bool ReadSome(std::chrono::milliseconds timeout);

    pid_t pid_;
    int endSignal_;
    std::optional<int> status_;
    testnet::UniqueFd input_, outputPipe_, errorsPipe_;
    std::string output_, errors_;
};

struct ProcessResult {
    std::string whyNot;    // why it could not start; empty when it did
    bool finished = false; // false: not started, or killed after the timeout
    int exitCode = -1;     // when it exited
    int signal = 0;        // when a signal ended it
    std::string output;
    std::string errors;
};

// Runs the program to its end, collecting what it writes; kills it after the timeout.
ProcessResult RunProcess(const ProcessOptions& options, std::chrono::milliseconds timeout);

// Runs `check` in a forked child, in a mount namespace of its own when asked (its mounts vanish
// with it and are never seen outside), and returns what it reported: "" when all held, else
// the failure (an exception it raised included). The child may allocate only when the test
// has no other threads. "skip: <reason>" when the mount namespace cannot be had.
std::string CheckInChild(const std::function<std::string()>& check, bool privateMounts = false);

// Runs the check in a child (see CheckInChild): skips (or under CI=true fails) the test with
// the reason when the check says "skip: <reason>", and fails it with any other report.
#define EXPECT_CHILD_PASSES(check, privateMounts)                                                  \
    do {                                                                                           \
        const std::string childReport_ = ::testsupport::CheckInChild(check, privateMounts);        \
        if (childReport_.starts_with("skip: "))                                                    \
            REQUIRE_OR_SKIP(childReport_.substr(6));                                               \
        EXPECT_EQ(childReport_, "");                                                               \
    } while (false)

} // namespace testsupport
