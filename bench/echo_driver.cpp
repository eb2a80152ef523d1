// The benchmark's echo driver: loads the echo library as the program does ("icmp.dll"
// through LoadLibraryA), opens one handle and sends echoes on a fixed schedule.
//
//     bench-echo --count N [--interval MS] [--size BYTES] [--timeout MS] [--target A.B.C.D]
//                [--quiet]
//
// Each echo is sent at start + index * interval (0: as soon as the previous one returned), as
// ping -i does. Prints "index status rtt" per echo (status 0 is a reply; rtt in whole
// milliseconds as the library reports it), or with --quiet only the summary line
// "sent N received M". Exits 1 when the library cannot be loaded or opened.
#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "icmpapi.h"
#include "windows.h"

namespace {

struct Settings {
    long count = 10;
    long intervalMs = 1000;
    long size = 56;
    long timeoutMs = 2000;
    std::string target = "127.0.0.1";
    bool quiet = false;
};

bool parse(int argc, char** argv, Settings& settings) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--quiet") {
            settings.quiet = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];
        if (option == "--count")
            settings.count = std::stol(value);
        else if (option == "--interval")
            settings.intervalMs = std::stol(value);
        else if (option == "--size")
            settings.size = std::stol(value);
        else if (option == "--timeout")
            settings.timeoutMs = std::stol(value);
        else if (option == "--target")
            settings.target = value;
        else
            return false;
    }
    return settings.count >= 0 && settings.intervalMs >= 0 && settings.size >= 0 &&
           settings.size <= 65507 && settings.timeoutMs > 0;
}

template <typename Function>
Function entry(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    try {
        if (!parse(argc, argv, settings)) {
            std::fprintf(stderr, "usage: bench-echo --count N [--interval MS] [--size BYTES] "
                                 "[--timeout MS] [--target A.B.C.D] [--quiet]\n");
            return 2;
        }
    } catch (const std::exception&) {
        std::fprintf(stderr, "bench-echo: numbers expected\n");
        return 2;
    }

    const HMODULE module = LoadLibraryA("icmp.dll");
    if (module == nullptr) {
        std::fprintf(stderr, "bench-echo: icmp.dll not found beside the driver\n");
        return 1;
    }
    const auto create = entry<PFN_IcmpCreateFile>(module, "IcmpCreateFile");
    const auto close = entry<PFN_IcmpCloseHandle>(module, "IcmpCloseHandle");
    const auto send = entry<PFN_IcmpSendEcho>(module, "IcmpSendEcho");
    if (!create || !close || !send) {
        std::fprintf(stderr, "bench-echo: icmp.dll lacks its entry points\n");
        return 1;
    }
    const HANDLE handle = create();
    if (handle == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "bench-echo: IcmpCreateFile failed (%lu)\n",
                     static_cast<unsigned long>(GetLastError()));
        return 1;
    }

    // The program's own payload pattern does not matter to the library's cost; the request
    // is the same for every echo, as the monitor's is.
    std::vector<unsigned char> request(static_cast<std::size_t>(settings.size));
    for (std::size_t i = 0; i < request.size(); ++i)
        request[i] = static_cast<unsigned char>('a' + i % 23);
    std::vector<unsigned char> reply(sizeof(ICMP_ECHO_REPLY) + request.size() + 8 + 64);
    IP_OPTION_INFORMATION options{64, 0, 0, 0, 0};
    const IPAddr destination = inet_addr(settings.target.c_str());

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    long received = 0;
    for (long index = 0; index < settings.count; ++index) {
        std::this_thread::sleep_until(start +
                                      std::chrono::milliseconds(settings.intervalMs) * index);
        const DWORD replies = send(
            handle, destination, request.data(), static_cast<WORD>(request.size()), &options,
            reply.data(), static_cast<DWORD>(reply.size()), static_cast<DWORD>(settings.timeoutMs));
        ICMP_ECHO_REPLY record{};
        std::memcpy(&record, reply.data(), sizeof record);
        const unsigned long status =
            replies > 0 ? static_cast<unsigned long>(record.Status) : GetLastError();
        if (replies > 0 && record.Status == IP_SUCCESS)
            ++received;
        if (!settings.quiet)
            std::printf("%ld %lu %lu\n", index, status,
                        replies > 0 ? static_cast<unsigned long>(record.RoundTripTime) : 0ul);
    }
    std::printf("sent %ld received %ld\n", settings.count, received);
    close(handle);
    FreeLibrary(module);
    return 0;
}
