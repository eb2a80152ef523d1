// Process descriptors (pidfds), called through the system call itself: some C libraries'
// <sys/pidfd.h> declare these functions without C linkage for C++, which then links against
// names that do not exist. Needs Linux 5.6 for pidfd_getfd, 5.3 for the others.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>

namespace icmp {

inline int OpenProcessDescriptor(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0U));
}

inline int SignalProcessDescriptor(int process, int signal) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, process, signal, nullptr, 0U));
}

// A copy of another process's descriptor, which ptrace access to that process allows.
inline int CopyDescriptorOfProcess(int process, int descriptor) {
    return static_cast<int>(syscall(SYS_pidfd_getfd, process, descriptor, 0U));
}

} // namespace icmp
