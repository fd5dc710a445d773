#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Component.hpp"
#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/KeptViews.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/platform/ui/PageModel.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

struct KeptItem {
    int id;
    std::string title;
    bool operator==(const KeptItem&) const = default;
};

std::vector<KeptItem> keptItems(int n) {
    std::vector<KeptItem> v;
    for (int i = 0; i < n; ++i) v.push_back({i, "行 " + std::to_string(i)});
    return v;
}

// A list whose rows are kept by their item; `builds` counts the rows drawn.
struct KeptList : Component {
    State<std::vector<KeptItem>> rows{keptItems(20)};
    State<int> footer{0};
    int builds = 0;
    View body() override {
        return VStack({ForEach(*rows, [](const KeptItem& i) { return i.id; },
                               [this](const KeptItem& i) {
                                   return Kept(std::to_string(i.id), i, [this, i] {
                                       ++builds;
                                       return HStack({Text(i.title).accessibilityIdentifier("Title-" + std::to_string(i.id)), Spacer(),
                                                      SystemImage("chevron.right")})
                                           .padding(4);
                                   });
                               }),
                       Text("footer " + std::to_string(*footer))});
    }
};

struct KeptFixture {
    std::shared_ptr<KeptList> list = std::make_shared<KeptList>();
    TestHost t{list};
    HtmlRenderer renderer;
    std::vector<HtmlPatch> patches;
    std::size_t written = 0;  // elements the latest patch wrote
    ui::testing::PageModel page{renderer.page(t.host())};
    KeptFixture() {
        t.host().setRenderObserver([this] {
            auto more = renderer.patches(t.host());
            patches.insert(patches.end(), more.begin(), more.end());
            written = renderer.elementsWritten();
        });
    }
    // Makes the change and redraws; takes the patches as the page does and checks they leave it
    // as a full render writes it. Gives the rows drawn.
    int redraw(const std::function<void()>& change = [] {}) {
        list->builds = 0;
        patches.clear();
        change();
        t.settle();
        page.apply(patches);
        EXPECT_EQ(page.html(), renderer.page(t.host()));
        return list->builds;
    }
};

TEST(KeptViews, ARedrawDrawsOnlyTheRowsWhoseItemChanged) {
    KeptFixture f;
    EXPECT_EQ(f.list->builds, 20);

    struct Case {
        const char* what;
        std::function<void(KeptList&)> change;
        int builds;
        std::size_t written;  // elements the patch writes
    };
    const std::vector<Case> cases = {
        {"nothing the rows read", [](KeptList& l) { l.footer = 1; }, 0, 1},
        {"one title", [](KeptList& l) { l.rows.modify([](auto& v) { v[7].title = "改了"; }); }, 1, 1},
        {"a row added", [](KeptList& l) { l.rows.modify([](auto& v) { v.insert(v.begin() + 3, KeptItem{100, "新"}); }); }, 1, 4},
        {"a row removed", [](KeptList& l) { l.rows.modify([](auto& v) { v.erase(v.begin()); }); }, 0, 0},
        {"reversed", [](KeptList& l) { l.rows.modify([](auto& v) { std::reverse(v.begin(), v.end()); }); }, 0, 0},
        // Let go when a run did not draw it: back again, it is drawn anew.
        {"the removed row back", [](KeptList& l) { l.rows.modify([](auto& v) { v.push_back(KeptItem{0, "行 0"}); }); }, 1, 4},
        {"the same key twice", [](KeptList& l) { l.rows.modify([](auto& v) { v.push_back(KeptItem{5, "行 5 again"}); }); }, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(f.redraw([&] { c.change(*f.list); }), c.builds);
        EXPECT_EQ(f.written, c.written);
    }
    EXPECT_EQ(f.t.valueOf(Query::byId("Title-7")), "改了");
    // Both rows of the repeated key show their own item.
    std::vector<std::string> fives;
    for (auto* n : f.t.findAll(Query::byId("Title-5"))) fives.push_back(n->text.str());
    EXPECT_EQ(fives, (std::vector<std::string>{"行 5", "行 5 again"}));
}

// A key drawn twice, its first row changed and the order broken: each row is found once, and
// each shows its own item.
TEST(KeptViews, AKeyDrawnTwiceStaysApartThroughAReorder) {
    KeptFixture f;
    f.redraw([&] { f.list->rows = std::vector<KeptItem>{{1, "一"}, {5, "五 甲"}, {2, "二"}, {5, "五 乙"}}; });
    // The changed row, and the repeat of its key, which the order no longer leads to, are drawn.
    EXPECT_EQ(f.redraw([&] { f.list->rows = std::vector<KeptItem>{{5, "五 甲!"}, {1, "一"}, {5, "五 乙"}, {2, "二"}}; }), 2);
    EXPECT_EQ(f.redraw([] { invalidate(); }), 4);
    std::vector<std::string> fives;
    for (auto* n : f.t.findAll(Query::byId("Title-5"))) fives.push_back(n->text.str());
    EXPECT_EQ(fives, (std::vector<std::string>{"五 甲!", "五 乙"}));
}

TEST(KeptViews, ANewEnvironmentOrARedrawOfEverythingDrawsEveryRowAnew) {
    KeptFixture f;
    EXPECT_EQ(f.redraw([&] { f.t.resizeWindow(800, 600); }), 20);
    EXPECT_EQ(f.redraw([&] { f.list->footer = 3; }), 0);
    EXPECT_EQ(f.redraw([] { invalidate(); }), 20);
}

TEST(KeptViews, NodesOfARowKeptWholeAreFoundByTheirKey) {
    KeptFixture f;
    const std::string key = f.t.find(Query::byId("Title-3"))->key().str();
    EXPECT_EQ(f.redraw([&] { f.list->footer = 2; }), 0);
    Node* text = f.t.host().nodeByKey(key);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text.str(), "行 3");
}

// An input read in place is compared with the copy kept from the run before.
struct Quoted : Component {
    State<std::string> text{"原文"};
    State<int> other{0};
    int builds = 0;
    View body() override {
        return VStack({Kept<std::string>("quote", std::string_view(*text),
                                         [this] {
                                             ++builds;
                                             return Text(*text).accessibilityIdentifier("Quote");
                                         }),
                       Text(std::to_string(*other))});
    }
};

TEST(KeptViews, AnInputReadInPlaceIsComparedWithTheKeptCopy) {
    auto q = std::make_shared<Quoted>();
    TestHost t(q);
    q->builds = 0;
    q->other = 1;
    t.settle();
    EXPECT_EQ(q->builds, 0);
    q->text = "新的";
    t.settle();
    EXPECT_EQ(q->builds, 1);
    EXPECT_EQ(t.valueOf(Query::byId("Quote")), "新的");
}

// A kept row whose action holds its own component: the component still goes with its host, and
// when it leaves the tree.
struct SelfHolding : Component {
    View body() override {
        auto self = shared_from_this();
        return Kept("row", 1, [self] { return Button("打开", [self] {}); });
    }
};

struct KeptParent : Component {
    State<bool> shows{true};
    std::weak_ptr<SelfHolding> child;
    View body() override {
        if (!*shows) return Text("没有了");
        return VStack({ui::child<SelfHolding>([this] {
            auto c = std::make_shared<SelfHolding>();
            child = c;
            return c;
        })});
    }
};

TEST(KeptViews, AComponentHoldingItselfInAKeptViewStillGoes) {
    std::weak_ptr<SelfHolding> root;
    {
        auto r = std::make_shared<SelfHolding>();
        root = r;
        TestHost t(r);
    }
    EXPECT_TRUE(root.expired()) << "with its host";

    auto parent = std::make_shared<KeptParent>();
    TestHost t(parent);
    ASSERT_FALSE(parent->child.expired());
    parent->shows = false;
    t.settle();
    EXPECT_TRUE(parent->child.expired()) << "leaving the tree";
}

TEST(KeptViews, OutsideABodyTheViewIsDrawnEachTime) {
    int builds = 0;
    auto draw = [&] { return Kept("k", 1, [&] { ++builds; return Text("x"); }); };
    EXPECT_NE(draw().node(), draw().node());
    EXPECT_EQ(builds, 2);
}

} // namespace
