// Asynchronous host lookups on a small pool of worker threads.
//
// A registry under one mutex holds the pending tasks (queued, or inside the resolver) by
// handle. A worker takes a task's name, resolves outside the lock, then under the lock finds
// out whether its task is still pending: a cancelled task has left the registry, so its result
// is dropped; otherwise the worker packs the entry into the caller's buffer and posts the
// message while it still holds the lock. Cancelling also takes the lock, so once it returns
// the buffer is never written and the message never posted. Handles come from a counter and
// are never reused: an issued handle that is not pending is a completed one, and no record of
// it needs to be kept.
//
// A resolver call may hang for many seconds, and nothing may wait for it: neither the caller,
// nor WSACleanup, nor the program's exit. So the workers are detached, and the registry they
// use is never destroyed. A hook run at exit (before the window manager's tables are
// destroyed, see startLookup) cancels everything still pending, so that no worker coming back
// from the resolver during static destruction touches a window or a buffer. Idle workers end
// after a while.
#include "AsyncLookups.h"

#include "HostEntryPacking.h"
#include "Resolver.h"

#include "winsock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace winsock {
namespace {

constexpr std::size_t maxWorkers = 8;
constexpr auto idleWorkerLifetime = std::chrono::seconds(30);

static_assert(lookupHostNotFound == WSAHOST_NOT_FOUND && lookupTryAgain == WSATRY_AGAIN &&
              lookupNoRecovery == WSANO_RECOVERY && lookupNoData == WSANO_DATA);

struct Task {
    HWND window;
    UINT message;
    std::string name;
    char* buffer;
    std::size_t bufferLength;
};

enum class CancelOutcome { cancelled, alreadyCompleted, neverIssued, notStarted };

class LookupRegistry {
public:
    void addUse() {
        std::lock_guard lock(mutex_);
        ++uses_;
    }

    bool removeUse() {
        std::lock_guard lock(mutex_);
        if (uses_ == 0) {
            return false;
        }
        if (--uses_ == 0) {
            dropPendingLocked();
        }
        return true;
    }

    bool inUse() {
        std::lock_guard lock(mutex_);
        return uses_ > 0 && !exiting_;
    }

    // The new task's handle, or 0 with the last error set. The caller has checked the window:
    // the window manager's tables therefore exist, and as the exit hook is registered after
    // they were made, it runs before they are destroyed.
    std::uintptr_t startLookup(Task task) {
        std::call_once(exitHookRegistered_, [] { std::atexit(onProcessExit); });
        std::lock_guard lock(mutex_);
        if (uses_ == 0 || exiting_) {
            WSASetLastError(WSANOTINITIALISED);
            return 0;
        }
        const std::uintptr_t handle = ++lastHandle_;
        pending_.emplace(handle, std::move(task));
        queue_.push_back(handle);
        if (queue_.size() > idleWorkers_ && workers_ < maxWorkers && !startWorkerLocked() &&
            workers_ == 0) {
            pending_.erase(handle);
            queue_.pop_back();
            WSASetLastError(WSAENOBUFS);
            return 0;
        }
        workAvailable_.notify_one();
        return handle;
    }

    CancelOutcome cancel(std::uintptr_t handle) {
        std::lock_guard lock(mutex_);
        if (uses_ == 0) {
            return CancelOutcome::notStarted;
        }
        if (handle == 0 || handle > lastHandle_) {
            return CancelOutcome::neverIssued;
        }
        // A queued task stays in the queue: the worker that takes it finds it gone.
        return pending_.erase(handle) != 0 ? CancelOutcome::cancelled
                                           : CancelOutcome::alreadyCompleted;
    }

private:
    static void onProcessExit();

    void dropPendingLocked() {
        pending_.clear();
        queue_.clear();
    }

    bool startWorkerLocked() {
        try {
            // Detached: a worker may be stuck in the resolver when the program ends.
            std::thread([this] { runWorker(); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        ++workers_;
        return true;
    }

    void runWorker() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idleWorkers_;
            const bool hasWork = workAvailable_.wait_for(lock, idleWorkerLifetime,
                                                         [this] { return !queue_.empty(); });
            --idleWorkers_;
            if (!hasWork) {
                --workers_;
                return;
            }
            const std::uintptr_t handle = queue_.front();
            queue_.pop_front();
            const auto task = pending_.find(handle);
            if (task == pending_.end()) {
                continue; // cancelled while queued
            }
            const std::string name = task->second.name;
            lock.unlock();
            HostRecord record;
            const int error = resolveHost(name.c_str(), record);
            lock.lock();
            completeLocked(handle, record, error);
        }
    }

    void completeLocked(std::uintptr_t handle, const HostRecord& record, int error) {
        const auto found = pending_.find(handle);
        if (found == pending_.end()) {
            return; // cancelled, or cleaned up, while inside the resolver
        }
        const Task task = std::move(found->second);
        pending_.erase(found);
        std::size_t length = 0;
        if (error == 0) {
            length = packHostEntry(record, task.buffer, task.bufferLength);
            if (length > task.bufferLength) {
                error = WSAENOBUFS;
            }
        }
        // The message has 16 bits for the length; an entry that large fits no buffer anyway.
        const auto reportedLength = static_cast<WORD>(length > 0xffff ? 0xffff : length);
        // A window that is gone takes no message; the result is simply dropped then.
        PostMessageA(task.window, task.message, static_cast<WPARAM>(handle),
                     WSAMAKEASYNCREPLY(reportedLength, error));
    }

    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::size_t uses_ = 0;
    bool exiting_ = false;
    std::uintptr_t lastHandle_ = 0;
    std::unordered_map<std::uintptr_t, Task> pending_;
    std::deque<std::uintptr_t> queue_;
    std::size_t workers_ = 0;
    std::size_t idleWorkers_ = 0;
    std::once_flag exitHookRegistered_;
};

// Never destroyed: detached workers may still use it while the program ends.
LookupRegistry& registry() {
    static LookupRegistry* const theRegistry = new LookupRegistry;
    return *theRegistry;
}

void LookupRegistry::onProcessExit() {
    LookupRegistry& lookups = registry();
    std::lock_guard lock(lookups.mutex_);
    lookups.exiting_ = true;
    lookups.dropPendingLocked();
}

} // namespace

void addSocketsUse() {
    registry().addUse();
}

bool removeSocketsUse() {
    return registry().removeUse();
}

bool socketsInUse() {
    return registry().inUse();
}

} // namespace winsock

HANDLE WINAPI WSAAsyncGetHostByName(HWND hWnd, u_int wMsg, const char* name, char* buf,
                                    int buflen) {
    if (!winsock::socketsInUse()) {
        WSASetLastError(WSANOTINITIALISED);
        return nullptr;
    }
    if (name == nullptr || buf == nullptr || buflen < 0) {
        WSASetLastError(WSAEFAULT);
        return nullptr;
    }
    if (!IsWindow(hWnd)) {
        WSASetLastError(WSAEINVAL);
        return nullptr;
    }
    const std::uintptr_t handle =
        winsock::registry().startLookup({hWnd, wMsg, name, buf, static_cast<std::size_t>(buflen)});
    return reinterpret_cast<HANDLE>(handle);
}

int WINAPI WSACancelAsyncRequest(HANDLE hAsyncTaskHandle) {
    switch (winsock::registry().cancel(reinterpret_cast<std::uintptr_t>(hAsyncTaskHandle))) {
    case winsock::CancelOutcome::cancelled:
        return 0;
    case winsock::CancelOutcome::alreadyCompleted:
        WSASetLastError(WSAEALREADY);
        break;
    case winsock::CancelOutcome::neverIssued:
        WSASetLastError(WSAEINVAL);
        break;
    case winsock::CancelOutcome::notStarted:
        WSASetLastError(WSANOTINITIALISED);
        break;
    }
    return SOCKET_ERROR;
}
