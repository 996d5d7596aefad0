// What a result costs in memory: the peak resident size of one command that
// yields 100 rows and of one that yields 5 000 000, on each data source,
// through the driver and the real data-access library. A list holds at most
// 5374 numbers, so the large result must cost the process little more than
// the small one; the summary sets the two side by side. Linux only: the
// peak is the kernel's high-water mark, reset before every call.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench_host.h"
#include "host/driver_interface.h"
#include "summary.h"

namespace {

constexpr int kSmallResult = 100;
constexpr int kLargeResult = 5000000;
// Most the large result may add to the peak of the small one.
constexpr double kGrowthLimitMiB = 16;
// Calls of each size; the peak is the largest of them.
constexpr int kCalls = 3;
// A list of the large result holds this many numbers, then warning 501.
constexpr std::size_t kNumberListLimit = 5374;

// A data source and its statement of N rows of one integer column.
struct Source {
    DataSource source;
    std::string (*rows)(int count);
};

DriverSession& Driver() {
    static DriverSession session(SQLGATE_DRIVER_PATH);
    return session;
}

std::vector<Source> Sources() {
    std::vector<Source> sources{{{"sqlite", "sqlgate_bench", "", ""}, [](int count) {
                                     return "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x "
                                            "+ 1 FROM c WHERE x < " +
                                            std::to_string(count) + ") SELECT x FROM c";
                                 }}};
    if (const auto postgres = ServerSource("pg", "SQLGATE_PG"))
        sources.push_back({*postgres, [](int count) {
                               return "SELECT x FROM generate_series(1, " + std::to_string(count) +
                                      ") x";
                           }});
    if (const auto mariadb = ServerSource("mariadb", "SQLGATE_MARIADB"))
        sources.push_back({*mariadb, [](int count) {
                               return "SELECT seq FROM seq_1_to_" + std::to_string(count);
                           }});
    return sources;
}

// Resets the process's peak resident size to its current one.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The process's peak resident size since the last reset, in MiB.
double PeakMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

void PeakOfCommand(benchmark::State& state, const Source& source) {
    const int count = static_cast<int>(state.range(0));
    std::vector<nfolio::Bytes> params = SourceParams(source.source);
    params.push_back(nfolio::TextValue(source.rows(count)));
    const std::size_t entries =
        count < static_cast<int>(kNumberListLimit) ? count : kNumberListLimit;
    double peak = 0;
    for (auto _ : state) {
        ResetPeak();
        const PerformResult result = Driver().Perform(FUNCTION_COMMAND, params);
        const double callPeak = PeakMiB();
        peak = callPeak > peak ? callPeak : peak;
        if (const std::string problem = ListProblem(result, entries); !problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
    }
    state.counters["peak_rss_MiB"] = peak;
}

void Register() {
    for (const Source& source : Sources())
        benchmark::RegisterBenchmark(
            (source.source.label + "/command").c_str(),
            [source](benchmark::State& state) { PeakOfCommand(state, source); })
            ->Arg(kSmallResult)
            ->Arg(kLargeResult)
            ->Iterations(kCalls)
            ->Unit(benchmark::kMillisecond);
}

void PrintGrowth(const FigureTable& figures, std::ostream& out) {
    out << "peak resident size of a command, " << kLargeResult << " rows against " << kSmallResult
        << "\n";
    for (const Source& source : Sources()) {
        const auto figuresOf = [&](int rows) {
            return Find(figures, source.source.label + "/command/" + std::to_string(rows) +
                                     "/iterations:" + std::to_string(kCalls));
        };
        const Figures* small = figuresOf(kSmallResult);
        const Figures* large = figuresOf(kLargeResult);
        if (small == nullptr || large == nullptr)
            continue;
        const double smallMiB = CounterOf(*small, "peak_rss_MiB");
        const double largeMiB = CounterOf(*large, "peak_rss_MiB");
        char line[160];
        std::snprintf(line, sizeof line,
                      "%-8s %7.1f MiB at %d rows, %7.1f MiB at %d (+%.1f MiB, %s)\n",
                      source.source.label.c_str(), smallMiB, kSmallResult, largeMiB, kLargeResult,
                      largeMiB - smallMiB, Verdict(largeMiB - smallMiB <= kGrowthLimitMiB).c_str());
        out << line;
    }
}

}  // namespace

int main(int argc, char** argv) {
    InstallQuietMessages();
    if (!Driver().ready()) {
        std::cerr << Driver().error() << '\n';
        return 1;
    }
    Driver().SetInteractive(false);
    Register();
    return RunBenchmarks(argc, argv, &PrintGrowth);
}
