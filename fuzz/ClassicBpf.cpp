/*
 * Copies a socket filter program into libpcap's instruction type, field by field, then has libpcap
 * check it or run it over a packet.
 */
#include "ClassicBpf.h"

#include <sys/types.h> // the BSD integer names pcap/bpf.h uses

#include <pcap/bpf.h>

namespace fuzzing {
namespace {

std::vector<bpf_insn> asPcapProgram(const std::vector<sock_filter>& program) {
    std::vector<bpf_insn> instructions;
    for (const sock_filter& op : program)
        instructions.push_back({op.code, op.jt, op.jf, op.k});
    return instructions;
}

} // namespace

bool isValidClassicBpf(const std::vector<sock_filter>& program) {
    const std::vector<bpf_insn> instructions = asPcapProgram(program);
    return bpf_validate(instructions.data(), static_cast<int>(instructions.size())) != 0;
}

std::uint32_t runClassicBpf(const std::vector<sock_filter>& program,
                            std::span<const std::byte> packet) {
    // bpf_filter is given no instruction count, so only a return ends the run.
    const std::vector<bpf_insn> instructions = asPcapProgram(program);
    const auto size = static_cast<u_int>(packet.size());
    // Size is passed as both wire length and captured length: the packet counts as whole, not
    // truncated.
    return bpf_filter(instructions.data(), reinterpret_cast<const u_char*>(packet.data()), size,
                      size);
}

} // namespace fuzzing
