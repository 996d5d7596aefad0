// What a result costs in memory: the peak resident size of one command that
// yields 100 rows and of one that yields 5 000 000, on each data source,
// through the driver and the real data-access library, and the same of a
// column query of a view of those rows. A list holds at most
// 5374 numbers, so the large result must cost the process little more than
// the small one; the summary sets the two side by side. Linux only: the
// peak is the kernel's high-water mark, reset before every call.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <string>
#include <utility>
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

// A data source, its statement of N rows of one integer column, the name
// of that column, and how it makes a view of that statement.
struct Source {
    DataSource source;
    std::string (*rows)(int count);
    const char* column;
    const char* createView;
};

DriverSession& Driver() {
    static DriverSession session(SQLGATE_DRIVER_PATH);
    return session;
}

std::vector<Source> Sources() {
    std::vector<Source> sources{{{"sqlite", "sqlgate_bench", "", ""},
                                 [](int count) {
                                     return "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x "
                                            "+ 1 FROM c WHERE x < " +
                                            std::to_string(count) + ") SELECT x FROM c";
                                 },
                                 "x",
                                 "CREATE VIEW IF NOT EXISTS"}};
    if (const auto postgres = ServerSource("pg", "SQLGATE_PG"))
        sources.push_back({*postgres,
                           [](int count) {
                               return "SELECT x FROM generate_series(1, " + std::to_string(count) +
                                      ") x";
                           },
                           "x", "CREATE OR REPLACE VIEW"});
    if (const auto mariadb = ServerSource("mariadb", "SQLGATE_MARIADB"))
        sources.push_back(
            {*mariadb,
             [](int count) { return "SELECT seq FROM seq_1_to_" + std::to_string(count); }, "seq",
             "CREATE OR REPLACE VIEW"});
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

std::vector<nfolio::Bytes> CommandParams(const Source& source, const std::string& statement) {
    std::vector<nfolio::Bytes> params = SourceParams(source.source);
    params.push_back(nfolio::TextValue(statement));
    return params;
}

// The parameters of a column query of count rows: of a view of the rows'
// statement, made first with a command.
std::vector<nfolio::Bytes> ColumnParams(const Source& source, int count) {
    const std::string view = "bench_memory_" + std::to_string(count);
    Driver().Perform(FUNCTION_COMMAND,
                     CommandParams(source, std::string(source.createView) + " " + view + " AS " +
                                               source.rows(count)));
    std::vector<nfolio::Bytes> params = SourceParams(source.source);
    params.push_back(nfolio::TextValue(view));
    params.push_back(nfolio::TextValue(source.column));
    return params;
}

// The peak of a command's list of count rows, or of a column query's.
void PeakOf(benchmark::State& state, const Source& source, std::uint32_t function) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<nfolio::Bytes> params = function == FUNCTION_COMMAND
                                                  ? CommandParams(source, source.rows(count))
                                                  : ColumnParams(source, count);
    const std::size_t entries =
        count < static_cast<int>(kNumberListLimit) ? count : kNumberListLimit;
    double peak = 0;
    for (auto _ : state) {
        ResetPeak();
        const PerformResult result = Driver().Perform(function, params);
        const double callPeak = PeakMiB();
        peak = callPeak > peak ? callPeak : peak;
        if (const std::string problem = ListProblem(result, entries); !problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
    }
    state.counters["peak_rss_MiB"] = peak;
}

// The driver's functions measured, by the names of their benchmarks.
constexpr std::pair<const char*, std::uint32_t> kFunctions[] = {{"command", FUNCTION_COMMAND},
                                                                {"column", FUNCTION_COLUMN}};

void Register() {
    for (const Source& source : Sources())
        for (const auto& [name, function] : kFunctions)
            benchmark::RegisterBenchmark((source.source.label + "/" + name).c_str(),
                                         [source, function = function](benchmark::State& state) {
                                             PeakOf(state, source, function);
                                         })
                ->Arg(kSmallResult)
                ->Arg(kLargeResult)
                ->Iterations(kCalls)
                ->Unit(benchmark::kMillisecond);
}

void PrintGrowth(const FigureTable& figures, std::ostream& out) {
    out << "peak resident size of a command and of a column query, " << kLargeResult
        << " rows against " << kSmallResult << "\n";
    for (const Source& source : Sources()) {
        for (const auto& [name, function] : kFunctions) {
            const auto figuresOf = [&](int rows) {
                return Find(figures, source.source.label + "/" + name + "/" + std::to_string(rows) +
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
                          "%-8s %-8s %7.1f MiB at %d rows, %7.1f MiB at %d (+%.1f MiB, %s)\n",
                          source.source.label.c_str(), name, smallMiB, kSmallResult, largeMiB,
                          kLargeResult, largeMiB - smallMiB,
                          Verdict(largeMiB - smallMiB <= kGrowthLimitMiB).c_str());
            out << line;
        }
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
