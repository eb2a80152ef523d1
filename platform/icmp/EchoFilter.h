// The classic BPF program a raw ICMP socket runs on each datagram before queueing it.
#pragma once

#include <cstdint>
#include <vector>

#include <linux/filter.h>

namespace icmp {

// Lets through only what can answer an echo of this identifier: echo replies carrying it, and
// ICMP errors (destination unreachable, source quench, time exceeded, parameter problem) that
// quote an echo request carrying it. Everything else the host receives, other programs'
// replies above all, never takes room in the socket's queue. The program reads the datagram
// from its IP header on, as a raw socket receives it.
std::vector<sock_filter> rawEchoFilter(std::uint16_t identifier);

} // namespace icmp
