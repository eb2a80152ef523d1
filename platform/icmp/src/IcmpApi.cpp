// The echo library's exported calls. A handle is the address of its echo path's entry in a
// table of open handles, so that a handle that is not open can be told apart and refused
// rather than followed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "EchoServiceClient.h"
#include "EchoSocket.h"
#include "icmpapi.h"
#include "windows.h"

#include <sys/stat.h>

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

constexpr const char* kDatagramWay =
    "allow ICMP sockets with 'sysctl net.ipv4.ping_group_range=\"0 2147483647\"'";

// True when only root can change the file at `path`: it and every folder above it are root's
// and writable by no one else (a sticky folder lets no one else swap root's entries). Only
// such a file may carry a capability; one its user created stays theirs to change.
bool onlyRootCanChange(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path at = std::filesystem::canonical(path, error);
    if (error)
        return false;
    for (bool file = true;; file = false) {
        struct stat status {};
        if (::stat(at.c_str(), &status) != 0 || status.st_uid != 0)
            return false;
        const bool othersWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (othersWrite && (file || (status.st_mode & S_ISVTX) == 0))
            return false;
        if (at == at.root_path())
            return true;
        at = at.parent_path();
    }
}

// The one line that says why this user may not send echoes, told by what became of the
// helper: its mode keeps the user out (only the administrator can change that), it lacks its
// capability (setcap gives it back where only root can change the file), or it is missing or
// broken.
std::string refusalHint(const icmp::EchoServiceClient::StartResult& started) {
    std::string helper = icmp::EchoServiceClient::helperPath();
    if (helper.empty())
        helper = "icmp-raw-socket";
    std::string hint = "icmp.dll: this user may not send ICMP echoes; ";
    if (!started.started && started.error == EACCES) {
        hint += "the helper " + helper +
                " is there, but its mode (or its folder's) keeps this user from running it: "
                "ask the administrator";
    } else if (started.started && isRefusal(started.error) && onlyRootCanChange(helper)) {
        hint += "the helper " + helper +
                " lacks its capability: give it with 'setcap cap_net_raw+ep " + helper + "', or " +
                kDatagramWay;
    } else if (started.started && isRefusal(started.error)) {
        // A build's own helper: setcap on it would leave a capable file its user can change.
        hint += "the helper " + helper +
                " lacks its capability, which no file but one only root can change may hold: "
                "run root's copy of the program (scripts/run makes one), or " +
                kDatagramWay;
    } else if (!started.started && started.error == ENOENT) {
        hint += "the helper " + helper + " is missing: reinstall it, or " + kDatagramWay;
    } else {
        // strerror's own text, without its shared buffer: handles are made on any thread.
        const char* reason = strerrordesc_np(started.error);
        hint += "the helper " + helper + " did not become ready (" +
                (reason != nullptr ? reason : "error " + std::to_string(started.error)) +
                "): reinstall it, or " + kDatagramWay;
    }
    return hint + " (see pingmon(1))\n";
}

// An ICMP socket of this process where it may have one, else the capable helper. Where this
// user may have neither, `hint` says why.
std::shared_ptr<icmp::EchoPath> openEchoPath(DWORD& error, std::string& hint) {
    icmp::EchoSocket::OpenResult opened = icmp::EchoSocket::open();
    if (opened.socket)
        return std::move(opened.socket);
    error = opened.error;
    if (!opened.permissionRefused)
        return nullptr;
    icmp::EchoServiceClient::StartResult started = icmp::EchoServiceClient::start();
    if (started.client)
        return std::move(started.client);
    // A helper that is missing, cannot start or fails without saying why leaves the refusal
    // as this process met it; a helper that could not be started for want of resources says
    // so instead.
    const int why = started.error;
    if (isRefusal(why) || why == ENOENT || why == ENOEXEC || why == EPROTO || why == ETIMEDOUT)
        hint = refusalHint(started);
    else
        error = icmp::platformErrorForErrno(why);
    return nullptr;
}

HandleTable& openHandles() {
    static HandleTable table;
    return table;
}

} // namespace

HANDLE WINAPI IcmpCreateFile(void) {
    DWORD error = 0;
    std::string hint;
    std::shared_ptr<icmp::EchoPath> path = openEchoPath(error, hint);
    if (!path) {
        if (!hint.empty())
            std::fputs(hint.c_str(), stderr);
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
