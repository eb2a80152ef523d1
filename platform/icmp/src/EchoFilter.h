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

// A fresh echo identifier for a raw socket.
std::uint16_t randomEchoIdentifier();

// Restricts a raw ICMP socket to echoes of `identifier`: ICMP_FILTER on the types an echo is
// answered with, then the program above, locked, so that whoever holds the socket later can
// neither detach nor replace it and reads nothing of other programs' ICMP traffic; then
// empties the queue of what came before the filter. False with errno set when the kernel
// refuses a step.
bool restrictToEchoes(int fd, std::uint16_t identifier);

} // namespace icmp
