// What the benchmarks share as a host of the driver: the data source's
// parameters, a quiet message routine, the check of a returned list and the
// host-memory meter behind the allocation and peak-bytes counters.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data_source.h"
#include "host/driver_session.h"
#include "nfolio/host_values.h"

// The first three parameters of every database function for source, with
// the word "silent" so that no login prompt can stop a run.
std::vector<nfolio::Bytes> SourceParams(const DataSource& source);

// The server data source named by the setting PREFIX_DSN, with the
// credentials of PREFIX_USER and PREFIX_PASSWORD.
std::optional<DataSource> ServerSource(const std::string& label, const std::string& prefix);

// Makes the host's message routine count instead of print.
void InstallQuietMessages();
// Messages the host received since start-up.
std::uint32_t MessagesReceived();

// Empty when result is a success holding a list of rows entries, else what
// is wrong with it.
std::string ListProblem(const PerformResult& result, std::size_t rows);

class HostMemoryMeter;

// One timed driver call of a benchmark loop, measured by meter; the list it
// returns is released unread. False, with the benchmark marked as failed,
// when the call failed.
bool MeasuredCall(benchmark::State& state, HostMemoryMeter& meter, DriverSession& driver,
                  std::uint32_t function, const std::vector<nfolio::Bytes>& params);

// Host allocations and peak host bytes of driver calls, averaged per call.
class HostMemoryMeter {
  public:
    void Begin();
    void End();
    // Sets the counters host_allocs and host_peak_bytes of state.
    void Report(benchmark::State& state) const;

  private:
    std::uint64_t calls_ = 0;
    std::uint64_t allocations_ = 0;
    std::uint64_t peakBytes_ = 0;
    std::uint64_t allocationsBefore_ = 0;
    std::uint64_t liveBefore_ = 0;
};
