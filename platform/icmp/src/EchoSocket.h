// One ICMP socket and the echoes sent through it: the Linux side of the echo library.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "EchoPacket.h"
#include "EchoPath.h"
#include "ipexport.h"
#include "windef.h"

namespace icmp {

class EchoSocket final : public EchoPath {
public:
    enum class Kind { Datagram, Raw };

    struct OpenResult {
        std::unique_ptr<EchoSocket> socket;
        DWORD error = 0;                // the platform error code when there is no socket
        bool permissionRefused = false; // neither kind of ICMP socket is allowed to this process
    };

    // An unprivileged ICMP datagram socket where the system allows one, else a raw ICMP socket
    // restricted to echoes of an identifier of its own (restrictToEchoes) where this process
    // may open one.
    static OpenResult open();

    // A raw ICMP socket restricted to echoes of `identifier`, set up for echoes and owned from
    // then on; closed when it cannot be set up.
    static OpenResult adoptRaw(int fd, std::uint16_t identifier);

    ~EchoSocket() override;
    EchoSocket(const EchoSocket&) = delete;
    EchoSocket& operator=(const EchoSocket&) = delete;

    Kind kind() const { return kind_; }
    // For waiting on the socket between echoes.
    int descriptor() const { return fd_; }

    // From now on the queue holds next to nothing between echoes (the kernel's least): what
    // arrives while no echo waits is no answer, and must not pin memory in a process that is
    // slow to read it, or stopped. While an echo waits the queue has the system's default
    // room, or room for several of its replies where they are large.
    void keepQueueSmallWhileIdle();

    // Reads and drops what is queued, errors too: late replies, forged ones, whatever else got
    // through the filters. Bounded, so that a flood cannot keep the caller here.
    void discardQueued();

    // From now on a wait for an answer ends, the outcome abandoned, as soon as `fd` (the end
    // of a connection to whoever asked for the echo) reports its peer gone.
    void endWaitsWhenClosed(int fd) { watchedFd_ = fd; }

    EchoOutcome echo(IPAddr destination, Bytes payload, const EchoSettings& settings,
                     DWORD timeoutMs) override;

private:
    using Clock = std::chrono::steady_clock;

    EchoSocket(int fd, Kind kind, std::uint16_t identifier);

    DWORD applyOptions(const EchoSettings& settings);
    bool takeQueuedAnswer(const EchoExpectation& expected, Clock::time_point sentAt,
                          bool errorPending, EchoOutcome& answer);
    bool takeQueuedError(const EchoExpectation& expected, Clock::time_point sentAt,
                         EchoOutcome& answer);

    int fd_;
    Kind kind_;
    std::uint16_t identifier_;
    std::uint16_t nextSequence_ = 1;
    int watchedFd_ = -1;
    // Socket options as last applied, so that unchanged ones cost no system call.
    int ttl_ = 0;
    int tos_ = 0;
    int fragmentation_ = -1;
    // The queue's room while an echo waits, as setsockopt takes it; 0: never changed.
    int echoQueueBytes_ = 0;
    // Room for the largest IPv4 datagram, taken once for the socket's life.
    std::unique_ptr<std::byte[]> receiveBuffer_;
    // The last request sent, reused while its payload stays the same.
    EchoRequest request_;
};

} // namespace icmp
