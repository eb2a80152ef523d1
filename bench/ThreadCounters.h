#pragma once

// CPU time and context switches of a running process, all its threads together, including
// threads that start and end while the counters run. The kernel's per-thread figures in
// /proc/PID/task/*/status lose a thread's counts when it ends (and /proc/PID/status holds
// only the main thread's), so the counts come from the kernel's software events instead:
// one counter per thread present when they are attached, inherited by every thread started
// after, with the counts of ended threads added to their parent's.

#include <sys/types.h>

#include <chrono>
#include <vector>

#include "UniqueFd.h"

namespace bench {

struct ThreadTotals {
    std::chrono::nanoseconds cpu{};
    long contextSwitches = 0; // voluntary and involuntary
};

class ThreadCounters {
public:
    explicit ThreadCounters(pid_t pid); // throws std::runtime_error
    // Since the counters were attached.
    ThreadTotals read() const;

private:
    std::vector<testnet::UniqueFd> cpuClocks_;
    std::vector<testnet::UniqueFd> switches_;
};

} // namespace bench
