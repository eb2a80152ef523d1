// The benchmark: the echo library against iputils ping and fping, side by side, in network
// namespaces of its own with the project's responder, and the program under Xvfb against a
// minimal Qt window. Prints one Markdown table per measurement and writes the raw figures
// as CSV. Needs root (namespaces, raw sockets).
//
//     pingmon-bench --bin BUILD/bin --out BUILD [--quick] [--only
//     rtt,cpu,background,decoys,program]
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Measure.h"
#include "Report.h"

namespace bench {
namespace {

using namespace std::chrono_literals;

struct Settings {
    bool quick = false;
    // Empty means that every measurement runs; otherwise main runs just the ones named here.
    std::set<std::string> only;
    Paths paths;
    // Folder for the Markdown report, the CSV files and, under bench-runs, the pingers' own
    // output.
    std::string out;
};

using Figures = std::array<std::optional<double>, kTools.size()>; // in the order of kTools

// The order must match the cells that figureCells and keptCells append: five values in the order
// of kTools, then each of our three columns against ping and against fping, so 5 + 3 × 2 = 11
// headings.
const std::vector<std::string> kToolColumns = {
    "ours, datagram", "ours, raw", "ours, helper", "ping",        "fping",       "datagram/ping",
    "datagram/fping", "raw/ping",  "raw/fping",    "helper/ping", "helper/fping"};
// Where in kTools our columns and theirs are.
constexpr std::size_t kOurs[] = {0, 1, 2};
constexpr std::size_t kTheirs[] = {3, 4};

// The tool columns go after the caller's own headings, just as each row starts with its condition
// cells.
std::vector<std::string> header(std::vector<std::string> conditions) {
    conditions.insert(conditions.end(), kToolColumns.begin(), kToolColumns.end());
    return conditions;
}

// Five figures and our three columns as ratios to ping's and fping's. ratioOf picks what the
// ratio compares (the magnitude, for signed errors).
std::vector<std::string> figureCells(
    std::vector<std::string> conditions, const Figures& figures,
    const std::function<std::string(std::optional<double>)>& format,
    const std::function<std::optional<double>(std::optional<double>)>& ratioOf =
        [](std::optional<double> value) { return value; }) {
    // A figure without a value is formatted too, so that the row keeps all its cells and later
    // ones do not slide under the wrong heading.
    for (const auto& figure : figures)
        conditions.push_back(format(figure));
    // Ours in the outer loop gives the index pairs (0,3), (0,4), (1,3) and so on, which is the
    // order of the ratio headings. With the loops swapped, raw/ping would land under
    // "datagram/fping".
    for (const std::size_t ours : kOurs)
        for (const std::size_t theirs : kTheirs)
            conditions.push_back(ratio(ratioOf(figures[ours]), ratioOf(figures[theirs])));
    return conditions;
}

// Used as ratioOf for signed errors: −0.2 ms against 0.1 ms is compared as 0.2 to 0.1, so the
// ratio tells which error is larger and not which way it points. A missing value stays missing.
std::optional<double> magnitude(std::optional<double> value) {
    if (!value)
        return value;
    return std::fabs(*value);
}

// Called once at the end of each measurement, so a later measurement that throws does not take the
// finished tables with it.
void emit(const Settings& settings, const Table& table) {
    const std::string text = table.markdown();
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    // Appending gathers the tables of one run in one report; main removes the old report first, or
    // runs would pile up in it.
    std::ofstream(settings.out + "/bench-results.md", std::ios::app) << text;
}

// A missing value becomes an empty field, which keeps a lost echo apart from a measured 0.0000.
std::string csvNumber(std::optional<double> value) {
    return value ? fixed(value, 4) : "";
}

// Returns the first match, so the vector should hold one run per tool; callers with several groups
// of runs split them before they come here. The reference points into the vector and lives no
// longer than it.
const RunResult& resultOf(const std::vector<RunResult>& results, Tool tool) {
    for (const auto& result : results)
        if (result.plan.tool == tool)
            return result;
    throw std::logic_error("no run of " + toolName(tool));
}

// Looks each tool up by name instead of by position, so the figures come out in the order of
// kTools whatever the order of the results.
Figures perTool(const std::vector<RunResult>& results,
                const std::function<std::optional<double>(const RunResult&)>& figure) {
    Figures figures;
    for (std::size_t i = 0; i < kTools.size(); ++i)
        figures[i] = figure(resultOf(results, kTools[i]));
    return figures;
}

// Copies the common plan once per tool, in the order of kTools. The copies share a name, which is
// enough because runTogether adds the tool's name to the output files.
std::vector<RunPlan> forEveryTool(const RunPlan& common) {
    std::vector<RunPlan> plans;
    for (const Tool tool : kTools) {
        RunPlan plan = common;
        plan.tool = tool;
        plans.push_back(plan);
    }
    return plans;
}

// One tool's comparison under one condition. An echo enters it only when both the tool and the
// capture have a time for it.
struct Errors {
    std::vector<double> error; // reported − true, ms
    long exact = 0;            // floor(reported) == floor(true)
    long measured = 0;         // answered and captured
};

// Pairs the tool's times with the captured ones by echo index. Each echo gets a CSV row, also when
// one side is missing, but only complete pairs count towards the statistics.
Errors errorsOf(const RunResult& result, CsvFile& csv, const std::string& condition) {
    Errors errors;
    for (std::size_t i = 0; i < result.reported.size(); ++i) {
        const auto reported = result.reported[i];
        // The truth is empty when the run had no capture, hence the check of the index before the
        // read.
        const auto truth = i < result.truth.size() ? result.truth[i] : std::nullopt;
        csv.add({toolName(result.plan.tool), condition, std::to_string(i), csvNumber(reported),
                 csvNumber(truth)});
        if (!reported || !truth)
            continue;
        ++errors.measured;
        errors.error.push_back(*reported - *truth);
        // Compares whole milliseconds: 5.0 reported for a true 5.3 is exact although it is 0.3
        // off, while 5.0 for a true 4.98 is not, as the floors are 5 and 4.
        if (std::floor(*reported) == std::floor(*truth))
            ++errors.exact;
    }
    return errors;
}

// The errors must come in the order of kTools and number no more than its entries, since their
// index is used directly as the index into Figures.
void addErrorRows(Table& table, const std::string& condition, const std::vector<Errors>& errors,
                  long sent) {
    const auto statistic = [&](const char* name, double rank) {
        Figures figures;
        for (std::size_t i = 0; i < errors.size(); ++i)
            figures[i] = percentile(errors[i].error, rank);
        table.add(figureCells(
            {condition, name}, figures, [](auto value) { return signedFixed(value, 3); },
            magnitude));
    };
    // Ranks are taken over signed errors, so "min" is the most negative error and not the one
    // closest to zero.
    statistic("min", 0);
    statistic("median", 50);
    statistic("p95", 95);
    statistic("max", 100);
    Figures exact;
    // Divides by the planned number of echoes and not by those measured, so a lost echo lowers the
    // share: 570 exact of 600 gives 95.0, however many of the other 30 were answered.
    for (std::size_t i = 0; i < errors.size(); ++i)
        exact[i] = 100.0 * static_cast<double>(errors[i].exact) / static_cast<double>(sent);
    table.add(figureCells({condition, "= floor(true), % of sent"}, exact,
                          [](auto value) { return fixed(value, 1); }));
}

// Runs all five tools together for each responder delay and compares what they report with the
// captured times.
void roundTripError(const Settings& settings) {
    const long count = settings.quick ? 60 : 600;
    Table table("Round-trip error by responder delay (reported − true, ms; " +
                    std::to_string(count) + " echoes of 56 bytes each; ratios of magnitudes)",
                header({"delay", "statistic"}));
    CsvFile csv(settings.out + "/bench-rtt.csv",
                {"tool", "delay_ms", "echo", "reported_ms", "true_ms"});
    for (const long delay : {0L, 1L, 5L, 20L, 100L}) {
        // The interval grows with the delay, 20 ms at no delay and 120 ms at 100 ms, so that the
        // reply is due 20 ms before the next echo leaves and round trips do not overlap.
        RunPlan common{.echoes = {.count = count, .intervalMs = delay + 20, .size = 56},
                       .responderDelayMs = delay,
                       .capture = true,
                       .name = "rtt-" + std::to_string(delay)};
        const auto results = runTogether(forEveryTool(common), settings.paths);
        std::vector<Errors> errors;
        // Walks kTools so that the errors line up with the columns addErrorRows fills.
        for (const Tool tool : kTools)
            errors.push_back(errorsOf(resultOf(results, tool), csv, std::to_string(delay)));
        addErrorRows(table, std::to_string(delay) + " ms", errors, count);
    }
    emit(settings, table);
}

// Start-up is taken off: each tool also runs with a single echo beside the long run, and the
// difference is shared among the other echoes.
void cpuPerEcho(const Settings& settings) {
    const int repeats = settings.quick ? 1 : 3;
    Table table("CPU per echo (user + system of the pinging process, µs, start-up taken off; " +
                    (repeats == 1 ? std::string("one run")
                                  : "median of " + std::to_string(repeats) + " runs") +
                    "; fping back-to-back is -p 0 -i 0, ping's is -f)",
                header({"payload", "spacing"}));
    CsvFile csv(settings.out + "/bench-cpu.csv", {"tool", "payload", "spacing_ms", "repeat", "sent",
                                                  "received", "cpu_us", "cpu_one_echo_us"});
    // A floating-point duration keeps the fraction of a microsecond that an integer one would cut
    // off.
    const auto microseconds = [](const RunResult& result) {
        return std::chrono::duration<double, std::micro>(result.usage.cpu).count();
    };
    for (const long size : {0L, 56L, 1400L, 8000L, 65487L}) {
        for (const long interval : {10L, 0L}) {
            // Back-to-back echoes have no waiting between them, so more of them fit into a short
            // run.
            const long count =
                interval == 0 ? (settings.quick ? 400 : 3000) : (settings.quick ? 100 : 500);
            // Quiet keeps the printing of a line per echo out of the CPU time. The totals are
            // still printed and give sent and received for the CSV.
            RunPlan common{
                .echoes = {.count = count, .intervalMs = interval, .size = size, .quiet = true},
                .name = "cpu-" + std::to_string(size) + "-" + std::to_string(interval)};
            RunPlan once = common;
            once.echoes.count = 1;
            // The output files are named after the plan and the tool; without the suffix the long
            // and the single run of a tool would write to the same ones.
            once.name += "-once";
            // The five long runs come first and the five single ones after them; the split of the
            // results below depends on this order.
            std::vector<RunPlan> plans = forEveryTool(common);
            for (const auto& plan : forEveryTool(once))
                plans.push_back(plan);
            std::array<std::vector<double>, kTools.size()> perRepeat;
            for (int repeat = 0; repeat < repeats; ++repeat) {
                const auto both = runTogether(plans, settings.paths);
                // runTogether returns results in the order of the plans. Splitting them also
                // leaves one run per tool in each vector, as resultOf needs.
                const std::vector<RunResult> results(both.begin(), both.begin() + kTools.size());
                const std::vector<RunResult> single(both.begin() + kTools.size(), both.end());
                for (std::size_t i = 0; i < kTools.size(); ++i) {
                    const RunResult& result = resultOf(results, kTools[i]);
                    const RunResult& alone = resultOf(single, kTools[i]);
                    // The single run has already paid for start-up and one echo, so the rest is
                    // spread over count − 1. With 500 echoes, 12990 µs against 3010 µs gives 9980
                    // / 499 = 20 µs per echo.
                    perRepeat[i].push_back((microseconds(result) - microseconds(alone)) /
                                           static_cast<double>(count - 1));
                    // The CSV keeps both CPU times before the subtraction, so the figure can be
                    // worked out again from it.
                    csv.add({toolName(result.plan.tool), std::to_string(size),
                             std::to_string(interval), std::to_string(repeat),
                             std::to_string(result.sent), std::to_string(result.received),
                             fixed(microseconds(result), 0), fixed(microseconds(alone), 0)});
                }
            }
            Figures figures;
            // The median keeps one disturbed repeat from moving the figure; with a single repeat
            // it is that repeat's value.
            for (std::size_t i = 0; i < kTools.size(); ++i)
                figures[i] = percentile(perRepeat[i], 50);
            table.add(
                figureCells({std::to_string(size) + " B", interval == 0 ? "back-to-back" : "10 ms"},
                            figures, [](auto value) { return fixed(value, 1); }));
        }
    }
    emit(settings, table);
}

// Counts against the planned echoes, not against what the tool says it sent. A run whose output
// held no totals shows as 0 received.
std::string keptText(const RunResult& result) {
    return std::to_string(result.received) + "/" + std::to_string(result.plan.echoes.count);
}

// Uses the same planned count as keptText, so the ratios agree with the texts beside them.
std::optional<double> keptShare(const RunResult& result) {
    return static_cast<double>(result.received) / static_cast<double>(result.plan.echoes.count);
}

// Replies as "kept/sent" and the ratios of the shares kept.
std::vector<std::string> keptCells(std::vector<std::string> conditions,
                                   const std::vector<RunResult>& results) {
    for (const Tool tool : kTools)
        conditions.push_back(keptText(resultOf(results, tool)));
    const Figures shares = perTool(results, keptShare);
    for (const std::size_t ours : kOurs)
        for (const std::size_t theirs : kTheirs)
            conditions.push_back(ratio(shares[ours], shares[theirs]));
    return conditions;
}

// Builds 3 backgrounds × 2 spacings × 5 tools = 30 plans and starts them in one go, so the whole
// step lasts about as long as its slowest run and not the sum of them all.
void repliesUnderBackground(const Settings& settings) {
    Table table("Replies kept under background traffic (another pinger in the namespace, "
                "100 echoes/s; one handle, one ping or fping process per column)",
                header({"background", "spacing"}));
    CsvFile csv(settings.out + "/bench-background.csv",
                {"tool", "background", "spacing_ms", "sent", "received"});
    // All side by side: the gaps between echoes are what matters, not the machine's load.
    std::vector<RunPlan> plans;
    for (const long background : {-1L, 56L, 1400L})
        for (const long interval : {1000L, 3000L}) {
            // Fewer echoes at the wide spacing keep the runs of similar length: 15 echoes 1 s
            // apart against 8 echoes 3 s apart.
            const long count =
                interval == 1000 ? (settings.quick ? 6 : 15) : (settings.quick ? 4 : 8);
            RunPlan common{.echoes = {.count = count, .intervalMs = interval, .size = 56},
                           .backgroundSize = background,
                           .name = "background-" + std::to_string(background) + "-" +
                                   std::to_string(interval)};
            // The five tools of one condition stay next to each other, which the grouping of the
            // results below relies on.
            for (const auto& plan : forEveryTool(common))
                plans.push_back(plan);
        }
    const auto results = runTogether(plans, settings.paths);
    // Each stretch of five results is one condition, so any of its plans tells the background and
    // the spacing; the first is used.
    for (std::size_t group = 0; group < results.size(); group += kTools.size()) {
        const std::vector<RunResult> step(results.begin() + static_cast<long>(group),
                                          results.begin() +
                                              static_cast<long>(group + kTools.size()));
        const RunPlan& plan = step.front().plan;
        for (const auto& result : step)
            csv.add({toolName(result.plan.tool), std::to_string(plan.backgroundSize),
                     std::to_string(plan.echoes.intervalMs), std::to_string(result.sent),
                     std::to_string(result.received)});
        table.add(keptCells({plan.backgroundSize < 0
                                 ? "none"
                                 : std::to_string(plan.backgroundSize) + "-byte echoes",
                             std::to_string(plan.echoes.intervalMs / 1000) + " s"},
                            step));
    }
    emit(settings, table);
}

// Shows whether false replies make a tool lose the real one or report a wrong time, so each count
// of decoys gives a row of replies kept and the rows of errors.
void decoysPerEcho(const Settings& settings) {
    const long count = settings.quick ? 30 : 150;
    Table table("Decoys per echo (wrong identifier, wrong sequence, bad checksum, short, altered "
                "and other-source replies in turn, all before the real reply; responder delay "
                "5 ms; " +
                    std::to_string(count) + " echoes 100 ms apart; error in ms)",
                header({"decoys", "figure"}));
    CsvFile csv(settings.out + "/bench-decoys.csv",
                {"tool", "decoys", "echo", "reported_ms", "true_ms"});
    for (const long decoys : {10L, 100L, 1000L}) {
        RunPlan common{.echoes = {.count = count, .intervalMs = 100, .size = 56},
                       .responderDelayMs = 5,
                       .decoys = decoys,
                       .capture = true,
                       .name = "decoys-" + std::to_string(decoys)};
        const auto results = runTogether(forEveryTool(common), settings.paths);
        table.add(keptCells({std::to_string(decoys), "replies kept"}, results));
        std::vector<Errors> errors;
        for (const Tool tool : kTools)
            errors.push_back(errorsOf(resultOf(results, tool), csv, std::to_string(decoys)));
        addErrorRows(table, std::to_string(decoys), errors, count);
    }
    emit(settings, table);
}

} // namespace

// Stands outside the unnamed namespace because it needs external linkage. The callback lets it
// hand its tables to emit without knowing Settings, which is local to this file.
void programUnderXvfb(const std::string& bin, const std::string& out, bool quick,
                      const std::function<void(const Table&)>& emitTable);

} // namespace bench

int main(int argc, char** argv) {
    bench::Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--quick") {
            // The value options ask for a following argument, so one that comes last without its
            // value ends in the usage text instead of a read past argv.
            settings.quick = true;
        } else if (i + 1 < argc && option == "--bin") {
            settings.paths.bin = argv[++i];
        } else if (i + 1 < argc && option == "--helper-bin") {
            settings.paths.helperBin = argv[++i];
        } else if (i + 1 < argc && option == "--out") {
            settings.out = argv[++i];
        } else if (i + 1 < argc && option == "--only") {
            std::stringstream names(argv[++i]);
            std::string name;
            while (std::getline(names, name, ','))
                settings.only.insert(name);
        } else {
            std::fprintf(stderr,
                         "usage: pingmon-bench --bin DIR [--helper-bin DIR] --out DIR [--quick] "
                         "[--only rtt,cpu,background,decoys,program]\n");
            return 2;
        }
    }
    // Checked before the user, so that a wrong command line is reported without root as well. Bad
    // usage exits with 2, a failed run with 1.
    if (settings.paths.bin.empty() || settings.out.empty()) {
        std::fprintf(stderr, "pingmon-bench: --bin and --out are needed\n");
        return 2;
    }
    if (geteuid() != 0) {
        std::fprintf(stderr, "pingmon-bench: needs root (network namespaces, raw sockets)\n");
        return 1;
    }
    settings.paths.runs = settings.out + "/bench-runs";
    // Old pinger output goes first, so that no parser can meet a file from an earlier run.
    std::filesystem::remove_all(settings.paths.runs);
    std::filesystem::create_directories(settings.paths.runs);
    std::filesystem::remove(settings.out + "/bench-results.md");
    const auto wanted = [&](const std::string& name) {
        return settings.only.empty() || settings.only.count(name) > 0;
    };
    try {
        // These four measurements run all tools, the helper's column included. Checking here fails
        // at once instead of after minutes of measuring; the program's measurement does not need
        // the helper.
        if (wanted("rtt") || wanted("cpu") || wanted("background") || wanted("decoys"))
            bench::requireCapableHelper(settings.paths);
        if (wanted("rtt"))
            bench::roundTripError(settings);
        if (wanted("cpu"))
            bench::cpuPerEcho(settings);
        if (wanted("background"))
            bench::repliesUnderBackground(settings);
        if (wanted("decoys"))
            bench::decoysPerEcho(settings);
        if (wanted("program"))
            bench::programUnderXvfb(
                settings.paths.bin, settings.out, settings.quick,
                [&](const bench::Table& table) { bench::emit(settings, table); });
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pingmon-bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
