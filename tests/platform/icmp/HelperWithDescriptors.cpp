// Stands in for the helper and greets "ready" with two descriptors attached (the ends of a
// socket pair of its own), which no message of the helper's ever carries; then waits for the
// pair to close, as the helper does.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "EchoServiceProtocol.h"

int main() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 1;
    auto greeting = icmp::encodeGreeting(0);
    iovec data{greeting.data(), greeting.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof pair)]{};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof pair);
    std::memcpy(CMSG_DATA(rights), pair, sizeof pair);
    if (sendmsg(icmp::kEchoServiceChannelFd, &message, 0) != static_cast<ssize_t>(greeting.size()))
        return 1;
    char request[16];
    while (read(icmp::kEchoServiceChannelFd, request, sizeof request) > 0) {
    }
    return 0;
}
