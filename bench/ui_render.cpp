// Rendering a list of 1,000 and of 10,000 rows to HTML beside building the same HTML bytes
// directly into a string in the same run (printed, no goal: what a person waits for is the page
// laying the markup out, and the app draws a long list as a window of it); the redraw after one
// row of that list changes, which must go out as a patch of that row and cost a small part of the
// full render; and one message added to a 1,000-message chat. Goal, at each size: a one-row
// change under a tenth of the full render.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/TimesReporter.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/HtmlEscape.hpp"
#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/Host.hpp"
#include "platform/ui/KeptViews.hpp"
#include "platform/ui/Symbols.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

constexpr int kRows = 1000;      // the chat's length
constexpr double kGoalRowShare = 0.1;

struct Row {
    std::int64_t id;
    std::string title;
    std::string preview;
    bool operator==(const Row&) const = default;
};

std::vector<Row> makeRows(std::int64_t n) {
    std::vector<Row> rows;
    for (std::int64_t i = 0; i < n; ++i)
        rows.push_back({i, "会话 " + std::to_string(i), "最后一条消息 <" + std::to_string(i * 7) + "> & more"});
    return rows;
}

// A long list as the app draws one: each row kept while its item stays the same.
struct ListScreen : Component {
    explicit ListScreen(std::int64_t n) : rows(makeRows(n)) {}
    State<std::vector<Row>> rows;
    View body() override {
        return ScrollView({VStack(StackOptions{.spacing = 0},
                                  {ForEach(*rows, [](const Row& r) { return r.id; }, [](const Row& r) {
                                      char key[24];
                                      const auto end = std::to_chars(key, key + sizeof key, r.id).ptr;
                                      return Kept(std::string_view(key, static_cast<std::size_t>(end - key)), r, [&r] {
                                          return HStack({SystemImage("person.crop.circle"),
                                                         VStack(StackOptions{.alignment = Alignment::leading},
                                                                {Text(r.title).font(Font::headline()), Text(r.preview).lineLimit(1)}),
                                                         Spacer(), SystemImage("chevron.right")})
                                              .padding(EdgeInsets{5, 14, 5, 14})
                                              .accessibilityIdentifier("ConversationRow-" + std::to_string(r.id));
                                      });
                                  })})});
    }
};

std::uint64_t kind(Kind k) { return static_cast<std::uint64_t>(k); }

void keyAttr(std::string& out, std::uint64_t identity) {
    out += "data-k=\"";
    appendElementKey(out, identity);
}

// The page the renderer writes for ListScreen, written directly (`scroll` is the identity of
// the screen's scroll view, where the keys start).
void baseline(const std::vector<Row>& rows, std::uint64_t scroll, std::string& out) {
    out.clear();
    const std::uint64_t stack = childIdentity(scroll, 0, kind(Kind::vstack));
    const std::uint64_t group = childIdentity(stack, 0, kind(Kind::group));
    out += "<div id=\"app\" data-k=\"app\" class=\"app\"><div ";
    keyAttr(out, scroll);
    out += "\" class=\"scroll sv\" data-scroll=\"1\"><div ";
    keyAttr(out, stack);
    out += "\" class=\"v\" style=\"gap:0px;\"><div ";
    keyAttr(out, group);
    out += "\" class=\"grp\">";
    // The icon font's glyphs, looked up once as a hand-written page would have them.
    const std::string_view person = symbolGlyph("person.crop.circle");
    const std::string_view chevron = symbolGlyph("chevron.right");
    std::string id;
    for (auto& r : rows) {
        id = std::to_string(r.id);
        const std::uint64_t row = childIdentity(group, idSegment(id), kind(Kind::hstack));
        const std::uint64_t texts = childIdentity(row, 1, kind(Kind::vstack));
        out += "<div ";
        keyAttr(out, row);
        out += "\" class=\"h\" style=\"padding:5px 14px 5px 14px;\" data-testid=\"ConversationRow-";
        out += id;
        out += "\"><span ";
        keyAttr(out, childIdentity(row, 0, kind(Kind::image)));
        out += "\" class=\"sym\" data-symbol=\"person.crop.circle\" aria-hidden=\"true\">";
        out += person;
        out += "</span><div ";
        keyAttr(out, texts);
        out += "\" class=\"v\" style=\"align-items:flex-start;\"><span ";
        keyAttr(out, childIdentity(texts, 0, kind(Kind::text)));
        out += "\" class=\"t\" style=\"font-size:17px;font-weight:600;\">";
        appendEscapedHtml(out, r.title);
        out += "</span><span ";
        keyAttr(out, childIdentity(texts, 1, kind(Kind::text)));
        out += "\" class=\"t\" style=\"white-space:nowrap;overflow:hidden;text-overflow:ellipsis;\">";
        appendEscapedHtml(out, r.preview);
        out += "</span></div><div ";
        keyAttr(out, childIdentity(row, 2, kind(Kind::spacer)));
        out += "\" class=\"sp\"></div><span ";
        keyAttr(out, childIdentity(row, 3, kind(Kind::image)));
        out += "\" class=\"sym\" data-symbol=\"chevron.right\" aria-hidden=\"true\">";
        out += chevron;
        out += "</span></div>";
    }
    out += "</div></div></div></div>";
}

std::uint64_t scrollIdentity(const Host& host) { return host.tree()->children[0]->identity; }

void BM_BaselineSameBytes(benchmark::State& state) {
    const auto n = state.range(0);
    auto rows = makeRows(n);
    Host host(std::make_shared<ListScreen>(n));
    const auto scroll = scrollIdentity(host);
    std::string out;
    for (auto _ : state) {
        baseline(rows, scroll, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BaselineSameBytes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The whole list from scratch: every body runs, the tree is resolved and written as HTML.
void BM_RenderListHtml(benchmark::State& state) {
    const auto n = state.range(0);
    Host host(std::make_shared<ListScreen>(n));
    HtmlRenderer renderer;
    std::string out;
    for (auto _ : state) {
        host.render();
        out.clear();
        renderer.writePage(host, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["html_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_RenderListHtml)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The page of the list as it stands: the tree is resolved once, only the markup is written.
void BM_WriteListHtml(benchmark::State& state) {
    const auto n = state.range(0);
    Host host(std::make_shared<ListScreen>(n));
    HtmlRenderer renderer;
    std::string out;
    for (auto _ : state) {
        out.clear();
        renderer.writePage(host, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_WriteListHtml)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// What the web host does after a change: a redraw of what changed and its patch message.
struct Redraws {
    std::size_t messages = 0, bytes = 0, elements = 0, bodies = 0;
    std::string last;
};

Redraws* observe(Host& host, HtmlRenderer& renderer, Redraws& r) {
    host.setRenderObserver([&host, &renderer, &r] {
        r.last.clear();
        if (renderer.writePatchMessage(host, ++r.messages, r.last)) r.bytes = r.last.size();
        r.elements = renderer.elementsWritten();
        r.bodies = host.bodiesRun();
    });
    return &r;
}

std::map<std::int64_t, Redraws> oneRow;  // by list size

void BM_PatchOneRow(benchmark::State& state) {
    const auto n = state.range(0);
    auto screen = std::make_shared<ListScreen>(n);
    Host host(screen);
    HtmlRenderer renderer;
    Redraws& seen = oneRow[n];
    observe(host, renderer, seen);
    int i = 0;
    for (auto _ : state) {
        screen->rows.modify([&](auto& v) { v[static_cast<std::size_t>(n / 2)].preview = "changed " + std::to_string(++i); });
        host.update();
    }
    state.counters["patch_bytes"] = static_cast<double>(seen.bytes);
    state.counters["elements_written"] = static_cast<double>(seen.elements);
}
BENCHMARK(BM_PatchOneRow)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A chat whose rows are components of their own, handed their message by the screen.
struct MessageRow : Component {
    std::string text;
    View body() override {
        return HStack({Text(text).padding(EdgeInsets{8, 12, 8, 12}).background(Color{0.9, 0.95, 1}).cornerRadius(12), Spacer()});
    }
};

struct ChatScreen : Component {
    State<std::vector<std::pair<std::int64_t, std::string>>> messages;
    ChatScreen() {
        std::vector<std::pair<std::int64_t, std::string>> v;
        for (int i = 0; i < kRows; ++i) v.emplace_back(i, "消息 " + std::to_string(i) + " <b>&amp;</b>");
        messages = v;
    }
    View body() override {
        return ScrollView({LazyVStack({ForEach(*messages, [](const auto& m) { return "msg-" + std::to_string(m.first); },
                                               [](const auto& m) {
                                                   auto text = m.second;
                                                   return child<MessageRow>([] { return std::make_shared<MessageRow>(); },
                                                                            [text](MessageRow& r) { r.text = text; });
                                               })})});
    }
};

Redraws newMessage;

void BM_ChatNewMessage(benchmark::State& state) {
    auto screen = std::make_shared<ChatScreen>();
    Host host(screen);
    HtmlRenderer renderer;
    observe(host, renderer, newMessage);
    std::int64_t next = kRows;
    for (auto _ : state) {
        screen->messages.modify([&](auto& v) {
            v.erase(v.begin());  // the chat keeps its length
            v.emplace_back(next, "新消息 " + std::to_string(next));
            ++next;
        });
        host.update();
    }
    state.counters["patch_bytes"] = static_cast<double>(newMessage.bytes);
}
BENCHMARK(BM_ChatNewMessage)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    {
        // The baseline is like for like only while it writes exactly what the renderer writes.
        Host host(std::make_shared<ListScreen>(kRows));
        std::string direct;
        baseline(makeRows(kRows), scrollIdentity(host), direct);
        if (HtmlRenderer().page(host) != direct) {
            std::fprintf(stderr, "ui_render: the baseline no longer writes the renderer's bytes\n");
            return 1;
        }
    }
    zuno::bench::TimesReporter reporter(zuno::bench::TimesReporter::Clock::real);
    if (!zuno::bench::runBenchmarks(argc, argv, reporter)) return 1;
    bool met = true, measured = true;
    for (const std::int64_t n : {1000, 10000}) {
        const std::string size = "/" + std::to_string(n);
        const auto rendered = reporter.seconds("BM_RenderListHtml" + size);
        const auto direct = reporter.seconds("BM_BaselineSameBytes" + size);
        const auto patch = reporter.seconds("BM_PatchOneRow" + size);
        if (!rendered || !direct || !patch) {
            measured = false;
            continue;
        }
        const double ratio = *rendered / *direct;
        std::printf("ui_render: %lld rows: %.0f ns per row rendered to HTML, %.0f ns per row of the same bytes built "
                    "directly: %.2fx\n",
                    static_cast<long long>(n), *rendered * 1e9 / static_cast<double>(n),
                    *direct * 1e9 / static_cast<double>(n), ratio);
        if (const auto written = reporter.seconds("BM_WriteListHtml" + size))
            std::printf("ui_render: %lld rows: %.0f ns per row written from the resolved tree: %.2fx the same bytes\n",
                        static_cast<long long>(n), *written * 1e9 / static_cast<double>(n), *written / *direct);
        // One changed row: one body (the list's), only the changed text written, one replace.
        const Redraws& r = oneRow[n];
        const bool rowOnly = r.messages > 0 && r.elements == 1 && r.bodies == 1 &&
                             r.last.find("\"op\":\"replace\"") != std::string::npos &&
                             r.last.find("\"op\":", r.last.find("\"op\":") + 1) == std::string::npos;
        const double share = *patch / *rendered;
        std::printf("ui_render: %lld rows: one changed row: %.0f us, %zu element(s) written, %zu-byte patch, %.3f of the "
                    "full render (goal under %g, sent as that row only: %s)\n",
                    static_cast<long long>(n), *patch * 1e6, r.elements, r.bytes, share, kGoalRowShare,
                    share < kGoalRowShare && rowOnly ? "met" : "missed");
        met = met && share < kGoalRowShare && rowOnly;
    }
    // One new message in a 1,000-message chat: a patch of a few hundred bytes, not the page.
    const bool chatPatch = newMessage.messages > 0 && newMessage.last.rfind("{\"t\":\"patch\"", 0) == 0 && newMessage.bytes < 2000;
    if (const auto chat = reporter.seconds("BM_ChatNewMessage"))
        std::printf("ui_render: one new message in a %d-message chat: %.0f us, %zu-byte patch\n", kRows, *chat * 1e6,
                    newMessage.bytes);
    met = met && measured && chatPatch;
    std::printf("ui_render: goal: at 1,000 and 10,000 rows a one-row change under %g of the full render, sent as that "
                "row only; a new chat message sent as a patch: %s\n",
                kGoalRowShare, met ? "met" : measured ? "missed" : "missed (not every part was run)");
    return 0;
}
