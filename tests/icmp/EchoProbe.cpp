// Loads the echo library from its own folder as a program does, sends three echoes to
// loopback, and prints how many were answered and its own capability sets. The privilege
// tests run a copy of it as an unprivileged user.
#include <arpa/inet.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "icmpapi.h"
#include "windows.h"

namespace {

template <typename Function>
Function entry(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

void printCapabilities() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("CapEff:") || line.starts_with("CapPrm:"))
            std::printf("%s\n", line.c_str());
}

} // namespace

int main() {
    printCapabilities();
    const HMODULE module = LoadLibraryA("icmp.dll");
    if (module == nullptr) {
        std::printf("no echo library, error %lu\n", static_cast<unsigned long>(GetLastError()));
        return 3;
    }
    const auto create = entry<PFN_IcmpCreateFile>(module, "IcmpCreateFile");
    const auto send = entry<PFN_IcmpSendEcho>(module, "IcmpSendEcho");
    const auto close = entry<PFN_IcmpCloseHandle>(module, "IcmpCloseHandle");
    const HANDLE handle = create();
    if (handle == INVALID_HANDLE_VALUE) {
        std::printf("no handle, error %lu\n", static_cast<unsigned long>(GetLastError()));
        return 2;
    }
    int answered = 0;
    for (int i = 0; i < 3; ++i) {
        char payload[56] = "pingmon";
        char reply[sizeof(ICMP_ECHO_REPLY) + sizeof payload + 8];
        if (send(handle, inet_addr("127.0.0.1"), payload, sizeof payload, nullptr, reply,
                 sizeof reply, 2000) == 1)
            ++answered;
    }
    std::printf("answered %d\n", answered);
    close(handle);
    FreeLibrary(module);
    return answered == 3 ? 0 : 1;
}
