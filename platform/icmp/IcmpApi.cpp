// The echo library's exported calls. A handle is the address of its socket's entry in a
// table of open handles, so that a handle that is not open can be told apart and refused
// rather than followed.
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "EchoSocket.h"
#include "RawSocketSource.h"
#include "icmpapi.h"
#include "windows.h"

namespace {

class HandleTable {
public:
    HANDLE add(std::shared_ptr<icmp::EchoSocket> socket) {
        const HANDLE handle = socket.get();
        const std::lock_guard lock(mutex_);
        sockets_.emplace(handle, std::move(socket));
        return handle;
    }

    // The socket stays alive while a caller holds it, even if another thread closes the
    // handle meanwhile.
    std::shared_ptr<icmp::EchoSocket> find(HANDLE handle) const {
        const std::lock_guard lock(mutex_);
        const auto found = sockets_.find(handle);
        return found == sockets_.end() ? nullptr : found->second;
    }

    bool remove(HANDLE handle) {
        const std::lock_guard lock(mutex_);
        return sockets_.erase(handle) == 1;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<HANDLE, std::shared_ptr<icmp::EchoSocket>> sockets_;
};

HandleTable& openHandles() {
    static HandleTable table;
    return table;
}

} // namespace

HANDLE WINAPI IcmpCreateFile(void) {
    icmp::EchoSocket::OpenResult opened = icmp::EchoSocket::open();
    if (!opened.socket) {
        if (opened.permissionRefused) {
            // The two ways, in one line: datagram sockets for every group, or membership of
            // the group that may run the helper once it holds the capability (never the
            // program itself).
            const std::string helper = icmp::rawSocketHelperPath();
            std::fprintf(stderr,
                         "icmp.dll: this user may not send ICMP echoes; allow it with "
                         "'sysctl net.ipv4.ping_group_range=\"0 2147483647\"', or as a member of "
                         "group pingmon once the helper holds the capability "
                         "('setcap cap_net_raw+ep %s'; see pingmon(1))\n",
                         helper.empty() ? "icmp-raw-socket" : helper.c_str());
        }
        SetLastError(opened.error);
        return INVALID_HANDLE_VALUE;
    }
    return openHandles().add(std::move(opened.socket));
}

BOOL WINAPI IcmpCloseHandle(HANDLE IcmpHandle) {
    if (!openHandles().remove(IcmpHandle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI IcmpSendEcho(HANDLE IcmpHandle, IPAddr DestinationAddress, LPVOID RequestData,
                          WORD RequestSize, PIP_OPTION_INFORMATION RequestOptions,
                          LPVOID ReplyBuffer, DWORD ReplySize, DWORD Timeout) {
    const std::shared_ptr<icmp::EchoSocket> socket = openHandles().find(IcmpHandle);
    if (!socket) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if ((RequestData == nullptr && RequestSize != 0) || ReplyBuffer == nullptr) {
        SetLastError(ReplyBuffer == nullptr ? IP_BUF_TOO_SMALL : ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD error = 0;
    const DWORD replies = socket->echo(
        DestinationAddress, icmp::Bytes(static_cast<const std::byte*>(RequestData), RequestSize),
        RequestOptions, std::span(static_cast<std::byte*>(ReplyBuffer), ReplySize), Timeout, error);
    SetLastError(error);
    return replies;
}
