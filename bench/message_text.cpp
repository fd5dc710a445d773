// Formatting message text, as every text bubble does when it is drawn: the markup pass and the
// link passes over 1,000 chat messages, beside the baseline of the same texts taken as one plain
// run each (what drawing them unformatted costs).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/Conversation/Bubbles/FormattedMessageText.hpp"
#include "bench/support/TimesReporter.hpp"

using namespace zuno;

namespace {

// Chat messages of typical shapes: mostly short plain text, some with emphasis, addresses,
// numbers and e-mail addresses, a few long ones.
const std::vector<std::string>& corpus() {
    static const std::vector<std::string> texts = [] {
        const std::vector<std::string> shapes = {
            "好的，明天见",
            "我们下午三点在会议室讨论一下这个方案吧，记得带上电脑",
            "**重要**：请在周五之前提交报告",
            "看看这个 https://www.zunora.cn/news/2024?id=42 挺有意思",
            "我的电话是 138 0013 8000，有事打给我",
            "发邮件到 team@zunora.cn 或者 support@example.com",
            "ok 👍",
            "`git rebase main` 之后再 *合并*，别用 ~~merge~~",
            "www.example.com 上有文档，也可以访问 docs.zunora.io/start",
            "哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈哈",
        };
        std::mt19937 rng(11);
        std::vector<std::string> out;
        for (int i = 0; i < 1000; ++i) out.push_back(shapes[rng() % shapes.size()]);
        return out;
    }();
    return texts;
}

void BM_PlainRuns(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t total = 0;
        for (const auto& t : corpus()) {
            std::vector<ui::TextRun> runs(1);
            runs[0].text = t;
            total += runs[0].text.size();
            benchmark::DoNotOptimize(runs);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus().size()));
}

void BM_FormattedRuns(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t total = 0;
        for (const auto& t : corpus()) {
            auto runs = formattedMessageRuns(t);
            total += runs.size();
            benchmark::DoNotOptimize(runs);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus().size()));
}

BENCHMARK(BM_PlainRuns);
BENCHMARK(BM_FormattedRuns);

} // namespace

int main(int argc, char** argv) {
    bench::TimesReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter, true)) return 1;
    reporter.printRatio("BM_FormattedRuns", "BM_PlainRuns", 12);
    return 0;
}
