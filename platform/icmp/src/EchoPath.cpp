#include "EchoPath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "EchoServiceProtocol.h"
#include "winerror.h"

namespace icmp {
namespace {

constexpr std::size_t kReplyRecordSize = sizeof(ICMP_ECHO_REPLY);

void writeRecord(std::span<std::byte> reply, const ICMP_ECHO_REPLY& record) {
    std::memcpy(reply.data(), &record, kReplyRecordSize);
}

} // namespace

DWORD platformErrorForErrno(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
    case ENOBUFS:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

DWORD echoInto(EchoPath& path, IPAddr destination, Bytes payload,
               const IP_OPTION_INFORMATION* options, std::span<std::byte> reply, DWORD timeoutMs,
               DWORD& error) {
    if (reply.size() < kReplyRecordSize) {
        error = IP_BUF_TOO_SMALL;
        return 0;
    }
    EchoOutcome outcome;
    EchoSettings settings;
    // Without options the system's default time-to-live; don't-fragment only when asked.
    // IP options are not supported, and a time-to-live of 0 could never leave the host.
    if (options != nullptr && (options->OptionsSize != 0 || options->Ttl == 0)) {
        outcome.status = IP_BAD_OPTION;
    } else if (payload.size() > kMaxEchoPayload) {
        outcome.status = IP_PACKET_TOO_BIG;
    } else if (!isUnicastDestination(destination)) {
        // What the helper refuses, every path refuses: no reply could be told ours anyway (it
        // would come from another address), and a broadcast is refused by the kernel itself.
        outcome.status = IP_BAD_DESTINATION;
    } else {
        if (options != nullptr) {
            settings.ttl = options->Ttl;
            settings.tos = options->Tos;
            settings.dontFragment = (options->Flags & IP_FLAG_DF) != 0;
        }
        outcome = path.echo(destination, payload, settings, timeoutMs);
    }

    ICMP_ECHO_REPLY record{};
    record.Address = outcome.from;
    record.Status = outcome.status;
    record.RoundTripTime = outcome.roundTripTime;
    error = outcome.status;
    if (outcome.status != IP_SUCCESS) {
        writeRecord(reply, record);
        return 0;
    }
    const std::size_t stored = std::min(outcome.data.size(), reply.size() - kReplyRecordSize);
    record.DataSize = static_cast<USHORT>(stored);
    record.Data = kReplyRecordSize; // offset of the data in the buffer
    record.Options.Ttl = outcome.ttl;
    record.Options.Tos = outcome.tos;
    record.Options.Flags = outcome.flags;
    writeRecord(reply, record);
    if (stored != 0)
        std::memcpy(reply.data() + kReplyRecordSize, outcome.data.data(), stored);
    return 1;
}

} // namespace icmp
