/*
 * Creates network namespaces, and starts child processes inside them and measures them. A
 * Namespace holds only a descriptor, which a child uses to move itself in between fork and exec,
 * so the parent stays where it is. A Process can hold its constructor back until the child has
 * written a first line, which lets callers start things in a dependable order. Each child is
 * reaped once, in wait, which stores its usage; stop and the destructor both go through it.
 */
#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "PrivateNetwork.h"

namespace bench {
namespace {

// Limits the silence before each byte, not the whole start-up, because the wait begins anew for
// every byte read.
constexpr int kReadyTimeoutMs = 20000;

// An open descriptor keeps a namespace alive even with no process in it. Close-on-exec stops
// children from holding on to it.
testnet::UniqueFd openOwnNamespace() {
    return testnet::UniqueFd(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
}

int openOutput(const std::string& path) {
    return ::open(path.empty() ? "/dev/null" : path.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

} // namespace

Namespace::Namespace(bool datagramAllowed) {
    // The benchmark is single-threaded: it steps into a new namespace, sets it up, keeps a
    // handle on it and steps back.
    const testnet::UniqueFd home = openOwnNamespace();
    if (!home.valid())
        throw std::runtime_error("cannot open the current network namespace");
    const std::string why = testnet::enterPrivateNetwork();
    if (!why.empty())
        throw std::runtime_error(why);
    // The outcome is only noted here and checked after the return home, so a failed set-up does
    // not leave the benchmark in the wrong namespace.
    const bool configured =
        testnet::setKernelEcho(false) && testnet::allowDatagramPing(datagramAllowed);
    // Must be opened before stepping back, since this handle is what keeps the new namespace in
    // existence.
    fd_ = openOwnNamespace();
    if (::setns(home.get(), CLONE_NEWNET) != 0)
        throw std::runtime_error("cannot return to the benchmark's network namespace");
    if (!configured || !fd_.valid())
        throw std::runtime_error("cannot configure a network namespace");
}

Process::Process(const Command& command) {
    // Close-on-exec closes both ends in the executed program, except for the copy that dup2 places
    // on its stdout or stderr.
    int pipeEnds[2] = {-1, -1};
    if (command.readyStream != 0 && ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const int out = openOutput(command.stdoutPath);
    const int err = openOutput(command.stderrPath);
    std::vector<char*> arguments;
    for (const auto& word : command.argv)
        arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Nothing outlives a benchmark that was stopped.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Exit status 126 means the child could not be set up, and 127 that the program could not
        // be executed.
        if (command.network != nullptr && ::setns(command.network->fd(), CLONE_NEWNET) != 0)
            _exit(126);
        ::dup2(command.readyStream == 1 ? pipeEnds[1] : out, STDOUT_FILENO);
        ::dup2(command.readyStream == 2 ? pipeEnds[1] : err, STDERR_FILENO);
        if (!command.workingFolder.empty() && ::chdir(command.workingFolder.c_str()) != 0)
            _exit(126);
        // putenv keeps the pointer and does not copy the text, which is enough here because exec
        // follows at once.
        for (const auto& variable : command.environment)
            ::putenv(const_cast<char*>(variable.c_str()));
        ::execvp(arguments[0], arguments.data());
        _exit(127);
    }
    ::close(out);
    ::close(err);
    if (command.readyStream == 0)
        return;
    ::close(pipeEnds[1]);
    readyPipe_.reset(pipeEnds[0]);
    // With the parent's write end closed, a child that exits early shows up as end of file and
    // ends the loop without waiting out the timeout.
    pollfd ready{readyPipe_.get(), POLLIN, 0};
    char c = 0;
    // Reads byte by byte to stop right at the newline, which is not stored; whatever the child
    // writes later stays in the pipe.
    while (::poll(&ready, 1, kReadyTimeoutMs) > 0 && ::read(readyPipe_.get(), &c, 1) == 1) {
        if (c == '\n')
            return;
        readyLine_ += c;
    }
    throw std::runtime_error("`" + command.argv[0] + "` did not get ready");
}

// Covers processes abandoned by an exception: they are killed and reaped, so none stays behind as
// a zombie.
Process::~Process() {
    if (pid_ > 0 && !reaped_)
        stop(SIGKILL);
}

// May be called repeatedly: the first call reaps the child, and later ones return the stored
// figures.
Usage Process::wait() {
    if (reaped_)
        return usage_;
    int status = 0;
    rusage used{};
    while (::wait4(pid_, &status, 0, &used) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("wait4 failed");
    }
    reaped_ = true;
    // User plus system time. The kernel includes descendants that the child itself has reaped,
    // which is how the echo helper's CPU gets into the figure.
    usage_.cpu = std::chrono::seconds(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                 std::chrono::microseconds(used.ru_utime.tv_usec + used.ru_stime.tv_usec);
    usage_.voluntarySwitches = used.ru_nvcsw;
    usage_.involuntarySwitches = used.ru_nivcsw;
    usage_.peakRssKb = used.ru_maxrss;
    // A child ended by a signal has no exit status and is given as -1.
    usage_.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return usage_;
}

Usage Process::stop(int signal) {
    // Once the child is reaped, its number may belong to another process, so no signal is sent any
    // more.
    if (!reaped_)
        ::kill(pid_, signal);
    return wait();
}

namespace {

// The colon makes the whole field name match. atol skips the blanks and stops before the unit, so
// "VmRSS:  5120 kB" gives 5120. A process that is gone or a field that is absent gives 0.
long statusField(const std::string& path, const std::string& name) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::atol(line.c_str() + name.size() + 1);
    return 0;
}

} // namespace

long residentKb(pid_t pid) {
    return statusField("/proc/" + std::to_string(pid) + "/status", "VmRSS");
}

// The highest resident size so far, readable while the process runs, whereas wait gives the peak
// only after it has ended.
long peakRssKb(pid_t pid) {
    return statusField("/proc/" + std::to_string(pid) + "/status", "VmHWM");
}

} // namespace bench
