// Loads the echo library from its own folder as a program does, sends three echoes to
// loopback, and prints how many were answered, its own capability sets and those of its
// children once the handle is made (the helper), whether a child is left unreaped and how many
// sockets it holds once the handle is made. With "--open-descriptor" it first opens one
// without close-on-exec, as careless code in a program may; with "--echo SIZE:TIMEOUT" it
// sends those echoes instead and prints each one's figures. The privilege tests run a copy of
// it as an unprivileged user.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ProcessDescriptor.h"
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

// The capability sets of this process's children (the library's helper, once it greeted),
// and whether any of their descriptors could be copied out of them.
void printHelperCapabilities() {
    std::ifstream children("/proc/self/task/" + std::to_string(gettid()) + "/children");
    for (std::string pid; children >> pid;) {
        std::ifstream status("/proc/" + pid + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("CapEff:") || line.starts_with("CapPrm:"))
                std::printf("helper %s\n", line.c_str());
        const int process = icmp::OpenProcessDescriptor(std::stoi(pid));
        int taken = 0;
        for (int fd = 0; process >= 0 && fd < 64; ++fd) {
            const int copy = icmp::CopyDescriptorOfProcess(process, fd);
            if (copy >= 0) {
                ++taken;
                ::close(copy);
            }
        }
        // -1: not even a pidfd of it.
        std::printf("helper descriptors taken %d\n", process >= 0 ? taken : -1);
        if (process >= 0)
            ::close(process);
    }
}

void printChildren(const char* when = "") {
    const bool none = waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
    std::printf("%s%s", when, none ? "no children left\n" : "a child is left\n");
}

// Sockets this process holds: the library's own, or any it received and kept.
void printOpenSockets() {
    int sockets = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        struct stat status {};
        if (fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode))
            ++sockets;
    }
    std::printf("open sockets %d\n", sockets);
}

} // namespace

int main(int argc, char** argv) {
    printCapabilities();
    if (argc > 1 && std::string(argv[1]) == "--open-descriptor")
        dup2(open("/dev/null", O_RDONLY), 9);
    const HMODULE module = LoadLibraryA("icmp.dll");
    if (module == nullptr) {
        std::printf("no echo library, error %lu\n", static_cast<unsigned long>(GetLastError()));
        return 3;
    }
    const auto create = entry<PFN_IcmpCreateFile>(module, "IcmpCreateFile");
    const auto send = entry<PFN_IcmpSendEcho>(module, "IcmpSendEcho");
    const auto close = entry<PFN_IcmpCloseHandle>(module, "IcmpCloseHandle");
    const HANDLE handle = create();
    printHelperCapabilities();
    printChildren();
    printOpenSockets();
    if (handle == INVALID_HANDLE_VALUE) {
        std::printf("no handle, error %lu\n", static_cast<unsigned long>(GetLastError()));
        return 2;
    }
    // "--echo SIZE:TIMEOUT" (repeated) sends those echoes instead and prints each one's
    // figures: "echo I result R status S from A rtt T size D ttl L data same|different".
    std::vector<std::pair<unsigned long, unsigned long>> echoes;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--echo") {
            const std::string sizeAndTimeout = argv[++i];
            echoes.emplace_back(std::stoul(sizeAndTimeout),
                                std::stoul(sizeAndTimeout.substr(sizeAndTimeout.find(':') + 1)));
        }
    }
    const bool table = !echoes.empty();
    if (!table)
        echoes.assign(3, {56, 2000});
    int answered = 0;
    for (std::size_t i = 0; i < echoes.size(); ++i) {
        const auto [size, timeout] = echoes[i];
        std::vector<unsigned char> payload(size);
        for (std::size_t j = 0; j < size; ++j)
            payload[j] = static_cast<unsigned char>(j * 7 + i);
        std::vector<unsigned char> reply(sizeof(ICMP_ECHO_REPLY) + size + 8);
        const DWORD result =
            send(handle, inet_addr("127.0.0.1"), payload.data(), static_cast<WORD>(size), nullptr,
                 reply.data(), static_cast<DWORD>(reply.size()), timeout);
        answered += result == 1 ? 1 : 0;
        if (!table)
            continue;
        ICMP_ECHO_REPLY record;
        std::memcpy(&record, reply.data(), sizeof record);
        const bool same = result == 1 && record.DataSize == size &&
                          std::equal(payload.begin(), payload.end(), reply.begin() + record.Data);
        in_addr from{record.Address};
        std::printf("echo %zu result %lu status %lu from %s rtt %lu size %u ttl %u data %s\n", i,
                    static_cast<unsigned long>(result), static_cast<unsigned long>(record.Status),
                    inet_ntoa(from), static_cast<unsigned long>(record.RoundTripTime),
                    record.DataSize, record.Options.Ttl, same ? "same" : "different");
    }
    std::printf("answered %d\n", answered);
    close(handle);
    printChildren("closed: ");
    FreeLibrary(module);
    return answered == static_cast<int>(echoes.size()) ? 0 : 1;
}
