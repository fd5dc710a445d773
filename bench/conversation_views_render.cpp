// The messages tab with 1,000 conversations and a chat with 1,000 messages rendered to HTML,
// beside plain string building of the same rows in the same run, and the redraw after one new
// message: the web host sends the patch of that redraw, which must stay far smaller than the page
// and take under 5 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/Conversation/Chat/ChatScreen.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/List/ConversationListView.hpp"
#include "bench/support/TimesReporter.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/ui/HtmlEscape.hpp"
#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/Host.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

constexpr int kRows = 1000;
constexpr std::int64_t kChat = 42;
constexpr double kGoalRedrawSeconds = 0.005;
const Date kNow(1'700'000'000);

std::vector<ConversationSummary> conversations() {
    std::vector<ConversationSummary> rows;
    for (int i = 0; i < kRows; ++i)
        rows.push_back(ConversationSummary{.id = i + 1,
                                           .kind = i % 7 == 0 ? ConversationKind::group : ConversationKind::direct,
                                           .peerUserID = i + 1000,
                                           .title = "会话 " + std::to_string(i),
                                           .preview = "最后一条消息 <" + std::to_string(i * 7) + "> & 更多",
                                           .unreadCount = i % 5,
                                           .isPinned = i % 50 == 0,
                                           .isMuted = i % 9 == 0,
                                           .memberCount = 3,
                                           .lastMessageAt = kNow.addingTimeInterval(-60.0 * i)});
    return rows;
}

std::vector<ChatMessage> messages() {
    std::vector<ChatMessage> rows;
    for (int i = 0; i < kRows; ++i)
        rows.push_back(ChatMessage{.id = i + 1,
                                   .conversationID = kChat,
                                   .kind = MessageKind::text,
                                   .owner = i % 2 ? MessageOwner::mine : MessageOwner::other,
                                   .status = MessageStatus::read,
                                   .text = "第 " + std::to_string(i) + " 条消息，<b>不是标记</b> & 一些文字",
                                   .seq = i + 1});
    return rows;
}

std::shared_ptr<ConversationStore> makeStore() {
    static auto defaults = std::make_unique<UserDefaults>(paths::makeTempDirectory() / "bench-defaults.json");
    ConversationStoreOptions options;
    options.now = [] { return kNow; };
    options.defaults = defaults.get();
    return std::make_shared<ConversationStore>(conversations(), messages(), nullptr, nullptr, options);
}

// The same rows as plain strings: escaped title, preview and time for a conversation.
std::string listBaseline(const std::vector<ConversationSummary>& rows) {
    std::string out = "<div>";
    for (const auto& r : rows) {
        out += "<div class=\"row\"><span>";
        appendEscapedHtml(out, r.title);
        out += "</span><span>";
        appendEscapedHtml(out, r.preview);
        out += "</span><span>" + std::to_string(r.unreadCount) + "</span></div>";
    }
    return out + "</div>";
}

std::string chatBaseline(const std::vector<ChatMessage>& rows) {
    std::string out = "<div>";
    for (const auto& m : rows) {
        out += m.owner == MessageOwner::mine ? "<div class=\"mine\">" : "<div class=\"other\">";
        appendEscapedHtml(out, m.text);
        out += "</div>";
    }
    return out + "</div>";
}

void BM_ListBaseline(benchmark::State& state) {
    auto rows = conversations();
    for (auto _ : state) benchmark::DoNotOptimize(listBaseline(rows));
}
BENCHMARK(BM_ListBaseline)->Unit(benchmark::kMicrosecond);

// Each iteration renders the whole screen to HTML; the page's size is reported beside the time.
void renderEveryIteration(benchmark::State& state, Host& host) {
    HtmlRenderer renderer;
    std::size_t bytes = 0;
    for (auto _ : state) {
        host.render();
        auto html = HtmlRenderer::toHtml(renderer.render(host));
        bytes = html.size();
        benchmark::DoNotOptimize(html);
    }
    state.counters["html_bytes"] = static_cast<double>(bytes);
}

void BM_ListRender(benchmark::State& state) {
    Host host(std::make_shared<ConversationListView>(makeStore(), ConversationListOptions{.clientPollAttempts = 0}));
    renderEveryIteration(state, host);
}
BENCHMARK(BM_ListRender)->Unit(benchmark::kMicrosecond);

void BM_ChatBaseline(benchmark::State& state) {
    auto rows = messages();
    for (auto _ : state) benchmark::DoNotOptimize(chatBaseline(rows));
}
BENCHMARK(BM_ChatBaseline)->Unit(benchmark::kMicrosecond);

ConversationSummary chatSummary() { return ConversationSummary{.id = kChat, .title = "小明", .lastMessageAt = kNow}; }

void BM_ChatRender(benchmark::State& state) {
    Host host(std::make_shared<ChatScreen>(chatSummary(), makeStore()));
    renderEveryIteration(state, host);
}
BENCHMARK(BM_ChatRender)->Unit(benchmark::kMicrosecond);

// One new message arrives in the open chat: the redraw and the patch the web host would send.
std::size_t gPatchBytes = 0;
std::size_t gPageBytes = 0;
bool gPageReplaced = false;

void BM_ChatRedrawOneMessage(benchmark::State& state) {
    auto store = makeStore();
    Host host(std::make_shared<ChatScreen>(chatSummary(), store));
    HtmlRenderer renderer;
    // The patches are taken as the web host takes them, while the render that made them is fresh.
    std::vector<HtmlPatch> patches;
    host.setRenderObserver([&] { patches = renderer.patches(host); });
    host.render();
    gPageBytes = renderer.page(host).size();
    const auto pageKey = renderer.render(host).key;
    int i = 0;
    for (auto _ : state) {
        store->sendTextOnDevice("新消息 " + std::to_string(++i), kChat);
        // As the app's turn does: the store tells its readers, and the redraw turn draws what
        // they marked, not everything.
        runUntilIdle();
        if (host.isDirty()) host.update();
        gPatchBytes = HtmlRenderer::patchesToJson(patches).size();
        for (const auto& p : patches)
            if (p.op == HtmlPatch::Op::replace && p.key == pageKey) gPageReplaced = true;
    }
    state.counters["patch_bytes"] = static_cast<double>(gPatchBytes);
    state.counters["page_bytes"] = static_cast<double>(gPageBytes);
}
BENCHMARK(BM_ChatRedrawOneMessage)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) {
    zuno::bench::TimesReporter reporter(zuno::bench::TimesReporter::Clock::real);
    if (!zuno::bench::runBenchmarks(argc, argv, reporter)) return 1;
    const auto list = reporter.seconds("BM_ListRender");
    const auto listBase = reporter.seconds("BM_ListBaseline");
    const auto chat = reporter.seconds("BM_ChatRender");
    const auto chatBase = reporter.seconds("BM_ChatBaseline");
    const auto redraw = reporter.seconds("BM_ChatRedrawOneMessage");
    if (list && listBase)
        std::printf("conversation_views: list of %d rendered to HTML in %.0f us, built as plain strings in %.0f us: %.1fx\n", kRows,
                    *list * 1e6, *listBase * 1e6, *list / *listBase);
    if (chat && chatBase)
        std::printf("conversation_views: chat of %d rendered to HTML in %.0f us, built as plain strings in %.0f us: %.1fx\n", kRows,
                    *chat * 1e6, *chatBase * 1e6, *chat / *chatBase);
    if (redraw)
        std::printf("conversation_views: redraw after one new message %.0f us, patch %zu bytes against a page of %zu bytes\n",
                    *redraw * 1e6, gPatchBytes, gPageBytes);
    // A patch, not the page: no redraw replaces the page, and what goes out is smaller than it;
    // and the redraw itself stays under 5 ms.
    const bool patchOnly = !gPageReplaced && gPatchBytes > 0 && gPatchBytes < gPageBytes;
    const bool quick = redraw && *redraw < kGoalRedrawSeconds;
    char took[32] = "not run";
    if (redraw) std::snprintf(took, sizeof took, "%.2f ms", *redraw * 1e3);
    std::printf("conversation_views: goal: a one-message redraw under %.0f ms (%s) that sends a patch, not the page "
                "(%zu of %zu bytes%s): %s\n",
                kGoalRedrawSeconds * 1e3, took, gPatchBytes, gPageBytes, gPageReplaced ? ", page replaced" : "",
                patchOnly && quick ? "met" : "missed");
    return 0;
}
