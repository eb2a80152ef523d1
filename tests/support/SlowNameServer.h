#pragma once

// A name server of the tests' own, on UDP and TCP 127.0.0.1:53 of the current network
// namespace, whose answers a test chooses and can hold back. With usePrivateResolver() the
// C library's lookups of the process come to it:
//
//     REQUIRE_OR_SKIP(testnet::enterPrivateNetwork());
//     REQUIRE_OR_SKIP(testnet::usePrivateResolver());
//     testnet::SlowNameServer server({
//         .addresses = {{"host.test", {"192.0.2.1", "192.0.2.2"}}},
//         .canonical = {{"www.test", "host.test"}},
//         .delays = {{"host.test", std::chrono::seconds(3)}},
//     });
//     ... look up "host.test" on a worker thread ...
//     ASSERT_TRUE(server.waitForQuery("host.test", std::chrono::seconds(5)));
//
// Answers class IN queries: for a known name (in addresses or canonical) an A query gets the
// name's CNAME chain and then the A records of its end, any other type the chain alone (an
// empty answer where there is none); an unknown name gets NXDOMAIN, a failing name SERVFAIL
// (known or not), another class REFUSED. Names match case-insensitively; the answer is held
// back by the delay of the asked name. Held-back answers do not hold up others, and the
// destructor drops them. A UDP answer above 512 bytes is cut to its question with the
// truncation flag set, which makes the resolver ask again over TCP. Malformed queries are
// ignored. Binding port 53 needs CAP_NET_BIND_SERVICE (root in the namespace).
//
// What gethostbyname_r / getaddrinfo then report (glibc 2.36): unknown name HOST_NOT_FOUND /
// EAI_NONAME; failing name TRY_AGAIN / EAI_AGAIN; no address of the asked family NO_DATA /
// EAI_NODATA; alias of an unknown name NO_RECOVERY / EAI_NONAME; an answer held back past the
// resolver's timeout TRY_AGAIN / EAI_AGAIN.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "UniqueFd.h"

namespace testnet {

class SlowNameServer {
public:
    // Names are lower-case without the final dot (others are brought to that form).
    struct Options {
        // name -> dotted IPv4 addresses, in answer order
        std::map<std::string, std::vector<std::string>> addresses{};
        // alias -> canonical name: answered with a CNAME, then the records of the target
        std::map<std::string, std::string> canonical{};
        // name -> how long its answers wait; 0 when not listed
        std::map<std::string, std::chrono::milliseconds> delays{};
        // names answered with SERVFAIL (after their delay)
        std::set<std::string> failing{};
    };

    // Binds the sockets and starts the thread. Throws std::system_error when it cannot bind,
    // std::invalid_argument for a name or address it cannot encode.
    explicit SlowNameServer(Options options);
    ~SlowNameServer();
    SlowNameServer(const SlowNameServer&) = delete;
    SlowNameServer& operator=(const SlowNameServer&) = delete;

    // Well-formed queries received for name, of any type, over UDP and TCP, counted on
    // arrival (before any delay). getaddrinfo without a family asks for A and AAAA.
    std::size_t queryCount(std::string_view name) const;
    // Well-formed queries received for any name.
    std::size_t totalQueryCount() const;
    // Answers not sent yet because their delay has not passed.
    std::size_t heldBackAnswers() const { return heldBack_.load(); }
    // True once queryCount(name) >= count; false after timeout.
    bool waitForQuery(std::string_view name, std::chrono::milliseconds timeout,
                      std::size_t count = 1) const;

private:
    struct Destination {
        bool overTcp = false;
        // UDP; storage rather than the IPv4 type, so that this header declares no IPv4 names
        // and can stand beside the platform's socket header.
        sockaddr_storage peer{};
        std::uint64_t connection = 0; // TCP
    };
    struct PendingAnswer {
        std::chrono::steady_clock::time_point due;
        Destination to;
        std::vector<std::uint8_t> message;
    };
    struct Connection {
        UniqueFd socket;
        std::vector<std::uint8_t> received; // not yet a whole length-prefixed message
        std::vector<std::uint8_t> unsent;
    };

    void run();
    void receiveDatagram(std::vector<std::uint8_t>& buffer);
    void acceptConnection();
    // False when the connection is finished with.
    bool readConnection(std::uint64_t id, Connection& connection,
                        std::vector<std::uint8_t>& buffer);
    bool flushConnection(Connection& connection);
    void closeConnection(std::uint64_t id);
    void handleQuery(std::span<const std::uint8_t> message, const Destination& from);
    void sendDueAnswers();

    Options options_;
    UniqueFd udpSocket_;
    UniqueFd tcpListener_;
    UniqueFd stopEvent_;

    // Touched by the server thread only.
    std::vector<PendingAnswer> pending_;
    std::map<std::uint64_t, Connection> connections_;
    std::uint64_t nextConnectionId_ = 0;
    std::atomic<std::size_t> heldBack_{0}; // pending_.size(), for other threads

    mutable std::mutex mutex_;
    mutable std::condition_variable querySeen_;
    std::map<std::string, std::size_t, std::less<>> queryCounts_;
    std::size_t totalQueries_ = 0;

    std::thread thread_; // last: starts once everything above exists
};

} // namespace testnet
