// The capable helper run directly by a test client of its own, in a network namespace of the
// test's own, as any user could run it: what it sends, what it answers and what it refuses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BackgroundPinger.h"
#include "EchoResponder.h"
#include "EchoServiceProtocol.h"
#include "IcmpProbe.h"
#include "PacketCraft.h"
#include "PrivateNetwork.h"
#include "Requirement.h"
#include "UniqueFd.h"
#include "Unprivileged.h"
#include "ipexport.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testnet::UniqueFd;

namespace {

using Message = std::vector<std::byte>;

// A descriptor number clear of the ones the helper's layout uses.
UniqueFd highCopy(int fd) {
    // The copy gets the lowest free number from 10 up, and the original is closed, so the caller
    // hands over its descriptor. Without this, one dup2 in the child could overwrite a descriptor
    // that the next one still has to copy.
    UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 10));
    ::close(fd);
    return copy;
}

// Reads until every write end of the pipe is closed, so it blocks as long as the process writing
// to it lives. A read error ends it too, with what came so far.
std::string readAll(int fd) {
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// What came back over the pair: a message, and whether it carried any descriptor.
struct Received {
    // An empty message with closed still false means that nothing came before the timeout.
    Message message;
    bool descriptors = false;
    bool closed = false; // the helper's end closed, nothing came
};

// What the helper finds at its descriptor 3.
enum class Channel { Pair, Nothing, StreamPair, Unconnected, Listening };

// How a test starts the helper: as the library does (its end of a socket pair at 3, no
// arguments, as root), or wrong in one way, or as the unprivileged user from a copy.
struct Launch {
    std::string program = RAW_SOCKET_HELPER;
    std::vector<std::string> extraArguments{};
    Channel channel = Channel::Pair;
    std::optional<uid_t> user{};
    // Its standard error as a pipe of one page, full before it starts, so that it blocks in
    // its first line until the test reads.
    bool errorsBlocked = false;
};

// The descriptor a test puts at the helper's 3, and the test's own end where there is one.
struct ChannelEnds {
    UniqueFd helper;
    UniqueFd ours;
};

ChannelEnds channelFor(Channel kind) {
    ChannelEnds ends;
    int pair[2];
    switch (kind) {
    case Channel::Pair:
    case Channel::StreamPair:
        if (::socketpair(AF_UNIX,
                         (kind == Channel::Pair ? SOCK_SEQPACKET : SOCK_STREAM) | SOCK_CLOEXEC, 0,
                         pair) == 0) {
            ends.ours = highCopy(pair[0]);
            ends.helper = highCopy(pair[1]);
        }
        break;
    case Channel::Unconnected:
    case Channel::Listening:
        ends.helper = highCopy(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        if (kind == Channel::Listening) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX; // autobind: a fresh abstract name
            EXPECT_EQ(::bind(ends.helper.get(), reinterpret_cast<sockaddr*>(&address),
                             sizeof(sa_family_t)),
                      0);
            EXPECT_EQ(::listen(ends.helper.get(), 1), 0);
        }
        break;
    case Channel::Nothing:
        break;
    }
    return ends;
}

// The helper started as the library starts it, its standard error on a pipe of the test's.
class HelperProcess {
public:
    explicit HelperProcess(const Launch& launch = {}) {
        int errors[2];
        if (::pipe2(errors, O_CLOEXEC) != 0)
            return;
        ChannelEnds ends = channelFor(launch.channel);
        channel_ = std::move(ends.ours);
        errors_ = highCopy(errors[0]);
        UniqueFd errorsEnd = highCopy(errors[1]);
        if (launch.errorsBlocked) {
            const int page = static_cast<int>(::sysconf(_SC_PAGESIZE));
            const std::string filling(static_cast<std::size_t>(page), 'x');
            if (::fcntl(errorsEnd.get(), F_SETPIPE_SZ, page) != page ||
                ::write(errorsEnd.get(), filling.data(), filling.size()) != page)
                return;
        }
        std::vector<std::string> arguments = {"icmp-raw-socket"};
        arguments.insert(arguments.end(), launch.extraArguments.begin(),
                         launch.extraArguments.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        char* environment[] = {nullptr};
        const long user = launch.user.value_or(0);
        const bool changeUser = launch.user.has_value();
        // Fork, not posix_spawn: the user changes in between. Only system calls in the child.
        pid_ = ::fork();
        if (pid_ == 0) {
            if ((ends.helper.valid() &&
                 ::dup2(ends.helper.get(), icmp::kEchoServiceChannelFd) < 0) ||
                ::dup2(errorsEnd.get(), STDERR_FILENO) < 0)
                ::_exit(120);
            if (changeUser && (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
                               ::syscall(SYS_setresgid, user, user, user) != 0 ||
                               ::syscall(SYS_setresuid, user, user, user) != 0))
                ::_exit(121);
            ::close_range(ends.helper.valid() ? icmp::kEchoServiceChannelFd + 1
                                              : icmp::kEchoServiceChannelFd,
                          ~0U, 0);
            ::execve(launch.program.c_str(), argv.data(), environment);
            ::_exit(122);
        }
    }
    ~HelperProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            exitStatus();
        }
    }

    pid_t pid() const { return pid_; }
    int channel() const { return channel_.get(); }
    // This is the only end the test holds, so to the helper it looks as if its caller had gone.
    void closeChannel() { channel_.reset(); }

    Received receive(std::chrono::milliseconds timeout) const {
        Received received;
        pollfd ready{channel_.get(), POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1)
            return received;
        // One byte more than the longest answer: an overlong message would otherwise be cut to a
        // legal length and pass as a good one.
        received.message.resize(icmp::kMaxAnswerSize + 1);
        iovec data{received.message.data(), received.message.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))];
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // A descriptor that did arrive would be close-on-exec, and so would not leak into a helper
        // started later.
        const ssize_t length = ::recvmsg(channel_.get(), &message, MSG_CMSG_CLOEXEC);
        // Zero is the closed peer; a failed receive counts as closed too.
        received.closed = length <= 0;
        received.message.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                received.descriptors = true;
                int fd;
                std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
                ::close(fd);
            }
        }
        return received;
    }

    // Waits for the greeting; true when the helper is ready.
    bool ready() {
        const Received greeting = receive(10s);
        // Starts as an error, and is read only after the greeting decoded without fault, so a
        // missing or malformed greeting never counts as ready.
        std::uint32_t error = 1;
        EXPECT_FALSE(greeting.descriptors);
        return icmp::decodeGreeting(greeting.message, error) == nullptr && error == 0;
    }

    bool sendRaw(const Message& message) const {
        // Without MSG_NOSIGNAL, sending to a helper that has ended would raise SIGPIPE and kill
        // the test program; this way the send merely fails.
        return ::send(channel_.get(), message.data(), message.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(message.size());
    }

    bool sendRequest(const icmp::ServiceRequest& request) const {
        const auto header = icmp::encodeRequestHeader(request);
        // Header and payload go into one buffer because one send makes one message; two sends
        // would arrive as two broken requests.
        Message message(header.begin(), header.end());
        message.insert(message.end(), request.payload.begin(), request.payload.end());
        return sendRaw(message);
    }

    // The answer to one request; no descriptor may come with it.
    std::optional<icmp::ServiceAnswer> echo(const icmp::ServiceRequest& request) {
        if (!sendRequest(request))
            return std::nullopt;
        // The client waits 5 s longer than the helper may, so for a 200 ms request it gives up
        // after 5.2 s and the helper's own time-out answer still arrives. Nothing is returned when
        // the send failed, no answer came or it was malformed.
        last_ = receive(std::chrono::milliseconds(request.timeoutMs) + 5s);
        EXPECT_FALSE(last_.descriptors) << "a descriptor left the helper";
        icmp::ServiceAnswer answer; // its data lies in last_, until the next echo
        if (icmp::decodeAnswer(last_.message, answer) != nullptr)
            return std::nullopt;
        return answer;
    }

    // Its exit status once it ended (or 128 + the signal), nothing when it still runs after
    // the timeout.
    std::optional<int> exitStatus(std::chrono::milliseconds timeout = 10s) {
        const auto deadline = Clock::now() + timeout;
        int status = 0;
        for (;;) {
            // waitpid has no timeout of its own, so the helper is polled every 5 ms until the
            // deadline.
            const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
            if (ended == pid_)
                break;
            if (ended < 0 || Clock::now() >= deadline)
                return std::nullopt;
            std::this_thread::sleep_for(5ms);
        }
        // Once reaped, the number may be given to another process, so it is forgotten before the
        // destructor could signal it.
        pid_ = -1;
        // A helper killed by SIGKILL, signal 9, gives 128 + 9 = 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Call it after the helper has ended; before that it would block on the open pipe.
    std::string errors() { return readAll(errors_.get()); }

private:
    UniqueFd channel_;
    UniqueFd errors_;
    pid_t pid_ = -1;
    // Keeps the bytes of the latest answer alive for the caller of echo().
    Received last_;
};

// Byte i is i * 13 + seed modulo 256: seed 56 gives 56, 69, 82. Seeds that differ modulo 256
// differ in every byte, so a reply to another request cannot pass for this one's.
Message patternPayload(std::size_t size, unsigned seed = 0) {
    Message payload(size);
    for (std::size_t i = 0; i < size; ++i)
        payload[i] = std::byte((i * 13 + seed) & 0xff);
    return payload;
}

icmp::ServiceRequest requestTo(const char* destination, const Message& payload,
                               std::uint32_t timeoutMs = 2000) {
    icmp::ServiceRequest request;
    request.destination = inet_addr(destination);
    request.timeoutMs = timeoutMs;
    // The payload must stay alive until the request is sent. A temporary passed in the same
    // expression as the send lasts long enough.
    request.payload = payload;
    return request;
}

// Returns the whole line, key and tab included, and an empty string when the process is gone or
// has no such line. The colon keeps a key from matching a longer one that begins with it.
std::string statusLine(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key + ":"))
            return line;
    return "";
}

// The bytes queued on the raw sockets `pid` holds, from the kernel's table of its namespace's
// raw sockets; nothing when it holds none.
std::optional<unsigned long> rawReceiveQueue(pid_t pid) {
    std::set<std::string> inodes;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds)) {
        std::error_code error;
        // The error code keeps a descriptor closed since the listing from throwing; its target is
        // then empty and is passed over.
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.starts_with("socket:["))
            inodes.insert(target.substr(8, target.size() - 9));
    }
    std::ifstream table("/proc/" + std::to_string(pid) + "/net/raw");
    std::optional<unsigned long> queued;
    std::string line;
    std::getline(table, line); // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        // The table lists the raw sockets of the whole namespace, the test's own among them, so
        // rows are matched by inode. The queues column is "sent:received" in hexadecimal:
        // "00000000:00000300" adds 768 bytes.
        if (inodes.count(inode) != 0)
            queued =
                queued.value_or(0) + std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return queued;
}

class RawSocketHelper : public ::testing::Test {
protected:
    // The order matters. The private network is entered first, so that the settings changed next
    // are the namespace's and not the host's. The kernel's own echo replies are switched off so
    // that the responder alone answers, and it is made last so that its sockets open inside the
    // namespace.
    void SetUp() override {
        REQUIRE_OR_SKIP(testnet::whyNoUnprivilegedProcesses());
        REQUIRE_OR_SKIP(testnet::enterPrivateNetwork());
        REQUIRE_OR_SKIP(testnet::closeDatagramPing());
        ASSERT_TRUE(testnet::setKernelEcho(false));
        responder_.emplace();
    }
    // Optional because it may only be built once SetUp has entered the namespace, and so that a
    // test can remove it.
    std::optional<testnet::EchoResponder> responder_;
};

TEST_F(RawSocketHelper, EchoesHoldingNoCapabilityAndSendingNothingButItsOwnRequests) {
    // Opened before the helper starts, so that anything it sends from its first moment on is seen.
    testnet::IcmpProbe capture;
    HelperProcess helper;
    ASSERT_GT(helper.pid(), 0);
    ASSERT_TRUE(helper.ready());
    // Started by root, it had every capability; once its socket is open it holds none, and
    // can gain none.
    const auto credentials = testnet::credentialsOf(helper.pid());
    ASSERT_TRUE(credentials);
    EXPECT_EQ(credentials->effective, 0u);
    EXPECT_EQ(credentials->permitted, 0u);
    EXPECT_EQ(statusLine(helper.pid(), "CapInh"), "CapInh:\t0000000000000000");
    // With an empty bounding set, executing a file that carries capabilities would grant none;
    // no-new-privileges also stops set-user-ID files from raising its rights.
    EXPECT_EQ(statusLine(helper.pid(), "CapBnd"), "CapBnd:\t0000000000000000");
    EXPECT_EQ(statusLine(helper.pid(), "NoNewPrivs"), "NoNewPrivs:\t1");

    testnet::Behaviour behaviour;
    // The reply's 42 and 0x20 differ from the request's 7 and 0x28, so an answer that merely
    // repeated the request's figures would fail.
    behaviour.replyTtl = 42;
    behaviour.replyTos = 0x20;
    responder_->setBehaviour(behaviour);
    for (const std::size_t size : {0u, 56u, 65507u}) {
        const Message payload = patternPayload(size, static_cast<unsigned>(size));
        icmp::ServiceRequest request = requestTo("127.0.0.1", payload);
        request.ttl = 7;
        request.tos = 0x28;
        request.dontFragment = true;
        const auto answer = helper.echo(request);
        ASSERT_TRUE(answer) << size;
        EXPECT_EQ(answer->status, 0u) << size;
        EXPECT_EQ(answer->address, inet_addr("127.0.0.1"));
        EXPECT_EQ(answer->ttl, 42);
        EXPECT_EQ(answer->tos, 0x20);
        EXPECT_EQ(Message(answer->data.begin(), answer->data.end()), payload) << size;
    }
    const auto seen = responder_->requests();
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& request : seen) {
        EXPECT_EQ(request.ttl, 7);
        EXPECT_EQ(request.tos, 0x28);
        EXPECT_TRUE(request.dontFragment);
        EXPECT_EQ(request.identifier, seen[0].identifier);
    }

    // A time-out, and an ICMP error quoting its request.
    behaviour.dropPattern = {true};
    responder_->setBehaviour(behaviour);
    auto answer = helper.echo(requestTo("127.0.0.1", patternPayload(8), 200));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, static_cast<std::uint32_t>(IP_REQ_TIMED_OUT));
    // Clears the dropping and the reply settings, so that only the error below is in effect.
    behaviour = {};
    // Type 3, code 1 is "host unreachable". It comes from another address than the one pinged, to
    // show that the answer names the error's sender.
    behaviour.error = testnet::IcmpError{3, 1, inet_addr("127.0.0.9")};
    responder_->setBehaviour(behaviour);
    answer = helper.echo(requestTo("127.0.0.1", patternPayload(8)));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, static_cast<std::uint32_t>(IP_DEST_HOST_UNREACHABLE));
    EXPECT_EQ(answer->address, inet_addr("127.0.0.9"));

    // Everything the namespace saw but the responder's answers: the helper's own requests.
    std::size_t requests = 0;
    // Ends once 100 ms pass without a packet.
    while (const auto packet = capture.receive(100ms)) {
        const auto icmp = packet->icmp();
        ASSERT_TRUE(icmp);
        if (packet->ip.source == inet_addr("127.0.0.9") || icmp->type == testnet::kIcmpEchoReply)
            continue; // the responder's
        EXPECT_EQ(icmp->type, testnet::kIcmpEchoRequest);
        EXPECT_EQ(icmp->identifier, seen[0].identifier);
        ++requests;
    }
    // Three payload sizes, the time-out and the error: 3 + 1 + 1 = 5. A request sent twice would
    // make it more.
    EXPECT_EQ(requests, 5u);
}

TEST_F(RawSocketHelper, RefusesEveryDestinationButUnicastAndKeepsItsEchoes2MsApart) {
    // A link of the namespace's own, 198.18.0.1/24: its subnet's broadcast is 198.18.0.255.
    std::string whyNot;
    const auto peer = testnet::PeerNetwork::create({}, whyNot);
    REQUIRE_OR_SKIP(whyNot);
    HelperProcess helper;
    ASSERT_TRUE(helper.ready());
    for (const char* destination :
         {"255.255.255.255", "198.18.0.255", "224.0.0.1", "239.1.2.3", "0.0.0.0", "240.0.0.1"}) {
        // A refused destination is an ordinary answer and not the end of the helper: the same one
        // serves all the addresses and the echoes after them.
        const auto answer = helper.echo(requestTo(destination, patternPayload(8)));
        ASSERT_TRUE(answer) << destination;
        EXPECT_EQ(answer->status, static_cast<std::uint32_t>(IP_BAD_DESTINATION)) << destination;
    }
    EXPECT_EQ(responder_->requestCount(), 0u);

    // Requests as fast as the client can send them, all queued at once: answered in turn,
    // each echo at least 2 ms after the one before.
    constexpr int kEchoes = 20;
    const auto start = Clock::now();
    for (int i = 0; i < kEchoes; ++i)
        ASSERT_TRUE(helper.sendRequest(requestTo("127.0.0.1", patternPayload(8))));
    for (int i = 0; i < kEchoes; ++i) {
        icmp::ServiceAnswer answer;
        // The received message is a temporary, so only the status, which the answer holds itself,
        // is read afterwards.
        ASSERT_EQ(icmp::decodeAnswer(helper.receive(5s).message, answer), nullptr) << i;
        EXPECT_EQ(answer.status, 0u) << i;
    }
    // 20 echoes have 19 gaps between them, so at least 38 ms. Only a lower bound is checked, so a
    // slow machine cannot fail it.
    EXPECT_GE(Clock::now() - start, (kEchoes - 1) * 2ms);
}

// Each request is wrong in one way; each ends a fresh helper, which says why in one line and
// answers nothing.
TEST_F(RawSocketHelper, AMalformedRequestEndsItWithOneLineAndNoAnswer) {
    const Message payload = patternPayload(4);
    const auto header = icmp::encodeRequestHeader(requestTo("127.0.0.1", payload));
    Message good(header.begin(), header.end());
    good.insert(good.end(), payload.begin(), payload.end());
    const auto changed = [&](std::size_t at, unsigned value) {
        Message message = good;
        message[at] = std::byte(value);
        return message;
    };
    Message cut = good;
    cut.pop_back();
    // The first byte is a request's kind and the length is one byte past the limit.
    Message tooLong(icmp::kMaxRequestSize + 1);
    tooLong[0] = std::byte{1};
    const struct {
        const char* what;
        Message message;
        bool withDescriptor;
    } cases[] = {
        {"a header cut short", Message(good.begin(), good.begin() + 10), false},
        {"a payload one byte short", cut, false},
        {"an answer's kind", changed(0, 2), false},
        {"flags other than don't-fragment", changed(3, 0x01), false},
        {"reserved bytes set", changed(15, 1), false},
        {"longer than any request", tooLong, false},
        {"a good request carrying a descriptor", good, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HelperProcess helper;
        ASSERT_TRUE(helper.ready());
        if (c.withDescriptor) {
            const int passed = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            // iovec has no const form; sendmsg only reads the bytes.
            iovec data{const_cast<std::byte*>(c.message.data()), c.message.size()};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
            msghdr message{};
            message.msg_iov = &data;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* rights = CMSG_FIRSTHDR(&message);
            rights->cmsg_level = SOL_SOCKET;
            rights->cmsg_type = SCM_RIGHTS;
            rights->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(rights), &passed, sizeof passed);
            ASSERT_EQ(::sendmsg(helper.channel(), &message, 0),
                      static_cast<ssize_t>(c.message.size()));
            ::close(passed);
        } else {
            ASSERT_TRUE(helper.sendRaw(c.message));
        }
        // The channel has to close with nothing on it; a mere time-out leaves closed false and
        // fails as well.
        const Received answer = helper.receive(5s);
        EXPECT_TRUE(answer.closed) << "an answer came";
        EXPECT_EQ(helper.exitStatus(), 5);
        // Read only after the exit status, when the pipe's last write end is closed and the text
        // is complete.
        const std::string errors = helper.errors();
        EXPECT_TRUE(errors.starts_with("icmp-raw-socket: malformed request: ")) << errors;
        // The first line break is also the last character, so there is exactly one line. An empty
        // text would pass here, as both sides would be npos, but the check above refuses it.
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    }
    EXPECT_EQ(responder_->requestCount(), 0u);
}

TEST_F(RawSocketHelper, EndsWhenItsCallerGoesAwayAlsoWhileItWaitsForAReply) {
    testnet::Behaviour silent;
    silent.dropPattern = {true};
    responder_->setBehaviour(silent);
    HelperProcess helper;
    ASSERT_TRUE(helper.ready());
    ASSERT_TRUE(helper.sendRequest(requestTo("127.0.0.1", patternPayload(8), 60000)));
    ASSERT_TRUE(responder_->waitForRequests(1, 5s));
    helper.closeChannel();
    EXPECT_EQ(helper.exitStatus(2s), 0);
    EXPECT_EQ(helper.errors(), "");

    HelperProcess idle;
    ASSERT_TRUE(idle.ready());
    idle.closeChannel();
    EXPECT_EQ(idle.exitStatus(2s), 0);
    EXPECT_EQ(idle.errors(), "");
}

// A copy of the helper that the unprivileged user may run, with the capability sets given
// (setcap's text), or none.
std::unique_ptr<testnet::ProgramCopy> helperCopy(const char* capabilities, std::string& whyNot) {
    auto copy = testnet::ProgramCopy::create({RAW_SOCKET_HELPER}, whyNot);
    if (copy && capabilities != nullptr)
        whyNot = copy->grantRawCapability("icmp-raw-socket", capabilities);
    return whyNot.empty() ? std::move(copy) : nullptr;
}

// Each start is wrong in one way, or the request is empty: the helper ends saying why in one
// line.
TEST_F(RawSocketHelper, EveryExitButAHangUpSaysWhyInOneLine) {
    std::string whyNot;
    const auto uncapable = helperCopy(nullptr, whyNot);
    REQUIRE_OR_SKIP(whyNot);
    const std::string missing =
        "icmp-raw-socket: its socket pair end is missing; the echo library starts it\n";
    const std::string unconnected =
        "icmp-raw-socket: its socket pair end is not connected; the echo library starts it\n";
    const struct {
        const char* what;
        Launch launch;
        bool emptyRequest;
        int exit;
        std::string line;
    } cases[] = {
        {"an argument",
         {.extraArguments = {"--help"}},
         false,
         2,
         "icmp-raw-socket: takes no arguments; the echo library starts it\n"},
        {"nothing at descriptor 3", {.channel = Channel::Nothing}, false, 3, missing},
        {"a stream socket pair", {.channel = Channel::StreamPair}, false, 3, missing},
        {"an unconnected socket", {.channel = Channel::Unconnected}, false, 3, unconnected},
        {"a listening socket", {.channel = Channel::Listening}, false, 3, unconnected},
        {"an empty request",
         {},
         true,
         5,
         "icmp-raw-socket: malformed request: shorter than its header\n"},
        {"no capability, as the unprivileged user",
         {.program = uncapable->file("icmp-raw-socket").string(), .user = testnet::kUnprivilegedId},
         false,
         4,
         "icmp-raw-socket: cannot open its raw socket: Operation not permitted\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HelperProcess helper(c.launch);
        ASSERT_GT(helper.pid(), 0);
        if (c.emptyRequest) {
            ASSERT_TRUE(helper.ready());
            ASSERT_TRUE(helper.sendRaw({}));
        }
        EXPECT_EQ(helper.exitStatus(), c.exit);
        EXPECT_EQ(helper.errors(), c.line);
    }
    EXPECT_EQ(responder_->requestCount(), 0u);
}

// The capability only permitted, not effective, so that its raw socket is refused while it
// holds cap_net_raw: by the time it writes its line (blocked there, its standard error full)
// it holds none.
TEST_F(RawSocketHelper, GivesUpItsCapabilityBeforeItSaysWhyItCannotServe) {
    std::string whyNot;
    const auto permitted = helperCopy("cap_net_raw+p", whyNot);
    REQUIRE_OR_SKIP(whyNot);
    HelperProcess helper({.program = permitted->file("icmp-raw-socket").string(),
                          .user = testnet::kUnprivilegedId,
                          .errorsBlocked = true});
    ASSERT_GT(helper.pid(), 0);
    const Received greeting = helper.receive(10s);
    std::uint32_t error = 0;
    ASSERT_EQ(icmp::decodeGreeting(greeting.message, error), nullptr);
    EXPECT_EQ(error, static_cast<std::uint32_t>(EPERM));

    const std::string writingItsLine = std::to_string(SYS_write) + " 0x2 ";
    const auto deadline = Clock::now() + 10s;
    std::string call;
    while (!call.starts_with(writingItsLine) && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        std::ifstream syscall("/proc/" + std::to_string(helper.pid()) + "/syscall");
        std::getline(syscall, call);
    }
    ASSERT_TRUE(call.starts_with(writingItsLine)) << call;
    const auto credentials = testnet::credentialsOf(helper.pid());
    ASSERT_TRUE(credentials);
    EXPECT_EQ(credentials->uid, testnet::kUnprivilegedId);
    EXPECT_EQ(credentials->permitted, 0u);
    EXPECT_EQ(credentials->effective, 0u);

    const std::string errors = helper.errors();
    EXPECT_TRUE(errors.ends_with("x" + std::string("icmp-raw-socket: cannot open its raw socket: "
                                                   "Operation not permitted\n")))
        << errors.substr(errors.find_first_not_of('x'));
    EXPECT_EQ(helper.exitStatus(), 4);
}

// Forged replies carrying its identifier, as a host the user controls could send them, 20,000
// at a time while the helper waits for a request: it drops them as they come, and even while
// it is stopped its queue holds only a few of them.
TEST_F(RawSocketHelper, ForgedRepliesWhileItIdlesPinNoMemoryInItRunningOrStopped) {
    std::string whyNot;
    const auto capable = helperCopy("cap_net_raw+ep", whyNot);
    REQUIRE_OR_SKIP(whyNot);
    HelperProcess helper(
        {.program = capable->file("icmp-raw-socket").string(), .user = testnet::kUnprivilegedId});
    ASSERT_TRUE(helper.ready());
    auto answer = helper.echo(requestTo("127.0.0.1", patternPayload(56)));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 0u);
    ASSERT_EQ(responder_->requestCount(), 1u);
    const std::uint16_t identifier = responder_->requests()[0].identifier;

    const UniqueFd forger(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW));
    ASSERT_TRUE(forger.valid()) << std::strerror(errno);
    const Message payload = patternPayload(56, 9);
    const auto flood = [&] {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = inet_addr("127.0.0.1");
        for (std::uint16_t sequence = 0; sequence < 20000; ++sequence) {
            const auto packet = testnet::buildIpv4Packet(
                {.source = to.sin_addr.s_addr, .destination = to.sin_addr.s_addr},
                testnet::buildEchoMessage(testnet::kIcmpEchoReply, identifier, sequence, payload));
            ::sendto(forger.get(), packet.data(), packet.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    };
    // What a queue holds at most that drops what comes once it holds a few packets, far below
    // the system's default (about 200 KiB).
    constexpr unsigned long kSmallQueue = 32 * 1024;

    std::atomic<bool> flooded{false};
    std::thread flooding([&] {
        flood();
        flooded = true;
    });
    unsigned long most = 0;
    while (!flooded)
        most = std::max(most, rawReceiveQueue(helper.pid()).value_or(0));
    flooding.join();
    EXPECT_LT(most, kSmallQueue);

    ASSERT_EQ(::kill(helper.pid(), SIGSTOP), 0);
    const auto stopped = [&] { return statusLine(helper.pid(), "State").find("(stopped)"); };
    for (auto deadline = Clock::now() + 5s;
         stopped() == std::string::npos && Clock::now() < deadline;)
        std::this_thread::sleep_for(1ms);
    ASSERT_NE(stopped(), std::string::npos) << statusLine(helper.pid(), "State");
    flood();
    const unsigned long held = rawReceiveQueue(helper.pid()).value_or(0);
    EXPECT_GT(held, 0u) << "no forged reply reached it";
    EXPECT_LT(held, kSmallQueue);

    // Woken, it empties its queue without a request, and echoes as before.
    ASSERT_EQ(::kill(helper.pid(), SIGCONT), 0);
    for (auto deadline = Clock::now() + 5s;
         rawReceiveQueue(helper.pid()) != 0u && Clock::now() < deadline;)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(rawReceiveQueue(helper.pid()), 0u);
    const Message last = patternPayload(56, 3);
    answer = helper.echo(requestTo("127.0.0.1", last));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 0u);
    EXPECT_EQ(Message(answer->data.begin(), answer->data.end()), last);
}

// Another program floods the namespace with echoes, as fast as it can, while a fresh helper
// starts: what was queued before its filter was locked is gone once it greets, and every
// answer is its own reply.
TEST_F(RawSocketHelper, AFreshHelperUnderAFloodAnswersOnlyWithItsOwnReplies) {
    // The kernel answers the flood; the responder would keep every request it saw.
    responder_.reset();
    ASSERT_TRUE(testnet::setKernelEcho(true));
    testnet::BackgroundPinger flood(
        {.destination = inet_addr("127.0.0.1"), .payloadSize = 56, .period = 0ms});
    const auto start = Clock::now();
    // The flood must be well under way before the first helper starts, or there would be nothing
    // to queue on its new socket.
    while (flood.sent() < 1000 && Clock::now() - start < 5s)
        std::this_thread::sleep_for(1ms);
    ASSERT_GE(flood.sent(), 1000u);
    // Packets slip in only between the opening of the socket and its filter, which one start may
    // miss, so it is tried 20 times.
    for (int run = 0; run < 20; ++run) {
        HelperProcess helper;
        ASSERT_TRUE(helper.ready());
        // Read after the greeting and before any echo. It also fails when no raw socket is found,
        // since an empty optional is not equal to 0.
        EXPECT_EQ(rawReceiveQueue(helper.pid()), 0u) << run;
        // Each run has a seed of its own, 1 to 20, so a reply meant for an earlier helper would
        // not match.
        const Message payload = patternPayload(56, static_cast<unsigned>(run) + 1);
        const auto answer = helper.echo(requestTo("127.0.0.1", payload));
        ASSERT_TRUE(answer) << run;
        EXPECT_EQ(answer->status, 0u) << run;
        EXPECT_EQ(Message(answer->data.begin(), answer->data.end()), payload) << run;
    }
}

} // namespace
