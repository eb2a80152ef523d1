// What the echo library and its raw-socket helper program agree on.
#pragma once

namespace icmp {

// The helper finds its end of the socket pair at this descriptor.
inline constexpr int kRawSocketChannelFd = 3;

// The helper's one message: 0 with the raw socket attached (SCM_RIGHTS), or the errno with
// which opening it failed.
struct RawSocketReply {
    int error;
};

} // namespace icmp
