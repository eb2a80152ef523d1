// The echo path through the capable helper: where this process may open no ICMP socket, the
// helper program beside the library (the only file of the program that may hold cap_net_raw)
// holds one raw socket and does each echo itself. One helper per echo handle, so that
// handles used on several threads each have their own echo in flight; it lives as long as
// its handle and is reaped when the handle goes.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>

#include "EchoPath.h"

namespace icmp {

class EchoServiceClient final : public EchoPath {
public:
    struct StartResult {
        std::unique_ptr<EchoServiceClient> client;
        // The errno when there is none.
        int error = 0;
        // Whether the helper ran: then `error` is what it greeted with (EPERM: it may not open
        // a raw socket, it lacks its capability) or how it failed to (EPROTO: it ended or
        // answered without a proper greeting; ETIMEDOUT: it gave none in time). Else it is why
        // it could not be run (EACCES: its mode keeps this user out; ENOENT: it is missing).
        bool started = false;
    };

    // Starts the helper and waits for its greeting.
    static StartResult start();

    // The helper's path, beside the file this library was loaded from; empty when that is not
    // known as an absolute path.
    static std::string helperPath();

    // Closes the socket pair, which ends the helper, and reaps it.
    ~EchoServiceClient() override;
    EchoServiceClient(const EchoServiceClient&) = delete;
    EchoServiceClient& operator=(const EchoServiceClient&) = delete;

    // One exchange at a time on a handle shared by threads. A helper that goes away or
    // breaks the protocol is ended; every later echo of the handle fails.
    EchoOutcome echo(IPAddr destination, Bytes payload, const EchoSettings& settings,
                     DWORD timeoutMs) override;

private:
    EchoServiceClient(int channel, int process, pid_t pid);
    void endHelper();

    std::mutex mutex_;
    int channel_;
    int process_; // a pidfd: the helper's signal and exit go to it, never to a reused pid
    pid_t pid_;
    std::unique_ptr<std::byte[]> answerBuffer_;
};

} // namespace icmp
