#pragma once
// The console table, plus each benchmark's time per iteration kept by function name (and by
// "function/arguments" for a benchmark with arguments), so a program can print its ratio against
// the baseline measured in the same run. With repetitions, a time is the median of its repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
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
            const double perIteration = total / static_cast<double>(run.iterations);
            seconds_[run.run_name.function_name].push_back(perIteration);
            // With arguments, also by "function/arguments", so each argument has a time of its own.
            if (!run.run_name.args.empty())
                seconds_[run.run_name.function_name + "/" + run.run_name.args].push_back(perIteration);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration of that function (the median of its runs); none when it did not run.
    std::optional<double> seconds(const std::string& function) const {
        const auto it = seconds_.find(function);
        if (it == seconds_.end() || it->second.empty()) return std::nullopt;
        std::vector<double> runs = it->second;
        std::sort(runs.begin(), runs.end());
        const std::size_t mid = runs.size() / 2;
        const double median = runs.size() % 2 ? runs[mid] : (runs[mid - 1] + runs[mid]) / 2;
        if (median <= 0) return std::nullopt;
        return median;
    }

    std::optional<double> ratio(const std::string& subject, const std::string& baseline) const {
        const auto s = seconds(subject);
        const auto b = seconds(baseline);
        if (!s || !b) return std::nullopt;
        return *s / *b;
    }

    // "subject / baseline = 1.23x (goal within 3x: met)"; whether the goal was met, none when
    // either did not run.
    std::optional<bool> printRatio(const std::string& subject, const std::string& baseline, double goal) const {
        const auto r = ratio(subject, baseline);
        if (!r) return std::nullopt;
        std::printf("%s / %s = %.2fx (goal within %gx: %s)\n", subject.c_str(), baseline.c_str(), *r, goal,
                    *r <= goal ? "met" : "missed");
        return *r <= goal;
    }

private:
    Clock clock_;
    std::map<std::string, std::vector<double>> seconds_;
};

// Runs the benchmarks the command line selects into the reporter; false on an unknown flag.
// With interleave, the repetitions of different benchmarks run in random order, so a change in
// the machine's load falls on subject and baseline alike (flags on the command line still win).
inline bool runBenchmarks(int argc, char** argv, TimesReporter& reporter, bool interleave = false) {
    static char interleaveFlag[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    if (interleave && !args.empty()) args.insert(args.begin() + 1, interleaveFlag);
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

} // namespace zuno::bench
