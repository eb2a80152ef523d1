/*
 * Attaches two kernel software counters, CPU time and context switches, to each thread listed for
 * a process, and adds them up on request. They run from the moment they open and reading does not
 * reset them, so successive readings grow from the same start. The descriptors held in the two
 * vectors keep the counters alive.
 */
#include "ThreadCounters.h"

#include <dirent.h>
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace bench {
namespace {

testnet::UniqueFd openCounter(pid_t thread, std::uint64_t event) {
    perf_event_attr attributes{};
    attributes.size = sizeof attributes;
    attributes.type = PERF_TYPE_SOFTWARE;
    attributes.config = event;
    // Inheritance also takes in child processes the thread forks, not only its new threads.
    attributes.inherit = 1;
    // CPU -1 follows the thread across processors, and group -1 makes each counter stand alone.
    return testnet::UniqueFd(static_cast<int>(
        ::syscall(SYS_perf_event_open, &attributes, thread, -1, -1, PERF_FLAG_FD_CLOEXEC)));
}

std::vector<pid_t> threadsOf(pid_t pid) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = ::opendir(folder.c_str());
    if (tasks == nullptr)
        throw std::runtime_error("process " + std::to_string(pid) + " is gone");
    std::vector<pid_t> threads;
    // Entries are named after thread ids; the test drops "." and "..".
    while (const dirent* task = ::readdir(tasks))
        if (task->d_name[0] != '.')
            threads.push_back(static_cast<pid_t>(std::atol(task->d_name)));
    ::closedir(tasks);
    return threads;
}

long long sum(const std::vector<testnet::UniqueFd>& counters) {
    long long total = 0;
    for (const auto& counter : counters) {
        std::uint64_t value = 0;
        // With no read format set, a read yields one 64-bit number that already includes inherited
        // counts. A failed or short read adds nothing to the total.
        if (::read(counter.get(), &value, sizeof value) == sizeof value)
            total += static_cast<long long>(value);
    }
    return total;
}

} // namespace

ThreadCounters::ThreadCounters(pid_t pid) {
    // A thread that starts between the listing and its siblings' counters is a child of a
    // counted thread, so it is counted all the same.
    // A thread that ends before its counters open has nothing left to count.
    for (const pid_t thread : threadsOf(pid)) {
        testnet::UniqueFd cpuClock = openCounter(thread, PERF_COUNT_SW_TASK_CLOCK);
        testnet::UniqueFd switches = openCounter(thread, PERF_COUNT_SW_CONTEXT_SWITCHES);
        // A thread is kept only with both counters, so the two totals cover the same threads.
        if (cpuClock.valid() && switches.valid()) {
            cpuClocks_.push_back(std::move(cpuClock));
            switches_.push_back(std::move(switches));
        } else if (errno != ESRCH) {
            throw std::runtime_error("cannot count the threads of process " + std::to_string(pid) +
                                     ": perf_event_open: " + std::strerror(errno));
        }
    }
}

ThreadTotals ThreadCounters::read() const {
    // The task clock counts in nanoseconds, so its sum needs no conversion.
    return {std::chrono::nanoseconds(sum(cpuClocks_)), static_cast<long>(sum(switches_))};
}

} // namespace bench
