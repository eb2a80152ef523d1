#pragma once

// One measurement run: a pinger sending echoes in a network namespace of its own to the
// project's responder, with a capture of the true times and background traffic where asked.
// Runs of one step go side by side, each in its own namespace, so that every pinger meets
// the same load on the machine at the same moment.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Process.h"

namespace bench {

// OursHelper: the echo library run as an unprivileged user where only raw sockets work, so
// that its capable helper does the echoes.
enum class Tool { OursDatagram, OursRaw, OursHelper, Ping, Fping };
inline constexpr std::array<Tool, 5> kTools = {Tool::OursDatagram, Tool::OursRaw, Tool::OursHelper,
                                               Tool::Ping, Tool::Fping};
std::string toolName(Tool tool);

struct Echoes {
    long count = 10;
    long intervalMs = 1000; // 0: back-to-back
    long size = 56;
    bool quiet = false; // only the totals: no per-echo output to pay for
};

struct RunPlan {
    Tool tool = Tool::OursDatagram;
    Echoes echoes;
    long responderDelayMs = 0;
    long decoys = 0;
    bool capture = false;     // true round-trip times from the packets on loopback
    long backgroundSize = -1; // payload of another pinger's 100 echoes/s; -1: none
    std::string name;         // for the run's files
};

struct RunResult {
    RunPlan plan;
    long sent = 0;
    long received = 0;
    std::vector<std::optional<double>> reported; // per echo, ms; nothing when not answered
    std::vector<std::optional<double>> truth;    // per echo, ms, from the capture
    long captureDrops = 0;
    Usage usage;
};

struct Paths {
    std::string bin; // the benchmark's build: the driver, the responder, the program
    // Root's copy of the driver, the echo library and the helper, the helper holding
    // cap_net_raw (scripts/bench makes it with scripts/lib/capable-copy): the helper's column.
    std::string helperBin;
    std::string runs; // the runs' output files
};

std::vector<RunResult> runTogether(const std::vector<RunPlan>& plans, const Paths& paths);

// Throws std::runtime_error unless the helper's column has its capable helper.
void requireCapableHelper(const Paths& paths);

} // namespace bench
