/*
 * Checks the server from two sides: the first tests look names up through the C library, pointed
 * at the server by usePrivateResolver(), and the later ones exchange hand-built messages with it
 * over UDP and TCP. A last test, in a child process, replaces the resolver's files where they are
 * symbolic links. Each test enters a private network first, and those that use the C library
 * replace its files before they start the server or look anything up. The message builders here
 * share no code with the server's, so an encoding mistake there is not repeated in the expected
 * bytes.
 */
#include "PrivateNetwork.h"
#include "PrivateResolver.h"
#include "SlowNameServer.h"
#include "Subprocess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testnet {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far above a lookup's round trip to loopback, even under sanitizers on a busy machine.
constexpr auto kAnswerWait = 5s;

struct HostLookup {
    bool found = false;
    int hostError = 0; // h_errno when not found
    std::string officialName;
    std::vector<std::string> aliases;
    std::vector<std::string> addresses;
    Clock::duration took{};
};

std::string addressText(int family, const void* address) {
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(family, address, text, sizeof text);
    return text;
}

// gethostbyname_r for AF_INET, gethostbyname2_r for others; grows the buffer as asked.
HostLookup lookUpHost(const std::string& name, int family = AF_INET) {
    HostLookup lookup;
    const auto start = Clock::now();
    hostent entry{};
    hostent* result = nullptr;
    std::vector<char> buffer(512);
    for (;;) {
        const int status = family == AF_INET
                               ? ::gethostbyname_r(name.c_str(), &entry, buffer.data(),
                                                   buffer.size(), &result, &lookup.hostError)
                               : ::gethostbyname2_r(name.c_str(), family, &entry, buffer.data(),
                                                    buffer.size(), &result, &lookup.hostError);
        // ERANGE together with NETDB_INTERNAL means that the buffer is too small, and the call is
        // made again with 1024 bytes, then 2048; any other outcome ends the loop.
        if (status != ERANGE || lookup.hostError != NETDB_INTERNAL) {
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    lookup.took = Clock::now() - start;
    // The result pointer decides, not the status: it is null whenever no entry was found.
    if (result == nullptr) {
        return lookup;
    }
    // The entry's pointers lead into the local buffer, so the texts are copied before it goes.
    lookup.found = true;
    lookup.officialName = result->h_name;
    for (char** alias = result->h_aliases; *alias != nullptr; ++alias) {
        lookup.aliases.emplace_back(*alias);
    }
    for (char** address = result->h_addr_list; *address != nullptr; ++address) {
        lookup.addresses.push_back(addressText(result->h_addrtype, *address));
    }
    return lookup;
}

struct AddressLookup {
    int error = 0; // getaddrinfo's result
    std::string canonicalName;
    std::vector<std::string> addresses;
};

AddressLookup lookUpAddresses(const std::string& name, int family) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM; // one entry per address
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    AddressLookup lookup;
    lookup.error = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
    if (lookup.error != 0) {
        return lookup;
    }
    // With AI_CANONNAME only the first entry of the list carries the name.
    if (list->ai_canonname != nullptr) {
        lookup.canonicalName = list->ai_canonname;
    }
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            lookup.addresses.push_back(addressText(AF_INET, &address->sin_addr));
        } else {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
            lookup.addresses.push_back(addressText(AF_INET6, &address->sin6_addr));
        }
    }
    ::freeaddrinfo(list);
    return lookup;
}

// ---- raw messages, for what the C library never sends ----

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypeAaaa = 28;
constexpr std::uint16_t kClassIn = 1;
constexpr std::uint16_t kClassChaos = 3;
constexpr std::uint16_t kRecursionDesired = 0x0100;

using Bytes = std::vector<std::uint8_t>;

void append16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// at() throws on a short message, so a reply cut off fails the test instead of being read past its
// end.
std::uint16_t read16(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes.at(at) << 8 | bytes.at(at + 1));
}

// Unlike the server's own encoder it keeps the letter case and checks no lengths, so the tests can
// build names the server has to lower or ignore. Labels must stay below 256 bytes to fit their
// length byte.
Bytes encodedName(std::string_view name) {
    Bytes out;
    std::istringstream labels{std::string(name)};
    for (std::string label; std::getline(labels, label, '.');) {
        out.push_back(static_cast<std::uint8_t>(label.size()));
        out.insert(out.end(), label.begin(), label.end());
    }
    out.push_back(0);
    return out;
}

// The question count is written as given, whatever follows, so a message can announce two
// questions and hold one. The other three counts are 0.
Bytes header(std::uint16_t id, std::uint16_t flags, std::uint16_t questions) {
    Bytes out;
    for (const std::uint16_t field :
         {id, flags, questions, std::uint16_t{0}, std::uint16_t{0}, std::uint16_t{0}}) {
        append16(out, field);
    }
    return out;
}

Bytes question(std::string_view name, std::uint16_t type, std::uint16_t recordClass = kClassIn) {
    Bytes out = encodedName(name);
    append16(out, type);
    append16(out, recordClass);
    return out;
}

Bytes joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Bytes query(std::uint16_t id, std::string_view name, std::uint16_t type,
            std::uint16_t recordClass = kClassIn) {
    return joined(header(id, kRecursionDesired, 1), question(name, type, recordClass));
}

// Connecting a UDP socket fixes its peer, so plain send() and recv() do and datagrams from
// elsewhere are not delivered. Failure comes back as an invalid descriptor, which the tests assert
// on before use.
UniqueFd connectedSocket(int type) {
    UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(53);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd.valid() &&
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        fd.reset();
    }
    return fd;
}

// Also true when the other end has closed, as poll() reports that too; the recv() after it then
// returns 0.
bool readable(int fd, std::chrono::milliseconds timeout) {
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, static_cast<int>(timeout.count())) == 1;
}

std::optional<Bytes> receiveDatagram(int fd) {
    if (!readable(fd, kAnswerWait)) {
        return std::nullopt;
    }
    Bytes message(65536);
    const ssize_t got = ::recv(fd, message.data(), message.size(), 0);
    if (got < 0) {
        return std::nullopt;
    }
    message.resize(static_cast<std::size_t>(got));
    return message;
}

// TCP may deliver a message in pieces, so it is read until size bytes are there. The wait applies
// to each piece, and a closed connection counts as failure.
bool receiveExactly(int fd, std::uint8_t* into, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        if (!readable(fd, kAnswerWait)) {
            return false;
        }
        const ssize_t got = ::recv(fd, into + done, size - done, 0);
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Reads the two-byte length first and then exactly that much, so a second answer right behind
// stays in the socket for the next call.
std::optional<Bytes> receiveOverTcp(int fd) {
    std::uint8_t length[2];
    if (!receiveExactly(fd, length, sizeof length)) {
        return std::nullopt;
    }
    Bytes message(static_cast<std::size_t>(length[0] << 8 | length[1]));
    if (!receiveExactly(fd, message.data(), message.size())) {
        return std::nullopt;
    }
    return message;
}

bool sendAll(int fd, const Bytes& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

Bytes withLength(const Bytes& message) {
    Bytes out;
    append16(out, static_cast<std::uint16_t>(message.size()));
    out.insert(out.end(), message.begin(), message.end());
    return out;
}

// ---- resolving through the C library ----

TEST(SlowNameServer, ConfiguredNamesResolveInAnswerOrder) {
    REQUIRE_OR_SKIP(enterPrivateNetwork());
    REQUIRE_OR_SKIP(usePrivateResolver());
    // In neither rising nor falling order, so an answer that sorted them would not compare equal.
    const std::vector<std::string> multi = {"192.0.2.3", "192.0.2.1", "198.51.100.7"};
    const std::vector<std::string> real = {"203.0.113.5", "203.0.113.6"};
    SlowNameServer server({
        .addresses = {{"multi.test", multi}, {"real.test", real}},
        .canonical = {{"www.test", "real.test"}},
    });

    const HostLookup byHost = lookUpHost("multi.test");
    ASSERT_TRUE(byHost.found) << "h_errno " << byHost.hostError;
    EXPECT_EQ(byHost.officialName, "multi.test");
    EXPECT_EQ(byHost.addresses, multi);
    EXPECT_EQ(server.queryCount("multi.test"), 1u);
    EXPECT_EQ(server.totalQueryCount(), 1u);

    // The first lookup made one query; AF_INET adds one and AF_UNSPEC two, which gives the 4
    // expected below.
    for (const int family : {AF_INET, AF_UNSPEC}) {
        const AddressLookup byAddress = lookUpAddresses("multi.test", family);
        ASSERT_EQ(byAddress.error, 0) << gai_strerror(byAddress.error);
        EXPECT_EQ(byAddress.addresses, multi) << "family " << family;
    }
    // Without a family, getaddrinfo asks for A and AAAA: an empty AAAA answer is no failure.
    EXPECT_EQ(server.queryCount("multi.test"), 4u);

    const HostLookup mixedCase = lookUpHost("MULTI.Test.");
    EXPECT_EQ(mixedCase.addresses, multi);

    const HostLookup alias = lookUpHost("www.test");
    ASSERT_TRUE(alias.found) << "h_errno " << alias.hostError;
    // The end of the CNAME chain becomes the official name, and the name asked for moves to the
    // aliases.
    EXPECT_EQ(alias.officialName, "real.test");
    EXPECT_EQ(alias.aliases, std::vector<std::string>{"www.test"});
    EXPECT_EQ(alias.addresses, real);
    const AddressLookup aliasAddresses = lookUpAddresses("www.test", AF_UNSPEC);
    EXPECT_EQ(aliasAddresses.canonicalName, "real.test");
    EXPECT_EQ(aliasAddresses.addresses, real);

    // /etc/hosts is ours and comes first: localhost does not reach the server.
    const std::size_t before = server.totalQueryCount();
    EXPECT_EQ(lookUpHost("localhost").addresses, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(server.totalQueryCount(), before);
}

TEST(SlowNameServer, FailuresReachTheCallerAsTheCLibraryMapsThem) {
    REQUIRE_OR_SKIP(enterPrivateNetwork());
    constexpr int kTimeoutSeconds = 5;
    REQUIRE_OR_SKIP(usePrivateResolver({.timeoutSeconds = kTimeoutSeconds}));
    SlowNameServer server({
        .addresses = {{"known.test", {"192.0.2.1"}}},
        .canonical = {{"dangling.test", "gone.test"}},
        .failing = {"fail.test"},
    });
    // Each row holds for both ways of asking: hostError for gethostbyname_r() and its variant,
    // addressError for getaddrinfo().
    const struct {
        const char* name;
        int family;
        int hostError;
        int addressError;
    } cases[] = {
        {"nosuch.test", AF_INET, HOST_NOT_FOUND, EAI_NONAME},
        {"nosuch", AF_UNSPEC, HOST_NOT_FOUND, EAI_NONAME},
        {"fail.test", AF_INET, TRY_AGAIN, EAI_AGAIN}, // SERVFAIL
        {"known.test", AF_INET6, NO_DATA, EAI_NODATA},
        // NXDOMAIN after a CNAME: the C library's gethostbyname calls it unrecoverable.
        {"dangling.test", AF_INET, NO_RECOVERY, EAI_NONAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // gethostbyname2_r() needs a definite family, so the row without one asks for IPv4.
        const HostLookup host = lookUpHost(c.name, c.family == AF_UNSPEC ? AF_INET : c.family);
        EXPECT_FALSE(host.found);
        EXPECT_EQ(host.hostError, c.hostError);
        // Answered, not timed out.
        EXPECT_LT(host.took, std::chrono::seconds(kTimeoutSeconds));
        EXPECT_EQ(lookUpAddresses(c.name, c.family).error, c.addressError);
        // Holds for the dotless "nosuch" too: it is asked with ".invalid" first and then as given.
        EXPECT_GE(server.queryCount(c.name), 1u);
    }
    // The fixed search domain is tried after the name itself fails.
    EXPECT_EQ(server.queryCount("nosuch.test.invalid"), 2u);
}

TEST(SlowNameServer, HeldBackAnswerDelaysOnlyItsOwnLookup) {
    REQUIRE_OR_SKIP(enterPrivateNetwork());
    REQUIRE_OR_SKIP(usePrivateResolver({.timeoutSeconds = 10}));
    // Below the resolver's 10 seconds, so the slow lookup gets its answer without asking again,
    // which the query count at the end relies on.
    constexpr auto kDelay = 3s;
    SlowNameServer server({
        .addresses = {{"slow.test", {"192.0.2.1"}}, {"fast.test", {"192.0.2.2"}}},
        .delays = {{"slow.test", kDelay}},
    });

    HostLookup slow;
    std::atomic<bool> slowDone{false};
    // Declared after the server and the variables it writes, so that an early return joins the
    // thread while they still exist.
    std::jthread slowLookup([&] {
        slow = lookUpHost("slow.test");
        slowDone = true;
    });
    // Makes sure the slow query is at the server before the fast one is asked; otherwise the order
    // would be left to the scheduler.
    ASSERT_TRUE(server.waitForQuery("slow.test", kAnswerWait));
    const HostLookup fast = lookUpHost("fast.test");
    // Both values are taken before the join, after which the slow answer is no longer held back.
    const bool slowDoneBeforeFast = slowDone;
    const std::size_t heldBackAfterFast = server.heldBackAnswers();
    // slow is a plain struct written by the thread, so it may be read only after the join.
    slowLookup.join();

    EXPECT_EQ(fast.addresses, std::vector<std::string>{"192.0.2.2"});
    EXPECT_FALSE(slowDoneBeforeFast);
    EXPECT_EQ(heldBackAfterFast, 1u) << "the fast answer was to wait for the slow one";
    EXPECT_EQ(slow.addresses, std::vector<std::string>{"192.0.2.1"});
    EXPECT_GE(slow.took, kDelay);
    EXPECT_EQ(server.queryCount("slow.test"), 1u);
}

TEST(SlowNameServer, HangingLookupTimesOutAndServerStillStopsPromptly) {
    REQUIRE_OR_SKIP(enterPrivateNetwork());
    constexpr int kTimeoutSeconds = 1;
    REQUIRE_OR_SKIP(usePrivateResolver({.timeoutSeconds = kTimeoutSeconds}));
    // Held by pointer so that the test can destroy the server at a chosen moment and time it. The
    // hour's delay is far above every wait here, so a destructor that waited for held-back answers
    // would show.
    auto server = std::make_unique<SlowNameServer>(SlowNameServer::Options{
        .addresses = {{"hang.test", {"192.0.2.1"}}},
        .delays = {{"hang.test", 1h}},
    });

    const HostLookup host = lookUpHost("hang.test");
    EXPECT_FALSE(host.found);
    EXPECT_EQ(host.hostError, TRY_AGAIN);
    EXPECT_GE(host.took, std::chrono::seconds(kTimeoutSeconds));
    EXPECT_EQ(lookUpAddresses("hang.test", AF_UNSPEC).error, EAI_AGAIN);

    // One more answer held back for a TCP client, which sees the connection end.
    const UniqueFd tcp = connectedSocket(SOCK_STREAM);
    ASSERT_TRUE(tcp.valid());
    // The lookups above have asked for the same name already, so the wait below is for one more
    // than now.
    const std::size_t asked = server->queryCount("hang.test");
    ASSERT_TRUE(sendAll(tcp.get(), withLength(query(7, "hang.test", kTypeA))));
    // The query must have been read before the server closes: a socket closed with unread data
    // resets the connection, and recv() below would fail instead of returning 0.
    ASSERT_TRUE(server->waitForQuery("hang.test", kAnswerWait, asked + 1));

    const auto start = Clock::now();
    server.reset();
    EXPECT_LT(Clock::now() - start, kAnswerWait);
    ASSERT_TRUE(readable(tcp.get(), kAnswerWait));
    char ignored;
    EXPECT_EQ(::recv(tcp.get(), &ignored, 1, 0), 0) << "expected the end of the connection";
}

TEST(SlowNameServer, LargeAnswerComesOverTcp) {
    REQUIRE_OR_SKIP(enterPrivateNetwork());
    REQUIRE_OR_SKIP(usePrivateResolver());
    std::vector<std::string> many; // far more than 512 bytes of records
    // Each record takes 24 bytes: 10 for the name, 10 for type, class, TTL and length, and 4 for
    // the address. With the 26 bytes of header and question, 20 records still fit into 512 and 40
    // make 986.
    for (int i = 1; i <= 40; ++i) {
        many.push_back("192.0.2." + std::to_string(i));
    }
    SlowNameServer server({.addresses = {{"big.test", many}}});

    const HostLookup host = lookUpHost("big.test");
    EXPECT_EQ(host.addresses, many);
    EXPECT_EQ(server.queryCount("big.test"), 2u) << "first over UDP, truncated, then over TCP";
    EXPECT_EQ(lookUpAddresses("big.test", AF_INET).addresses, many);
}

// ---- the server's messages ----

TEST(SlowNameServer, AnswersWellFormedQueriesAndIgnoresOthers) {
    REQUIRE_OR_SKIP(enterPrivateNetwork());
    SlowNameServer server({.addresses = {{"known.test", {"192.0.2.1", "192.0.2.2"}}}});
    const UniqueFd udp = connectedSocket(SOCK_DGRAM);
    ASSERT_TRUE(udp.valid());

    const Bytes knownQuestion = question("known.test", kTypeA);
    const Bytes longName = question(std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                                        std::string(63, 'c') + "." + std::string(63, 'd'),
                                    kTypeA);
    const Bytes ignored[] = {
        {},
        Bytes(11, 0),                                           // shorter than a header
        joined(header(1, 0x8000, 1), knownQuestion),            // a response
        joined(header(2, 0x0800, 1), knownQuestion),            // not a standard query
        joined(header(3, 0, 2), knownQuestion),                 // two questions announced
        joined(header(4, 0, 0), knownQuestion),                 // none
        joined(header(5, 0, 1), Bytes{0xc0, 0x0c, 0, 1, 0, 1}), // compressed name
        joined(header(6, 0, 1), Bytes{5, 'k', 'n', 'o'}),       // label past the end
        joined(header(7, 0, 1), encodedName("known.test")),     // no type and class
        joined(header(8, 0, 1), Bytes{1, '.', 0, 0, 1, 0, 1}),  // a dot inside a label
        joined(header(9, 0, 1), longName),                      // a name above 255 bytes
    };
    for (const Bytes& message : ignored) {
        // The empty message counts too: UDP sends a datagram without data, and send() returns 0
        // for it.
        ASSERT_EQ(::send(udp.get(), message.data(), message.size(), 0),
                  static_cast<ssize_t>(message.size()));
    }
    // Answers come in the order of the queries: had any of the above been answered, its
    // answer would come first.
    const Bytes sent = query(0x4242, "Known.TEST", kTypeA);
    ASSERT_TRUE(sendAll(udp.get(), sent));
    const auto answer = receiveDatagram(udp.get());
    ASSERT_TRUE(answer);
    EXPECT_EQ(server.totalQueryCount(), 1u);
    EXPECT_EQ(server.queryCount("known.test"), 1u);

    Bytes expected = header(0x4242, 0x8580, 1); // response, authoritative, RD echoed, RA
    expected[7] = 2;                            // two answers
    expected.insert(expected.end(), sent.begin() + 12, sent.end()); // the question as asked
    // A record begins like a question, with name, type and class; then come the TTL of 5 in four
    // bytes, the data length 4 and the address. Its name is lower-case, unlike the echoed
    // question.
    for (const std::uint8_t lastByte : {1, 2}) {
        const Bytes record =
            joined(question("known.test", kTypeA), Bytes{0, 0, 0, 5, 0, 4, 192, 0, 2, lastByte});
        expected = joined(expected, record);
    }
    EXPECT_EQ(*answer, expected);

    const struct {
        const char* name;
        std::uint16_t type;
        std::uint16_t recordClass;
        std::uint16_t rcode;
    } others[] = {
        {"known.test", kTypeAaaa, kClassIn, 0}, // empty NOERROR
        {"other.test", kTypeA, kClassIn, 3},    // NXDOMAIN
        {"known.test", kTypeA, kClassChaos, 5}, // REFUSED
    };
    std::uint16_t id = 100;
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        ASSERT_TRUE(sendAll(udp.get(), query(++id, other.name, other.type, other.recordClass)));
        const auto reply = receiveDatagram(udp.get());
        ASSERT_TRUE(reply);
        EXPECT_EQ(read16(*reply, 0), id);
        // The lowest four bits of the flags are the result code.
        EXPECT_EQ(read16(*reply, 2) & 0x000f, other.rcode);
        EXPECT_EQ(read16(*reply, 6), 0) << "no records";
    }
}

TEST(SlowNameServer, TcpQueriesMayArriveInPiecesAndTogether) {
    REQUIRE_OR_SKIP(enterPrivateNetwork());
    SlowNameServer server({.addresses = {{"a.test", {"192.0.2.1"}}, {"b.test", {"192.0.2.2"}}}});
    const UniqueFd tcp = connectedSocket(SOCK_STREAM);
    ASSERT_TRUE(tcp.valid());

    // The first query and a byte of the second's length, then the rest of the second.
    const Bytes both =
        joined(withLength(query(1, "a.test", kTypeA)), withLength(query(2, "b.test", kTypeA)));
    // One byte more than the first query with its length, so the second query's length is cut in
    // half between the two sends.
    const auto split =
        static_cast<std::ptrdiff_t>(withLength(query(1, "a.test", kTypeA)).size() + 1);
    ASSERT_TRUE(sendAll(tcp.get(), Bytes(both.begin(), both.begin() + split)));
    // Until the first query is counted the rest is not sent, as both pieces could otherwise reach
    // the server in one receive.
    ASSERT_TRUE(server.waitForQuery("a.test", kAnswerWait));
    ASSERT_TRUE(sendAll(tcp.get(), Bytes(both.begin() + split, both.end())));

    // Without delays the answers keep the order of the queries. Each id is also the last byte of
    // the address that answers it.
    for (const std::uint8_t id : {1, 2}) {
        const auto answer = receiveOverTcp(tcp.get());
        ASSERT_TRUE(answer);
        EXPECT_EQ(read16(*answer, 0), id);
        EXPECT_EQ(read16(*answer, 6), 1) << "one address";
        EXPECT_EQ(answer->back(), id) << "192.0.2." << int{id};
    }
}

// ---- replacing the files ----

// In a child with a mount namespace of its own: /etc/hosts is a link to a file, and
// /etc/resolv.conf a dangling link into a missing folder below /run, as where the service
// that writes it is not running.
std::string replaceLinkedFilesInChild() {
    namespace fs = std::filesystem;
    // The order matters: in the new namespace the mounts are made private first, so that the two
    // tmpfs mounts after that do not spread to the parent's. They hide the machine's /etc and
    // /run, so the files written below are the child's alone.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/etc", "tmpfs", 0, nullptr) != 0 ||
        ::mount("tmpfs", "/run", "tmpfs", 0, nullptr) != 0) {
        return std::string("cannot set up the child's mounts: ") + std::strerror(errno);
    }
    std::ofstream("/etc/hosts.real") << "192.0.2.9 machine\n";
    std::ofstream("/etc/nsswitch.conf") << "hosts: files\n";
    fs::create_symlink("hosts.real", "/etc/hosts");
    // The link is relative to /etc and leads to /run/resolver/stub/resolv.conf; neither folder
    // below the empty /run exists yet.
    fs::create_symlink("../run/resolver/stub/resolv.conf", "/etc/resolv.conf");

    // Values other than the defaults 5 and 1, so options that were ignored would show in the text.
    if (std::string failure = usePrivateResolver({.timeoutSeconds = 3, .attempts = 2});
        !failure.empty()) {
        return failure;
    }
    const auto contents = [](const char* path) {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    };
    const std::string expectedResolvConf =
        "nameserver 127.0.0.1\nsearch invalid\noptions timeout:3 attempts:2\n";
    // Each linked file is read by its link and by its target: both must show the new text, as the
    // replacement is at the target.
    const std::pair<const char*, std::string> expected[] = {
        {"/etc/resolv.conf", expectedResolvConf},
        {"/run/resolver/stub/resolv.conf", expectedResolvConf},
        {"/etc/hosts", "127.0.0.1 localhost\n"},
        {"/etc/hosts.real", "127.0.0.1 localhost\n"},
        {"/etc/nsswitch.conf", "hosts: files dns\n"},
    };
    for (const auto& [path, text] : expected) {
        if (contents(path) != text) {
            return std::string(path) + " holds \"" + contents(path) + "\"";
        }
    }
    return "";
}

TEST(PrivateResolver, ReplacesLinkedFilesAtTheirTargets) {
    // Entered for the right to mount, not for the network: no name is looked up here.
    REQUIRE_OR_SKIP(enterPrivateNetwork());
    // The test has no other threads: the child may allocate.
    EXPECT_EQ(testsupport::CheckInChild(replaceLinkedFilesInChild), "");
}

} // namespace
} // namespace testnet
