// The benchmarks' report: the console output, plus the median real time and
// counters of every benchmark kept by name, a summary printed from them at
// the end of the run, and the same figures as tab-separated lines.
#pragma once

#include <map>
#include <ostream>
#include <string>

struct Figures {
    double realNs = 0;  // median real time per call, in nanoseconds
    double minNs = 0;   // the smallest of the repetitions' real times, when they give one
    std::map<std::string, double> counters;
};

// Figures by benchmark name, without the aggregate suffix.
using FigureTable = std::map<std::string, Figures>;

// Prints a binary's own summary of the figures.
using SummaryRoutine = void (*)(const FigureTable& figures, std::ostream& out);

// Runs the registered benchmarks. Besides the library's flags it takes
// --summary_out=PATH, where the figures are written as lines of name, median
// real nanoseconds, min=nanoseconds and counter=value fields. Answers the process's exit status.
int RunBenchmarks(int argc, char** argv, SummaryRoutine summary);

// The figures of name, or null.
const Figures* Find(const FigureTable& figures, const std::string& name);

// A counter of figures, 0 when they have none of that name.
double CounterOf(const Figures& figures, const std::string& counter);

// A ratio with two decimals, and a pass or miss against a limit.
std::string Ratio(double ratio);
std::string Verdict(bool met);
