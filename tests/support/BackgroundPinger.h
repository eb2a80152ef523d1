#pragma once

// Another pinger on the host: a thread sending real echo requests at a steady pace (by default
// 1400-byte ones, 100 a second) and reading its own replies, as any other ping program would.
// It uses an ICMP datagram socket where the namespace allows one, a raw socket otherwise.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>

#include "UniqueFd.h"

namespace testnet {

class BackgroundPinger {
public:
    struct Options {
        std::uint32_t destination; // network byte order; keep it inside the test's namespace
        std::size_t payloadSize = 1400;
        std::chrono::milliseconds period{10}; // 0: a flood, as fast as it can send
    };

    // Opens the socket and starts the thread; throws std::system_error on failure.
    explicit BackgroundPinger(const Options& options);
    ~BackgroundPinger();
    BackgroundPinger(const BackgroundPinger&) = delete;
    BackgroundPinger& operator=(const BackgroundPinger&) = delete;

    std::size_t sent() const { return sent_; }
    std::size_t answered() const { return answered_; }
    // Waits until `count` replies came back; false after the timeout.
    bool waitForReplies(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void run();
    void readReplies(std::span<std::byte> buffer);

    Options options_;
    UniqueFd socket_;
    bool raw_ = false;
    std::uint16_t identifier_ = 0;
    UniqueFd stopEvent_;
    std::atomic<std::size_t> sent_{0};
    std::atomic<std::size_t> answered_{0};
    std::thread thread_; // last: starts once everything above exists
};

} // namespace testnet
