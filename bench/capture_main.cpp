// The benchmark's reference clock: records when each ICMP echo request and reply passed
// loopback in the current network namespace, stamped by the kernel, so that a pinger's
// reported round-trip time can be set against the time its packets really took.
//
//     bench-capture OUTPUT.csv
//
// Prints "ready" once it listens; on SIGINT or SIGTERM writes one line per echo packet,
// "nanoseconds,type,identifier,sequence,source,length", and a last line "# dropped N" with
// the packets the kernel could not queue for it.
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

struct Seen {
    std::int64_t nanoseconds;
    std::uint8_t type;
    std::uint16_t identifier, sequence;
    std::uint32_t source; // network order
    std::uint16_t length; // IP total length
};

constexpr int kQueueBytes = 64 << 20;   // a burst of a thousand decoys per echo fits
constexpr std::size_t kSnapLength = 64; // the IP header (with options) and the ICMP header

std::uint16_t bigEndian16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-capture OUTPUT.csv\n");
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stop = signalfd(-1, &stopSignals, SFD_CLOEXEC);

    // Bound to IPv4 rather than every protocol, a packet socket on loopback sees each packet
    // once, as it is received.
    const int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (fd < 0 || stop < 0) {
        std::perror("bench-capture: socket (needs CAP_NET_RAW)");
        return 1;
    }
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kQueueBytes, sizeof kQueueBytes) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kQueueBytes, sizeof kQueueBytes);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_IP);
    address.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("bench-capture: bind to lo");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<Seen> seen;
    seen.reserve(1 << 20);
    unsigned char packet[kSnapLength];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    pollfd watched[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0)
            continue;
        if (watched[1].revents != 0)
            break;
        for (;;) {
            iovec buffer{packet, sizeof packet};
            msghdr message{};
            message.msg_iov = &buffer;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t got = recvmsg(fd, &message, MSG_DONTWAIT);
            if (got < 0)
                break;
            timespec stamp{};
            clock_gettime(CLOCK_REALTIME, &stamp);
            for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
                 header = CMSG_NXTHDR(&message, header))
                if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS)
                    stamp = *reinterpret_cast<const timespec*>(CMSG_DATA(header));
            if (got < 20 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_ICMP)
                continue;
            const std::size_t headerLength = (packet[0] & 0x0f) * 4u;
            if (static_cast<std::size_t>(got) < headerLength + 8)
                continue;
            const unsigned char* icmp = packet + headerLength;
            if (icmp[0] != 0 && icmp[0] != 8)
                continue;
            std::uint32_t source;
            __builtin_memcpy(&source, packet + 12, 4);
            seen.push_back({std::int64_t{stamp.tv_sec} * 1000000000 + stamp.tv_nsec, icmp[0],
                            bigEndian16(icmp + 4), bigEndian16(icmp + 6), source,
                            bigEndian16(packet + 2)});
        }
    }

    tpacket_stats statistics{};
    socklen_t size = sizeof statistics;
    getsockopt(fd, SOL_PACKET, PACKET_STATISTICS, &statistics, &size);
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror("bench-capture: output");
        return 1;
    }
    for (const Seen& packetSeen : seen) {
        char source[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &packetSeen.source, source, sizeof source);
        std::fprintf(out, "%lld,%u,%u,%u,%s,%u\n", static_cast<long long>(packetSeen.nanoseconds),
                     packetSeen.type, packetSeen.identifier, packetSeen.sequence, source,
                     packetSeen.length);
    }
    std::fprintf(out, "# dropped %u\n", statistics.tp_drops);
    std::fclose(out);
    return 0;
}
