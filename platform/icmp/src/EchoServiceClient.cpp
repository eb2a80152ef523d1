#include "EchoServiceClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <string>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "EchoServiceChannel.h"
#include "EchoServiceProtocol.h"
#include "ProcessDescriptor.h"

namespace icmp {
namespace {

using Clock = std::chrono::steady_clock;

// How long the helper may take to greet; it does nothing but open one socket.
constexpr std::chrono::milliseconds kGreetingTimeout{10000};
// How long past an echo's time-out its answer may take: the helper's spacing and scheduling.
constexpr std::chrono::milliseconds kAnswerGrace{5000};
// How long a helper whose pair was closed may take to exit before it is killed.
constexpr int kExitGraceMs = 2000;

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
        posix_spawn_file_actions_adddup2(&setup.actions, helperEnd, kEchoServiceChannelFd),
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0),
        posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0),
        posix_spawn_file_actions_addclosefrom_np(&setup.actions, kEchoServiceChannelFd + 1),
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

// Waits until `fd` is readable or the deadline passes; a signal does not start the time again.
bool readableBefore(int fd, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int events = poll(
            &ready, 1,
            static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX)));
        if (events > 0)
            return true;
        if (events == 0 || errno != EINTR)
            return false;
    }
}

// One whole message of the helper's into `buffer`: its length, or -1 when the helper went away,
// sent a message too long for any of its own or sent descriptors (the kernel closes those, as
// no room is given for them; none is ever taken).
ssize_t receiveMessage(int channel, std::byte* buffer, std::size_t size) {
    iovec data{buffer, size};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    ssize_t length;
    while ((length = recvmsg(channel, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC)) < 0 &&
           errno == EINTR) {
    }
    if (length <= 0 || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0)
        return -1;
    return length;
}

// The helper's greeting: 0 when it is ready, else its errno (EPROTO when it ended or
// answered without a proper greeting, ETIMEDOUT when it gave none in time).
int receiveGreeting(int channel) {
    if (!readableBefore(channel, Clock::now() + kGreetingTimeout))
        return ETIMEDOUT;
    std::byte buffer[kGreetingSize + 1];
    const ssize_t length = receiveMessage(channel, buffer, sizeof buffer);
    std::uint32_t error = EPROTO;
    if (length < 0 ||
        decodeGreeting(Bytes(buffer, static_cast<std::size_t>(length)), error) != nullptr)
        return EPROTO;
    return error > INT_MAX ? EPROTO : static_cast<int>(error);
}

} // namespace

std::string EchoServiceClient::helperPath() {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&EchoServiceClient::helperPath), &self) == 0 ||
        self.dli_fname == nullptr || self.dli_fname[0] != '/')
        return {};
    const std::string library = self.dli_fname;
    return library.substr(0, library.rfind('/') + 1) + PINGMON_ECHO_HELPER;
}

EchoServiceClient::StartResult EchoServiceClient::start() {
    StartResult result;
    const std::string path = helperPath();
    if (path.empty()) {
        result.error = ENOENT;
        return result;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        result.error = errno;
        return result;
    }
    Descriptor ourEnd(pair[0]);
    Descriptor helperEnd(pair[1]);
    // dup2 onto the same number would leave close-on-exec set.
    if (helperEnd.get() == kEchoServiceChannelFd) {
        helperEnd.reset(fcntl(pair[1], F_DUPFD_CLOEXEC, kEchoServiceChannelFd + 1));
        if (helperEnd.get() < 0) {
            result.error = errno;
            return result;
        }
    }
    const pid_t pid = startHelper(path, helperEnd.get());
    if (pid < 0) {
        result.error = errno;
        return result;
    }
    // Only the helper holds its end now, so its exit ends the wait even without a greeting.
    helperEnd.reset();
    result.started = true;
    Descriptor process(OpenProcessDescriptor(pid));
    const int error = process.get() < 0 ? errno : receiveGreeting(ourEnd.get());
    if (error != 0) {
        if (process.get() >= 0)
            SignalProcessDescriptor(process.get(), SIGKILL);
        reap(pid);
        result.error = error;
        return result;
    }
    result.client.reset(new EchoServiceClient(ourEnd.release(), process.release(), pid));
    return result;
}

EchoServiceClient::EchoServiceClient(int channel, int process, pid_t pid)
    : channel_(channel), process_(process), pid_(pid),
      answerBuffer_(std::make_unique<std::byte[]>(kMaxAnswerSize + 1)) {}

EchoServiceClient::~EchoServiceClient() {
    endHelper();
}

void EchoServiceClient::endHelper() {
    if (channel_ < 0)
        return;
    close(channel_);
    channel_ = -1;
    // The closed pair ends the helper, also in the middle of an echo; one that lingers is
    // killed.
    pollfd exited{process_, POLLIN, 0};
    while (poll(&exited, 1, kExitGraceMs) < 0 && errno == EINTR) {
    }
    if ((exited.revents & POLLIN) == 0)
        SignalProcessDescriptor(process_, SIGKILL);
    reap(pid_);
    close(process_);
}

EchoOutcome EchoServiceClient::echo(IPAddr destination, Bytes payload, const EchoSettings& settings,
                                    DWORD timeoutMs) {
    const std::lock_guard lock(mutex_);
    EchoOutcome outcome;
    if (channel_ < 0)
        return outcome;
    ServiceRequest request;
    request.destination = destination;
    request.ttl = static_cast<std::uint8_t>(settings.ttl < 0 ? 0 : settings.ttl);
    request.tos = static_cast<std::uint8_t>(settings.tos);
    request.dontFragment = settings.dontFragment;
    request.timeoutMs = timeoutMs;
    request.payload = payload;
    const auto header = encodeRequestHeader(request);
    const bool sent = sendMessage(channel_, header, payload);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs) + kAnswerGrace;
    ServiceAnswer answer;
    const bool answered = sent && readableBefore(channel_, deadline) && [&] {
        const ssize_t length = receiveMessage(channel_, answerBuffer_.get(), kMaxAnswerSize);
        return length >= 0 &&
               decodeAnswer(Bytes(answerBuffer_.get(), static_cast<std::size_t>(length)), answer) ==
                   nullptr;
    }();
    if (!answered) {
        endHelper();
        return outcome;
    }
    return outcomeOf(answer);
}

} // namespace icmp
