// The reporter that keeps the medians and prints the binary's summary.
#include "summary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <string_view>
#include <vector>

namespace {

// Collects one set of figures per benchmark as the library reports its runs, then prints a summary
// and, if asked, writes the figures to a file. RunBenchmarks takes its own flag out of the
// arguments and hands the library a console reporter, which files the runs it is given under
// normalised names. When the library finalizes that reporter, the caller's summary routine
// receives the completed table.
constexpr const char* kSummaryFlag = "--summary_out=";
constexpr std::string_view kRealTimeSuffix = "/real_time";

class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    SummaryReporter(SummaryRoutine summary, std::string path)
        : summary_(summary), path_(std::move(path)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            Keep(run);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        GetOutputStream() << '\n';
        summary_(figures_, GetOutputStream());
        if (!path_.empty())
            WriteFigures();
    }

  private:
    // A median replaces what was kept of its benchmark; a single run is kept
    // until a median comes.
    void Keep(const Run& run) {
        if (run.error_occurred)
            return;
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
            // Sets only this field, so the minimum may arrive before or after the median without
            // either overwriting the other.
            figures_[NameOf(run)].minNs = NanosecondsOf(run);
            return;
        }
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && !median)
            return;
        const std::string name = NameOf(run);
        // Single runs overwrite each other until a median is seen, so without repetitions the last
        // run stands.
        if (!median && medians_.contains(name))
            return;
        if (median)
            medians_.insert(name);
        Figures& figures = figures_[name];
        figures.realNs = NanosecondsOf(run);
        // Drops counters left by an earlier run that this one may not have.
        figures.counters.clear();
        for (const auto& [counter, value] : run.counters)
            figures.counters[counter] = value.value;
    }

    static std::string NameOf(const Run& run) {
        std::string name = run.run_name.str();
        // Timing by real time adds this suffix to the run name; without the cut, lookups by the
        // registered name, such as sqlite/lookup/reuse/1, would find nothing.
        if (name.ends_with(kRealTimeSuffix))
            name.resize(name.size() - kRealTimeSuffix.size());
        return name;
    }

    static double NanosecondsOf(const Run& run) {
        // The adjusted time is in the run's own unit and the multiplier is units per second: 2.5
        // microseconds give 2.5 * 1e9 / 1e6 = 2500.
        return run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    void WriteFigures() const {
        std::ofstream out(path_);
        for (const auto& [name, figures] : figures_) {
            out << name << '\t' << figures.realNs;
            if (figures.minNs > 0)
                out << "\tmin=" << figures.minNs;
            for (const auto& [counter, value] : figures.counters)
                out << '\t' << counter << '=' << value;
            out << '\n';
        }
        // Also catches a file that could not be opened; the exit status stays the same.
        if (!out)
            std::cerr << "cannot write the figures to " << path_ << '\n';
    }

    SummaryRoutine summary_;
    std::string path_;
    FigureTable figures_;
    std::set<std::string> medians_;
};

// Takes --summary_out=PATH out of the arguments and answers PATH.
std::string TakeSummaryPath(int& argc, char** argv) {
    std::string path;
    // Starts at 1 to keep the program name. It never passes i, so compacting in place overwrites
    // no unread argument; if the flag is repeated, the last path wins.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kSummaryFlag, std::strlen(kSummaryFlag)) == 0)
            path = argv[i] + std::strlen(kSummaryFlag);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return path;
}

}  // namespace

int RunBenchmarks(int argc, char** argv, SummaryRoutine summary) {
    // Must come before the check for unrecognized arguments, which would otherwise reject the flag
    // and end with status 2.
    const std::string path = TakeSummaryPath(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    SummaryReporter reporter(summary, path);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

const Figures* Find(const FigureTable& figures, const std::string& name) {
    const auto found = figures.find(name);
    return found == figures.end() ? nullptr : &found->second;
}

double CounterOf(const Figures& figures, const std::string& counter) {
    const auto found = figures.counters.find(counter);
    return found == figures.counters.end() ? 0 : found->second;
}

// Rounds for display only: 1.004 prints as 1.00, yet a caller comparing the unrounded value with a
// limit of 1.00 gets a miss.
std::string Ratio(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ratio);
    return text;
}

std::string Verdict(bool met) {
    return met ? "met" : "MISSED";
}
