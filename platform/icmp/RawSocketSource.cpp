#include "RawSocketSource.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "EchoFilter.h"
#include "RawSocketChannel.h"

namespace icmp {
namespace {

// How long the helper may take to answer; it does nothing but open one socket.
constexpr int kHelperAnswerTimeoutMs = 10000;
// The helper sends one descriptor; a message with more is refused, its descriptors closed.
constexpr std::size_t kMaxReceivedDescriptors = 8;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

class SpawnSetup {
public:
    SpawnSetup()
        : actionsError_(posix_spawn_file_actions_init(&actions)),
          attributesError_(posix_spawnattr_init(&attributes)) {}
    ~SpawnSetup() {
        if (attributesError_ == 0)
            posix_spawnattr_destroy(&attributes);
        if (actionsError_ == 0)
            posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // 0, or the error with which initialising either part failed.
    int error() const { return actionsError_ != 0 ? actionsError_ : attributesError_; }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

private:
    int actionsError_;
    int attributesError_;
};

bool isRawIcmpSocket(int fd) {
    int domain = 0, type = 0, protocol = 0;
    socklen_t length = sizeof domain;
    return getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_INET &&
           (length = sizeof type, getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0) &&
           type == SOCK_RAW &&
           (length = sizeof protocol,
            getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) == 0) &&
           protocol == IPPROTO_ICMP;
}

void reap(pid_t helper) {
    int status = 0;
    while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
    }
}

// Starts the helper with nothing of this process but its end of the pair: no environment,
// no arguments, the standard descriptors on /dev/null, every other descriptor closed, the
// signals at their defaults. posix_spawn, not fork: this is a multi-threaded GUI process.
// Returns the helper's process id, or -1 with errno set.
pid_t startHelper(const std::string& path, int helperEnd) {
    SpawnSetup setup;
    if (setup.error() != 0) {
        errno = setup.error();
        return -1;
    }
    // Its own descriptors are laid out first, so that opening /dev/null cannot take the
    // place of the pair's end. A step that cannot be recorded starts no helper: it would run
    // with more of this process than it should.
    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    const int steps[] = {
        posix_spawn_file_actions_adddup2(&setup.actions, helperEnd, kRawSocketChannelFd),
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0),
        posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0),
        posix_spawn_file_actions_addclosefrom_np(&setup.actions, kRawSocketChannelFd + 1),
        posix_spawnattr_setsigmask(&setup.attributes, &noSignals),
        posix_spawnattr_setsigdefault(&setup.attributes, &allSignals),
        posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
    };
    for (const int stepError : steps) {
        if (stepError != 0) {
            errno = stepError;
            return -1;
        }
    }

    std::string name = path.substr(path.rfind('/') + 1);
    char* arguments[] = {name.data(), nullptr};
    char* environment[] = {nullptr};
    pid_t helper = -1;
    const int error = posix_spawn(&helper, path.c_str(), &setup.actions, &setup.attributes,
                                  arguments, environment);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return helper;
}

// The helper's answer: a raw socket, or -1 with the helper's errno (EPROTO when it ended
// without a proper answer, ETIMEDOUT when it gave none in time).
int receiveAnswer(int ourEnd, pid_t helper, std::uint16_t& identifier) {
    pollfd ready{ourEnd, POLLIN, 0};
    // One deadline: a signal that interrupts the wait does not start the time again.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kHelperAnswerTimeoutMs);
    int events;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        events = poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (events >= 0 || errno != EINTR)
            break;
    }
    if (events == 0) {
        kill(helper, SIGKILL);
        errno = ETIMEDOUT;
        return -1;
    }
    RawSocketReply reply{EPROTO, 0};
    iovec data{&reply, sizeof reply};
    // Room for more descriptors than the helper sends, so that a message carrying extra ones
    // still arrives whole and every one of them can be closed.
    alignas(cmsghdr) char control[CMSG_SPACE(kMaxReceivedDescriptors * sizeof(int))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t length;
    while ((length = recvmsg(ourEnd, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    // Every descriptor that came is closed but the one kept: the only one of a message that
    // carries exactly one.
    Descriptor received;
    std::size_t descriptorCount = 0;
    if (length >= 0) {
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof fd, sizeof fd);
                if (++descriptorCount == 1)
                    received.reset(fd);
                else
                    close(fd);
            }
        }
    }
    if (descriptorCount != 1)
        received.reset();
    const bool whole = length == static_cast<ssize_t>(sizeof reply) &&
                       (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
    if (whole && reply.error == 0 && received.get() >= 0 && isRawIcmpSocket(received.get())) {
        identifier = reply.identifier;
        return received.release();
    }
    errno = whole && reply.error != 0 ? reply.error : EPROTO;
    return -1;
}

int socketFromHelper(std::uint16_t& identifier) {
    const std::string helperPath = rawSocketHelperPath();
    if (helperPath.empty()) {
        errno = ENOENT;
        return -1;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    Descriptor ourEnd(pair[0]);
    Descriptor helperEnd(pair[1]);
    // dup2 onto the same number would leave close-on-exec set.
    if (helperEnd.get() == kRawSocketChannelFd) {
        helperEnd.reset(fcntl(pair[1], F_DUPFD_CLOEXEC, kRawSocketChannelFd + 1));
        if (helperEnd.get() < 0)
            return -1;
    }
    const pid_t helper = startHelper(helperPath, helperEnd.get());
    if (helper < 0)
        return -1;
    // Only the helper holds its end now, so its exit ends the wait even without an answer.
    helperEnd.reset();
    const int fd = receiveAnswer(ourEnd.get(), helper, identifier);
    const int error = errno;
    reap(helper);
    errno = error;
    return fd;
}

bool isRefusal(int error) {
    return error == EPERM || error == EACCES;
}

} // namespace

std::string rawSocketHelperPath() {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&rawSocketHelperPath), &self) == 0 ||
        self.dli_fname == nullptr || self.dli_fname[0] != '/')
        return {};
    const std::string library = self.dli_fname;
    return library.substr(0, library.rfind('/') + 1) + PINGMON_RAW_SOCKET_HELPER;
}

int openRawIcmpSocket(std::uint16_t& identifier) {
    const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        identifier = randomEchoIdentifier();
        if (restrictToEchoes(fd, identifier))
            return fd;
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (!isRefusal(errno))
        return fd;
    const int refusal = errno;
    const int fromHelper = socketFromHelper(identifier);
    // A helper that is missing, cannot start or fails without saying why leaves the refusal
    // as this process met it.
    if (fromHelper < 0 && (errno == ENOENT || errno == EACCES || errno == ENOEXEC ||
                           errno == EPROTO || errno == ETIMEDOUT))
        errno = refusal;
    return fromHelper;
}

} // namespace icmp
