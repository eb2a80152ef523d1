// The echo library's exported calls. A handle is the address of its echo path's entry in a
// table of open handles, so that a handle that is not open can be told apart and refused
// rather than followed.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "EchoServiceClient.h"
#include "EchoSocket.h"
#include "icmpapi.h"
#include "windows.h"

namespace {

class HandleTable {
public:
    HANDLE add(std::shared_ptr<icmp::EchoPath> path) {
        const HANDLE handle = path.get();
        const std::lock_guard lock(mutex_);
        paths_.emplace(handle, std::move(path));
        return handle;
    }

    // The path stays alive while a caller holds it, even if another thread closes the handle
    // meanwhile.
    std::shared_ptr<icmp::EchoPath> find(HANDLE handle) const {
        const std::lock_guard lock(mutex_);
        const auto found = paths_.find(handle);
        return found == paths_.end() ? nullptr : found->second;
    }

    bool remove(HANDLE handle) {
        std::shared_ptr<icmp::EchoPath> removed;
        const std::lock_guard lock(mutex_);
        const auto found = paths_.find(handle);
        if (found == paths_.end())
            return false;
        // Released after the lock: ending a helper waits for its exit.
        removed = std::move(found->second);
        paths_.erase(found);
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<HANDLE, std::shared_ptr<icmp::EchoPath>> paths_;
};

bool isRefusal(int error) {
    return error == EPERM || error == EACCES;
}

// An ICMP socket of this process where it may have one, else the capable helper.
std::shared_ptr<icmp::EchoPath> openEchoPath(DWORD& error, bool& permissionRefused) {
    icmp::EchoSocket::OpenResult opened = icmp::EchoSocket::open();
    if (opened.socket)
        return std::move(opened.socket);
    error = opened.error;
    permissionRefused = opened.permissionRefused;
    if (!permissionRefused)
        return nullptr;
    icmp::EchoServiceClient::StartResult started = icmp::EchoServiceClient::start();
    if (started.client)
        return std::move(started.client);
    // A helper that is missing, cannot start or fails without saying why leaves the refusal
    // as this process met it.
    const int why = started.error;
    if (!isRefusal(why) && why != ENOENT && why != ENOEXEC && why != EPROTO && why != ETIMEDOUT) {
        permissionRefused = false;
        error = icmp::platformErrorForErrno(why);
    }
    return nullptr;
}

HandleTable& openHandles() {
    static HandleTable table;
    return table;
}

} // namespace

HANDLE WINAPI IcmpCreateFile(void) {
    DWORD error = 0;
    bool permissionRefused = false;
    std::shared_ptr<icmp::EchoPath> path = openEchoPath(error, permissionRefused);
    if (!path) {
        if (permissionRefused) {
            // The two ways, in one line: datagram sockets for every group, or the capability
            // for the helper (never for the program itself).
            const std::string helper = icmp::EchoServiceClient::helperPath();
            std::fprintf(stderr,
                         "icmp.dll: this user may not send ICMP echoes; allow it with "
                         "'sysctl net.ipv4.ping_group_range=\"0 2147483647\"', or give the "
                         "helper the capability ('setcap cap_net_raw+ep %s'; see pingmon(1))\n",
                         helper.empty() ? "icmp-raw-socket" : helper.c_str());
        }
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    return openHandles().add(std::move(path));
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
    const std::shared_ptr<icmp::EchoPath> path = openHandles().find(IcmpHandle);
    if (!path) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if ((RequestData == nullptr && RequestSize != 0) || ReplyBuffer == nullptr) {
        SetLastError(ReplyBuffer == nullptr ? IP_BUF_TOO_SMALL : ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD error = 0;
    const DWORD replies = icmp::echoInto(
        *path, DestinationAddress,
        icmp::Bytes(static_cast<const std::byte*>(RequestData), RequestSize), RequestOptions,
        std::span(static_cast<std::byte*>(ReplyBuffer), ReplySize), Timeout, error);
    SetLastError(error);
    return replies;
}
