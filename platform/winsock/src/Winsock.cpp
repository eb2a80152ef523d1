// The sockets calls: start-up, the last error, dotted address text and the blocking lookup.
// The asynchronous lookups are in AsyncLookups.cpp.
#include "winsock.h"

#include "AsyncLookups.h"
#include "DottedAddress.h"
#include "HostEntryPacking.h"
#include "Resolver.h"

#include <cstring>
#include <vector>

namespace {

constexpr WORD offeredVersion = MAKEWORD(1, 1);
// What a start-up reports as the limits; nothing here enforces them.
constexpr unsigned short reportedMaxSockets = 32767;
constexpr unsigned short reportedMaxDatagram = 65467; // 65535 less the IP and UDP headers

void copyText(char* destination, std::size_t capacity, const char* text) {
    std::strncpy(destination, text, capacity - 1);
    destination[capacity - 1] = '\0';
}

} // namespace

int WINAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    const unsigned major = wVersionRequested & 0xff;
    const unsigned minor = wVersionRequested >> 8;
    if (major < 1 || (major == 1 && minor < 1)) {
        WSASetLastError(WSAVERNOTSUPPORTED);
        return WSAVERNOTSUPPORTED;
    }
    if (lpWSAData == nullptr) {
        WSASetLastError(WSAEFAULT);
        return WSAEFAULT;
    }
    // A higher version asked for gets 1.1, the one offered; the caller checks wVersion.
    *lpWSAData = WSADATA{};
    lpWSAData->wVersion = offeredVersion;
    lpWSAData->wHighVersion = offeredVersion;
    copyText(lpWSAData->szDescription, sizeof lpWSAData->szDescription,
             "Sockets 1.1 over the Linux resolver");
    copyText(lpWSAData->szSystemStatus, sizeof lpWSAData->szSystemStatus, "Running");
    lpWSAData->iMaxSockets = reportedMaxSockets;
    lpWSAData->iMaxUdpDg = reportedMaxDatagram;
    lpWSAData->lpVendorInfo = nullptr;
    winsock::addSocketsUse();
    return 0;
}

int WINAPI WSACleanup(void) {
    if (!winsock::removeSocketsUse()) {
        WSASetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    return 0;
}

int WINAPI WSAGetLastError(void) {
    return static_cast<int>(GetLastError());
}

void WINAPI WSASetLastError(int iError) {
    SetLastError(static_cast<DWORD>(iError));
}

u_long WINAPI inet_addr(const char* cp) {
    return winsock::parseDottedAddress(cp);
}

char* WINAPI inet_ntoa(struct in_addr in) {
    thread_local winsock::DottedText text{};
    text = winsock::formatDottedAddress(in.s_addr);
    return text.data();
}

struct hostent* WINAPI gethostbyname(const char* name) {
    if (!winsock::socketsInUse()) {
        WSASetLastError(WSANOTINITIALISED);
        return nullptr;
    }
    // A null name is a bad pointer, not a name that was not found.
    if (name == nullptr) {
        WSASetLastError(WSAEFAULT);
        return nullptr;
    }
    winsock::HostRecord record;
    if (const int error = winsock::resolveHost(name, record); error != 0) {
        WSASetLastError(error);
        return nullptr;
    }
    // Grows to the largest entry the thread has had; new[] storage suits the entry's alignment.
    thread_local std::vector<char> entryStorage;
    const std::size_t needed = winsock::packedHostEntrySize(record);
    if (entryStorage.size() < needed) {
        entryStorage.resize(needed);
    }
    winsock::packHostEntry(record, entryStorage.data(), entryStorage.size());
    return reinterpret_cast<hostent*>(entryStorage.data());
}
