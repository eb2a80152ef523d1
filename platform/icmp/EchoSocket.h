// One ICMP socket and the echoes sent through it: the Linux side of the echo library.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "EchoPacket.h"
#include "ipexport.h"
#include "windef.h"

namespace icmp {

class EchoSocket {
public:
    enum class Kind { Datagram, Raw };

    struct OpenResult {
        std::unique_ptr<EchoSocket> socket;
        DWORD error = 0;                // the platform error code when there is no socket
        bool permissionRefused = false; // neither kind of ICMP socket is allowed to this user
    };

    // An unprivileged ICMP datagram socket where the system allows one, a raw ICMP socket
    // otherwise.
    static OpenResult open();

    // A raw ICMP socket restricted to echoes of `identifier` (opened here, or handed over by a
    // process that may open one), set up for echoes and owned from then on; closed when it
    // cannot be set up.
    static OpenResult adoptRaw(int fd, std::uint16_t identifier);

    ~EchoSocket();
    EchoSocket(const EchoSocket&) = delete;
    EchoSocket& operator=(const EchoSocket&) = delete;

    Kind kind() const { return kind_; }

    // Sends one echo request carrying `payload` and waits up to `timeoutMs` for its answer.
    // Returns the number of reply records written at the head of `reply` (0 or 1) and sets
    // `error` to the IP status or platform error code (0 after a reply). Never writes past
    // the end of `reply`.
    DWORD echo(IPAddr destination, Bytes payload, const IP_OPTION_INFORMATION* options,
               std::span<std::byte> reply, DWORD timeoutMs, DWORD& error);

private:
    using Clock = std::chrono::steady_clock;
    struct Answer;

    EchoSocket(int fd, Kind kind, std::uint16_t identifier);

    DWORD applyOptions(const IP_OPTION_INFORMATION* options);
    void discardQueued();
    bool takeQueuedAnswer(const EchoExpectation& expected, Clock::time_point sentAt,
                          bool errorPending, Answer& answer);
    bool takeQueuedError(const EchoExpectation& expected, Clock::time_point sentAt, Answer& answer);

    int fd_;
    Kind kind_;
    std::uint16_t identifier_;
    std::uint16_t nextSequence_ = 1;
    // Socket options as last applied, so that unchanged ones cost no system call.
    int ttl_ = 0;
    int tos_ = 0;
    int fragmentation_ = -1;
    // Room for the largest IPv4 datagram, taken once for the socket's life.
    std::unique_ptr<std::byte[]> receiveBuffer_;
    // The last request sent, reused while its payload stays the same.
    EchoRequest request_;
};

} // namespace icmp
