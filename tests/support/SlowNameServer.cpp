/*
 * Runs a small DNS server on one thread, which polls a stop event, a UDP socket, a TCP listener
 * and the open TCP connections. A query from either transport takes the same path: it is parsed,
 * counted, answered into a finished message at once and queued with the time it is due. Each pass
 * of the loop ends by sending the messages whose time has come. The options are checked before the
 * thread starts and only read after that, so they need no lock; the query counters are shared with
 * the test's threads under the mutex.
 */
#include "SlowNameServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <poll.h>
#include <span>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace testnet {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kDnsPort = 53;
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kUdpAnswerLimit = 512; // without EDNS, which the resolver does not send
constexpr std::size_t kLargestMessage = 65535;
constexpr std::size_t kMaxEncodedName = 255; // labels, their lengths and the final 0
constexpr std::size_t kMaxLabel = 63;        // larger length bytes are pointers or reserved
constexpr std::size_t kMaxConnections = 32;
constexpr int kListenBacklog = 16;
constexpr int kMaxChain = 16; // CNAME hops, so that a loop in canonical ends
constexpr std::uint32_t kTtlSeconds = 5;

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypeCname = 5;
constexpr std::uint16_t kClassIn = 1;

constexpr std::uint16_t kFlagResponse = 0x8000;
constexpr std::uint16_t kOpcodeMask = 0x7800;
constexpr std::uint16_t kFlagAuthoritative = 0x0400;
constexpr std::uint16_t kFlagTruncated = 0x0200;
constexpr std::uint16_t kFlagRecursionDesired = 0x0100;
constexpr std::uint16_t kFlagRecursionAvailable = 0x0080;

enum class Rcode : std::uint16_t {
    NoError = 0,
    ServerFailure = 2,
    NameError = 3,
    Refused = 5,
};

// The question is a view into the received message, so a Query must not be used once that buffer
// changes; handleQuery() builds the whole answer before it returns.
struct Query {
    std::uint16_t id = 0;
    std::uint16_t flags = 0;
    std::string name; // lower-case, without the final dot
    std::uint16_t type = 0;
    std::uint16_t recordClass = 0;
    std::span<const std::uint8_t> question; // as received: name, type and class
};

std::uint16_t read16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

void write16(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value >> 8);
    bytes[1] = static_cast<std::uint8_t>(value);
}

void append16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void append32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    append16(out, static_cast<std::uint16_t>(value >> 16));
    append16(out, static_cast<std::uint16_t>(value));
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Gives the form in which names are compared: "Known.TEST." becomes "known.test". parseQuery()
// builds the same form from the labels, so plain map lookups find a name however it was written.
std::string normalizedName(std::string_view name) {
    if (name.ends_with('.')) {
        name.remove_suffix(1);
    }
    std::string lower(name);
    for (char& c : lower) {
        c = lowerAscii(c);
    }
    return lower;
}

// Uncompressed; "" when the name cannot be encoded (empty or long labels, long names).
std::vector<std::uint8_t> encodedName(std::string_view name) {
    // "host.test" becomes 4 h o s t 4 t e s t 0, eleven bytes. Even an empty name yields the final
    // 0, so an empty result stands for failure alone.
    std::vector<std::uint8_t> encoded;
    while (!name.empty()) {
        const auto dot = name.find('.');
        const std::string_view label = name.substr(0, dot);
        if (label.empty() || label.size() > kMaxLabel) {
            return {};
        }
        encoded.push_back(static_cast<std::uint8_t>(label.size()));
        encoded.insert(encoded.end(), label.begin(), label.end());
        name = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    }
    encoded.push_back(0);
    // A name of n characters takes n + 2 bytes, so 253 characters are the most that pass.
    return encoded.size() <= kMaxEncodedName ? encoded : std::vector<std::uint8_t>{};
}

std::string checkedName(std::string_view name) {
    std::string normalized = normalizedName(name);
    if (encodedName(normalized).empty()) {
        throw std::invalid_argument("SlowNameServer: cannot encode the name \"" +
                                    std::string(name) + "\"");
    }
    return normalized;
}

// Copies the options under normalized names and runs before a socket is opened, as options_ is the
// first member. Names that differ only in case or the final dot fall on one key, where the entry
// later in the given map's order replaces the earlier.
SlowNameServer::Options checkedOptions(const SlowNameServer::Options& given) {
    SlowNameServer::Options checked;
    for (const auto& [name, addresses] : given.addresses) {
        for (const auto& address : addresses) {
            in_addr parsed{};
            // buildAnswer() converts the same text again without looking at the result, so a bad
            // address has to be stopped here.
            if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
                throw std::invalid_argument("SlowNameServer: \"" + address +
                                            "\" is not a dotted IPv4 address");
            }
        }
        checked.addresses[checkedName(name)] = addresses;
    }
    for (const auto& [alias, target] : given.canonical) {
        checked.canonical[checkedName(alias)] = checkedName(target);
    }
    for (const auto& [name, delay] : given.delays) {
        // Names in delays and failing are only compared, never written into an answer, so they
        // need no encoding check. A negative delay counts as none.
        checked.delays[normalizedName(name)] = std::max(delay, std::chrono::milliseconds{0});
    }
    for (const auto& name : given.failing) {
        checked.failing.insert(normalizedName(name));
    }
    return checked;
}

// Anything but a plain query with one well-formed, uncompressed question is ignored.
std::optional<Query> parseQuery(std::span<const std::uint8_t> message) {
    if (message.size() < kHeaderSize) {
        return std::nullopt;
    }
    Query query;
    query.id = read16(&message[0]);
    query.flags = read16(&message[2]);
    const std::uint16_t questions = read16(&message[4]);
    if ((query.flags & (kFlagResponse | kOpcodeMask)) != 0 || questions != 1) {
        return std::nullopt;
    }
    std::size_t at = kHeaderSize;
    for (;;) {
        if (at >= message.size()) {
            return std::nullopt;
        }
        const std::size_t length = message[at++];
        if (length == 0) {
            break;
        }
        if (length > kMaxLabel || length > message.size() - at) {
            return std::nullopt;
        }
        if (!query.name.empty()) {
            query.name += '.';
        }
        for (std::size_t i = 0; i < length; ++i) {
            const char c = static_cast<char>(message[at + i]);
            if (c == '.') {
                return std::nullopt; // no configured name could match it
            }
            query.name += lowerAscii(c);
        }
        at += length;
    }
    // The position is now behind the final 0. Four labels of 63 make 4 * 64 + 1 = 257 bytes, so
    // such a name is dropped although each label is allowed.
    if (at - kHeaderSize > kMaxEncodedName || message.size() - at < 4) {
        return std::nullopt;
    }
    query.type = read16(&message[at]);
    query.recordClass = read16(&message[at + 2]);
    query.question = message.subspan(kHeaderSize, at + 4 - kHeaderSize);
    return query;
}

void appendRecord(std::vector<std::uint8_t>& out, std::string_view owner, std::uint16_t type,
                  std::span<const std::uint8_t> data) {
    const auto name = encodedName(owner);
    out.insert(out.end(), name.begin(), name.end());
    append16(out, type);
    append16(out, kClassIn);
    append32(out, kTtlSeconds);
    append16(out, static_cast<std::uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Picks the result in order of precedence: a class other than IN is refused even for a failing
// name, and a failing name fails even when it has addresses. The records are collected first
// because the header before them holds their number.
std::vector<std::uint8_t> buildAnswer(const SlowNameServer::Options& options, const Query& query) {
    Rcode rcode = Rcode::NoError;
    std::vector<std::uint8_t> records;
    std::uint16_t recordCount = 0;
    if (query.recordClass != kClassIn) {
        rcode = Rcode::Refused;
    } else if (options.failing.contains(query.name)) {
        rcode = Rcode::ServerFailure;
    } else {
        std::string current = query.name;
        bool known = false;
        for (int hop = 0; hop < kMaxChain; ++hop) {
            const auto alias = options.canonical.find(current);
            if (alias == options.canonical.end()) {
                break;
            }
            // An alias is known even when its target is not: the answer is then the CNAME alone
            // with NOERROR.
            known = true;
            appendRecord(records, current, kTypeCname, encodedName(alias->second));
            ++recordCount;
            current = alias->second;
        }
        if (const auto found = options.addresses.find(current); found != options.addresses.end()) {
            known = true;
            for (const auto& address :
                 query.type == kTypeA ? found->second : std::vector<std::string>{}) {
                in_addr parsed{};
                ::inet_pton(AF_INET, address.c_str(), &parsed);
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(&parsed.s_addr);
                appendRecord(records, current, kTypeA, std::span(bytes, sizeof parsed.s_addr));
                ++recordCount;
            }
        }
        if (!known) {
            rcode = Rcode::NameError;
        }
    }

    std::vector<std::uint8_t> answer;
    append16(answer, query.id);
    // For a NOERROR answer to a query with recursion desired this is 0x8000 | 0x0400 | 0x0100 |
    // 0x0080 = 0x8580.
    append16(answer, static_cast<std::uint16_t>(kFlagResponse | kFlagAuthoritative |
                                                (query.flags & kFlagRecursionDesired) |
                                                kFlagRecursionAvailable |
                                                static_cast<std::uint16_t>(rcode)));
    append16(answer, 1);
    append16(answer, recordCount);
    append16(answer, 0);
    append16(answer, 0);
    answer.insert(answer.end(), query.question.begin(), query.question.end());
    answer.insert(answer.end(), records.begin(), records.end());
    return answer;
}

// What an answer above the limit becomes: its question alone, flagged as truncated.
void truncateAbove(std::size_t limit, std::vector<std::uint8_t>& answer, std::size_t questionSize) {
    if (answer.size() <= limit) {
        return;
    }
    // The question lies right behind the header, so this removes the records and nothing else: for
    // "big.test" 12 + 14 = 26 bytes stay. The answer count must then drop to 0 as well.
    answer.resize(kHeaderSize + questionSize);
    write16(&answer[2], read16(&answer[2]) | kFlagTruncated);
    write16(&answer[6], 0);
}

UniqueFd boundSocket(int type) {
    const char* kind = type == SOCK_DGRAM ? "UDP" : "TCP";
    UniqueFd fd(::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        throw std::system_error(errno, std::generic_category(),
                                std::string("SlowNameServer: ") + kind + " socket");
    }
    if (type == SOCK_STREAM) {
        // Without it, connections of an earlier server still in TIME_WAIT could make the TCP bind
        // fail.
        const int on = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kDnsPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                std::string("SlowNameServer: cannot bind ") + kind +
                                    " 127.0.0.1:53 (needs CAP_NET_BIND_SERVICE)");
    }
    if (type == SOCK_STREAM && ::listen(fd.get(), kListenBacklog) != 0) {
        throw std::system_error(errno, std::generic_category(), "SlowNameServer: listen");
    }
    return fd;
}

} // namespace

// Both sockets are bound before the thread exists, so a test may ask as soon as the constructor
// returns; early queries wait in the kernel.
SlowNameServer::SlowNameServer(Options options)
    : options_(checkedOptions(options)), udpSocket_(boundSocket(SOCK_DGRAM)),
      tcpListener_(boundSocket(SOCK_STREAM)) {
    stopEvent_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopEvent_.valid()) {
        throw std::system_error(errno, std::generic_category(), "SlowNameServer: eventfd");
    }
    thread_ = std::thread([this] {
        // An exception that left the thread's function would end the whole test process.
        try {
            run();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "testnet: SlowNameServer stops: %s\n", error.what());
        }
    });
}

// The event stays signalled until read, so it is noticed even when the thread is busy now. The
// join has to come before the members the thread uses are destroyed.
SlowNameServer::~SlowNameServer() {
    const std::uint64_t one = 1;
    (void)!::write(stopEvent_.get(), &one, sizeof one);
    thread_.join();
}

std::size_t SlowNameServer::queryCount(std::string_view name) const {
    const std::string key = normalizedName(name);
    std::lock_guard lock(mutex_);
    const auto found = queryCounts_.find(key);
    return found == queryCounts_.end() ? 0 : found->second;
}

std::size_t SlowNameServer::totalQueryCount() const {
    std::lock_guard lock(mutex_);
    return totalQueries_;
}

// Counts from the server's start, not from this call: to wait for one more query, pass the present
// queryCount() plus one.
bool SlowNameServer::waitForQuery(std::string_view name, std::chrono::milliseconds timeout,
                                  std::size_t count) const {
    const std::string key = normalizedName(name);
    std::unique_lock lock(mutex_);
    return querySeen_.wait_for(lock, timeout, [&] {
        const auto found = queryCounts_.find(key);
        return found != queryCounts_.end() && found->second >= count;
    });
}

void SlowNameServer::run() {
    // A TCP message may be the largest one plus its length.
    std::vector<std::uint8_t> buffer(kLargestMessage + 2);
    std::vector<pollfd> watched;
    std::vector<std::uint64_t> watchedConnections;
    for (;;) {
        // The first three places are fixed, so connection i of watchedConnections stands at 3 + i.
        watched = {{stopEvent_.get(), POLLIN, 0},
                   {udpSocket_.get(), POLLIN, 0},
                   {tcpListener_.get(), POLLIN, 0}};
        watchedConnections.clear();
        for (const auto& [id, connection] : connections_) {
            // An idle socket is writable nearly all the time; asking for POLLOUT without unsent
            // bytes would make poll() return at once, again and again.
            const short events = connection.unsent.empty() ? POLLIN : POLLIN | POLLOUT;
            watched.push_back({connection.socket.get(), events, 0});
            watchedConnections.push_back(id);
        }
        int timeout = -1;
        if (!pending_.empty()) {
            auto due = pending_.front().due;
            for (const auto& answer : pending_) {
                due = std::min(due, answer.due);
            }
            // Rounded up, since 0.4 ms cut to 0 would spin until the answer is due. An overdue
            // answer is clamped to 0, as a negative timeout means no limit.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
            timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
                wait.count(), 0, std::numeric_limits<int>::max()));
        }

        if (::poll(watched.data(), watched.size(), timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "testnet: SlowNameServer stops: poll: %s\n", std::strerror(errno));
            return;
        }
        if (watched[0].revents != 0) {
            return; // pending answers are dropped
        }
        if ((watched[1].revents & POLLIN) != 0) {
            receiveDatagram(buffer);
        }
        if ((watched[2].revents & POLLIN) != 0) {
            acceptConnection();
        }
        for (std::size_t i = 0; i < watchedConnections.size(); ++i) {
            const short events = watched[3 + i].revents;
            const auto found = connections_.find(watchedConnections[i]);
            if (events == 0 || found == connections_.end()) {
                continue;
            }
            const bool keep = ((events & (POLLIN | POLLHUP | POLLERR)) == 0 ||
                               readConnection(found->first, found->second, buffer)) &&
                              ((events & POLLOUT) == 0 || flushConnection(found->second));
            if (!keep) {
                closeConnection(found->first);
            }
        }
        sendDueAnswers();
    }
}

void SlowNameServer::receiveDatagram(std::vector<std::uint8_t>& buffer) {
    Destination from;
    socklen_t fromSize = sizeof from.peer;
    // MSG_TRUNC returns the datagram's full size even where the buffer cut it, so the size is
    // checked before it is used for a span.
    const ssize_t got =
        ::recvfrom(udpSocket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                   reinterpret_cast<sockaddr*>(&from.peer), &fromSize);
    if (got < 0 || static_cast<std::size_t>(got) > kLargestMessage ||
        fromSize != sizeof(sockaddr_in)) {
        return;
    }
    handleQuery(std::span(buffer.data(), static_cast<std::size_t>(got)), from);
}

void SlowNameServer::acceptConnection() {
    UniqueFd accepted(
        ::accept4(tcpListener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    // Over the limit the connection is still taken from the backlog, where it would keep the
    // listener readable and poll() busy.
    if (!accepted.valid() || connections_.size() >= kMaxConnections) {
        return;
    }
    // Ids are not reused, so an answer held back for a closed connection cannot reach a later one,
    // as it could with descriptor numbers.
    connections_[nextConnectionId_++].socket = std::move(accepted);
}

bool SlowNameServer::readConnection(std::uint64_t id, Connection& connection,
                                    std::vector<std::uint8_t>& buffer) {
    const ssize_t got = ::recv(connection.socket.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got == 0) {
        return false; // the client is done: answers held back for it are dropped
    }
    if (got < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
    auto& received = connection.received;
    received.insert(received.end(), buffer.begin(), buffer.begin() + got);
    // Each message comes with its length in two bytes before it.
    std::size_t at = 0;
    // With 0 24, a message of 24 bytes and one byte more, the first round moves to 26 and the lone
    // byte stays for the next receive.
    while (received.size() - at >= 2) {
        const std::size_t length = read16(&received[at]);
        if (received.size() - at - 2 < length) {
            break;
        }
        Destination from;
        from.overTcp = true;
        from.connection = id;
        handleQuery(std::span(received.data() + at + 2, length), from);
        at += 2 + length;
    }
    received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

bool SlowNameServer::flushConnection(Connection& connection) {
    auto& unsent = connection.unsent;
    while (!unsent.empty()) {
        // MSG_NOSIGNAL turns a vanished client into an error instead of a SIGPIPE that would end
        // the process.
        const ssize_t sent = ::send(connection.socket.get(), unsent.data(), unsent.size(),
                                    MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            // A full socket is no failure: the rest stays in unsent, and run() waits for POLLOUT.
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        unsent.erase(unsent.begin(), unsent.begin() + sent);
    }
    return true;
}

void SlowNameServer::closeConnection(std::uint64_t id) {
    connections_.erase(id);
    // Otherwise heldBackAnswers() would go on counting answers that nobody can receive.
    std::erase_if(pending_, [id](const PendingAnswer& answer) {
        return answer.to.overTcp && answer.to.connection == id;
    });
    heldBack_ = pending_.size();
}

void SlowNameServer::handleQuery(std::span<const std::uint8_t> message, const Destination& from) {
    const auto query = parseQuery(message);
    if (!query) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        ++queryCounts_[query->name];
        ++totalQueries_;
    }
    // From here waitForQuery() may return, although heldBackAnswers() does not yet include this
    // answer.
    querySeen_.notify_all();

    // The delay is that of the asked name; one listed for an alias's target plays no part.
    const auto delay = options_.delays.find(query->name);
    PendingAnswer pending{
        .due = Clock::now() +
               (delay == options_.delays.end() ? std::chrono::milliseconds{0} : delay->second),
        .to = from,
        .message = buildAnswer(options_, *query),
    };
    truncateAbove(from.overTcp ? kLargestMessage : kUdpAnswerLimit, pending.message,
                  query->question.size());
    pending_.push_back(std::move(pending));
    heldBack_ = pending_.size();
}

void SlowNameServer::sendDueAnswers() {
    const auto now = Clock::now();
    std::vector<PendingAnswer> due;
    // Due answers are first moved out and then sent, because closeConnection() erases from
    // pending_ and would break this iteration.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    // Lowered before the sending, so a client that has its answer no longer finds it counted.
    heldBack_ = pending_.size();
    for (const auto& answer : due) {
        if (!answer.to.overTcp) {
            // A full send queue loses the answer, as the network might.
            ::sendto(udpSocket_.get(), answer.message.data(), answer.message.size(), MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr*>(&answer.to.peer), sizeof(sockaddr_in));
            continue;
        }
        const auto found = connections_.find(answer.to.connection);
        // An earlier answer of this batch may have closed the connection.
        if (found == connections_.end()) {
            continue;
        }
        auto& unsent = found->second.unsent;
        std::uint8_t length[2];
        // Fits into two bytes, since truncateAbove() capped the message at 65535.
        write16(length, static_cast<std::uint16_t>(answer.message.size()));
        unsent.insert(unsent.end(), length, length + 2);
        unsent.insert(unsent.end(), answer.message.begin(), answer.message.end());
        if (!flushConnection(found->second)) {
            closeConnection(found->first);
        }
    }
}

} // namespace testnet
