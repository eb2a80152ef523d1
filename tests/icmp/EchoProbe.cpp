// Loads the echo library from its own folder as a program does, sends three echoes to
// loopback, and prints how many were answered, its own capability sets and those of its
// children once the handle is made (the helper), whether a child is left unreaped and how many
// sockets it holds once the handle is made. With
// "--open-descriptor" it first opens one without close-on-exec, as careless code in a program
// may. The privilege tests run a copy of it as an unprivileged user.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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

// The capability sets of this process's children (the library's helper, once it greeted).
void printHelperCapabilities() {
    std::ifstream children("/proc/self/task/" + std::to_string(gettid()) + "/children");
    for (std::string pid; children >> pid;) {
        std::ifstream status("/proc/" + pid + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("CapEff:") || line.starts_with("CapPrm:"))
                std::printf("helper %s\n", line.c_str());
    }
}

void printChildren() {
    const bool none = waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
    std::printf(none ? "no children left\n" : "a child is left\n");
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
