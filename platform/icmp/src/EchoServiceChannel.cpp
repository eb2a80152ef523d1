/*
 * Hands a message's two parts to the kernel in a single call, and copies an echo's result field by
 * field between the library's form and the wire's.
 */
#include "EchoServiceChannel.h"

#include <cerrno>

#include <sys/socket.h>

namespace icmp {

bool sendMessage(int channel, Bytes header, Bytes body) {
    // sendmsg only reads these buffers; the casts are there because iovec has no const form.
    iovec parts[2] = {{const_cast<std::byte*>(header.data()), header.size()},
                      {const_cast<std::byte*>(body.data()), body.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = body.empty() ? 1 : 2;
    ssize_t sent;
    while ((sent = sendmsg(channel, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    // A failed send leaves -1, which equals no sum of sizes, so it gives false too.
    return sent == static_cast<ssize_t>(header.size() + body.size());
}

ServiceAnswer answerFor(const EchoOutcome& outcome) {
    ServiceAnswer answer;
    answer.status = outcome.status;
    answer.address = outcome.from;
    answer.roundTripTime = outcome.roundTripTime;
    answer.ttl = outcome.ttl;
    answer.tos = outcome.tos;
    answer.flags = outcome.flags;
    // decodeAnswer refuses data beside a non-zero status.
    if (outcome.status == IP_SUCCESS)
        answer.data = outcome.data;
    return answer;
}

EchoOutcome outcomeOf(const ServiceAnswer& answer) {
    EchoOutcome outcome;
    outcome.status = answer.status;
    outcome.from = answer.address;
    outcome.roundTripTime = answer.roundTripTime;
    outcome.ttl = answer.ttl;
    outcome.tos = answer.tos;
    outcome.flags = answer.flags;
    outcome.data = answer.data;
    return outcome;
}

} // namespace icmp
