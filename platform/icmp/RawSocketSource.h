// Where the echo library's raw ICMP sockets come from: this process opens one itself when it
// may; otherwise the helper program beside the library, the only file of the program that
// may hold cap_net_raw, opens one and hands it over. The descriptor is the same either way.
#pragma once

#include <cstdint>
#include <string>

namespace icmp {

// A raw ICMP socket (close-on-exec) restricted to echoes of `identifier` (restrictToEchoes),
// or -1 with errno set: EPERM or EACCES when neither this process nor the helper may open one.
int openRawIcmpSocket(std::uint16_t& identifier);

// The helper's path, beside the file this library was loaded from; empty when that is not
// known as an absolute path.
std::string rawSocketHelperPath();

} // namespace icmp
