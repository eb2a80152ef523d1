// The raw-socket helper run directly, with the descriptor it expects its socket pair end at
// set up (or not) by the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "RawSocketChannel.h"
#include "UniqueFd.h"

namespace {

using testnet::UniqueFd;

// What the helper finds at kRawSocketChannelFd when it starts; with Missing, nothing is open
// there.
enum class Channel { UnixPair, Missing, Pipe, Ipv4Socket };

// What came back over the pair: nothing (the helper closed its end unanswered), or its
// message with the descriptor it carried.
struct Answer {
    bool message = false;
    // Stays -1 without a message, which neither success (0) nor an errno value can be mistaken
    // for.
    int error = -1;
    UniqueFd socket;
};

struct HelperRun {
    // Stays -1 when the helper could not be started; a helper ended by a signal gives 128 plus the
    // signal's number.
    int exitStatus = -1;
    Answer answer;
};

// A descriptor number clear of the ones the helper's layout uses.
UniqueFd highCopy(int fd) {
    // Takes over fd: the original is closed, and the copy gets the lowest free number from 10 up,
    // with close-on-exec set.
    UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 10));
    ::close(fd);
    return copy;
}

Answer readAnswer(int ourEnd) {
    Answer answer;
    icmp::RawSocketReply reply{};
    iovec data{&reply, sizeof reply};
    // Room for one descriptor, aligned because the CMSG macros treat the buffer as cmsghdr
    // structures.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_DONTWAIT makes an empty channel a failure instead of a wait. Failure, end of file and a
    // message of another size all count as no answer. A descriptor that arrives is close-on-exec
    // from the start.
    if (::recvmsg(ourEnd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) !=
        static_cast<ssize_t>(sizeof reply)) {
        return answer;
    }
    answer.message = true;
    answer.error = reply.error;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            int fd;
            // Copied because CMSG_DATA isn't guaranteed to be aligned for an int.
            std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
            answer.socket.reset(fd);
        }
    }
    return answer;
}

// Starts the helper with the chosen channel, waits for its end and only then reads the answer,
// which the socket pair keeps queued after the sender has gone.
HelperRun runHelper(Channel channel, const std::vector<std::string>& extraArguments) {
    HelperRun run;
    UniqueFd ourEnd;
    UniqueFd helperEnd;
    if (channel == Channel::UnixPair) {
        int pair[2];
        // SOCK_SEQPACKET keeps message boundaries, so one recvmsg gets one whole reply.
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return run;
        ourEnd = highCopy(pair[0]);
        helperEnd = highCopy(pair[1]);
    } else if (channel == Channel::Pipe) {
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return run;
        ourEnd = highCopy(pipeEnds[0]);
        helperEnd = highCopy(pipeEnds[1]);
    } else if (channel == Channel::Ipv4Socket) {
        helperEnd = highCopy(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (helperEnd.valid())
        posix_spawn_file_actions_adddup2(&actions, helperEnd.get(), icmp::kRawSocketChannelFd);
    // File actions run in the order they were added, so the copy to the channel's number must come
    // before this closes its source at 10 or above. Without a helper end, closing starts at the
    // channel's own number, so that nothing inherited from the test can stand in for it.
    posix_spawn_file_actions_addclosefrom_np(&actions, icmp::kRawSocketChannelFd +
                                                           (helperEnd.valid() ? 1 : 0));
    std::vector<std::string> words = {RAW_SOCKET_HELPER};
    words.insert(words.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings in words, which must stay unchanged until the spawn.
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    char* environment[] = {nullptr};
    pid_t child = -1;
    const int error =
        ::posix_spawn(&child, RAW_SOCKET_HELPER, &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return run;
    // With the test's copy closed, the helper holds the last one, and its exit closes the channel.
    helperEnd.reset();
    int status = 0;
    // A signal may interrupt the wait; any other failure ends the loop.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Only the socket pair can bring a reply; for the other channels the answer keeps its
    // defaults.
    if (channel == Channel::UnixPair)
        run.answer = readAnswer(ourEnd.get());
    return run;
}

// Gives -1 when the option can't be read, which differs from the values the tests expect.
int socketOption(int fd, int option) {
    int value = -1;
    socklen_t length = sizeof value;
    ::getsockopt(fd, SOL_SOCKET, option, &value, &length);
    return value;
}

TEST(RawSocketHelper, HandsOverOneRawIcmpSocketOrTheErrnoOfTheRefusal) {
    // What the helper can have is what this process can have: the build tree's copy holds
    // no capability of its own.
    const UniqueFd own(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    // Saved at once, since running the helper makes calls that may change errno. It has a meaning
    // only if own is invalid.
    const int ownError = errno;
    const HelperRun run = runHelper(Channel::UnixPair, {});
    EXPECT_EQ(run.exitStatus, 0);
    ASSERT_TRUE(run.answer.message);
    if (own.valid()) {
        EXPECT_EQ(run.answer.error, 0);
        // Fatal, because the checks below need an open descriptor.
        ASSERT_TRUE(run.answer.socket.valid());
        EXPECT_EQ(socketOption(run.answer.socket.get(), SO_DOMAIN), AF_INET);
        EXPECT_EQ(socketOption(run.answer.socket.get(), SO_TYPE), SOCK_RAW);
        EXPECT_EQ(socketOption(run.answer.socket.get(), SO_PROTOCOL), IPPROTO_ICMP);
        // Whoever ran the helper gets a socket that shows only echoes of the identifier it was
        // told, for good: the filter can be neither detached nor replaced.
        EXPECT_EQ(socketOption(run.answer.socket.get(), SO_LOCK_FILTER), 1);
        // The kernel wants an int for this option even though detaching makes no use of its value.
        const int any = 0;
        EXPECT_NE(
            ::setsockopt(run.answer.socket.get(), SOL_SOCKET, SO_DETACH_FILTER, &any, sizeof any),
            0);
        EXPECT_EQ(errno, EPERM);
    } else {
        // The helper must report the same errno that this process got for the same request.
        EXPECT_EQ(run.answer.error, ownError);
        EXPECT_FALSE(run.answer.socket.valid());
    }
}

TEST(RawSocketHelper, RefusesArgumentsAndAMissingOrWrongSocketPairEnd) {
    const struct {
        const char* what;
        Channel channel;
        std::vector<std::string> arguments;
    } cases[] = {
        {"an argument", Channel::UnixPair, {"--help"}},
        {"an empty argument", Channel::UnixPair, {""}},
        {"no descriptor at the pair end's place", Channel::Missing, {}},
        {"a pipe in its place", Channel::Pipe, {}},
        {"an IPv4 socket in its place", Channel::Ipv4Socket, {}},
    };
    for (const auto& c : cases) {
        const HelperRun run = runHelper(c.channel, c.arguments);
        EXPECT_NE(run.exitStatus, 0) << c.what;
        // A helper that never started also has a nonzero status, so without this check it would
        // pass for a refusal.
        EXPECT_NE(run.exitStatus, -1) << c.what << ": not started";
        EXPECT_FALSE(run.answer.message) << c.what;
        EXPECT_FALSE(run.answer.socket.valid()) << c.what;
    }
}

} // namespace
