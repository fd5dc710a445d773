// One keystroke of the in-chat search over 10,000 loaded messages, beside the baseline of a
// plain byte substring scan of the same previews. The search folds every preview once (the
// first keystroke) and afterwards only the query, so a keystroke costs the scan plus the check
// that each message is unchanged.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/Conversation/Info/ChatSearchIndex.hpp"
#include "bench/support/TimesReporter.hpp"

using namespace zuno;

namespace {

const std::vector<ChatMessage>& messages() {
    static const std::vector<ChatMessage> rows = [] {
        const std::vector<std::pair<MessageKind, std::string>> shapes = {
            {MessageKind::text, "好的，明天见"},
            {MessageKind::text, "我们下午三点在会议室讨论一下这个方案吧，记得带上电脑"},
            {MessageKind::text, "Meeting moved to Friday, see the Agenda"},
            {MessageKind::photo, ""},
            {MessageKind::document, "季度报告 Q3.pdf"},
            {MessageKind::voice, "0:12"},
            {MessageKind::text, "ok 👍"},
            {MessageKind::location, "东京站丸之内口"},
        };
        std::mt19937 rng(5);
        std::vector<ChatMessage> out;
        for (std::int64_t i = 1; i <= 10000; ++i) {
            const auto& [kind, text] = shapes[rng() % shapes.size()];
            out.push_back(ChatMessage{.id = i, .conversationID = 1, .kind = kind, .text = text});
        }
        return out;
    }();
    return rows;
}

// The previews as they stand, for the baseline.
const std::vector<std::string>& previews() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (const auto& m : messages()) out.push_back(m.previewText());
        return out;
    }();
    return texts;
}

constexpr const char* kQuery = "agenda";

void BM_PlainByteScan(benchmark::State& state) {
    const std::string query = kQuery;
    for (auto _ : state) {
        std::vector<std::size_t> hits;
        const auto& texts = previews();
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (texts[i].find(query) != std::string::npos) hits.push_back(i);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(messages().size()));
}

void BM_InChatSearchKeystroke(benchmark::State& state) {
    ChatSearchIndex index;
    index.matches(messages(), "a");  // the first keystroke folds every preview
    for (auto _ : state) {
        auto hits = index.matches(messages(), kQuery);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(messages().size()));
}

BENCHMARK(BM_PlainByteScan);
BENCHMARK(BM_InChatSearchKeystroke);

} // namespace

int main(int argc, char** argv) {
    bench::TimesReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter, true)) return 1;
    reporter.printRatio("BM_InChatSearchKeystroke", "BM_PlainByteScan", 5);
    return 0;
}
