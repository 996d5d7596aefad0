// The 32-bit Windows build under Wine: the 43000-byte list and the one-row
// lookup with connection reuse on, beside raw ODBC on a kept connection (a
// 256-row array, read as narrow bytes or, as an application that must get
// its texts right in the ANSI code page reads them, as UTF-16 converted
// into it; and direct execution), and the host runtime's translation of 32
// ASCII bytes. BENCH_FILTER, when set, keeps the variants whose names it
// matches. Wine's odbc32 hands the calls to the host's 32-bit
// unixODBC and SQLite driver, whose configuration this program writes into
// the folder cmake/wine-run.sh gives it. Google Benchmark has no build for
// this target, so the program times its own interleaved rounds: every
// variant once a round, in a random order; the min and the median of the
// rounds are printed, with their ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "bench_data.h"
#include "host/driver_interface.h"
#include "host/driver_session.h"
#include "nfolio/host.h"
#include "nfolio/services.h"
#include "odbc_baseline.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kDataSource[] = "sqlgate_bench";
constexpr double kFullListLimit = 1.5;
constexpr double kTranslationLimitNs = 100;

struct Variant {
    std::string name;
    std::function<bool()> call;  // one call; false when it failed
    std::vector<double> roundNs;
};

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

// The SQLite data source of the benchmark in the ODBC folder of the run.
bool WriteOdbcConfiguration(const std::string& folder) {
    std::ofstream drivers(folder + "/odbcinst.ini");
    drivers << "[SQLite3]\nDriver = " << SQLGATE_BENCH_I386_SQLITE_DRIVER << "\n";
    std::ofstream sources(folder + "/odbc.ini");
    sources << "[" << kDataSource << "]\nDriver = SQLite3\nDatabase = " << folder << "/bench.db\n";
    return drivers.good() && sources.good();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Smallest(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// Calls variant for about seconds and answers the time of one call; a
// negative time when a call failed.
double TimeRound(Variant& variant, double seconds) {
    const Clock::time_point start = Clock::now();
    long calls = 0;
    double elapsed = 0;
    do {
        if (!variant.call())
            return -1;
        ++calls;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    return elapsed * 1e9 / static_cast<double>(calls);
}

bool Has(const std::vector<Variant>& variants, const std::string& name) {
    return std::any_of(variants.begin(), variants.end(),
                       [&](const Variant& variant) { return variant.name == name; });
}

const Variant& Named(const std::vector<Variant>& variants, const std::string& name) {
    return *std::find_if(variants.begin(), variants.end(),
                         [&](const Variant& variant) { return variant.name == name; });
}

void PrintRatio(const std::vector<Variant>& variants, const std::string& measured,
                const std::string& baseline, double limit) {
    if (!Has(variants, measured) || !Has(variants, baseline))
        return;
    const Variant& a = Named(variants, measured);
    const Variant& b = Named(variants, baseline);
    const double median = Median(a.roundNs) / Median(b.roundNs);
    std::printf("%s / %s: min / median %.2f / %.2f (limit %.2f) %s\n", measured.c_str(),
                baseline.c_str(), Smallest(a.roundNs) / Smallest(b.roundNs), median, limit,
                median <= limit ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 0.3;
    const std::string folder = Setting("SQLGATE_ODBC_FOLDER");
    if (folder.empty() || !WriteOdbcConfiguration(folder)) {
        std::fprintf(stderr, "run through cmake/wine-run.sh, which gives the ODBC folder\n");
        return 2;
    }
    const DataSource source{"sqlite", kDataSource, "", ""};
    std::string error;
    if (!ExecuteAll(source, PopulateStatements(), error)) {
        std::fprintf(stderr, "cannot fill the tables: %s\n", error.c_str());
        return 1;
    }
    const std::string program = argv[0];
    DriverSession driver(program.substr(0, program.find_last_of("/\\") + 1) + "sqlgate.dll");
    if (!driver.ready()) {
        std::fprintf(stderr, "%s\n", driver.error().c_str());
        return 1;
    }
    driver.SetInteractive(false);
    HostSetEnvironment("DBOPTIKKeepConnections", "60");

    const std::vector<nfolio::Bytes> connection = {nfolio::TextListValue({kDataSource, "silent"}),
                                                   nfolio::TextValue(""), nfolio::TextValue("")};
    std::vector<nfolio::Bytes> column = connection;
    column.push_back(nfolio::TextValue(kLookupTable));
    column.push_back(nfolio::TextValue(kLabelColumn));
    std::vector<nfolio::Bytes> lookup = column;
    lookup.push_back(nfolio::TextValue(kKeyColumn));
    lookup.push_back(nfolio::NumberValue(1));
    const auto driverCall = [&driver](const std::vector<nfolio::Bytes>& params,
                                      std::uint32_t function, std::uint32_t rows) {
        return [&driver, params, function, rows] {
            std::uint32_t entries = 0;
            return driver.PerformCounted(function, params, entries) == 0 && entries == rows;
        };
    };
    const auto odbcCall = [&source](const std::string& sql, const FetchWay& way,
                                    std::size_t expected) {
        return [&source, sql, way, expected] {
            std::size_t rows = 0;
            std::size_t bytes = 0;
            std::string failure;
            return FetchFirstColumn(source, sql, way, rows, bytes, failure) && rows == expected;
        };
    };
    const std::string label = Label(1, 1);
    const auto translate = [&label] {
        char translated[64];
        for (int i = 0; i < 1000; ++i)
            HostTranslate(NFOLIO_TRANSLATE_IN, label.c_str(),
                          static_cast<std::uint16_t>(label.size()), translated, sizeof translated);
        return true;
    };
    const FetchWay keptArray{true, true, false, false};
    const FetchWay keptWideArray{true, true, false, false, true};
    const FetchWay kept{true, false, false, false};
    std::vector<Variant> variants = {
        {"column/reuse/1265", driverCall(column, FUNCTION_COLUMN, kFullListRows), {}},
        {"column/odbc_kept_array/1265",
         odbcCall(ColumnStatement(kLookupTable), keptArray, kFullListRows),
         {}},
        {"column/odbc_kept_array_wide/1265",
         odbcCall(ColumnStatement(kLookupTable), keptWideArray, kFullListRows),
         {}},
        {"lookup/reuse/1", driverCall(lookup, FUNCTION_LOOKUP, 1), {}},
        {"lookup/odbc_kept/1", odbcCall(LookupStatement(1), kept, 1), {}},
        {"host/translate_32_x1000", translate, {}},
    };
    const std::string filter = Setting("BENCH_FILTER");
    if (!filter.empty()) {
        const std::regex pattern(filter);
        std::erase_if(variants, [&](const Variant& variant) {
            return !std::regex_search(variant.name, pattern);
        });
    }
    std::mt19937 random(20261225);
    for (int round = 0; round < rounds; ++round) {
        std::vector<Variant*> order;
        for (Variant& variant : variants)
            order.push_back(&variant);
        std::shuffle(order.begin(), order.end(), random);
        for (Variant* variant : order) {
            const double ns = TimeRound(*variant, seconds);
            if (ns < 0) {
                std::fprintf(stderr, "%s failed\n", variant->name.c_str());
                return 1;
            }
            variant->roundNs.push_back(ns);
        }
    }
    std::printf("under Wine, %d interleaved rounds: min / median per call (us)\n", rounds);
    for (const Variant& variant : variants)
        std::printf("%-34s %10.2f / %10.2f\n", variant.name.c_str(),
                    Smallest(variant.roundNs) / 1000, Median(variant.roundNs) / 1000);
    std::printf("\ntargets (ratio of medians)\n");
    PrintRatio(variants, "column/reuse/1265", "column/odbc_kept_array/1265", kFullListLimit);
    if (Setting("SQLGATE_PLATFORM_CHARSET").empty())
        PrintRatio(variants, "column/reuse/1265", "column/odbc_kept_array_wide/1265",
                   kFullListLimit);
    PrintRatio(variants, "lookup/reuse/1", "lookup/odbc_kept/1", 1.2);
    if (!Has(variants, "host/translate_32_x1000"))
        return 0;
    const Variant& translation = Named(variants, "host/translate_32_x1000");
    const double translationNs = Median(translation.roundNs) / 1000;
    std::printf("HostTranslate of 32 ASCII bytes: min / median %.1f / %.1f ns (limit %.0f ns) %s\n",
                Smallest(translation.roundNs) / 1000, translationNs, kTranslationLimitNs,
                translationNs <= kTranslationLimitNs ? "met" : "MISSED");
    return 0;
}
