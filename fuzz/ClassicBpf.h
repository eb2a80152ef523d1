// Classic BPF programs run by libpcap's own interpreter, which follows the kernel's rules for
// the instructions a socket filter uses (a load past the end drops the packet). Its header
// and the kernel's define the same names, so it lives in a unit of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <linux/filter.h>

namespace fuzzing {

// True when the program passes libpcap's checks: known instructions, jumps inside the program,
// a return at its end.
bool isValidClassicBpf(const std::vector<sock_filter>& program);

// The bytes the program keeps of the packet; 0 drops it. The program must be valid.
std::uint32_t runClassicBpf(const std::vector<sock_filter>& program,
                            std::span<const std::byte> packet);

} // namespace fuzzing
