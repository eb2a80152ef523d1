// What the window's tests share: a process of their own (network, resolver, responder), made
// before the application object exists, and ways to drive the live window.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "EchoResponder.h"
#include "SlowNameServer.h"

struct TestProcess {
    std::string whyNot; // empty when the process has its network
    std::optional<testnet::SlowNameServer> names;
    std::optional<testnet::EchoResponder> responder;
};

// Called by main() before anything else: a private network with datagram ICMP sockets
// allowed and the kernel's own echo off, a resolver asking the tests' name server.
void prepareTestProcess();
TestProcess& testProcess();

// Turns the event loop until done() or the timeout.
bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
