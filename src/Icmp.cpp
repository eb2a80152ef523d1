#include "Icmp.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kReplyRecordSize = sizeof(ICMP_ECHO_REPLY);
// The most payload an echo call can carry: its request size is 16 bits wide.
constexpr std::size_t kLargestRequest = 0xffff;
// Beyond the echoed data a reply may carry an ICMP error's 8 bytes.
constexpr std::size_t kReplyErrorRoom = 8;

// The start of every echo's payload; longer payloads go on with spaces.
constexpr char kPayloadText[] = "ping monitor echo request payload 0123456789.";
static_assert(sizeof kPayloadText - 1 == 45);

template <typename Proc>
Proc EntryPoint(HMODULE library, const char* name) {
    // Through a plain function pointer type, as entry points of any signature are.
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

} // namespace

TICMP::TICMP() {
    try {
        WSADATA startup;
        if (WSAStartup(MAKEWORD(1, 1), &startup) != 0)
            throw TICMPException("Error initialising Winsock");
        IcmpLibrary = LoadLibraryA("icmp.dll");
        if (IcmpLibrary == nullptr)
            throw TICMPException("Unable to register icmp.dll");
        IcmpCreateFile = EntryPoint<IcmpCreateFileProc>(IcmpLibrary, "IcmpCreateFile");
        IcmpCloseHandle = EntryPoint<IcmpCloseHandleProc>(IcmpLibrary, "IcmpCloseHandle");
        IcmpSendEcho = EntryPoint<IcmpSendEchoProc>(IcmpLibrary, "IcmpSendEcho");
        if (IcmpCreateFile == nullptr || IcmpCloseHandle == nullptr || IcmpSendEcho == nullptr)
            throw TICMPException("Error loading dll functions");
        IcmpHandle = IcmpCreateFile();
        if (IcmpHandle == INVALID_HANDLE_VALUE)
            throw TICMPException("Unable to get ping handle");
    } catch (...) {
        Release();
        throw;
    }
}

TICMP::~TICMP() {
    Release();
}

// The destruction steps, also taken when construction fails part way; their results are
// ignored. Sockets are ended in every case, as each engine started its own use of them.
void TICMP::Release() noexcept {
    if (IcmpHandle != INVALID_HANDLE_VALUE)
        IcmpCloseHandle(IcmpHandle);
    if (IcmpLibrary != nullptr)
        FreeLibrary(IcmpLibrary);
    WSACleanup();
}

void TICMP::SetAddress(const String& value) {
    if (value == FAddress)
        return;
    FAddress = value;
    FResolved = false;
}

void TICMP::Resolve() {
    FTargetAddr = inet_addr(FAddress.c_str());
    if (FTargetAddr != INADDR_NONE) {
        FTargetHost = FAddress;
    } else {
        const hostent* host = gethostbyname(FAddress.c_str());
        if (host == nullptr) {
            FLastError = GetLastError();
            OnDisplay(this, "Unable to resolve " + FAddress);
            return;
        }
        std::memcpy(&FTargetAddr, host->h_addr_list[0], sizeof FTargetAddr);
        FTargetHost = host->h_name;
    }
    in_addr target;
    target.s_addr = FTargetAddr;
    FTargetIP = inet_ntoa(target);
    FResolved = true;
}

int TICMP::SendEcho() {
    int result = 0;
    FLastError = 0;
    if (!FResolved)
        Resolve();
    if (FTargetAddr == INADDR_NONE) {
        FLastError = IP_BAD_DESTINATION;
        OnDisplay(this, "Invalid host address");
        return 0;
    }

    // A negative size is treated as 0: an echo without payload, whose reply buffer is exactly
    // the 28-byte record that is cleared below.
    const std::size_t payloadLength = static_cast<std::size_t>(std::max(Size, 0));
    // The call sends the low 16 bits of the length; a larger Size sends no more, so the
    // buffers stop at what the largest request needs and what the largest reply to it fills
    // (the text then spaces, so the bytes sent are the same). Without payload there is no
    // request buffer at all.
    const std::size_t requestLength = std::min(payloadLength, kLargestRequest);
    const std::size_t replyLength =
        std::min(payloadLength, kLargestRequest + kReplyErrorRoom) + kReplyRecordSize;
    std::unique_ptr<char[]> request;
    if (requestLength > 0) {
        request = std::make_unique_for_overwrite<char[]>(requestLength);
        std::memset(request.get(), ' ', requestLength);
        std::memcpy(request.get(), kPayloadText, std::min<std::size_t>(requestLength, 45));
    }
    const auto reply = std::make_unique_for_overwrite<char[]>(replyLength);
    std::memset(reply.get(), 0, kReplyRecordSize);

    OnEchoRequest(this);

    IP_OPTION_INFORMATION options{};
    options.Ttl = static_cast<UCHAR>(TTL & 0xff);
    options.Tos = 0;
    options.Flags = static_cast<UCHAR>(Flags & 0xff);
    options.OptionsSize = 0;
    options.OptionsData = 0;

    result = static_cast<int>(IcmpSendEcho(
        IcmpHandle, FTargetAddr, request.get(), static_cast<WORD>(payloadLength & 0xffff), &options,
        reply.get(), static_cast<DWORD>(replyLength), static_cast<DWORD>(Timeout)));

    FLastError = GetLastError();
    std::memcpy(&FLastReply, reply.get(), kReplyRecordSize);
    // The library stores an ICMP error (unreachable, time exceeded ...) as a reply record with
    // the error as its status: that is no reply, and its status is the error.
    if (result > 0 && FLastReply.Status != IP_SUCCESS) {
        result = 0;
        FLastError = FLastReply.Status;
    }
    OnEchoReply(this, result);
    return result;
}
