// The capable helper run directly by a test client of its own, in a network namespace of the
// test's own, as any user could run it: what it sends, what it answers and what it refuses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The helper started as the library starts it, its standard error on a pipe of the test's.
class HelperProcess {
public:
    HelperProcess() {
        int pair[2];
        int errors[2];
        // A sequenced-packet socket keeps message bounds: one send is one receive. Cut or overlong
        // messages therefore reach the helper as they were sent, and either side notices when the
        // other closes.
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0 ||
            ::pipe2(errors, O_CLOEXEC) != 0)
            return;
        channel_ = highCopy(pair[0]);
        // The helper's ends are locals, closed when the constructor returns. If the test kept a
        // copy of them, it would never see the channel close or the error pipe end.
        UniqueFd helperEnd = highCopy(pair[1]);
        errors_ = highCopy(errors[0]);
        UniqueFd errorsEnd = highCopy(errors[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The actions run in this order in the child. The copies made by dup2 lose close-on-exec
        // and so survive the start; the closing comes last because it also takes the high-numbered
        // originals.
        posix_spawn_file_actions_adddup2(&actions, helperEnd.get(), icmp::kEchoServiceChannelFd);
        posix_spawn_file_actions_adddup2(&actions, errorsEnd.get(), STDERR_FILENO);
        posix_spawn_file_actions_addclosefrom_np(&actions, icmp::kEchoServiceChannelFd + 1);
        char name[] = "icmp-raw-socket";
        char* argv[] = {name, nullptr};
        // The helper gets no environment variable at all, so nothing set where the tests run can
        // change what it does.
        char* environment[] = {nullptr};
        // posix_spawn returns its error instead of setting errno, and leaves the pid unspecified
        // on failure. It is put back to -1 so that the destructor signals nobody.
        if (::posix_spawn(&pid_, RAW_SOCKET_HELPER, &actions, nullptr, argv, environment) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~HelperProcess() {
        // The check matters because kill with -1 would signal every process the test may signal. A
        // helper already reaped has -1 here as well.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            // Reaps the killed helper, so that no zombie stays behind for the tests that follow.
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
    // Makes sure that the echo is on its way before the channel closes; otherwise this could end
    // up testing the idle case below.
    ASSERT_TRUE(responder_->waitForRequests(1, 5s));
    helper.closeChannel();
    // 2 s is far less than the request's 60 s, so the closed channel ended the wait and not the
    // timeout. Status 0 sets this apart from the 5 of a malformed request.
    EXPECT_EQ(helper.exitStatus(2s), 0);

    HelperProcess idle;
    ASSERT_TRUE(idle.ready());
    idle.closeChannel();
    EXPECT_EQ(idle.exitStatus(2s), 0);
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
