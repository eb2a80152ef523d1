// What the echo library and its raw-socket helper program agree on.
#pragma once

#include <cstdint>

namespace icmp {

// The helper finds its end of the socket pair at this descriptor.
inline constexpr int kRawSocketChannelFd = 3;

// The helper's one message: 0 with the raw socket attached (SCM_RIGHTS), or the errno with
// which opening or restricting it failed. The socket comes restricted to echoes of
// `identifier`, its filter locked: a user who runs the helper directly gets no view of other
// programs' ICMP traffic.
struct RawSocketReply {
    int error;
    std::uint16_t identifier;
    std::uint16_t unused = 0; // no padding of unknown bytes goes over the pair
};

} // namespace icmp
