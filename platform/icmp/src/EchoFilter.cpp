#include "EchoFilter.h"

#include <cerrno>
#include <ctime>

#include <linux/icmp.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include "EchoPacket.h"

namespace icmp {
namespace {

constexpr std::uint32_t kKeepWhole = 0xffffffff; // the most bytes to keep: all of them
constexpr std::uint32_t kDrop = 0;
constexpr std::uint32_t kProtocolIcmp = 1;

sock_filter statement(std::uint16_t code, std::uint32_t k) {
    return BPF_STMT(code, k);
}

// Where the program's parts begin, so that jumps name their targets.
constexpr std::uint8_t kEchoReplyPart = 8;
constexpr std::uint8_t kErrorPart = 10;
constexpr std::uint8_t kKeep = 21;
constexpr std::uint8_t kDiscard = 22;

// A jump at instruction `at` to `ifEqual` or `otherwise`; classic BPF counts its offsets from
// the instruction after the jump.
sock_filter jumpIfEqual(std::uint8_t at, std::uint32_t k, std::uint8_t ifEqual,
                        std::uint8_t otherwise) {
    return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, k, static_cast<std::uint8_t>(ifEqual - at - 1),
                    static_cast<std::uint8_t>(otherwise - at - 1));
}

} // namespace

std::vector<sock_filter> rawEchoFilter(std::uint16_t identifier) {
    // X holds the offset of the ICMP message, the IP header's length, and later that of the
    // quoted datagram's ICMP message less 8.
    return {
        /* 0 */ statement(BPF_LDX | BPF_B | BPF_MSH, 0),
        /* 1 */ statement(BPF_LD | BPF_B | BPF_IND, 0), // type
        /* 2 */ jumpIfEqual(2, kTypeEchoReply, kEchoReplyPart, 3),
        /* 3 */ jumpIfEqual(3, kTypeDestinationUnreachable, kErrorPart, 4),
        /* 4 */ jumpIfEqual(4, kTypeSourceQuench, kErrorPart, 5),
        /* 5 */ jumpIfEqual(5, kTypeTimeExceeded, kErrorPart, 6),
        /* 6 */ jumpIfEqual(6, kTypeParameterProblem, kErrorPart, 7),
        /* 7 */ statement(BPF_RET | BPF_K, kDrop),
        // An echo reply: its identifier.
        /* 8 */ statement(BPF_LD | BPF_H | BPF_IND, 4),
        /* 9 */ jumpIfEqual(9, identifier, kKeep, kDiscard),
        // An error: the datagram it quotes after its 8-byte header must carry ICMP...
        /* 10 */ statement(BPF_LD | BPF_B | BPF_IND, kEchoHeaderSize + 9),
        /* 11 */ jumpIfEqual(11, kProtocolIcmp, 12, kDiscard),
        // ...and be an echo request of this identifier, after the quoted IP header.
        /* 12 */ statement(BPF_LD | BPF_B | BPF_IND, kEchoHeaderSize),
        /* 13 */ statement(BPF_ALU | BPF_AND | BPF_K, 0x0f),
        /* 14 */ statement(BPF_ALU | BPF_LSH | BPF_K, 2),
        /* 15 */ statement(BPF_ALU | BPF_ADD | BPF_X, 0),
        /* 16 */ statement(BPF_MISC | BPF_TAX, 0),
        /* 17 */ statement(BPF_LD | BPF_B | BPF_IND, kEchoHeaderSize),
        /* 18 */ jumpIfEqual(18, kTypeEchoRequest, 19, kDiscard),
        /* 19 */ statement(BPF_LD | BPF_H | BPF_IND, kEchoHeaderSize + 4),
        /* 20 */ jumpIfEqual(20, identifier, kKeep, kDiscard),
        /* kKeep */ statement(BPF_RET | BPF_K, kKeepWhole),
        /* kDiscard */ statement(BPF_RET | BPF_K, kDrop),
    };
}

std::uint16_t randomEchoIdentifier() {
    std::uint16_t identifier = 0;
    if (getrandom(&identifier, sizeof identifier, GRND_NONBLOCK) != sizeof identifier)
        identifier = static_cast<std::uint16_t>(getpid() ^ std::time(nullptr));
    return identifier;
}

bool restrictToEchoes(int fd, std::uint16_t identifier) {
    icmp_filter types{};
    types.data =
        ~((1u << kTypeEchoReply) | (1u << kTypeDestinationUnreachable) | (1u << kTypeSourceQuench) |
          (1u << kTypeTimeExceeded) | (1u << kTypeParameterProblem));
    std::vector<sock_filter> program = rawEchoFilter(identifier);
    const sock_fprog attached{static_cast<unsigned short>(program.size()), program.data()};
    const int on = 1;
    if (setsockopt(fd, SOL_RAW, ICMP_FILTER, &types, sizeof types) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &attached, sizeof attached) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_LOCK_FILTER, &on, sizeof on) != 0)
        return false;
    // Between socket() and the filter the kernel queued every ICMP datagram the host received,
    // other programs' replies among them. Nothing new gets past the filter but what answers
    // this identifier, so the emptying ends (bounded all the same, against forged replies
    // arriving as fast as they are read). A receive with no room takes a whole datagram.
    constexpr int kMostEmptied = 1 << 16;
    for (int i = 0; i < kMostEmptied; ++i) {
        if (recv(fd, nullptr, 0, MSG_DONTWAIT | MSG_TRUNC) < 0 && errno != EINTR)
            break;
    }
    return true;
}

} // namespace icmp
