// What a fake echo library built by the tests records of each IcmpSendEcho call, and what
// it answers. A test reaches the state through the module's extra entry point
// "FakeIcmpState", bound like the others.
#pragma once

#include <cstddef>
#include <vector>

// The platform's types before its echo records, which use them.
#include "windows.h"

#include "ipexport.h"

struct FakeIcmpCall {
    HANDLE handle;
    IPAddr destination;
    bool requestDataIsNull;
    std::vector<unsigned char> requestData; // RequestSize bytes
    WORD requestSize;
    unsigned char options[sizeof(IP_OPTION_INFORMATION)];
    bool optionsAreNull;
    DWORD replySize;
    DWORD timeout;
    std::vector<unsigned char> replyHeadOnEntry; // the first 28 bytes as the engine left them
};

struct FakeIcmpState {
    // Set by the test: how large the engine's buffers must be. The module touches every byte
    // of them, so a smaller buffer shows under AddressSanitizer.
    std::size_t expectedRequestBuffer = 0;
    std::size_t expectedReplyBuffer = 0;
    // The answer: the result, the last error, and the record written at the head.
    DWORD result = 1;
    DWORD lastError = 0;
    ICMP_ECHO_REPLY record{};
    // Called during each IcmpSendEcho, before it answers; may throw.
    void (*duringCall)() = nullptr;

    int createCalls = 0;
    int closeCalls = 0;
    std::vector<FakeIcmpCall> calls;
};

using FakeIcmpStateProc = FakeIcmpState* (*)();
