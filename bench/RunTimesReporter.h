#pragma once
// The console table of a benchmark program, plus each benchmark's real time
// per iteration in nanoseconds, kept for programs that print comparisons of
// their benchmarks after the table (override Finalize and call the base
// first).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace bench_support {

class RunTimesReporter : public benchmark::ConsoleReporter {
 public:
    // Colours only on a terminal.
    RunTimesReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.GetAdjustedRealTime() <= 0) continue;
            const double nanoseconds = run.GetAdjustedRealTime() * NanosecondsPer(run.time_unit);
            const std::string name = run.benchmark_name();
            if (byName_.find(name) == byName_.end()) names_.push_back(name);
            byName_[name] = nanoseconds;
            byFunction_[run.run_name.function_name] = nanoseconds;
        }
    }

 protected:
    // By full name ("BM_Read/64"), and the names in the order they ran.
    const std::map<std::string, double>& NanosecondsByName() const { return byName_; }
    const std::vector<std::string>& Names() const { return names_; }
    // By function name ("BM_Read"): its last run.
    const std::map<std::string, double>& NanosecondsByFunction() const { return byFunction_; }

 private:
    static double NanosecondsPer(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kSecond: return 1e9;
            case benchmark::kMillisecond: return 1e6;
            case benchmark::kMicrosecond: return 1e3;
            default: return 1;
        }
    }

    std::map<std::string, double> byName_;
    std::vector<std::string> names_;
    std::map<std::string, double> byFunction_;
};

// The body of main for a program with such a reporter.
inline int RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_support
