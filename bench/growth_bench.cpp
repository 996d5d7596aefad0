// The cost of growth: the driver alone, over the scripted data-access
// library, through DALPerform. Column queries of N scripted rows show the
// cost per row of list assembly, lookups of N keys the cost per key of
// statement building; the host-memory counters show what each row and key
// allocates.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_host.h"
#include "host/driver_interface.h"
#include "nfolio/host.h"
#include "nfolio/services.h"
#include "scripted_access.h"
#include "summary.h"

namespace {

// Memory type of the driver's blocks.
constexpr std::uint16_t kBlockType = 4585;
// The translation buffer of the result assembly.
constexpr std::uint16_t kTranslationRoom = 521;

// Most entries a number list holds: (43000 - 6) / 8.
constexpr int kNumberListLimit = 5374;
// The key count from which the search for the longest lookup starts.
constexpr int kKeySearchStart = 100;
// Calls the scripted library may record before its record is cleared.
constexpr std::size_t kRecordLimit = 200000;
// Allocations per row that the one block of a list's entries costs as it
// doubles: a few in all, whatever the rows.
constexpr double kBlockGrowth = 0.01;
// Cost per row or key at the limit over that at 100 may differ by this.
constexpr double kFlatness = 0.20;
// Most the host-runtime primitives may take: a translation of 32 ASCII
// bytes, and one host handle's cycle.
constexpr double kTranslationLimitNs = 10;
constexpr double kHandleCycleLimitNs = 30;

enum class Keys { Number, Text };

// One family of calls that grows in one dimension.
struct Family {
    const char* name;
    std::vector<int> sizes;     // the first is the base the growth is measured from
    const char* unit;           // "row" or "key"
    double allocationsPerUnit;  // what the driver may allocate for each
};

DataSource Source() {
    return {"scripted", "scripted", "", ""};
}

DriverSession& Driver() {
    static DriverSession session(SQLGATE_DRIVER_PATH);
    return session;
}

std::string KeyText(int key) {
    return "key-" + std::to_string(key);
}

std::vector<nfolio::Bytes> ColumnParams() {
    auto params = SourceParams(Source());
    params.push_back(nfolio::TextValue(kLookupTable));
    params.push_back(nfolio::TextValue(kLabelColumn));
    return params;
}

std::vector<nfolio::Bytes> LookupParams(Keys kind, int keys) {
    auto params = ColumnParams();
    params.push_back(nfolio::TextValue(kKeyColumn));
    if (kind == Keys::Number) {
        std::vector<double> numbers;
        for (int key = 1; key <= keys; ++key)
            numbers.push_back(key);
        params.push_back(nfolio::NumberRangeValue(numbers));
    } else {
        std::vector<std::string> texts;
        for (int key = 1; key <= keys; ++key)
            texts.push_back(KeyText(key));
        params.push_back(nfolio::TextListValue(texts));
    }
    return params;
}

// Rows the scripted library hands out at once, as the data-access library
// hands out the rows of its block.
constexpr std::size_t kRowsHandedOut = 256;

scripted::Script TextRows(int rows) {
    scripted::Script script;
    script.peekRows = kRowsHandedOut;
    for (int row = 1; row <= rows; ++row)
        script.rows.push_back(scripted::TextRow(Label(row, rows)));
    return script;
}

scripted::Script NumberRows(int rows) {
    scripted::Script script;
    script.peekRows = kRowsHandedOut;
    script.typeCode = ROWLINK_TYPE_INTEGER;
    for (int row = 1; row <= rows; ++row)
        script.rows.push_back(scripted::TextRow(std::to_string(row)));
    return script;
}

// Runs the call once on a fresh record with script in place.
PerformResult PerformOnce(const scripted::Script& script, std::uint32_t function,
                          const std::vector<nfolio::Bytes>& params) {
    scripted::Reset();
    scripted::CurrentScript() = script;
    return Driver().Perform(function, params);
}

void DriverCall(benchmark::State& state, const scripted::Script& script, std::uint32_t function,
                const std::vector<nfolio::Bytes>& params, std::size_t rows) {
    if (!Driver().ready()) {
        state.SkipWithError(Driver().error().c_str());
        return;
    }
    if (const std::string problem = ListProblem(PerformOnce(script, function, params), rows);
        !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    HostMemoryMeter meter;
    for (auto _ : state) {
        if (scripted::Calls().size() > kRecordLimit) {
            state.PauseTiming();
            scripted::Reset();
            scripted::CurrentScript() = script;
            state.ResumeTiming();
        }
        if (!MeasuredCall(state, meter, Driver(), function, params))
            break;
    }
    meter.Report(state);
}

void Register(const std::string& name, int size, scripted::Script script, std::uint32_t function,
              std::vector<nfolio::Bytes> params, std::size_t rows) {
    benchmark::RegisterBenchmark(
        (name + "/" + std::to_string(size)).c_str(),
        [script = std::move(script), function, params = std::move(params),
         rows](benchmark::State& state) { DriverCall(state, script, function, params, rows); })
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}

// The most keys of kind a lookup takes before its statement is too long,
// found by asking the driver.
int LongestLookup(Keys kind) {
    int keys = kKeySearchStart;
    while (PerformOnce(TextRows(1), FUNCTION_LOOKUP, LookupParams(kind, keys + 1)).status == 0)
        ++keys;
    return keys;
}

// False, with the reason printed, when the driver does not write the very
// statements that the raw-ODBC baseline runs.
bool StatementsMatch() {
    PerformOnce(TextRows(1), FUNCTION_COLUMN, ColumnParams());
    const std::string column = scripted::LastQueryText();
    PerformOnce(TextRows(1), FUNCTION_LOOKUP, LookupParams(Keys::Number, 3));
    const std::string lookup = scripted::LastQueryText();
    if (column == ColumnStatement(kLookupTable) && lookup == LookupStatement(3))
        return true;
    std::cerr << "the driver writes other statements than the baseline runs:\n  " << column
              << "\n  " << lookup << '\n';
    return false;
}

std::vector<Family>& Families() {
    static std::vector<Family> families;
    return families;
}

void RegisterFamilies() {
    const int numberKeys = LongestLookup(Keys::Number);
    const int textKeys = LongestLookup(Keys::Text);
    Families() = {
        {"column_text", {1, 10, 100, 1000, kFullListRows}, "row", 0},
        {"column_number", {1, 10, 100, 1000, kNumberListLimit}, "row", 0},
        {"lookup_number", {1, 10, 100, 500, numberKeys}, "key", 1},
        {"lookup_text", {1, 10, 100, textKeys}, "key", 2},
    };
    for (int rows : Families()[0].sizes)
        Register("column_text", rows, TextRows(rows), FUNCTION_COLUMN, ColumnParams(),
                 static_cast<std::size_t>(rows));
    for (int rows : Families()[1].sizes)
        Register("column_number", rows, NumberRows(rows), FUNCTION_COLUMN, ColumnParams(),
                 static_cast<std::size_t>(rows));
    for (int keys : Families()[2].sizes)
        Register("lookup_number", keys, TextRows(1), FUNCTION_LOOKUP,
                 LookupParams(Keys::Number, keys), 1);
    for (int keys : Families()[3].sizes)
        Register("lookup_text", keys, TextRows(1), FUNCTION_LOOKUP, LookupParams(Keys::Text, keys),
                 1);
}

// What every text row costs the host runtime beside the driver's own work:
// one translation of the fetched text into host text (32 ASCII bytes); and,
// for comparison, one host handle's allocate, lock, unlock and free, which a
// row no longer costs.
void HostTranslation(benchmark::State& state) {
    const std::string text = Label(1, 1);
    char translated[kTranslationRoom];
    for (auto _ : state) {
        benchmark::DoNotOptimize(HostTranslate(NFOLIO_TRANSLATE_IN, text.c_str(),
                                               static_cast<std::uint16_t>(text.size()), translated,
                                               kTranslationRoom));
        benchmark::ClobberMemory();
    }
}

void HostAllocation(benchmark::State& state) {
    for (auto _ : state) {
        NfolioHandle handle = 0;
        if (HostMemAlloc(kBlockType, kLabelLength, &handle) != 0) {
            state.SkipWithError("the host refused an allocation");
            break;
        }
        benchmark::DoNotOptimize(HostMemLock(handle));
        HostMemUnlock(handle);
        HostMemFree(handle);
    }
}

void RegisterHostPrimitives() {
    benchmark::RegisterBenchmark("host/translate_label", &HostTranslation);
    benchmark::RegisterBenchmark("host/alloc_lock_free_label", &HostAllocation);
}

// The cost of one more row or key at size, measured from the family's base.
double MarginalNs(const Figures& base, int baseSize, const Figures& at, int size) {
    return (at.realNs - base.realNs) / (size - baseSize);
}

void PrintFamily(const Family& family, const FigureTable& figures, std::ostream& out) {
    const int baseSize = family.sizes.front();
    const int limit = family.sizes.back();
    const Figures* base = Find(figures, std::string(family.name) + "/" + std::to_string(baseSize));
    const Figures* hundred = Find(figures, std::string(family.name) + "/100");
    const Figures* full = Find(figures, std::string(family.name) + "/" + std::to_string(limit));
    if (base == nullptr || hundred == nullptr || full == nullptr)
        return;
    const double atHundred = MarginalNs(*base, baseSize, *hundred, 100);
    const double atLimit = MarginalNs(*base, baseSize, *full, limit);
    const double allocationSlope =
        (CounterOf(*full, "host_allocs") - CounterOf(*hundred, "host_allocs")) / (limit - 100);
    const double fixedAllocations = CounterOf(*base, "host_allocs") - allocationSlope * baseSize;
    const bool flat =
        atLimit <= atHundred * (1 + kFlatness) && atLimit >= atHundred * (1 - kFlatness);
    char line[256];
    std::snprintf(line, sizeof line,
                  "%-14s per %s: %7.1f ns at 100, %7.1f ns at %d (x%s, %s); host allocations: "
                  "%.2f per %s (%s), %.0f fixed\n",
                  family.name, family.unit, atHundred, atLimit, limit,
                  Ratio(atLimit / atHundred).c_str(), Verdict(flat).c_str(), allocationSlope,
                  family.unit,
                  Verdict(allocationSlope <= family.allocationsPerUnit + kBlockGrowth).c_str(),
                  fixedAllocations);
    out << line;
}

void PrintGrowth(const FigureTable& figures, std::ostream& out) {
    out << "growth of the driver's cost over the scripted data-access library "
           "(marginal cost from the smallest size, median real time)\n";
    for (const Family& family : Families())
        PrintFamily(family, figures, out);
    const struct {
        const char* name;
        double limitNs;
    } primitives[] = {{"host/translate_label", kTranslationLimitNs},
                      {"host/alloc_lock_free_label", kHandleCycleLimitNs}};
    for (const auto& [name, limitNs] : primitives) {
        if (const Figures* primitive = Find(figures, name)) {
            char line[128];
            std::snprintf(line, sizeof line, "%-26s %7.1f ns per call (target %.0f ns: %s)\n", name,
                          primitive->realNs, limitNs,
                          Verdict(primitive->realNs <= limitNs).c_str());
            out << line;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    NfolioMapLibrary("rowlink.dll", SQLGATE_SCRIPTED_ACCESS_PATH);
    InstallQuietMessages();
    if (!Driver().ready()) {
        std::cerr << Driver().error() << '\n';
        return 1;
    }
    Driver().SetInteractive(false);
    if (!StatementsMatch())
        return 1;
    RegisterFamilies();
    RegisterHostPrimitives();
    return RunBenchmarks(argc, argv, &PrintGrowth);
}
