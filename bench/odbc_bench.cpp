// The driver against raw ODBC on the same work: column queries, lookups and
// commands through DALPerform, with connection reuse off and on, each beside
// baselines that run the same SQL straight over the ODBC driver manager
// (connecting each call, or on a kept connection; one SQLGetData a row, a
// 256-row array, prepared and described each call, prepared once), on the
// benchmark's SQLite data source and, when they are configured, on
// PostgreSQL (with a lookup on a million indexed rows) and MariaDB. Neither
// side copies the rows it reads anywhere.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_host.h"
#include "host/driver_interface.h"
#include "nfolio/services.h"
#include "odbc_baseline.h"
#include "summary.h"

namespace {

constexpr int kLookupKeys[] = {1, 10, 100, 500};

constexpr char kKeepSetting[] = "DBOPTIKKeepConnections";

// The raw-ODBC baselines, by the name of their side.
struct NamedWay {
    const char* side;
    FetchWay way;
};
// Connecting for every call, one SQLGetData a row and with a row array.
constexpr NamedWay kFresh{"odbc", {}};
constexpr NamedWay kFreshArray{"odbc_array", {false, true, false, false}};
constexpr NamedWay kFreshDescribed{"odbc_prepared", {false, false, true, false}};
// On a kept connection: direct execution, with a row array, prepared and
// described each call, prepared once.
constexpr NamedWay kKept{"odbc_kept", {true, false, false, false}};
constexpr NamedWay kKeptArray{"odbc_kept_array", {true, true, false, false}};
constexpr NamedWay kKeptDescribed{"odbc_kept_prepared", {true, false, true, false}};
constexpr NamedWay kKeptPreparedOnce{"odbc_kept_prepared_once", {true, true, false, true}};

// One database function as both sides run it.
struct Work {
    std::string name;  // "<source>/<function>" before "/driver/<n>" or "/odbc/<n>"
    int size;          // rows, or keys for a lookup
    std::uint32_t function;
    std::vector<nfolio::Bytes> params;
    std::string sql;
    std::size_t rows;
};

DriverSession& Driver() {
    static DriverSession session(SQLGATE_DRIVER_PATH);
    return session;
}

Work ColumnWork(const DataSource& source, const BenchTable& table) {
    Work work{source.label + "/column",
              table.rows,
              FUNCTION_COLUMN,
              SourceParams(source),
              ColumnStatement(table.name),
              static_cast<std::size_t>(table.rows)};
    work.params.push_back(nfolio::TextValue(table.name));
    work.params.push_back(nfolio::TextValue(kLabelColumn));
    return work;
}

Work CommandWork(const DataSource& source, const BenchTable& table) {
    Work work{source.label + "/command",
              table.rows,
              FUNCTION_COMMAND,
              SourceParams(source),
              CommandStatement(table.name),
              static_cast<std::size_t>(table.rows)};
    work.params.push_back(nfolio::TextValue(work.sql));
    return work;
}

Work LookupWork(const DataSource& source, int keys) {
    Work work{source.label + "/lookup", keys,
              FUNCTION_LOOKUP,          SourceParams(source),
              LookupStatement(keys),    static_cast<std::size_t>(keys)};
    std::vector<double> numbers;
    for (int key = 1; key <= keys; ++key)
        numbers.push_back(key);
    work.params.push_back(nfolio::TextValue(kLookupTable));
    work.params.push_back(nfolio::TextValue(kLabelColumn));
    work.params.push_back(nfolio::TextValue(kKeyColumn));
    work.params.push_back(nfolio::NumberRangeValue(numbers));
    return work;
}

// Connection reuse on for as long as it lives.
class ReuseOn {
  public:
    ReuseOn() { HostSetEnvironment(kKeepSetting, "60"); }
    ~ReuseOn() { HostSetEnvironment(kKeepSetting, nullptr); }
    ReuseOn(const ReuseOn&) = delete;
    ReuseOn& operator=(const ReuseOn&) = delete;
};

void DriverCall(benchmark::State& state, const Work& work, bool reuse) {
    DriverSession& driver = Driver();
    if (!driver.ready()) {
        state.SkipWithError(driver.error().c_str());
        return;
    }
    std::optional<ReuseOn> reuseOn;
    if (reuse)
        reuseOn.emplace();
    if (const std::string problem =
            ListProblem(driver.Perform(work.function, work.params), work.rows);
        !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    HostMemoryMeter meter;
    for (auto _ : state) {
        if (!MeasuredCall(state, meter, driver, work.function, work.params))
            break;
    }
    meter.Report(state);
    state.counters["rows"] = static_cast<double>(work.rows);
}

void OdbcCall(benchmark::State& state, const DataSource& source, const Work& work,
              const FetchWay& way) {
    for (auto _ : state) {
        std::size_t rows = 0;
        std::size_t bytes = 0;
        std::string error;
        if (!FetchFirstColumn(source, work.sql, way, rows, bytes, error) || rows != work.rows) {
            state.SkipWithError(error.empty() ? "wrong number of rows" : error.c_str());
            break;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = static_cast<double>(work.rows);
}

// The smallest run of the repetitions, beside their mean, median and spread.
double Smallest(const std::vector<double>& values) {
    double smallest = values.empty() ? 0 : values.front();
    for (double value : values)
        smallest = value < smallest ? value : smallest;
    return smallest;
}

void RegisterTimed(const std::string& name, std::function<void(benchmark::State&)> body) {
    benchmark::RegisterBenchmark(name.c_str(), std::move(body))
        ->UseRealTime()
        ->ComputeStatistics("min", Smallest)
        ->Unit(benchmark::kMicrosecond);
}

std::string Named(const Work& work, const char* side) {
    return work.name + "/" + side + "/" + std::to_string(work.size);
}

void RegisterBaseline(const DataSource& source, const Work& work, const NamedWay& baseline) {
    RegisterTimed(Named(work, baseline.side), [source, work, baseline](benchmark::State& state) {
        OdbcCall(state, source, work, baseline.way);
    });
}

void RegisterDriver(const Work& work, bool reuse) {
    RegisterTimed(Named(work, reuse ? "reuse" : "driver"),
                  [work, reuse](benchmark::State& state) { DriverCall(state, work, reuse); });
}

// The driver without and with connection reuse, beside every baseline of
// its connection kind; fewer baselines for the sizes between the ends.
void RegisterAll(const DataSource& source, const Work& work, bool everyBaseline) {
    RegisterDriver(work, false);
    RegisterBaseline(source, work, kFresh);
    RegisterBaseline(source, work, kFreshArray);
    RegisterDriver(work, true);
    RegisterBaseline(source, work, kKept);
    RegisterBaseline(source, work, kKeptArray);
    if (!everyBaseline)
        return;
    RegisterBaseline(source, work, kFreshDescribed);
    RegisterBaseline(source, work, kKeptDescribed);
    RegisterBaseline(source, work, kKeptPreparedOnce);
}

void RegisterSource(const DataSource& source) {
    for (const BenchTable& table : kTables)
        RegisterAll(source, ColumnWork(source, table),
                    table.rows == 1 || table.rows == kFullListRows);
    for (int keys : kLookupKeys)
        RegisterAll(source, LookupWork(source, keys), keys == 1);
    for (const BenchTable& table : kTables) {
        RegisterDriver(CommandWork(source, table), false);
        RegisterBaseline(source, CommandWork(source, table), kFresh);
    }
}

// The one-key lookup on a table of a million indexed rows, with reuse on,
// beside raw ODBC on a kept connection running id = 1 directly.
void RegisterMillionRowLookup(const DataSource& source) {
    Work work = LookupWork(source, 1);
    work.name = source.label + "/lookup_million";
    work.params[3] = nfolio::TextValue(kMillionTable);
    work.sql = LookupStatement(1, kMillionTable);
    RegisterDriver(work, true);
    RegisterBaseline(source, work, kKept);
}

// Fills the tables of source and registers its benchmarks; says why not
// when the tables cannot be made.
void Prepare(const DataSource& source) {
    std::string error;
    if (!ExecuteAll(source, PopulateStatements(), error)) {
        std::cerr << "skipping " << source.label << " (" << source.dsn << "): " << error << '\n';
        return;
    }
    RegisterSource(source);
}

// Whether a setting made by one call is still in force in the next call on
// the same data source with connection reuse on. Printed for PostgreSQL,
// where a session setting shows it.
void ShowSessionCarryOver(const DataSource& source) {
    const ReuseOn reuse;
    const auto command = [&](const std::string& text) {
        auto params = SourceParams(source);
        params.push_back(nfolio::TextValue(text));
        return Driver().Perform(FUNCTION_COMMAND, params);
    };
    command("SET application_name TO 'sqlgate_bench_carried'");
    const PerformResult seen = command("SELECT current_setting('application_name')");
    const bool carried = seen.status == 0 && seen.list && seen.list->texts.size() == 1 &&
                         seen.list->texts[0] == "sqlgate_bench_carried";
    std::cout << source.label << ", reuse on: a session setting made by one call is "
              << (carried ? "still in force in the next call" : "gone in the next call") << '\n';
}

// One side of a pair: a benchmark name with its side word replaced.
std::string WithSide(const std::string& work, const char* side, int size) {
    return work + "/" + side + "/" + std::to_string(size);
}

// "min ratio / median ratio" of measured over baseline.
std::string Ratios(const Figures& measured, const Figures& baseline) {
    const std::string min =
        measured.minNs > 0 && baseline.minNs > 0 ? Ratio(measured.minNs / baseline.minNs) : "-";
    return min + " / " + Ratio(measured.realNs / baseline.realNs);
}

// Every driver figure beside every baseline of the same work and connection
// kind: min and median real time, and their ratios.
void PrintPairs(const FigureTable& figures, std::ostream& out) {
    out << "driver / raw ODBC: min / median real time per call (us), ratios of mins / of "
           "medians\n";
    for (const auto& [name, measured] : figures) {
        const auto side = name.find("/driver/") != std::string::npos  ? "/driver/"
                          : name.find("/reuse/") != std::string::npos ? "/reuse/"
                                                                      : nullptr;
        if (side == nullptr)
            continue;
        const std::size_t at = name.find(side);
        const std::string work = name.substr(0, at);
        const std::string size = name.substr(at + std::strlen(side));
        const bool kept = std::strcmp(side, "/reuse/") == 0;
        for (const NamedWay& way : {kFresh, kFreshArray, kFreshDescribed, kKept, kKeptArray,
                                    kKeptDescribed, kKeptPreparedOnce}) {
            if (way.way.kept != kept)
                continue;
            const Figures* baseline = Find(figures, work + "/" + way.side + "/" + size);
            if (baseline == nullptr)
                continue;
            char line[240];
            std::snprintf(line, sizeof line, "%-40s %9.1f / %9.1f  %-26s %9.1f / %9.1f  %s\n",
                          name.c_str(), measured.minNs / 1000, measured.realNs / 1000, way.side,
                          baseline->minNs / 1000, baseline->realNs / 1000,
                          Ratios(measured, *baseline).c_str());
            out << line;
        }
    }
}

// A ratio of medians the driver is held to.
struct Target {
    std::string measured;
    std::string baseline;
    double limit;
};

std::vector<Target> Targets() {
    const int full = kFullListRows;
    std::vector<Target> targets = {
        {WithSide("sqlite/column", "driver", full),
         WithSide("sqlite/column", kFreshArray.side, full), 1.00},
        {WithSide("sqlite/column", "reuse", full), WithSide("sqlite/column", kKeptArray.side, full),
         1.00},
        {"sqlite/lookup/reuse/1", WithSide("sqlite/lookup", kKept.side, 1), 1.2},
        {"pg/lookup/reuse/1", WithSide("pg/lookup", kKept.side, 1), 1.2},
        {"mariadb/lookup/reuse/1", WithSide("mariadb/lookup", kKept.side, 1), 1.5},
        {"pg/lookup_million/reuse/1", WithSide("pg/lookup_million", kKept.side, 1), 2.0},
    };
    return targets;
}

void PrintTargets(const FigureTable& figures, std::ostream& out) {
    out << "\ntargets (ratio of medians)\n";
    for (const Target& target : Targets()) {
        const Figures* measured = Find(figures, target.measured);
        const Figures* baseline = Find(figures, target.baseline);
        if (measured == nullptr || baseline == nullptr)
            continue;
        const double ratio = measured->realNs / baseline->realNs;
        char line[240];
        std::snprintf(line, sizeof line, "%-28s / %-32s min / median %s (limit %s) %s\n",
                      target.measured.c_str(), target.baseline.c_str(),
                      Ratios(*measured, *baseline).c_str(), Ratio(target.limit).c_str(),
                      Verdict(ratio <= target.limit).c_str());
        out << line;
    }
}

void PrintRatios(const FigureTable& figures, std::ostream& out) {
    PrintPairs(figures, out);
    PrintTargets(figures, out);
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark's own ODBC configuration, unless the caller gave one.
    setenv("ODBCSYSINI", SQLGATE_BENCH_ODBC_DIR, 0);
    InstallQuietMessages();
    if (Driver().ready())
        Driver().SetInteractive(false);
    Prepare(DataSource{"sqlite", "sqlgate_bench", "", ""});
    if (const auto postgres = ServerSource("pg", "SQLGATE_PG")) {
        Prepare(*postgres);
        std::string error;
        if (ExecuteAll(*postgres, MillionRowStatements(), error))
            RegisterMillionRowLookup(*postgres);
        else
            std::cerr << "no million-row table on " << postgres->dsn << ": " << error << '\n';
        if (Driver().ready())
            ShowSessionCarryOver(*postgres);
    }
    if (const auto mariadb = ServerSource("mariadb", "SQLGATE_MARIADB"))
        Prepare(*mariadb);
    return RunBenchmarks(argc, argv, &PrintRatios);
}
