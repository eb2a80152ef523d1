// One way of sending echoes (an ICMP socket of this process, or the capable helper) behind
// one interface, and the library's echo call on any of them: its checks and its reply record.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "EchoPacket.h"
#include "ipexport.h"
#include "windef.h"

namespace icmp {

// What an echo request is sent with.
struct EchoSettings {
    int ttl = -1; // -1: the system's default
    int tos = 0;
    bool dontFragment = false;
};

// What came of one echo.
struct EchoOutcome {
    DWORD status = IP_GENERAL_FAILURE; // IP_SUCCESS for a reply
    IPAddr from = 0;                   // the replier, or the host that reported the error
    ULONG roundTripTime = 0;           // whole milliseconds
    std::uint8_t ttl = 0;              // of a reply
    std::uint8_t tos = 0;
    std::uint8_t flags = 0;
    Bytes data; // a reply's data; valid until the path's next echo
    // When the request left (unset when none did), for the spacing of the next one.
    std::chrono::steady_clock::time_point sentAt{};
    // The wait was given up: the descriptor it watched closed (see EchoSocket).
    bool abandoned = false;
};

class EchoPath {
public:
    virtual ~EchoPath() = default;
    // Sends one echo request carrying `payload` (at most kMaxEchoPayload bytes) and waits up
    // to `timeoutMs` for its answer.
    virtual EchoOutcome echo(IPAddr destination, Bytes payload, const EchoSettings& settings,
                             DWORD timeoutMs) = 0;
};

// The platform error code for an errno with which a socket or the helper could not be had.
DWORD platformErrorForErrno(int error);

// The library's echo: refuses what no path may send, echoes, and writes the outcome at the
// head of `reply` as the reply record, the reply's data after it as far as it fits. Returns
// the number of records (0 or 1) and sets `error` to the IP status or platform error code (0
// after a reply). Never writes past the end of `reply`.
DWORD echoInto(EchoPath& path, IPAddr destination, Bytes payload,
               const IP_OPTION_INFORMATION* options, std::span<std::byte> reply, DWORD timeoutMs,
               DWORD& error);

} // namespace icmp
