#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Component.hpp"
#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/RowSource.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/platform/ui/PageModel.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

struct WindowItem {
    int id = 0;
    std::string text;
    bool operator==(const WindowItem&) const = default;
};

std::vector<WindowItem> windowItems(int n) {
    std::vector<WindowItem> v;
    for (int i = 0; i < n; ++i) v.push_back({i, "row " + std::to_string(i)});
    return v;
}

// A row that keeps state of its own: a component, which has no element of its own on the page.
struct RowCard : Component {
    int id;
    explicit RowCard(int i) : id(i) {}
    View body() override { return Text("card " + std::to_string(id)).accessibilityIdentifier("Card-" + std::to_string(id)); }
};

// A long list drawn as a window of its rows; the screen counts what it builds and can tell a
// revision of what the rows are drawn from.
struct LongList : Component {
    State<std::vector<WindowItem>> rows{windowItems(10'000)};
    State<int> unrelated{0};
    std::map<int, int> built;  // item id -> times its row was built
    int asked = 0;             // rows the host asked the source for
    std::vector<int> appeared;
    ScrollProxy proxy;
    bool lazy = true;
    bool cards = false;          // rows drawn as components
    std::uint64_t revision = 0;  // 0: the source tells none

    struct Source : RowSource {
        LongList* list;
        std::vector<WindowItem> shown;
        std::uint64_t rev;
        std::size_t count() const override { return shown.size(); }
        std::string key(std::size_t i) const override { return "row-" + std::to_string(shown[i].id); }
        std::uint64_t revision() const override { return rev; }
        View draw(std::size_t i, KeptRow& kept) override {
            ++list->asked;
            const WindowItem& item = shown[i];
            if (kept.node && *static_cast<const WindowItem*>(kept.input.get()) == item) return View(kept.node);
            kept.input = std::make_shared<const WindowItem>(item);
            ++list->built[item.id];
            auto* owner = list;
            const int id = item.id;
            if (list->cards) return embed<RowCard>(id).id(key(i));
            return Text(item.text).accessibilityIdentifier("Row-" + std::to_string(id)).onAppear([owner, id] {
                owner->appeared.push_back(id);
            });
        }
    };

    View body() override {
        (void)*unrelated;
        auto source = std::make_shared<Source>();
        source->list = this;
        source->shown = *rows;
        source->rev = revision;
        View rowsView = Rows(source);
        View stack = lazy ? LazyVStack({rowsView}) : VStack({rowsView});
        return ScrollView({stack}).accessibilityIdentifier("Scroll").scrollProxy(proxy);
    }
};

HostConfig config(double height) {
    HostConfig c;
    c.viewportHeight = height;  // rows of the default 60
    return c;
}

std::vector<int> drawnIds(TestHost& t) {
    std::vector<int> out;
    for (Node* n : t.findAll(Query::byKind(Kind::text))) {
        const std::string_view id = n->accessibilityId;
        if (id.starts_with("Row-")) out.push_back(std::stoi(std::string(id.substr(4))));
    }
    return out;
}

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

// The page as patches leave it, checked against the page written whole after every redraw.
struct Page {
    TestHost& t;
    HtmlRenderer renderer;
    std::vector<HtmlPatch> patches;
    ui::testing::PageModel model{renderer.page(t.host())};
    explicit Page(TestHost& host) : t(host) {
        t.host().setRenderObserver([this] { patches = renderer.patches(t.host()); });
    }
    ~Page() { t.host().setRenderObserver(nullptr); }
    // Settles, applies what was sent and gives it.
    std::vector<HtmlPatch> settle() {
        patches.clear();
        t.settle();
        model.apply(patches);
        EXPECT_EQ(model.html(), renderer.page(t.host()));
        return patches;
    }
};

TEST(RowWindow, OnlyTheRowsNearTheViewportAreBuiltAndOnThePage) {
    auto screen = std::make_shared<LongList>();
    TestHost t(screen, {}, config(300));
    EXPECT_EQ(drawnIds(t), range(0, 5));
    EXPECT_EQ(screen->built.size(), 5u);
    EXPECT_EQ(screen->appeared, range(0, 5));
    // The rest of the list is one space of its height in the model.
    const std::string page = HtmlRenderer().page(t.host());
    EXPECT_NE(page.find("height:599700px"), std::string::npos);
    EXPECT_LT(page.size(), 4000u) << "10,000 rows leave no trace beyond the space they take";

    // With an overscan, the rows that far beyond either edge too.
    t.host().setOverscan(120);
    t.scroll(Query::byId("Scroll"), 600);
    EXPECT_EQ(drawnIds(t), range(8, 17));
}

TEST(RowWindow, ScrollingDrawsTheRowsComingIntoViewAndSendsOnlyThose) {
    auto screen = std::make_shared<LongList>();
    TestHost t(screen, {}, config(300));
    Page page(t);
    screen->built.clear();
    t.host().scrollTo(&t.get(Query::byId("Scroll")), 120);  // rows 2..6
    const auto sent = page.settle();
    EXPECT_EQ(drawnIds(t), range(2, 7));
    EXPECT_EQ((std::map<int, int>{{5, 1}, {6, 1}}), screen->built) << "the rows still on show are not built again";
    EXPECT_EQ(t.host().bodiesRun(), 0u) << "a scroll runs no body";
    std::size_t bytes = 0;
    for (const auto& p : sent) bytes += p.html.size();
    EXPECT_LT(bytes, 600u);

    // Far down: the window moves there, the rows it left are let go.
    t.host().scrollTo(&t.get(Query::byId("Scroll")), 540'000);  // rows 9000..9004
    page.settle();
    EXPECT_EQ(drawnIds(t), range(9000, 9005));
    EXPECT_FALSE(t.exists(Query::byId("Row-2")));
}

TEST(RowWindow, ARedrawRebuildsTheRowsWhoseItemChangedAndPatchesOnlyThem) {
    auto screen = std::make_shared<LongList>();
    TestHost t(screen, {}, config(300));
    Page page(t);
    screen->built.clear();

    // An item on show changes: its row alone is built and sent.
    screen->rows.modify([](auto& v) { v[3].text = "edited"; });
    auto sent = page.settle();
    EXPECT_EQ((std::map<int, int>{{3, 1}}), screen->built);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].op, HtmlPatch::Op::replace);
    EXPECT_NE(sent[0].html.find("edited"), std::string::npos);

    // One off screen changes: nothing is built or sent.
    screen->built.clear();
    screen->rows.modify([](auto& v) { v[5000].text = "far away"; });
    sent = page.settle();
    EXPECT_TRUE(screen->built.empty());
    EXPECT_TRUE(sent.empty() || (sent.size() == 1 && sent[0].html.find("row") == std::string::npos));

    // A row comes at the end while the list shows its end: it alone is built.
    t.host().scrollTo(&t.get(Query::byId("Scroll")), 600'000);
    page.settle();
    screen->built.clear();
    screen->rows.modify([](auto& v) { v.push_back({10'000, "new"}); });
    page.settle();
    EXPECT_EQ((std::map<int, int>{{10'000, 1}}), screen->built);
    EXPECT_TRUE(t.exists(Query::byText("new")));
}

// The nodes a redraw kept but marked as shown differently, by the row they lie in ("" when none).
void markedOutsideRows(const Node& n, std::uint32_t pass, std::vector<std::string>& out) {
    if (n.changedPass == pass) {
        std::string row;
        for (const Node* p = &n; p && row.empty(); p = p->parent)
            if (std::string_view(p->accessibilityId).starts_with("Row-")) row = std::string(p->accessibilityId);
        if (row.empty()) out.push_back(std::string(kindName(n.kind)) + " " + n.key().str());
    }
    for (auto& m : n.mods)
        if (m.view) markedOutsideRows(*m.view, pass, out);
    for (auto& c : n.children) markedOutsideRows(*c, pass, out);
}

TEST(RowWindow, AChangeAmongTheRowsMarksNothingOutsideThem) {
    const struct {
        const char* what;
        std::function<void(std::vector<WindowItem>&)> change;
    } cases[] = {
        {"a row changed", [](auto& v) { v[102].text = "edited"; }},
        {"a row inserted", [](auto& v) { v.insert(v.begin() + 102, WindowItem{20'000, "inserted"}); }},
        {"a row removed", [](auto& v) { v.erase(v.begin() + 102); }},
        {"two rows swapped", [](auto& v) { std::swap(v[101], v[103]); }},
    };
    for (const auto& c : cases) {
        auto screen = std::make_shared<LongList>();
        TestHost t(screen, {}, config(300));
        Page page(t);
        // In the middle of the list: spaces stand above and below the window of rows.
        t.host().scrollTo(&t.get(Query::byId("Scroll")), 6'000);
        page.settle();
        screen->rows.modify(c.change);
        const auto sent = page.settle();
        EXPECT_FALSE(sent.empty()) << c.what;
        std::vector<std::string> marked;
        markedOutsideRows(*t.host().tree(), t.host().pass(), marked);
        EXPECT_TRUE(marked.empty()) << c.what << ": marked " << ::testing::PrintToString(marked);
    }
}

TEST(RowWindow, RowsDrawnFromTheSameRevisionAreNeitherRebuiltNorAsked) {
    auto screen = std::make_shared<LongList>();
    screen->revision = 7;
    TestHost t(screen, {}, config(300));
    screen->built.clear();
    screen->asked = 0;
    // The body runs again for something the rows do not read: no row is asked.
    screen->unrelated = 1;
    t.settle();
    EXPECT_EQ(t.host().bodiesRun(), 1u);
    EXPECT_EQ(screen->asked, 0);
    EXPECT_TRUE(screen->built.empty());
    // Without a revision each row on show is asked (and compares its item), none is built.
    screen->revision = 0;
    screen->unrelated = 2;
    t.settle();
    EXPECT_EQ(screen->asked, 5);
    EXPECT_TRUE(screen->built.empty());
}

// A source that reads the screen's state when the host asks, not a copy made by the body.
struct LiveList : Component {
    State<std::vector<WindowItem>> rows{windowItems(1000)};
    int bodies = 0;
    std::map<int, int> built;

    struct Source : RowSource {
        LiveList* list;
        std::size_t count() const override { return list->rows->size(); }
        std::string key(std::size_t i) const override { return "row-" + std::to_string((*list->rows)[i].id); }
        View draw(std::size_t i, KeptRow& kept) override {
            const WindowItem& item = (*list->rows)[i];
            if (kept.node && *static_cast<const WindowItem*>(kept.input.get()) == item) return View(kept.node);
            kept.input = std::make_shared<const WindowItem>(item);
            ++list->built[item.id];
            return Text(item.text).accessibilityIdentifier("Row-" + std::to_string(item.id));
        }
    };

    View body() override {
        ++bodies;
        auto source = std::make_shared<Source>();
        source->list = this;
        return ScrollView({LazyVStack({Rows(source)})}).accessibilityIdentifier("Scroll");
    }
};

TEST(RowWindow, WhatTheRowsReadRedrawsTheRowsNotTheBodyHoldingThem) {
    auto screen = std::make_shared<LiveList>();
    TestHost t(screen, {}, config(300));
    Page page(t);
    const int bodies = screen->bodies;
    screen->built.clear();

    // A row on show changes: it alone is built and sent, and the body stays as it was.
    screen->rows.modify([](auto& v) { v[2].text = "edited"; });
    auto sent = page.settle();
    EXPECT_EQ(screen->bodies, bodies);
    EXPECT_EQ((std::map<int, int>{{2, 1}}), screen->built);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].html.find("edited"), std::string::npos);

    // A row comes at the top: the rows shift down and the new one is built.
    screen->built.clear();
    screen->rows.modify([](auto& v) { v.insert(v.begin(), WindowItem{-1, "first"}); });
    page.settle();
    EXPECT_EQ(screen->bodies, bodies);
    EXPECT_EQ((std::map<int, int>{{-1, 1}}), screen->built);
    EXPECT_EQ(drawnIds(t), (std::vector<int>{-1, 0, 1, 2, 3}));
    EXPECT_TRUE(t.exists(Query::byText("edited")));
}

// Keys should be unique; one given twice still shows each row, redraw after redraw.
TEST(RowWindow, AKeyGivenTwiceShowsBothRows) {
    auto screen = std::make_shared<LiveList>();
    screen->rows = std::vector<WindowItem>{{0, "a"}, {1, "b"}, {1, "b again"}, {2, "c"}};
    TestHost t(screen, {}, config(300));
    Page page(t);
    for (int round = 0; round < 3; ++round) {
        screen->rows.modify([&](auto& v) { v[3].text = "c " + std::to_string(round); });
        page.settle();
        EXPECT_EQ(drawnIds(t), (std::vector<int>{0, 1, 1, 2})) << "round " << round;
        EXPECT_TRUE(t.exists(Query::byText("b again")));
    }
}

TEST(RowWindow, AScrollToARowNotDrawnDrawsItAndTellsThePageWhere) {
    auto screen = std::make_shared<LongList>();
    TestHost t(screen, {}, config(300));
    screen->proxy.scrollTo("row-9999", Alignment::bottom);
    t.settle();
    EXPECT_TRUE(t.exists(Query::byId("Row-9999"))) << t.dump();
    EXPECT_DOUBLE_EQ(t.host().scrollOffset(&t.get(Query::byId("Scroll"))), 10'000 * 60 - 300);
    ASSERT_TRUE(screen->proxy.lastScroll().has_value());
    EXPECT_EQ(screen->proxy.lastScroll()->anchor, "row-9999");
    EXPECT_EQ(t.get(Query::byId("Row-9999")).key().str(), t.host().scrollsShown().empty() ? "" : t.host().scrollsShown()[0].rowKey);

    // An anchor no row has moves nothing.
    screen->proxy.scrollTo("row-20000");
    t.settle();
    EXPECT_EQ(screen->proxy.state()->missed, 1);
    EXPECT_DOUBLE_EQ(t.host().scrollOffset(&t.get(Query::byId("Scroll"))), 10'000 * 60 - 300);
}

// The opening tag of the element the page knows by `key` ("" when it has none).
std::string elementTag(const std::string& page, const std::string& key) {
    const auto at = page.find("data-k=\"" + key + "\"");
    if (at == std::string::npos) return {};
    const auto open = page.rfind('<', at);
    return page.substr(open, page.find('>', at) - open + 1);
}

TEST(RowWindow, ARowShownByAComponentIsFoundOnThePageByItsScrollAndItsTopEdge) {
    auto screen = std::make_shared<LongList>();
    screen->cards = true;
    TestHost t(screen, {}, config(300));
    screen->proxy.scrollTo("row-9999", Alignment::bottom);
    t.settle();
    ASSERT_TRUE(t.exists(Query::byId("Card-9999"))) << t.dump();
    ASSERT_EQ(t.host().scrollsShown().size(), 1u);
    // The page is told to show an element it has, which it can also find by the anchor.
    const std::string rowKey = t.host().scrollsShown()[0].rowKey;
    const std::string tag = elementTag(HtmlRenderer().page(t.host()), rowKey);
    EXPECT_NE(tag.find("data-anchor=\"row-9999\""), std::string::npos) << rowKey << " is written as " << tag;
    EXPECT_NE(tag.find("data-row=\"1\""), std::string::npos) << rowKey << " is written as " << tag;

    // The page names that element at its top edge, half into it: the model's place of that row.
    Node* scroll = &t.get(Query::byId("Scroll"));
    t.host().scrollTo(scroll, 123, t.host().nodeByKey(rowKey), 0.5);
    t.settle();
    EXPECT_DOUBLE_EQ(t.host().scrollOffset(scroll), 9999 * 60 + 30);
}

TEST(RowWindow, APageNamingASpaceAtItsTopEdgeIsPlacedWithinIt) {
    auto screen = std::make_shared<LongList>();
    TestHost t(screen, {}, config(300));
    Node* scroll = &t.get(Query::byId("Scroll"));
    t.host().scrollTo(scroll, 6000);  // rows 100..104: a space above them of 6,000
    t.settle();
    const Node* above = nullptr;
    std::function<void(const Node&)> find = [&](const Node& n) {
        for (auto& c : n.children) {
            if (c->lazyRow && !c->materialized && c->rowHeight == 6000) above = c.get();
            find(*c);
        }
    };
    find(*t.host().tree());
    ASSERT_NE(above, nullptr);
    // The page's top edge a quarter into that space: the model's 1,500.
    t.host().scrollTo(scroll, 2000, above, 0.25);
    t.settle();
    EXPECT_DOUBLE_EQ(t.host().scrollOffset(scroll), 1500);
    EXPECT_EQ(drawnIds(t), range(25, 30));
}

TEST(RowWindow, InAPlainStackEveryRowIsDrawn) {
    auto screen = std::make_shared<LongList>();
    screen->lazy = false;
    screen->rows = windowItems(30);
    TestHost t(screen, {}, config(300));
    EXPECT_EQ(drawnIds(t), range(0, 30));
}

} // namespace
