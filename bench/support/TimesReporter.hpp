#pragma once
// The console table, plus each benchmark's time per iteration kept by function name, so a
// program can print its ratio against the baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zuno::bench {

class TimesReporter : public benchmark::ConsoleReporter {
public:
    // CPU time is steadier on a shared machine; wall time is the measure where waiting is the work.
    enum class Clock { cpu, real };
    explicit TimesReporter(Clock clock = Clock::cpu) : clock_(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred) continue;
            const double total = clock_ == Clock::cpu ? run.cpu_accumulated_time : run.real_accumulated_time;
            seconds_[run.run_name.function_name] = total / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration of the last run of that function; none when it did not run.
    std::optional<double> seconds(const std::string& function) const {
        const auto it = seconds_.find(function);
        if (it == seconds_.end() || it->second <= 0) return std::nullopt;
        return it->second;
    }

    std::optional<double> ratio(const std::string& subject, const std::string& baseline) const {
        const auto s = seconds(subject);
        const auto b = seconds(baseline);
        if (!s || !b) return std::nullopt;
        return *s / *b;
    }

    // "subject / baseline = 1.23x (goal within 3x: met)"
    void printRatio(const std::string& subject, const std::string& baseline, double goal) const {
        if (const auto r = ratio(subject, baseline))
            std::printf("%s / %s = %.2fx (goal within %gx: %s)\n", subject.c_str(), baseline.c_str(), *r, goal,
                        *r <= goal ? "met" : "missed");
    }

private:
    Clock clock_;
    std::map<std::string, double> seconds_;
};

// Runs the benchmarks the command line selects into the reporter; false on an unknown flag.
inline bool runBenchmarks(int argc, char** argv, TimesReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

} // namespace zuno::bench
