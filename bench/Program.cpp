// The program under Xvfb, driven as a user drives it (xdotool presses "Ping"), against a
// minimal Qt window: start-up, memory, CPU per tick and wake-ups.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "Measure.h"
#include "Report.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPingButtonX = 16 + 57 / 2; // the "Ping" button's middle, in the window
constexpr int kPingButtonY = 24 + 25 / 2;
constexpr int kStopButtonX = 88 + 57 / 2; // beside it
constexpr long kDefaultPeriodSeconds = 3;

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

long resultLines(const std::string& log) {
    std::ifstream file(log);
    long count = 0;
    std::string line;
    while (std::getline(file, line))
        if (line.find(";127.0.0.1;") != std::string::npos)
            ++count;
    return count;
}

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
    const int repeats = quick ? 3 : 10;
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
            if (watch.wait().exitStatus != 0)
                throw std::runtime_error("a start-up was not seen; see " + runs + "/start.err");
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

    // A stretch of pinging at the default period, beside an idle copy of the program, a
    // copy that pings once and stops (its CPU is the start-up and the first tick's, taken off
    // the pinging copy's), the minimal window and ping -i 3.
    const long seconds = quick ? 15 : 60;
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
    const auto pinging = start(pingmon, "pinging");
    const auto once = start(pingmon, "once");
    const auto idle = start(pingmon, "idle");
    const auto window = start(minimal, "minimal");
    const std::string pingingWindow = windowOf(pinging->pid(), desktop, runs, network);
    const std::string onceWindow = windowOf(once->pid(), desktop, runs, network);
    // Every copy opens at the same place: the others move aside, so that clicks land on the
    // one they are meant for.
    xdotool({"windowmove", windowOf(idle->pid(), desktop, runs, network), "0", "0"});
    xdotool({"windowmove", windowOf(window->pid(), desktop, runs, network), "0", "200"});
    xdotool({"windowmove", onceWindow, "0", "590"}); // below the pinging one (421, 411)
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // A click just after a window appeared can be lost; the log appears with the second tick,
    // one period after the click.
    const auto press = [&](const std::string& windowId, int x, int y, const std::string& log) {
        for (int attempt = 0; attempt < 5 && !fs::exists(log); ++attempt) {
            xdotool({"mousemove", "--window", windowId, std::to_string(x), std::to_string(y),
                     "click", "1"});
            for (int wait = 0; wait < 60 && !fs::exists(log); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    const std::string onceLog = runs + "/once/log1.txt";
    press(onceWindow, kPingButtonX, kPingButtonY, onceLog);
    xdotool({"mousemove", "--window", onceWindow, std::to_string(kStopButtonX),
             std::to_string(kPingButtonY), "click", "1"});

    const long pingCount = seconds / kDefaultPeriodSeconds;
    // ping's start-up, taken off its figure as it is off the program's.
    Process pingOnce(
        Command{.argv = {"ping", "-n", "-q", "-c", "1", "127.0.0.1"}, .network = &network});
    Process ping(Command{.argv = {"ping", "-n", "-q", "-i", std::to_string(kDefaultPeriodSeconds),
                                  "-c", std::to_string(pingCount), "127.0.0.1"},
                         .network = &network,
                         .stdoutPath = runs + "/program-ping.out"});
    const std::string log = runs + "/pinging/log1.txt";
    press(pingingWindow, kPingButtonX, kPingButtonY, log);
    const auto started = Clock::now();
    const pid_t pids[3] = {pinging->pid(), idle->pid(), window->pid()};
    const long switchesBefore[3] = {contextSwitches(pids[0]), contextSwitches(pids[1]),
                                    contextSwitches(pids[2])};
    std::this_thread::sleep_until(started + std::chrono::seconds(seconds));
    const double minutes = std::chrono::duration<double>(Clock::now() - started).count() / 60;
    double wakeups[3];
    double rssMb[3];
    for (int i = 0; i < 3; ++i) {
        wakeups[i] = static_cast<double>(contextSwitches(pids[i]) - switchesBefore[i]) / minutes;
        rssMb[i] = static_cast<double>(peakRssKb(pids[i])) / 1024;
    }
    const Usage pingingUse = pinging->stop(SIGTERM);
    const Usage onceUse = once->stop(SIGTERM);
    idle->stop(SIGTERM);
    window->stop(SIGTERM);
    const auto pingStarted = started;
    const Usage pingUse = ping.wait();
    const double pingMinutes =
        std::chrono::duration<double>(Clock::now() - pingStarted).count() / 60;
    const long ticks = resultLines(log);
    const long onceTicks = resultLines(onceLog);

    const auto ms = [](std::chrono::nanoseconds cpu) {
        return std::chrono::duration<double, std::milli>(cpu).count();
    };
    const std::optional<double> perTick =
        ticks > onceTicks && onceTicks > 0
            ? std::optional<double>((ms(pingingUse.cpu) - ms(onceUse.cpu)) /
                                    static_cast<double>(ticks - onceTicks))
            : std::nullopt;
    const double pingPerEcho =
        (ms(pingUse.cpu) - ms(pingOnce.wait().cpu)) / static_cast<double>(pingCount - 1);
    const double pingWakeups =
        static_cast<double>(pingUse.voluntarySwitches + pingUse.involuntarySwitches) / pingMinutes;

    Table table("The program under Xvfb (median of " + std::to_string(repeats) + " starts; " +
                    std::to_string(seconds) + " s of pinging at the default period, " +
                    std::to_string(ticks) + " ticks)",
                {"figure", "pingmon", "reference", "reference is", "ratio"});
    const auto row = [&](const std::string& figure, std::optional<double> mine,
                         std::optional<double> theirs, const std::string& reference, int decimals) {
        table.add({figure, fixed(mine, decimals), fixed(theirs, decimals), reference,
                   ratio(mine, theirs)});
    };
    row("exec to window mapped, ms", median(mapped[0]), median(mapped[1]), "minimal Qt window", 1);
    row("exec to first paint, ms", median(painted[0]), median(painted[1]), "minimal Qt window", 1);
    row("peak RSS after pinging, MB", rssMb[0], rssMb[2], "minimal Qt window", 1);
    row("peak RSS idle, MB", rssMb[1], rssMb[2], "minimal Qt window", 1);
    row("CPU per tick, ms", perTick, pingPerEcho, "ping -i 3, per echo", 3);
    row("wake-ups per minute, idle", wakeups[1], wakeups[2], "minimal Qt window", 0);
    row("wake-ups per minute, pinging", wakeups[0], pingWakeups, "ping -i 3", 0);
    emitTable(table);

    CsvFile csv(out + "/bench-program.csv", {"figure", "pingmon", "reference"});
    csv.add({"peak_rss_pinging_mb", fixed(rssMb[0], 2), fixed(rssMb[2], 2)});
    csv.add({"peak_rss_idle_mb", fixed(rssMb[1], 2), fixed(rssMb[2], 2)});
    csv.add({"cpu_pinging_ms", fixed(ms(pingingUse.cpu), 3), fixed(ms(pingUse.cpu), 3)});
    csv.add({"cpu_one_tick_ms", fixed(ms(onceUse.cpu), 3), ""});
    csv.add({"ticks_and_ping_echoes", std::to_string(ticks), std::to_string(pingCount)});
    csv.add({"ticks_of_the_stopped_copy", std::to_string(onceTicks), ""});
    csv.add({"wakeups_per_minute_idle", fixed(wakeups[1], 1), fixed(wakeups[2], 1)});
    csv.add({"wakeups_per_minute_pinging", fixed(wakeups[0], 1), fixed(pingWakeups, 1)});
    responder.stop(SIGTERM);
    xvfb.stop(SIGTERM);
}

} // namespace bench
