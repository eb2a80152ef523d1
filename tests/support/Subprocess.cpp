/*
 * Starts child processes for tests, talks to them through pipes and collects how they ended. Start
 * prepares everything that allocates memory, forks, rearranges the child's descriptors and execs,
 * then waits on a status pipe to learn whether exec worked. After that, the reading and waiting
 * methods share ReadSome, which moves pipe data into output_ and errors_, while Ended and Kill
 * reap the child and store its raw wait status in status_. RunProcess wraps that whole life in one
 * call, and CheckInChild instead runs a function in a forked copy of the test and returns its
 * text.
 */
#include "Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

extern char** environ;

namespace testsupport {

using testnet::UniqueFd;
using Clock = std::chrono::steady_clock;

namespace {

// What the child reports through its status pipe when it cannot run the program: the step
// that failed and its errno. Nothing arrives when exec succeeded (the pipe closes on exec).
enum class Step : int { Input, Output, Errors, Folder, Namespace, User, Descriptors, Execute };

// Each phrase completes a sentence that Start begins with the program's name, as in "`foo` could
// not be run (not installed?): No such file or directory".
const char* NameOf(Step step) {
    switch (step) {
    case Step::Input:
        return "cannot open its standard input";
    case Step::Output:
        return "cannot set up its standard output";
    case Step::Errors:
        return "cannot set up its standard error";
    case Step::Folder:
        return "cannot enter its working folder";
    case Step::Namespace:
        return "cannot enter the network namespace";
    case Step::User:
        return "cannot become the unprivileged user";
    case Step::Descriptors:
        return "cannot be given the test's descriptors";
    case Step::Execute:
        return "could not be run (not installed?)";
    }
    // Reached only for a number outside the enum, which is possible because the step arrives as a
    // plain int from the pipe.
    return "cannot start";
}

// Builds the null-terminated array that execve expects. The pointers lead into the given strings,
// so those must stay alive and unchanged until exec.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The files exec is to try for argv[0], found before forking (the child may only make system
// calls: the test may have threads).
std::vector<std::string> Candidates(const std::string& program,
                                    const std::vector<std::string>& environment) {
    // A name with a slash is used as it stands. If it is relative, it is resolved in the child's
    // working folder, because exec comes after chdir.
    if (program.find('/') != std::string::npos)
        return {program};
    std::string path = "/usr/bin:/bin";
    // PATH is taken from the environment the child will get, not from the test's own; if it occurs
    // twice, the last entry wins.
    for (const std::string& entry : environment)
        if (entry.starts_with("PATH="))
            path = entry.substr(5);
    // After PATH, the sbin folders that PATH often lacks for ordinary users.
    path += ":/usr/sbin:/sbin";
    std::vector<std::string> candidates;
    std::size_t start = 0;
    // An empty part means the current folder: "/a::/b" and program "x" give "/a/x", "./x", "/b/x",
    // then the two sbin candidates. After the last part, start is path.size() + 1, which ends the
    // loop.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::string folder = path.substr(start, end - start);
        candidates.push_back((folder.empty() ? "." : folder) + "/" + program);
        start = end + 1;
    }
    return candidates;
}

// Runs in the forked child, so errno must be read before any other call can change it. _exit skips
// the exit handlers and buffered output that the child copied from the test.
[[noreturn]] void Fail(int statusPipe, Step step) {
    const int report[2] = {static_cast<int>(step), errno};
    [[maybe_unused]] const ssize_t written = ::write(statusPipe, report, sizeof report);
    ::_exit(127);
}

// Both ends close on exec, so a program gets only the copies made with dup2, which do not carry
// that flag. On failure the arguments stay as they were and errno tells the caller why.
bool MakePipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
    return true;
}

// Rounds down to whole milliseconds and never goes below 0: 1.9 ms left gives 1, and 0.9 ms gives
// 0, which the waiting loops treat as expired.
int MillisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

// Copies the test's environment, leaving out entries whose "NAME=value" text starts with one of
// the prefixes. No prefixes keeps everything; an empty prefix matches, and so drops, everything.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string_view>& prefixes) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        bool dropped = false;
        for (std::string_view prefix : prefixes)
            dropped = dropped || text.starts_with(prefix);
        if (!dropped)
            environment.emplace_back(text);
    }
    return environment;
}

// Returns once the child has either become the program or failed to. On failure the result is
// null, whyNot holds the reason, and a child that was forked has already been reaped.
std::unique_ptr<Subprocess> Subprocess::Start(const ProcessOptions& options, std::string& whyNot) {
    if (options.argv.empty()) {
        whyNot = "no program to run";
        return nullptr;
    }
    // Writing to a child that has ended must fail the write, not end the test program.
    if (options.pipeInput)
        ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> environment =
        options.environment ? *options.environment : EnvironmentWithout({});
    // A copy, since execve takes pointers to non-const characters and the options are const.
    std::vector<std::string> argv = options.argv;
    const std::vector<std::string> candidates = Candidates(argv[0], environment);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envpPointers = Pointers(environment);
    const std::string folder = options.workingFolder.string();
    UniqueFd outputFile;
    if (options.output == Stream::ToFile) {
        outputFile.reset(
            ::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!outputFile.valid()) {
            whyNot = "cannot make " + options.outputFile.string() + ": " + std::strerror(errno);
            return nullptr;
        }
    }

    UniqueFd inputRead, inputWrite, outputRead, outputWrite, errorsRead, errorsWrite, statusRead,
        statusWrite;
    // The chain stops at the first pipe that fails, so errno below belongs to that one. Streams
    // that are not piped keep their descriptors unset.
    const bool piped = MakePipe(statusRead, statusWrite) &&
                       (!options.pipeInput || MakePipe(inputRead, inputWrite)) &&
                       (options.output != Stream::Capture || MakePipe(outputRead, outputWrite)) &&
                       (options.errors != Stream::Capture || MakePipe(errorsRead, errorsWrite));
    if (!piped) {
        whyNot = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }

    // The descriptors the child keeps open, in order, for closing all others between them.
    std::vector<int> kept = options.passedDescriptors;
    kept.push_back(statusWrite.get());
    std::sort(kept.begin(), kept.end());

    const pid_t child = ::fork();
    if (child < 0) {
        whyNot = std::string("fork: ") + std::strerror(errno);
        return nullptr;
    }
    if (child == 0) {
        // Only system calls from here on.
        const int status = statusWrite.get();
        const int input = options.pipeInput ? inputRead.get() : ::open("/dev/null", O_RDONLY);
        // dup2 gives the program a standard input without the close-on-exec flag; the original
        // descriptor is closed further down.
        if (input < 0 || ::dup2(input, STDIN_FILENO) != STDIN_FILENO)
            Fail(status, Step::Input);
        const int discard = ::open("/dev/null", O_WRONLY);
        // Stays -1 for a choice not listed, and the child then keeps the output it inherited.
        int output = -1;
        switch (options.output) {
        case Stream::Capture:
            output = outputWrite.get();
            break;
        case Stream::ToErrorStream:
            output = STDERR_FILENO;
            break;
        case Stream::Discard:
            output = discard;
            break;
        case Stream::ToFile:
            output = outputFile.get();
            break;
        default:
            break;
        }
        if (output >= 0 && ::dup2(output, STDOUT_FILENO) != STDOUT_FILENO)
            Fail(status, Step::Output);
        // Set up after standard output, so ToOutput follows wherever that now leads, be it a pipe,
        // a file or /dev/null. In turn, ToErrorStream above took the error stream as inherited
        // from the test.
        int errors = -1;
        switch (options.errors) {
        case Stream::Capture:
            errors = errorsWrite.get();
            break;
        case Stream::ToOutput:
            errors = STDOUT_FILENO;
            break;
        case Stream::Discard:
            errors = discard;
            break;
        default:
            break;
        }
        if (errors >= 0 && ::dup2(errors, STDERR_FILENO) != STDERR_FILENO)
            Fail(status, Step::Errors);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            Fail(status, Step::Folder);
        // Entering a network namespace needs privileges, so it must come before the change of
        // user.
        if (options.networkNamespace >= 0 && ::setns(options.networkNamespace, CLONE_NEWNET) != 0)
            Fail(status, Step::Namespace);
        // Groups go first, then the group id, then the user id: once the user id is dropped, the
        // process may no longer change the others. The raw calls bypass the C library's wrappers,
        // which try to coordinate all threads of the process.
        if (options.user) {
            const auto id = static_cast<long>(*options.user);
            if (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
                ::syscall(SYS_setresgid, id, id, id) != 0 ||
                ::syscall(SYS_setresuid, id, id, id) != 0)
                Fail(status, Step::User);
        }
        // Nothing of the test's own reaches the program but its three streams, the descriptors
        // passed on and the status pipe, which closes on exec.
        unsigned next = 3;
        // Closes the gaps between kept descriptors. With 5 and 9 kept, it closes 3 to 4, then 6 to
        // 8, and the call after the loop closes 10 and up. The max keeps next from moving back on
        // duplicates or on descriptors below 3.
        for (const int open : kept) {
            if (static_cast<unsigned>(open) > next)
                ::close_range(next, static_cast<unsigned>(open) - 1, 0);
            next = std::max(next, static_cast<unsigned>(open) + 1);
        }
        ::close_range(next, ~0U, 0);
        // Clears close-on-exec so that the program really receives these. It also fails here, with
        // a clear step, if a passed descriptor is not open.
        for (const int passed : options.passedDescriptors)
            if (::fcntl(passed, F_SETFD, 0) != 0)
                Fail(status, Step::Descriptors);
        // execve returns only when it fails, so reaching the next candidate means the previous one
        // could not be run. The errno reported is that of the last one tried.
        for (const std::string& candidate : candidates)
            ::execve(candidate.c_str(), argvPointers.data(), envpPointers.data());
        Fail(status, Step::Execute);
    }
    // The parent must let go of its copies of the child's ends. Otherwise the read below would
    // never see the status pipe close, and later reads would never see the end of the output.
    statusWrite.reset();
    inputRead.reset();
    outputWrite.reset();
    errorsWrite.reset();
    int report[2] = {};
    ssize_t got;
    // Blocks until exec closes the pipe, giving 0 bytes, or the child reports a failure. The
    // report is far smaller than the size up to which pipe writes are atomic, so it arrives whole.
    while ((got = ::read(statusRead.get(), report, sizeof report)) < 0 && errno == EINTR) {
    }
    if (got > 0) {
        whyNot = "`" + options.argv[0] + "` " + NameOf(static_cast<Step>(report[0])) + ": " +
                 std::strerror(report[1]);
        // The failed child is about to exit with 127; collecting it here leaves no zombie.
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return nullptr;
    }
    return std::unique_ptr<Subprocess>(new Subprocess(child, options.endSignal,
                                                      std::move(inputWrite), std::move(outputRead),
                                                      std::move(errorsRead)));
}

Subprocess::Subprocess(pid_t pid, int endSignal, UniqueFd input, UniqueFd output, UniqueFd errors)
    : pid_(pid), endSignal_(endSignal), input_(std::move(input)), outputPipe_(std::move(output)),
      errorsPipe_(std::move(errors)) {}

// Gives the child up to five seconds to react to its end signal, then kills it if it is still
// there. WaitForExit keeps draining the pipes meanwhile, so a child that writes while shutting
// down does not block on a full one.
Subprocess::~Subprocess() {
    if (endSignal_ != SIGKILL && !Ended()) {
        Signal(endSignal_);
        WaitForExit(std::chrono::seconds(5));
    }
    Kill();
}

// Once the child has been reaped its pid may belong to another process, so nothing is sent after
// status_ is set. Until then the pid stays reserved, even if the child has already ended.
void Subprocess::Signal(int signal) {
    if (!status_)
        ::kill(pid_, signal);
}

// Afterwards status_ is set, whether the child ended by itself or through SIGKILL. The wait has no
// time limit.
void Subprocess::Kill() {
    if (Ended())
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
}

// Sends the line and its newline, continuing after partial writes. Returns false when there is no
// input pipe or the child no longer reads; Start ignores SIGPIPE, so the latter shows up as a
// failed write.
bool Subprocess::WriteLine(std::string_view line) {
    if (!input_.valid())
        return false;
    std::string text(line);
    text += '\n';
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(input_.get(), text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Waits for either stream and takes at most 4096 bytes from each. True means that something
// changed, either new data or the end of a stream; false means timeout, interruption or no open
// stream, so callers loop against their own deadline.
bool Subprocess::ReadSome(std::chrono::milliseconds timeout) {
    pollfd streams[2] = {{outputPipe_.get(), POLLIN, 0}, {errorsPipe_.get(), POLLIN, 0}};
    if (!outputPipe_.valid() && !errorsPipe_.valid())
        return false;
    // A negative timeout would make poll wait forever, hence the lower bound of 0. poll skips
    // entries with a negative descriptor.
    const int ready = ::poll(streams, 2, static_cast<int>(std::max<long>(0, timeout.count())));
    if (ready <= 0)
        return false;
    UniqueFd* pipes[2] = {&outputPipe_, &errorsPipe_};
    std::string* sinks[2] = {&output_, &errors_};
    bool came = false;
    for (int i = 0; i < 2; ++i) {
        // A hang-up also leads to a read, because data may still be waiting in the pipe; the end
        // is only recorded once read returns 0 or fails.
        if (streams[i].fd < 0 || (streams[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(streams[i].fd, buffer, sizeof buffer);
        if (got > 0) {
            sinks[i]->append(buffer, static_cast<std::size_t>(got));
            came = true;
        } else if (got == 0 || errno != EINTR) {
            pipes[i]->reset(); // the end of that stream
            came = true;
        }
    }
    return came;
}

// Takes one line, without its newline, out of output_: "a\nbc" returns "a" and leaves "bc".
// Buffered text is checked before the deadline, so a zero timeout still returns a line that is
// already there. An unfinished last line stays in output_ and is not returned.
std::optional<std::string> Subprocess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (const auto end = output_.find('\n'); end != std::string::npos) {
            std::string line = output_.substr(0, end);
            output_.erase(0, end + 1);
            return line;
        }
        if (!outputPipe_.valid() || MillisecondsUntil(deadline) == 0)
            return std::nullopt;
        ReadSome(std::chrono::milliseconds(MillisecondsUntil(deadline)));
    }
}

// Searches everything still buffered, so text split over several reads is found. Nothing is
// removed, and a second call with the same text succeeds at once.
bool Subprocess::WaitForOutput(std::string_view text, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (output_.find(text) == std::string::npos) {
        if (!outputPipe_.valid() || MillisecondsUntil(deadline) == 0)
            return false;
        ReadSome(std::chrono::milliseconds(MillisecondsUntil(deadline)));
    }
    return true;
}

// Checks without blocking. A child can be reaped only once, so its status is kept for later calls.
// The value is the raw wait status: exit code 3 is stored as 768.
std::optional<int> Subprocess::Ended() {
    if (!status_) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = status;
    }
    return status_;
}

// Reads both streams to their end before looking for the exit, so the output is complete and the
// child cannot stall on a full pipe. A stream ends only when each process holding its write end
// has closed it. On timeout the child keeps running.
std::optional<int> Subprocess::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (outputPipe_.valid() || errorsPipe_.valid()) {
        if (MillisecondsUntil(deadline) == 0)
            return std::nullopt;
        ReadSome(std::chrono::milliseconds(MillisecondsUntil(deadline)));
    }
    // Its streams are closed; its end follows at once, unless it closed them itself.
    while (!Ended()) {
        if (MillisecondsUntil(deadline) == 0)
            return std::nullopt;
        ::usleep(5000);
    }
    return status_;
}

ProcessResult RunProcess(const ProcessOptions& options, std::chrono::milliseconds timeout) {
    ProcessResult result;
    const std::unique_ptr<Subprocess> child = Subprocess::Start(options, result.whyNot);
    if (!child)
        return result;
    const std::optional<int> status = child->WaitForExit(timeout);
    // Ensures there is a status to decode. A child still alive at the timeout therefore shows
    // SIGKILL as its signal, while finished, taken from the earlier wait, is false.
    child->Kill();
    result.finished = status.has_value();
    const int ended = child->Ended().value_or(0);
    if (WIFEXITED(ended))
        result.exitCode = WEXITSTATUS(ended);
    if (WIFSIGNALED(ended))
        result.signal = WTERMSIG(ended);
    result.output = child->Output();
    result.errors = child->Errors();
    return result;
}

// Runs the check in a forked child, so changes to its process state, such as mounts or ids, and
// even a crash do not touch the test itself. The check's text comes back unchanged through a pipe.
std::string CheckInChild(const std::function<std::string()>& check, bool privateMounts) {
    UniqueFd reportRead, reportWrite;
    if (!MakePipe(reportRead, reportWrite))
        return std::string("pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0)
        return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        reportRead.reset();
        std::string report;
        // A new mount namespace starts with the propagation settings of the old one, so shared
        // mounts must be made private too; otherwise mounts made by the check could spread back
        // outside.
        if (privateMounts && ::unshare(CLONE_NEWNS) != 0) {
            report = std::string("skip: no mount namespace: ") + std::strerror(errno);
        } else if (privateMounts &&
                   ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            report = std::string("skip: cannot make mounts private: ") + std::strerror(errno);
        } else {
            // An exception must not unwind into the forked copy of the test's own callers. One not
            // derived from std::exception ends the child abnormally, which the parent reports from
            // its status.
            try {
                report = check();
            } catch (const std::exception& error) {
                report = std::string("unexpected exception: ") + error.what();
            }
        }
        std::size_t written = 0;
        while (written < report.size()) {
            const ssize_t n =
                ::write(reportWrite.get(), report.data() + written, report.size() - written);
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    // Without this the parent's own write end would keep the loop below from ever seeing the end.
    reportWrite.reset();
    std::string report;
    char chunk[256];
    // Reading comes before waitpid, because a report larger than the pipe's capacity would block
    // the child until someone reads it.
    for (ssize_t n; (n = ::read(reportRead.get(), chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        report.append(chunk, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The child exits with 0 even when the check reports a problem, so any other status means it
    // was cut short. The number is the raw status, for example 256 for exit code 1, followed by
    // whatever text had arrived.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child did not finish: status " + std::to_string(status) + "; it said: " + report;
    return report;
}

} // namespace testsupport
