// Rendering a 1,000-row list to HTML, per row, beside plain string concatenation of the same
// rows (escaped text in a div each) measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/TimesReporter.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/HtmlEscape.hpp"
#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/Host.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

constexpr int kRows = 1000;

struct Row {
    std::int64_t id;
    std::string title;
    std::string preview;
};

std::vector<Row> makeRows() {
    std::vector<Row> rows;
    for (int i = 0; i < kRows; ++i)
        rows.push_back({i, "会话 " + std::to_string(i), "最后一条消息 <" + std::to_string(i * 7) + "> & more"});
    return rows;
}

struct ListScreen : Component {
    std::vector<Row> rows = makeRows();
    View body() override {
        return ScrollView({VStack(StackOptions{.spacing = 0},
                                  {ForEach(rows, [](const Row& r) { return r.id; }, [](const Row& r) {
                                      return HStack({SystemImage("person.crop.circle"),
                                                     VStack(StackOptions{.alignment = Alignment::leading},
                                                            {Text(r.title).font(Font::headline()), Text(r.preview).lineLimit(1)}),
                                                     Spacer(), SystemImage("chevron.right")})
                                          .padding(EdgeInsets{5, 14, 5, 14})
                                          .accessibilityIdentifier("ConversationRow-" + std::to_string(r.id));
                                  })})});
    }
};

std::string baseline(const std::vector<Row>& rows) {
    std::string out = "<div>";
    for (auto& r : rows) {
        out += "<div class=\"row\"><span>";
        appendEscapedHtml(out, r.title);
        out += "</span><span>";
        appendEscapedHtml(out, r.preview);
        out += "</span></div>";
    }
    out += "</div>";
    return out;
}

void BM_BaselineConcat(benchmark::State& state) {
    auto rows = makeRows();
    for (auto _ : state) benchmark::DoNotOptimize(baseline(rows));
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BaselineConcat)->Unit(benchmark::kMicrosecond);

// A full redraw: resolve the tree, then render it to HTML.
void BM_RenderListHtml(benchmark::State& state) {
    Host host(std::make_shared<ListScreen>());
    HtmlRenderer renderer;
    std::size_t bytes = 0;
    for (auto _ : state) {
        host.render();
        auto html = HtmlRenderer::toHtml(renderer.render(host));
        bytes = html.size();
        benchmark::DoNotOptimize(html);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["html_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderListHtml)->Unit(benchmark::kMicrosecond);

// A redraw after one row changed: the patch the web host would send.
void BM_PatchOneRow(benchmark::State& state) {
    auto screen = std::make_shared<ListScreen>();
    Host host(screen);
    HtmlRenderer renderer;
    auto before = renderer.render(host);
    std::size_t patchBytes = 0;
    int i = 0;
    for (auto _ : state) {
        screen->rows[500].preview = "changed " + std::to_string(++i);
        host.render();
        auto after = renderer.render(host);
        auto patches = HtmlRenderer::diff(before, after);
        patchBytes = HtmlRenderer::patchesToJson(patches).size();
        before = std::move(after);
    }
    state.counters["patch_bytes"] = static_cast<double>(patchBytes);
}
BENCHMARK(BM_PatchOneRow)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Prints the time per row of both and their ratio after the runs.
    zuno::bench::TimesReporter reporter(zuno::bench::TimesReporter::Clock::real);
    if (!zuno::bench::runBenchmarks(argc, argv, reporter)) return 1;
    const auto rendered = reporter.seconds("BM_RenderListHtml");
    const auto baseline = reporter.seconds("BM_BaselineConcat");
    if (rendered && baseline)
        std::printf("ui_render: %.0f ns per row rendered to HTML, %.0f ns per row concatenated: %.1fx\n",
                    *rendered * 1e9 / kRows, *baseline * 1e9 / kRows, *rendered / *baseline);
    if (const auto patch = reporter.seconds("BM_PatchOneRow"))
        std::printf("ui_render: redraw with one changed row and its patch: %.0f us\n", *patch * 1e6);
    return 0;
}
