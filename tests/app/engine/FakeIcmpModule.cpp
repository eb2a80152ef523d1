// A stand-in for the echo library, built in several forms:
//   FAKE_ICMP_WITHOUT_CLOSE  lacks IcmpCloseHandle
//   FAKE_ICMP_NO_HANDLE      IcmpCreateFile fails
//   otherwise                records each call and answers as the test told it
#include <cstring>

#include "FakeIcmpModule.h"
#include "icmpapi.h"
#include "windows.h"

namespace {

// One instance serves every entry point, so counts and recorded calls add up for as long as the
// module stays loaded.
FakeIcmpState state;
// Only its address is used, as a handle that is neither null nor INVALID_HANDLE_VALUE.
[[maybe_unused]] int handleObject;

} // namespace

// From here on the plain name means this function and hides the struct, so `state` is defined
// above it.
extern "C" FAKE_ICMP_EXPORT FakeIcmpState* FakeIcmpState() {
    return &state;
}

HANDLE WINAPI IcmpCreateFile(void) {
    ++state.createCalls;
#ifdef FAKE_ICMP_NO_HANDLE
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
#else
    return &handleObject;
#endif
}

#ifndef FAKE_ICMP_WITHOUT_CLOSE
BOOL WINAPI IcmpCloseHandle(HANDLE) {
    ++state.closeCalls;
    return TRUE;
}
#endif

DWORD WINAPI IcmpSendEcho(HANDLE IcmpHandle, IPAddr DestinationAddress, LPVOID RequestData,
                          WORD RequestSize, PIP_OPTION_INFORMATION RequestOptions,
                          LPVOID ReplyBuffer, DWORD ReplySize, DWORD Timeout) {
    // Zeroed, so `options` reads as zeros when the caller passes none.
    FakeIcmpCall call{};
    call.handle = IcmpHandle;
    call.destination = DestinationAddress;
    call.requestDataIsNull = RequestData == nullptr;
    const auto* request = static_cast<const unsigned char*>(RequestData);
    if (request != nullptr)
        call.requestData.assign(request, request + RequestSize);
    call.requestSize = RequestSize;
    call.optionsAreNull = RequestOptions == nullptr;
    if (RequestOptions != nullptr)
        std::memcpy(call.options, RequestOptions, sizeof call.options);
    call.replySize = ReplySize;
    call.timeout = Timeout;
    auto* reply = static_cast<unsigned char*>(ReplyBuffer);
    // Copied before the 0xee fill below overwrites what the caller left there.
    call.replyHeadOnEntry.assign(reply, reply + sizeof(ICMP_ECHO_REPLY));
    // Every byte of both buffers must be there.
    volatile unsigned char sink = 0;
    // The volatile sink keeps the compiler from dropping these reads.
    for (std::size_t i = 0; i < state.expectedRequestBuffer; ++i)
        sink = sink ^ request[i];
    for (std::size_t i = 0; i < state.expectedReplyBuffer; ++i)
        reply[i] = 0xee;
    // Recorded before the hook runs, so a hook that throws still leaves its call in the list, with
    // the reply all 0xee.
    state.calls.push_back(std::move(call));
    if (state.duringCall != nullptr)
        state.duringCall();
    // Read after the hook, which can therefore still change the answer.
    std::memcpy(reply, &state.record, sizeof state.record);
    SetLastError(state.lastError);
    return state.result;
}
