#pragma once

// Child processes of the benchmark: started in a chosen network namespace, with their output
// in files, and their CPU time, context switches and peak memory read when they end.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "UniqueFd.h"

namespace bench {

// A network namespace of the benchmark's own: loopback up, the kernel's echo replies off (the
// responder answers), datagram ICMP sockets allowed or not. It lives while this object does
// and any process runs in it.
class Namespace {
public:
    explicit Namespace(bool datagramAllowed); // throws std::runtime_error
    int fd() const { return fd_.get(); }

private:
    testnet::UniqueFd fd_;
};

struct Command {
    std::vector<std::string> argv;
    const Namespace* network = nullptr;   // the benchmark's own namespace when null
    std::string stdoutPath;               // "" discards
    std::string stderrPath;               // "" discards
    std::string workingFolder;            // "" keeps the benchmark's
    std::vector<std::string> environment; // "NAME=VALUE", added to the benchmark's
    // Standard output (1) or error (2) goes to a pipe instead, and the start waits for the
    // child's first line there: the child's word that it is ready.
    int readyStream = 0;
};

struct Usage {
    std::chrono::nanoseconds cpu{}; // user + system, all threads
    long voluntarySwitches = 0;
    long involuntarySwitches = 0;
    long peakRssKb = 0;
    int exitStatus = -1; // -1: ended by a signal
};

class Process {
public:
    explicit Process(const Command& command); // throws std::runtime_error
    ~Process();                               // kills and reaps a child still running
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // The first line the child wrote to its ready stream, without the line end.
    const std::string& readyLine() const { return readyLine_; }
    Usage wait();
    Usage stop(int signal); // sends signal, then waits

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    Usage usage_;
    std::string readyLine_;
    testnet::UniqueFd readyPipe_; // kept open so that late output does not break the child
};

// VmRSS and VmHWM of a running process, in KiB.
long residentKb(pid_t pid);
long peakRssKb(pid_t pid);

} // namespace bench
