// The benchmarks' host side: parameters, messages, list checks and the
// host-memory meter over the host runtime's accounting.
#include "bench_host.h"

#include <cstdlib>

#include "nfolio/host.h"

namespace {

// Runs from program start and is never reset, so the messages of one stretch are the difference
// between two readings.
std::uint32_t messages = 0;

std::int32_t NF_CALL CountMessage(const char* /*text*/, std::uint16_t /*code*/) {
    ++messages;
    return 0;
}

}  // namespace

// The DSN and "silent" share one list value, so four strings make three parameters. Empty
// credentials still take their places, because callers append the table, column or statement by
// position.
std::vector<nfolio::Bytes> SourceParams(const DataSource& source) {
    return {nfolio::TextListValue({source.dsn, "silent"}), nfolio::TextValue(source.user),
            nfolio::TextValue(source.password)};
}

namespace {

// A variable set to an empty string counts as unset, so callers need only test for null.
const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0' ? nullptr : value;
}

}  // namespace

// The DSN alone decides whether there is a source; a missing user or password becomes "", as a
// std::string cannot be built from null.
std::optional<DataSource> ServerSource(const std::string& label, const std::string& prefix) {
    const char* dsn = Setting((prefix + "_DSN").c_str());
    if (dsn == nullptr)
        return std::nullopt;
    const char* user = Setting((prefix + "_USER").c_str());
    const char* password = Setting((prefix + "_PASSWORD").c_str());
    return DataSource{label, dsn, user == nullptr ? "" : user, password == nullptr ? "" : password};
}

void InstallQuietMessages() {
    NfolioSetMessageRoutine(&CountMessage);
}

std::uint32_t MessagesReceived() {
    return messages;
}

std::string ListProblem(const PerformResult& result, std::size_t rows) {
    if (result.status != 0)
        return "the driver returned status " + std::to_string(result.status);
    if (!result.list)
        return "the driver returned no readable list";
    // Reads the list only after the test above has shown that there is one.
    if (result.list->size() != rows)
        return "the driver returned " + std::to_string(result.list->size()) + " entries, not " +
               std::to_string(rows);
    return {};
}

// Call right before the measured work and pair with one End, which subtracts these readings.
void HostMemoryMeter::Begin() {
    allocationsBefore_ = NfolioAllocationCount();
    liveBefore_ = NfolioLiveBytes();
    NfolioResetPeakBytes();
}

void HostMemoryMeter::End() {
    ++calls_;
    allocations_ += NfolioAllocationCount() - allocationsBefore_;
    // Counts only what the call added: with 1000 bytes live at Begin and a peak of 1600, it adds
    // 600.
    peakBytes_ += NfolioPeakBytes() - liveBefore_;
}

void HostMemoryMeter::Report(benchmark::State& state) const {
    // Without a measured call the counters stay unset, which also avoids dividing by zero.
    if (calls_ == 0)
        return;
    state.counters["host_allocs"] = static_cast<double>(allocations_) / calls_;
    state.counters["host_peak_bytes"] = static_cast<double>(peakBytes_) / calls_;
}

bool MeasuredCall(benchmark::State& state, HostMemoryMeter& meter, DriverSession& driver,
                  std::uint32_t function, const std::vector<nfolio::Bytes>& params) {
    std::uint32_t entries = 0;
    meter.Begin();
    const std::uint16_t status = driver.PerformCounted(function, params, entries);
    // Runs before the status check, so a failed call is counted in the meter too.
    meter.End();
    if (status != 0) {
        // Marking the benchmark does not leave its loop; the caller must break on false.
        state.SkipWithError("a driver call failed");
        return false;
    }
    benchmark::DoNotOptimize(entries);
    return true;
}
