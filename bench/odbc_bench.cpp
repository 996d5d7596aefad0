// The driver against raw ODBC on the same work: column queries, lookups and
// commands through DALPerform, each beside a baseline that runs the same SQL
// straight over the ODBC driver manager, on the benchmark's SQLite data
// source and, when one is configured, on PostgreSQL; and the column queries
// and the one-row lookup once more with connection reuse on, beside raw ODBC
// on a connection kept open.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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

// Ratio limits of driver over baseline on SQLite.
constexpr double kFullListLimit = 1.10;
constexpr double kOneRowLookupLimit = 1.05;

// With reuse on, against raw ODBC on a kept connection: the one-row lookup
// (prepared and described, as the data-access library runs it) and the full
// list; and how much faster reuse must make a PostgreSQL one-row lookup.
constexpr double kReuseLookupLimit = 1.3;
constexpr double kReuseFullListLimit = 1.25;
constexpr double kReuseSpeedUp = 15;

constexpr char kKeepSetting[] = "DBOPTIKKeepConnections";

// How the raw-ODBC side connects and runs the statement.
enum class Baseline { Fresh, FreshPrepared, Kept, KeptPrepared };

// One database function as both sides run it.
struct Work {
    std::string name;  // "<source>/<function>" before "/driver/<n>" or "/odbc/<n>"
    int size;          // rows, or keys for a lookup
    std::uint32_t function;
    std::vector<nfolio::Bytes> params;
    std::string sql;
    std::size_t rows;
};

const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0' ? nullptr : value;
}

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
              Baseline baseline) {
    const bool kept = baseline == Baseline::Kept || baseline == Baseline::KeptPrepared;
    const bool prepareFirst =
        baseline == Baseline::FreshPrepared || baseline == Baseline::KeptPrepared;
    for (auto _ : state) {
        std::vector<std::string> rows;
        std::string error;
        const bool fetched = kept
                                 ? FetchFirstColumnKept(source, work.sql, rows, error, prepareFirst)
                                 : FetchFirstColumn(source, work.sql, rows, error, prepareFirst);
        if (!fetched || rows.size() != work.rows) {
            state.SkipWithError(error.empty() ? "wrong number of rows" : error.c_str());
            break;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(work.rows);
}

void RegisterTimed(const std::string& name, std::function<void(benchmark::State&)> body) {
    benchmark::RegisterBenchmark(name.c_str(), std::move(body))
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}

std::string Named(const Work& work, const char* side) {
    return work.name + "/" + side + "/" + std::to_string(work.size);
}

void RegisterBaseline(const DataSource& source, const Work& work, const char* side,
                      Baseline baseline) {
    RegisterTimed(Named(work, side), [source, work, baseline](benchmark::State& state) {
        OdbcCall(state, source, work, baseline);
    });
}

void Register(const DataSource& source, const Work& work) {
    RegisterTimed(Named(work, "driver"),
                  [work](benchmark::State& state) { DriverCall(state, work, false); });
    RegisterBaseline(source, work, "odbc", Baseline::Fresh);
}

// The driver with connection reuse on, beside raw ODBC on a kept connection
// running the statement directly and, with prepared, also prepared and
// described first.
void RegisterReuse(const DataSource& source, const Work& work, bool prepared) {
    RegisterTimed(Named(work, "reuse"),
                  [work](benchmark::State& state) { DriverCall(state, work, true); });
    RegisterBaseline(source, work, "odbc_kept", Baseline::Kept);
    if (prepared)
        RegisterBaseline(source, work, "odbc_kept_prepared", Baseline::KeptPrepared);
}

void RegisterSource(const DataSource& source) {
    for (const BenchTable& table : kTables) {
        Register(source, ColumnWork(source, table));
        RegisterReuse(source, ColumnWork(source, table), table.rows == kFullListRows);
    }
    for (int keys : kLookupKeys)
        Register(source, LookupWork(source, keys));
    // The baseline of a one-row lookup once more, prepared and described
    // before it executes as the data-access library runs it, to tell the
    // library's share of the difference from the driver's.
    RegisterBaseline(source, LookupWork(source, 1), "odbc_prepared", Baseline::FreshPrepared);
    RegisterReuse(source, LookupWork(source, 1), true);
    for (const BenchTable& table : kTables)
        Register(source, CommandWork(source, table));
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

// The PostgreSQL data source named by SQLGATE_PG_DSN.
std::optional<DataSource> PostgresSource() {
    const char* dsn = Setting("SQLGATE_PG_DSN");
    if (dsn == nullptr)
        return std::nullopt;
    const char* user = Setting("SQLGATE_PG_USER");
    const char* password = Setting("SQLGATE_PG_PASSWORD");
    return DataSource{"pg", dsn, user == nullptr ? "" : user, password == nullptr ? "" : password};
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

// The name of the other side of a pair: name with side replaced by other,
// and the size after it; empty when name is not of side.
std::string OtherSide(const std::string& name, const std::string& side, const std::string& other) {
    const auto at = name.find(side);
    if (at == std::string::npos)
        return {};
    return name.substr(0, at) + other + name.substr(at + side.size());
}

void PrintPairs(const FigureTable& figures, std::ostream& out) {
    out << "driver / raw ODBC, median real time per call\n";
    out << "benchmark                          driver us    odbc us   ratio  host allocs  "
           "peak bytes\n";
    for (const auto& [name, driver] : figures) {
        const Figures* odbc = Find(figures, OtherSide(name, "/driver/", "/odbc/"));
        if (odbc == nullptr)
            continue;
        char line[160];
        std::snprintf(line, sizeof line, "%-32s %11.1f %10.1f %7s %12.0f %11.0f\n",
                      OtherSide(name, "/driver/", "/").c_str(), driver.realNs / 1000,
                      odbc->realNs / 1000, Ratio(driver.realNs / odbc->realNs).c_str(),
                      CounterOf(driver, "host_allocs"), CounterOf(driver, "host_peak_bytes"));
        out << line;
    }
}

void PrintPreparedBaselines(const FigureTable& figures, std::ostream& out) {
    for (const auto& [name, prepared] : figures) {
        const Figures* driver = Find(figures, OtherSide(name, "/odbc_prepared/", "/driver/"));
        const Figures* odbc = Find(figures, OtherSide(name, "/odbc_prepared/", "/odbc/"));
        if (driver == nullptr || odbc == nullptr)
            continue;
        char line[200];
        std::snprintf(line, sizeof line,
                      "%s raw ODBC prepared and described first: %.1f us, %s of the direct "
                      "baseline; driver / prepared %s\n",
                      OtherSide(name, "/odbc_prepared/", "/").c_str(), prepared.realNs / 1000,
                      Ratio(prepared.realNs / odbc->realNs).c_str(),
                      Ratio(driver->realNs / prepared.realNs).c_str());
        out << line;
    }
}

void PrintTarget(const FigureTable& figures, const std::string& function, int size, double limit,
                 std::ostream& out) {
    const std::string pair = "sqlite/" + function + "/driver/" + std::to_string(size);
    const Figures* driver = Find(figures, pair);
    const Figures* odbc = Find(figures, OtherSide(pair, "/driver/", "/odbc/"));
    if (driver == nullptr || odbc == nullptr)
        return;
    const double ratio = driver->realNs / odbc->realNs;
    out << "target sqlite " << function << " " << size << ": ratio " << Ratio(ratio) << " (limit "
        << Ratio(limit) << ") " << Verdict(ratio <= limit) << '\n';
}

// One line comparing benchmark name with other: the ratio name / other, or
// other / name with speedUp, against its limit.
void PrintComparison(const FigureTable& figures, const std::string& name, const std::string& other,
                     double limit, bool speedUp, std::ostream& out) {
    const Figures* measured = Find(figures, name);
    const Figures* baseline = Find(figures, other);
    if (measured == nullptr || baseline == nullptr)
        return;
    const double ratio =
        speedUp ? baseline->realNs / measured->realNs : measured->realNs / baseline->realNs;
    char line[240];
    std::snprintf(line, sizeof line, "%-28s %9.1f us, %-28s %9.1f us: %s %s (limit %s) %s\n",
                  name.c_str(), measured->realNs / 1000, other.c_str(), baseline->realNs / 1000,
                  speedUp ? "faster" : "ratio", Ratio(ratio).c_str(), Ratio(limit).c_str(),
                  Verdict(speedUp ? ratio >= limit : ratio <= limit).c_str());
    out << line;
}

void PrintReuse(const FigureTable& figures, std::ostream& out) {
    const std::string full = "/column/reuse/" + std::to_string(kFullListRows);
    for (const std::string source : {"sqlite", "pg"}) {
        PrintComparison(figures, source + "/lookup/reuse/1",
                        source + "/lookup/odbc_kept_prepared/1", kReuseLookupLimit, false, out);
        PrintComparison(figures, source + full, OtherSide(source + full, "/reuse/", "/odbc_kept/"),
                        kReuseFullListLimit, false, out);
    }
    PrintComparison(figures, "pg/lookup/reuse/1", "pg/lookup/driver/1", kReuseSpeedUp, true, out);
}

void PrintRatios(const FigureTable& figures, std::ostream& out) {
    PrintPairs(figures, out);
    PrintPreparedBaselines(figures, out);
    out << '\n';
    PrintTarget(figures, "column", kFullListRows, kFullListLimit, out);
    PrintTarget(figures, "lookup", 1, kOneRowLookupLimit, out);
    out << "\nconnection reuse\n";
    PrintReuse(figures, out);
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark's own ODBC configuration, unless the caller gave one.
    setenv("ODBCSYSINI", SQLGATE_BENCH_ODBC_DIR, 0);
    InstallQuietMessages();
    if (Driver().ready())
        Driver().SetInteractive(false);
    Prepare(DataSource{"sqlite", "sqlgate_bench", "", ""});
    if (const auto postgres = PostgresSource()) {
        Prepare(*postgres);
        if (Driver().ready())
            ShowSessionCarryOver(*postgres);
    }
    return RunBenchmarks(argc, argv, &PrintRatios);
}
