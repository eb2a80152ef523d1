// Stands in for the raw-socket helper and answers "opened" with two descriptors (the ends of
// a socket pair of its own) where one raw socket is due.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "RawSocketChannel.h"

int main() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 1;
    icmp::RawSocketReply reply{0, 1};
    iovec data{&reply, sizeof reply};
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
    return sendmsg(icmp::kRawSocketChannelFd, &message, 0) == sizeof reply ? 0 : 1;
}
