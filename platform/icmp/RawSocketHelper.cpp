// icmp-raw-socket: opens one raw ICMP socket and hands it over to the echo library that
// started it, through the socket pair end it finds at a fixed descriptor. This is the only
// file of the program that may hold cap_net_raw, so it does as little as it can: it takes no
// arguments, reads no input and no environment, needs nothing beyond the C library, and exits.
#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EchoFilter.h"
#include "RawSocketChannel.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitNoChannel = 3;
constexpr int kExitNotDelivered = 4;

void complain(const char* why) {
    const char prefix[] = "icmp-raw-socket: ";
    (void)!write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!write(STDERR_FILENO, why, std::strlen(why));
    (void)!write(STDERR_FILENO, "\n", 1);
}

bool isUnixSocket(int fd) {
    struct stat status {};
    int domain = 0;
    socklen_t length = sizeof domain;
    return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode) &&
           getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_UNIX;
}

bool deliver(int channel, int error, std::uint16_t identifier, int socketFd) {
    icmp::RawSocketReply reply{error, identifier};
    iovec data{&reply, sizeof reply};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (socketFd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&message);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &socketFd, sizeof socketFd);
    }
    ssize_t sent;
    while ((sent = sendmsg(channel, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent == static_cast<ssize_t>(sizeof reply);
}

} // namespace

int main(int argc, char**) {
    if (argc != 1) {
        complain("takes no arguments; the echo library starts it");
        return kExitUsage;
    }
    if (!isUnixSocket(icmp::kRawSocketChannelFd)) {
        complain("its socket pair end is missing; the echo library starts it");
        return kExitNoChannel;
    }
    const int raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    const std::uint16_t identifier = icmp::randomEchoIdentifier();
    // A socket that cannot be restricted is never handed over.
    const int error = raw < 0 ? errno : icmp::restrictToEchoes(raw, identifier) ? 0 : errno;
    return deliver(icmp::kRawSocketChannelFd, error, identifier, error == 0 ? raw : -1)
               ? 0
               : kExitNotDelivered;
}
