/*
 * Runs a batch of pingers side by side and turns their text output into comparable results. For
 * each plan runTogether sets up a namespace with a responder and, where asked, a capture and
 * background traffic; only when all of these are up does it start the pingers, with the command
 * lines from pingerArguments. Once every pinger has ended it stops the rest and hands each output
 * file to the reader for that tool, while readCapture works out the true times. Results keep the
 * order of the plans, and echo i has index i in both the reported and the true times.
 */
#include "Measure.h"

#include <signal.h>
#include <sys/xattr.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace bench {
namespace {

constexpr const char* kTarget = "127.0.0.1";
// Given to every tool, in its own unit, so that a late reply is judged by the same limit
// everywhere.
constexpr long kTimeoutMs = 2000;
// The background pinger gives no sign that it is ready, so the echoes wait this long for its
// traffic to flow.
constexpr auto kBackgroundSettling = std::chrono::milliseconds(500);

std::string text(long value) {
    return std::to_string(value);
}

// Gives each tool the same count, interval, size and timeout in its own options. What is chosen
// here also fixes the output format that readOurs, readPing and readFping expect.
std::vector<std::string> pingerArguments(const RunPlan& plan, const Paths& paths) {
    const Echoes& echoes = plan.echoes;
    switch (plan.tool) {
    case Tool::OursDatagram:
    case Tool::OursRaw:
    case Tool::OursHelper: {
        // The helper's column runs root's copy, whose helper beside the library is capable.
        const std::string& bin = plan.tool == Tool::OursHelper ? paths.helperBin : paths.bin;
        std::vector<std::string> argv = {
            bin + "/bench-echo",     "--count", text(echoes.count), "--interval",
            text(echoes.intervalMs), "--size",  text(echoes.size),  "--timeout",
            text(kTimeoutMs)};
        if (echoes.quiet)
            argv.push_back("--quiet");
        // As a user who may open no ICMP socket: its figures include the helper's CPU, which
        // the library reaps when the handle closes.
        if (plan.tool == Tool::OursHelper)
            argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534",
                                       "--clear-groups", "--inh-caps=-all"});
        return argv;
    }
    case Tool::Ping: {
        // -W is given in seconds, so the timeout of 2000 ms becomes 2; -n spares name lookups.
        std::vector<std::string> argv = {"ping", "-n",
                                         "-c",   text(echoes.count),
                                         "-s",   text(echoes.size),
                                         "-W",   text(kTimeoutMs / 1000)};
        if (echoes.intervalMs == 0) {
            argv.push_back("-f"); // the next echo when the reply is in
        } else {
            // ping takes its interval in seconds: 25 ms becomes "0.025".
            char interval[32];
            std::snprintf(interval, sizeof interval, "%.3f", echoes.intervalMs / 1000.0);
            argv.insert(argv.end(), {"-i", interval});
        }
        if (echoes.quiet)
            argv.push_back("-q");
        argv.push_back(kTarget);
        return argv;
    }
    case Tool::Fping:
        // fping has no wait-for-the-reply mode: back-to-back is -p 0 -i 0, sending at its own
        // pace. -i is the least gap between any two of its echoes (10 ms unless given).
        return {"fping",
                echoes.quiet ? "-c" : "-C",
                text(echoes.count),
                "-p",
                text(echoes.intervalMs),
                "-i",
                echoes.intervalMs == 0 ? "0" : "1",
                "-b",
                text(echoes.size),
                "-t",
                text(kTimeoutMs),
                "-q",
                kTarget};
    }
    return {};
}

// A file that cannot be opened gives no lines, so the readers then leave the result as it was.
std::vector<std::string> lines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> all;
    std::string line;
    while (std::getline(file, line))
        all.push_back(line);
    return all;
}

// Reads the driver's lines of index, status and time, and its line of totals. Only status 0 counts
// as answered; other echoes keep no value.
void readOurs(const std::string& out, RunResult& result) {
    for (const auto& line : lines(out)) {
        long index = 0, status = 0, rtt = 0, sent = 0, received = 0;
        // The totals are tried first; a line of three numbers cannot match them because it does
        // not start with "sent".
        if (std::sscanf(line.c_str(), "sent %ld received %ld", &sent, &received) == 2) {
            result.sent = sent;
            result.received = received;
        } else if (std::sscanf(line.c_str(), "%ld %ld %ld", &index, &status, &rtt) == 3 &&
                   index >= 0 && index < static_cast<long>(result.reported.size()) && status == 0) {
            result.reported[static_cast<std::size_t>(index)] = static_cast<double>(rtt);
        }
    }
}

// Takes the answers from standard output and the totals from the closing summary. With -q or -f
// there are no answer lines to use, and just the totals are filled in.
void readPing(const std::string& out, RunResult& result) {
    for (const auto& line : lines(out)) {
        long sent = 0, received = 0;
        if (std::sscanf(line.c_str(), "%ld packets transmitted, %ld received", &sent, &received) ==
            2) {
            result.sent = sent;
            result.received = received;
            continue;
        }
        const auto seqAt = line.find("icmp_seq=");
        const auto timeAt = line.find("time=");
        // A duplicate reply is not a second answer, and a line without a time, such as an error,
        // is none at all.
        if (seqAt == std::string::npos || timeAt == std::string::npos ||
            line.find("DUP!") != std::string::npos)
            continue;
        // ping counts from 1 and the results from 0: "icmp_seq=3 ttl=64 time=5.12 ms" sets entry 2
        // to 5.12. The 9 and the 5 below are the lengths of "icmp_seq=" and "time=".
        const long index = std::atol(line.c_str() + seqAt + 9) - 1;
        if (index >= 0 && index < static_cast<long>(result.reported.size()) &&
            !result.reported[static_cast<std::size_t>(index)])
            result.reported[static_cast<std::size_t>(index)] = std::atof(line.c_str() + timeAt + 5);
    }
}

// fping writes its summary to standard error: totals with -c, and one word per echo with -C. Both
// follow the target's name and " : ".
void readFping(const std::string& err, RunResult& result) {
    for (const auto& line : lines(err)) {
        const auto colon = line.find(" : ");
        if (colon == std::string::npos)
            continue;
        const std::string rest = line.substr(colon + 3);
        long sent = 0, received = 0;
        // The doubled percent sign matches a single one in the text. This form is tried first,
        // since its words would otherwise be counted as echoes below.
        if (std::sscanf(rest.c_str(), "xmt/rcv/%%loss = %ld/%ld", &sent, &received) == 2) {
            result.sent = sent;
            result.received = received;
            continue;
        }
        // The -C form has no totals, so they are counted here: "5.1 - 5.3" gives 3 sent and 2
        // received, with entry 1 left empty.
        std::istringstream words(rest);
        std::string word;
        std::size_t index = 0;
        result.sent = 0;
        result.received = 0;
        while (words >> word) {
            ++result.sent;
            if (word != "-") {
                ++result.received;
                if (index < result.reported.size())
                    result.reported[index] = std::atof(word.c_str());
            }
            // Moves on for a lost echo too, or later times would be credited to earlier echoes.
            ++index;
        }
    }
}

// The true round-trip time of the i-th echo request seen: until the last reply that carries
// its identifier and sequence, comes from its destination and is as long as it (decoys come
// first, the real answer after the responder's delay).
void readCapture(const std::string& path, RunResult& result) {
    struct Request {
        long long at;
        unsigned length;
    };
    using Key = std::pair<unsigned, unsigned>;
    // The map sorts by identifier and sequence, so the order in which requests were seen is kept
    // apart. It supplies the echo index, which is why a capture should not run beside a background
    // pinger: its requests would take up indices too.
    std::vector<Key> order;
    std::map<Key, Request> requests;
    std::map<Key, long long> lastAnswer;
    for (const auto& line : lines(path)) {
        if (line.rfind("# dropped ", 0) == 0) {
            result.captureDrops = std::atol(line.c_str() + 10);
            continue;
        }
        long long at = 0;
        unsigned type = 0, identifier = 0, sequence = 0, length = 0;
        char source[32] = {};
        // All six fields must be read; other lines, such as a heading, are passed over. The width
        // of 31 leaves room for the terminating zero in source.
        if (std::sscanf(line.c_str(), "%lld,%u,%u,%u,%31[^,],%u", &at, &type, &identifier,
                        &sequence, source, &length) != 6)
            continue;
        const Key key{identifier, sequence};
        if (type == 8) {
            // Only the first request with a key counts. A repeat neither resets its start time nor
            // takes another index.
            if (requests.emplace(key, Request{at, length}).second)
                order.push_back(key);
        } else if (const auto request = requests.find(key);
                   request != requests.end() && std::string(source) == kTarget &&
                   length == request->second.length && at >= request->second.at) {
            // Overwriting keeps the last match. A decoy with a bad checksum or altered content can
            // pass the tests above, but the real reply comes after it and replaces its time.
            lastAnswer[key] = at;
        }
    }
    // One entry per planned echo, so the truth can be compared with the reported times index by
    // index.
    result.truth.assign(result.reported.size(), std::nullopt);
    for (std::size_t i = 0; i < order.size() && i < result.truth.size(); ++i)
        if (const auto answer = lastAnswer.find(order[i]); answer != lastAnswer.end())
            result.truth[i] = static_cast<double>(answer->second - requests[order[i]].at) / 1e6;
}

// Members are destroyed in reverse order, so the pinger goes first and the namespace last. If a
// start throws half-way, the destructors of Process kill and reap what already runs.
struct LiveRun {
    std::unique_ptr<Namespace> network;
    std::unique_ptr<Process> responder, capture, background, pinger;
    std::string stem;
};

} // namespace

std::string toolName(Tool tool) {
    switch (tool) {
    case Tool::OursDatagram:
        return "ours-datagram";
    case Tool::OursRaw:
        return "ours-raw";
    case Tool::OursHelper:
        return "ours-helper";
    case Tool::Ping:
        return "ping";
    case Tool::Fping:
        return "fping";
    }
    return "?";
}

// Starts everything the pingers depend on, then the pingers, and stops nothing until the last of
// them has ended. Plans of one call need distinct pairs of name and tool, because these name the
// output files.
std::vector<RunResult> runTogether(const std::vector<RunPlan>& plans, const Paths& paths) {
    std::vector<LiveRun> live(plans.size());
    bool background = false;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const RunPlan& plan = plans[i];
        LiveRun& run = live[i];
        run.stem = paths.runs + "/" + plan.name + "-" + toolName(plan.tool);
        // Only our datagram column may use datagram sockets; everyone else is root on a raw
        // socket (ping and fping, as root, take raw ones anyway), or our helper.
        run.network = std::make_unique<Namespace>(plan.tool == Tool::OursDatagram);
        std::vector<std::string> responder = {paths.bin + "/echo-responder", "--delay",
                                              text(plan.responderDelayMs)};
        if (plan.decoys > 0)
            responder.insert(responder.end(), {"--decoys", text(plan.decoys)});
        // readyStream makes the start wait for the responder's first line, so no echo goes out
        // before something can answer it. The capture below is waited for in the same way.
        run.responder = std::make_unique<Process>(
            Command{.argv = responder, .network = run.network.get(), .readyStream = 2});
        if (plan.capture)
            run.capture = std::make_unique<Process>(
                Command{.argv = {paths.bin + "/bench-capture", run.stem + ".capture.csv"},
                        .network = run.network.get(),
                        .readyStream = 1});
        if (plan.backgroundSize >= 0) {
            background = true;
            run.background = std::make_unique<Process>(Command{
                .argv = {"fping", "-l", "-p", "10", "-b", text(plan.backgroundSize), "-q", kTarget},
                .network = run.network.get()});
        }
    }
    if (background)
        std::this_thread::sleep_for(kBackgroundSettling);
    // A loop of its own, so that the pingers start close together and not spread out by the set-up
    // of each namespace.
    for (std::size_t i = 0; i < plans.size(); ++i)
        live[i].pinger = std::make_unique<Process>(Command{.argv = pingerArguments(plans[i], paths),
                                                           .network = live[i].network.get(),
                                                           .stdoutPath = live[i].stem + ".out",
                                                           .stderrPath = live[i].stem + ".err"});

    std::vector<RunResult> results;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        RunResult result{.plan = plans[i]};
        // Waiting in plan order does no harm to the figures: the CPU time is the child's own,
        // however long it has been finished.
        result.usage = live[i].pinger->wait();
        results.push_back(std::move(result));
    }
    for (std::size_t i = 0; i < plans.size(); ++i) {
        LiveRun& run = live[i];
        if (run.background)
            run.background->stop(SIGTERM);
        // The capture has to end before its file is read further down.
        if (run.capture)
            run.capture->stop(SIGTERM);
        run.responder->stop(SIGTERM);
        RunResult& result = results[i];
        // Sized before the reading, because the readers drop any index beyond the end. Echoes that
        // are not mentioned stay without a value.
        result.reported.assign(static_cast<std::size_t>(plans[i].echoes.count), std::nullopt);
        switch (plans[i].tool) {
        case Tool::OursDatagram:
        case Tool::OursRaw:
        case Tool::OursHelper:
            readOurs(run.stem + ".out", result);
            break;
        case Tool::Ping:
            readPing(run.stem + ".out", result);
            break;
        case Tool::Fping:
            readFping(run.stem + ".err", result);
            break;
        }
        if (run.capture)
            readCapture(run.stem + ".capture.csv", result);
    }
    return results;
}

void requireCapableHelper(const Paths& paths) {
    if (paths.helperBin.empty())
        throw std::runtime_error("the helper's column needs --helper-bin, root's copy with the "
                                 "capable helper (scripts/bench makes it)");
    const std::string helper = paths.helperBin + "/icmp-raw-socket";
    // With a size of 0 getxattr copies nothing and returns the attribute's length, or −1 when
    // there is none, so anything above 0 means that a capability is set.
    if (::getxattr(helper.c_str(), "security.capability", nullptr, 0) <= 0)
        throw std::runtime_error(helper + " holds no capability");
}

} // namespace bench
