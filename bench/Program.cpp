// The program under Xvfb, driven as a user drives it (xdotool presses "Ping"), against a
// minimal Qt window: start-up, memory, CPU per tick and wake-ups.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "Measure.h"
#include "Report.h"
#include "ThreadCounters.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPingButtonX = 16 + 57 / 2; // the "Ping" button's middle, in the window
constexpr int kPingButtonY = 24 + 25 / 2;
constexpr int kPeriodBoxX = 432 + 25 / 2; // the period's edit box, top right
constexpr int kPeriodBoxY = 21 / 2;

struct Desktop {
    std::string display;
    std::string home;
    std::vector<std::string> environment() const {
        return {"DISPLAY=:" + display,
                "QT_QPA_PLATFORM=xcb",
                "HOME=" + home,
                "XDG_RUNTIME_DIR=" + home + "/run",
                "XDG_CONFIG_HOME=" + home + "/.config",
                "XDG_CACHE_HOME=" + home + "/.cache"};
    }
};

// A folder the program starts in: its alarm sound beside it, its log written there.
std::string scratchFolder(const std::string& root, const std::string& name,
                          const std::string& bin) {
    const fs::path folder = fs::path(root) / name;
    fs::create_directories(folder);
    if (fs::exists(fs::path(bin) / "trevoga.wav"))
        fs::copy_file(fs::path(bin) / "trevoga.wav", folder / "trevoga.wav",
                      fs::copy_options::overwrite_existing);
    return folder;
}

double median(std::vector<double> values) {
    return percentile(std::move(values), 50).value_or(0);
}

std::string windowOf(pid_t pid, const Desktop& desktop, const std::string& runs,
                     const Namespace& network) {
    const std::string found = runs + "/window-" + std::to_string(pid);
    Process search(Command{.argv = {"timeout", "60", "xdotool", "search", "--sync", "--onlyvisible",
                                    "--pid", std::to_string(pid)},
                           .network = &network,
                           .stdoutPath = found,
                           .environment = desktop.environment()});
    search.wait();
    std::ifstream file(found);
    std::string window;
    std::getline(file, window);
    if (window.empty())
        throw std::runtime_error("no window of process " + std::to_string(pid) + " appeared");
    return window;
}

double minutesSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count() / 60;
}

long resultLines(const std::string& log) {
    std::ifstream file(log);
    long count = 0;
    std::string line;
    while (std::getline(file, line))
        if (line.find(";127.0.0.1;") != std::string::npos)
            ++count;
    return count;
}

std::vector<std::string> pingArguments(long periodSeconds, long echoes) {
    // Two more than counted: the first goes before the counters start, the last after.
    return {"ping",
            "-n",
            "-q",
            "-i",
            std::to_string(periodSeconds),
            "-c",
            std::to_string(echoes + 2),
            "127.0.0.1"};
}

// The goal as a ratio, and whether the figures meet it.
std::string goalText(std::optional<double> mine, std::optional<double> theirs,
                     std::optional<double> goal) {
    if (!goal)
        return "";
    const std::string text = "≤ " + fixed(goal, 2) + "×";
    if (!mine || !theirs || *theirs == 0)
        return text;
    return text + (*mine / *theirs <= *goal ? " (met)" : " (not met)");
}

// One process's CPU and wake-ups over whole periods of its steady state. The counters start
// and stop half a period after a tick (the program's: a new line in its log; ping's: its
// schedule from its start), when nothing happens, so that exactly the ticks between count.
class Stretch {
public:
    static Stretch ofProgram(const Process& process, std::string log, long periodSeconds,
                             long ticks) {
        Stretch stretch(process, periodSeconds, ticks);
        stretch.log = std::move(log);
        return stretch;
    }
    static Stretch ofPing(const Process& process, long periodSeconds, long echoes) {
        Stretch stretch(process, periodSeconds, echoes);
        stretch.readAt_ = Clock::now() + stretch.period() / 2;
        return stretch;
    }

    // Does what is due now; true once the stretch has been counted.
    bool step() {
        if (done_)
            return true;
        const auto now = Clock::now();
        if (!log.empty() && !counters_) {
            // The first tick is start-up: counting begins after the second.
            const long lines = resultLines(log);
            if (lines >= 2 && lines > lastLines_)
                readAt_ = now + period() / 2;
            lastLines_ = lines;
        }
        if (!readAt_ || now < *readAt_)
            return false;
        if (!counters_) {
            counters_.emplace(pid_);
            startedAt_ = now;
            startLines_ = log.empty() ? 0 : resultLines(log);
            readAt_ = now + period() * wanted_;
            return false;
        }
        const ThreadTotals totals = counters_->read();
        seconds = std::chrono::duration<double>(now - startedAt_).count();
        counted = log.empty() ? wanted_ : resultLines(log) - startLines_;
        cpuMs = std::chrono::duration<double, std::milli>(totals.cpu).count();
        switches = totals.contextSwitches;
        done_ = true;
        return true;
    }

    std::optional<double> cpuPerCount() const {
        return counted > 0 ? std::optional(cpuMs / static_cast<double>(counted)) : std::nullopt;
    }
    std::optional<double> wakeupsPerMinute() const {
        return seconds > 0 ? std::optional(static_cast<double>(switches) / (seconds / 60))
                           : std::nullopt;
    }

    std::string log; // the program's; empty for ping
    long periodSeconds;
    long counted = 0; // ticks or echoes
    double seconds = 0;
    double cpuMs = 0;
    long switches = 0;

private:
    Stretch(const Process& process, long periodSeconds, long wanted)
        : periodSeconds(periodSeconds), pid_(process.pid()), wanted_(wanted) {}
    std::chrono::milliseconds period() const {
        return std::chrono::milliseconds(1000 * periodSeconds);
    }

    pid_t pid_;
    long wanted_;
    long lastLines_ = 0;
    long startLines_ = 0;
    std::optional<Clock::time_point> readAt_;
    Clock::time_point startedAt_;
    std::optional<ThreadCounters> counters_;
    bool done_ = false;
};

} // namespace

void programUnderXvfb(const std::string& bin, const std::string& out, bool quick,
                      const std::function<void(const Table&)>& emitTable) {
    const std::string runs = out + "/bench-runs";
    Desktop desktop;
    desktop.home = runs + "/home";
    fs::create_directories(desktop.home + "/run");
    fs::permissions(desktop.home + "/run", fs::perms::owner_all);
    // A silent sound device that works, so that the beeps and the alarm cost what they cost.
    std::ofstream(desktop.home + "/.asoundrc") << "pcm.!default { type null }\n";

    Process xvfb(Command{
        .argv = {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
        .stderrPath = runs + "/xvfb.err",
        .readyStream = 1});
    desktop.display = xvfb.readyLine();
    const Namespace network(true); // datagram ICMP allowed, as on most desktops
    Process responder(
        Command{.argv = {bin + "/echo-responder"}, .network = &network, .readyStream = 2});
    const std::string pingmon = bin + "/pingmon";
    const std::string minimal = bin + "/bench-minimal-window";

    // Start-up, alternating, after one unmeasured start of each to warm the caches.
    const int repeats = quick ? 5 : 20;
    std::vector<double> mapped[2], painted[2];
    CsvFile startCsv(out + "/bench-startup.csv", {"program", "run", "mapped_ms", "painted_ms"});
    for (int run = -1; run < repeats; ++run) {
        for (int which = 0; which < 2; ++which) {
            const std::string folder = scratchFolder(runs, "start", bin);
            const std::string result = runs + "/start.out";
            Process watch(Command{
                .argv = {bin + "/bench-window-watch", "15000", which == 0 ? pingmon : minimal},
                .network = &network,
                .stdoutPath = result,
                .stderrPath = runs + "/start.err",
                .workingFolder = folder,
                .environment = desktop.environment()});
            const int status = watch.wait().exitStatus;
            if (status != 0)
                throw std::runtime_error("a start-up was not seen (exit status " +
                                         std::to_string(status) + "); see " + runs + "/start.err");
            double mappedMs = 0, paintedMs = 0;
            std::ifstream(result) >> mappedMs >> paintedMs;
            if (run < 0)
                continue;
            mapped[which].push_back(mappedMs);
            painted[which].push_back(paintedMs);
            startCsv.add({which == 0 ? "pingmon" : "minimal", std::to_string(run),
                          fixed(mappedMs, 2), fixed(paintedMs, 2)});
        }
    }

    // Steady state: two copies pinging, one at 1 s and one at the default 3 s, each counted
    // over whole ticks after its first ones, beside ping -i of the same periods counted over
    // as many echoes; an idle copy beside the minimal window.
    const long fastTicks = quick ? 20 : 60;
    const long slowTicks = quick ? 20 : 30;
    const std::vector<std::string> environment = desktop.environment();
    const auto start = [&](const std::string& program, const std::string& folder) {
        return std::make_unique<Process>(Command{.argv = {program},
                                                 .network = &network,
                                                 .workingFolder = scratchFolder(runs, folder, bin),
                                                 .environment = environment});
    };
    const auto xdotool = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        Process(Command{.argv = arguments, .network = &network, .environment = environment}).wait();
    };
    const auto fast = start(pingmon, "fast");
    const auto slow = start(pingmon, "slow");
    const auto idle = start(pingmon, "idle");
    const auto window = start(minimal, "minimal");
    const std::string slowWindow = windowOf(slow->pid(), desktop, runs, network);
    const std::string fastWindow = windowOf(fast->pid(), desktop, runs, network);
    // Every copy opens at the same place: the others move aside, so that clicks land on the
    // one they are meant for.
    xdotool({"windowmove", windowOf(idle->pid(), desktop, runs, network), "0", "0"});
    xdotool({"windowmove", windowOf(window->pid(), desktop, runs, network), "0", "200"});
    xdotool({"windowmove", fastWindow, "0", "590"}); // below the slow one (421, 411)
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // A click just after a window appeared can be lost; the log appears with the first tick,
    // one period after the click.
    const auto press = [&](const std::string& windowId, int x, int y, const std::string& log,
                           long periodSeconds) {
        for (int attempt = 0; attempt < 5 && !fs::exists(log); ++attempt) {
            xdotool({"mousemove", "--window", windowId, std::to_string(x), std::to_string(y),
                     "click", "1"});
            for (int wait = 0; wait < 20 * periodSeconds && !fs::exists(log); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!fs::exists(log))
            throw std::runtime_error("pressing \"Ping\" started nothing: no " + log);
    };
    // The period box keeps the keyboard focus after the click that selects its text.
    xdotool({"mousemove", "--window", fastWindow, std::to_string(kPeriodBoxX),
             std::to_string(kPeriodBoxY), "click", "1", "key", "ctrl+a", "type", "1"});

    std::vector<Stretch> stretches;
    stretches.push_back(Stretch::ofProgram(*fast, runs + "/fast/log1.txt", 1, fastTicks));
    stretches.push_back(Stretch::ofProgram(*slow, runs + "/slow/log1.txt", 3, slowTicks));
    press(fastWindow, kPingButtonX, kPingButtonY, stretches[0].log, 1);
    press(slowWindow, kPingButtonX, kPingButtonY, stretches[1].log, 3);
    // Started once the clicks are done, so that their stretches run beside the program's.
    Process pingFast(Command{.argv = pingArguments(1, fastTicks),
                             .network = &network,
                             .stdoutPath = runs + "/ping-i-1.out"});
    Process pingSlow(Command{.argv = pingArguments(3, slowTicks),
                             .network = &network,
                             .stdoutPath = runs + "/ping-i-3.out"});
    stretches.push_back(Stretch::ofPing(pingFast, 1, fastTicks));
    stretches.push_back(Stretch::ofPing(pingSlow, 3, slowTicks));
    const ThreadCounters idleCounters(idle->pid());
    const ThreadCounters windowCounters(window->pid());
    const auto idleSince = Clock::now();
    // Every stretch steps each time round, so that none waits for another's end.
    for (;;) {
        long unfinished = 0;
        for (Stretch& stretch : stretches)
            unfinished += stretch.step() ? 0 : 1;
        if (unfinished == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double idleMinutes = minutesSince(idleSince);
    const double idleWakeups =
        static_cast<double>(idleCounters.read().contextSwitches) / idleMinutes;
    const double windowWakeups =
        static_cast<double>(windowCounters.read().contextSwitches) / idleMinutes;
    const double idleRssMb = static_cast<double>(residentKb(idle->pid())) / 1024;
    const double windowRssMb = static_cast<double>(residentKb(window->pid())) / 1024;
    const double peakRssMb = static_cast<double>(peakRssKb(slow->pid())) / 1024;
    const double windowPeakMb = static_cast<double>(peakRssKb(window->pid())) / 1024;
    if (stretches[0].counted < fastTicks * 9 / 10)
        throw std::runtime_error("the copy pinging each second ticked too seldom: its period "
                                 "was not set");

    Table table("The program under Xvfb (median of " + std::to_string(repeats) +
                    " starts; CPU and wake-ups of all threads, ended ones included, over " +
                    std::to_string(fastTicks) + " ticks at 1 s and " + std::to_string(slowTicks) +
                    " at 3 s after the first, beside as many echoes of ping -i)",
                {"figure", "pingmon", "reference", "reference is", "ratio", "goal"});
    const auto row = [&](const std::string& figure, std::optional<double> mine,
                         std::optional<double> theirs, const std::string& reference, int decimals,
                         std::optional<double> goal = std::nullopt) {
        table.add({figure, fixed(mine, decimals), fixed(theirs, decimals), reference,
                   ratio(mine, theirs), goalText(mine, theirs, goal)});
    };
    const Stretch& fastUse = stretches[0];
    const Stretch& slowUse = stretches[1];
    const Stretch& pingFastUse = stretches[2];
    const Stretch& pingSlowUse = stretches[3];
    row("exec to window mapped, ms", median(mapped[0]), median(mapped[1]), "minimal Qt window", 1);
    row("exec to first paint, ms", median(painted[0]), median(painted[1]), "minimal Qt window", 1,
        1.3);
    row("RSS idle, MB", idleRssMb, windowRssMb, "minimal Qt window", 1, 1.1);
    row("peak RSS after pinging, MB", peakRssMb, windowPeakMb, "minimal Qt window", 1);
    row("CPU per tick at 1 s, ms", fastUse.cpuPerCount(), pingFastUse.cpuPerCount(),
        "ping -i 1, per echo", 3, 6);
    row("CPU per tick at 3 s, ms", slowUse.cpuPerCount(), pingSlowUse.cpuPerCount(),
        "ping -i 3, per echo", 3);
    row("wake-ups per minute, pinging at 3 s", slowUse.wakeupsPerMinute(),
        pingSlowUse.wakeupsPerMinute(), "ping -i 3", 0, 1.25);
    row("wake-ups per minute, pinging at 1 s", fastUse.wakeupsPerMinute(),
        pingFastUse.wakeupsPerMinute(), "ping -i 1", 0);
    row("wake-ups per minute, idle", idleWakeups, windowWakeups, "minimal Qt window", 0);
    emitTable(table);

    CsvFile csv(out + "/bench-program.csv",
                {"run", "period_s", "counted", "seconds", "cpu_ms", "context_switches"});
    const char* names[] = {"pingmon", "pingmon", "ping", "ping"};
    for (std::size_t i = 0; i < stretches.size(); ++i)
        csv.add({names[i], std::to_string(stretches[i].periodSeconds),
                 std::to_string(stretches[i].counted), fixed(stretches[i].seconds, 3),
                 fixed(stretches[i].cpuMs, 3), std::to_string(stretches[i].switches)});
    CsvFile memory(out + "/bench-memory.csv", {"figure", "pingmon", "minimal"});
    memory.add({"rss_idle_mb", fixed(idleRssMb, 2), fixed(windowRssMb, 2)});
    memory.add({"peak_rss_pinging_mb", fixed(peakRssMb, 2), fixed(windowPeakMb, 2)});
    memory.add({"wakeups_per_minute_idle", fixed(idleWakeups, 1), fixed(windowWakeups, 1)});
    responder.stop(SIGTERM);
    xvfb.stop(SIGTERM);
}

} // namespace bench
