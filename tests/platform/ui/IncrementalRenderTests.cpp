/*
 * Checks that patches taken after a redraw turn the earlier page into exactly the page a full
 * render writes, and that a redraw runs no more component bodies than the change calls for. The
 * tests build a component screen, give it to a TestHost, change its State directly or through the
 * page's controls, and settle so that the change is drawn. Where output matters, a render observer
 * collects the renderer's patches or counters. Where pages are compared, the full page is written
 * before the first patches are taken, because PageModel starts from it and applies the patches in
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/Published.hpp"
#include "platform/ui/Clock.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/KeptViews.hpp"
#include "platform/ui/RowSource.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/platform/ui/PageModel.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace std::chrono_literals;

namespace {

// A store some rows read without observing it: reading it while rendering is enough.
struct Feed : ObservableObject {
    Published<int> unread{this, 0};
};

// Equality covers both id and title, so a retitled entry differs from the one its Kept row was
// built from, while an entry that only moved to another index still compares equal.
struct Entry {
    int id;
    std::string title;
    bool operator==(const Entry&) const = default;
};

// A row with state of its own, handed its title by the parent on every render of it.
struct IncrementalCounterRow : Component {
    // The screen's row() writes id and title through its update closure, and sets feed in the
    // factory. feed must be set before body runs, since body dereferences it.
    int id = 0;
    std::string title;
    std::shared_ptr<Feed> feed;
    State<int> taps{0};
    View body() override {
        // Title and tap count share one text, such as "条目 3 #1" after one tap, so a tap changes
        // that text and leaves the other two children showing what they did.
        return HStack({Text(title + " #" + std::to_string(*taps)),
                       Text("unread " + std::to_string(feed->unread.get())),
                       Button("tap", [this] { taps = *taps + 1; }).accessibilityIdentifier("Tap-" + std::to_string(id))});
    }
};

// A tab made once and never handed anything again.
struct ProfileTab : Component {
    State<std::string> name{"小明"};
    View body() override {
        // Both children read name: typing writes through the binding, and the text above the field
        // shows the new value after the same redraw.
        return VStack({Text("我的 " + *name).accessibilityIdentifier("ProfileName"),
                       TextField("名字", name.binding()).accessibilityIdentifier("ProfileField")});
    }
};

// The page under test. Drive::step and the body-counting test write its states directly, and some
// are also written by controls through bindings. The counter rows share feed, and this body never
// reads unread, so a write to it concerns the rows alone.
struct IncrementalScreen : Component {
    std::shared_ptr<Feed> feed = std::make_shared<Feed>();
    State<std::vector<Entry>> entries;
    State<bool> header{true};
    State<std::string> query;
    State<bool> on{false};
    State<int> tab{0};
    State<std::vector<int>> path;
    State<std::optional<int>> sheet;
    State<bool> locked{false};
    State<int> badge{0};
    State<std::vector<int>> lazyRows;
    // A long list drawn as a window of its rows.
    State<std::vector<Entry>> windowed;

    // Ids count up from 0 in all three lists. Among the 12 entries, 0, 3, 6 and 9 are divisible by
    // 3 and become counter rows, which is where the 4 in the expected body counts comes from.
    IncrementalScreen() {
        std::vector<Entry> v;
        for (int i = 0; i < 12; ++i) v.push_back({i, "条目 " + std::to_string(i)});
        entries = v;
        std::vector<int> l;
        for (int i = 0; i < 60; ++i) l.push_back(i);
        lazyRows = l;
        std::vector<Entry> w;
        for (int i = 0; i < 300; ++i) w.push_back({i, "行 " + std::to_string(i)});
        windowed = w;
    }

    View row(const Entry& e) {
        // Every third row is a component with state; the others are plain views.
        if (e.id % 3 == 0) {
            // The factory captures its own shared pointer to the store, so it does not depend on
            // this screen's address.
            auto f = feed;
            return child<IncrementalCounterRow>([f] {
                auto r = std::make_shared<IncrementalCounterRow>();
                r->feed = f;
                return r;
            },
                                     [e](IncrementalCounterRow& r) {
                                         // Writes plain fields and leaves the row's State alone,
                                         // so a row that already exists takes a new title and
                                         // keeps its tap count.
                                         r.id = e.id;
                                         r.title = e.title;
                                     });
        }
        // The others are kept while their entry stays the same: every other one holds nothing but
        // memory (kept whole by the host), the rest carries a row action.
        return Kept(std::to_string(e.id), e, [this, e] {
            // The delete action remembers the id, not a position, so it still removes the right
            // entry after inserts or a shuffle. If that id is already gone, nothing is erased.
            auto id = e.id;
            View r = HStack({Text(e.title).font(Font::headline()), Spacer(), SystemImage("chevron.right")})
                         .padding(EdgeInsets{4, 8, 4, 8})
                         .background(e.id % 2 ? Color{0.9, 0.9, 0.9} : Color{1, 1, 1});
            // Ids 1, 4, 7 and 10 leave here without an action, while 2, 5, 8 and 11 go on to get
            // the swipe button, whose closure also captures this.
            if (e.id % 3 == 1) return r;
            return r.swipeActions(Edge::trailing, true, {Button("删除", [this, id] {
                                      entries.modify([&](auto& v) { std::erase_if(v, [&](const Entry& x) { return x.id == id; }); });
                                  }, ButtonRole::destructive)});
        });
    }

    // The entry count shows in the header and in the menu besides the list itself, so one
    // insertion changes several distant places in a single pass. The header text holds angle
    // brackets, as in "标题 <12>", so the comparison also covers characters that HTML treats as
    // markup.
    View body() override {
        auto messages = VStack({If(*header, Text("标题 <" + std::to_string(entries->size()) + ">").accessibilityIdentifier("Header")),
                                TextField("搜索", query.binding()).accessibilityIdentifier("Search"),
                                Toggle("开关", on.binding()).accessibilityIdentifier("Switch"),
                                Text(*on ? "on" : "off").overlay(Text(query->empty() ? "-" : *query)),
                                Menu(Label("更多", "plus"), {Button(Label(*on ? "关闭" : "打开", "bell"), [] {}),
                                                             Button(Label("群聊 " + std::to_string(entries->size()), "person.2"), [] {})}),
                                List({Section({ForEach(*entries, [](const Entry& e) { return e.id; }, [this](const Entry& e) { return row(e); })},
                                              Text(*on ? "全部 (开)" : "全部"))}),
                                ScrollView({LazyVStack({ForEach(*lazyRows, [](int i) { return i; }, [](int i) {
                                                // Key and kept value both come from i, so a row
                                                // found again under its key has the same input as
                                                // before.
                                                return Kept(std::to_string(i), i, [i] { return Text("lazy " + std::to_string(i)).rowHeight(40); });
                                            })})})
                                    .accessibilityIdentifier("Lazy"),
                                ScrollView({LazyVStack({RowsOf(*windowed, [](const Entry& e) { return e.id; }, [](const Entry& e) {
                                                return Text(e.title).rowHeight(40).padding(e.id % 2 ? 4 : 8);
                                            })})})
                                    .accessibilityIdentifier("Windowed")})
                            .disabled(*locked)
                            .navigationTitle(*on ? "消息 (开)" : "消息")
                            .toolbarItem("cancellationAction", Button("取消", [] {}))
                            .toolbarItem("confirmationAction", Button(*header ? "完成" : "保存", [] {}).disabled(query->empty()));
        auto nav = NavigationStack(path.binding(), messages, [](int v) {
            return Text("详情 " + std::to_string(v)).navigationTitle("详情 " + std::to_string(v));
        });
        // A badge of 0 leaves the optional empty, so the tab gets no badge instead of one reading
        // "0".
        std::optional<std::string> badgeText;
        if (*badge) badgeText = std::to_string(*badge);
        // ProfileTab is embedded without any inputs, so this body has nothing new to hand it on a
        // redraw; the body-counting test relies on that.
        return TabView(tab.binding(), std::vector<std::pair<int, Tab>>{
                                          {0, Tab{"消息", "message", nav, badgeText}},
                                          {1, Tab{"我", "person", embed<ProfileTab>()}},
                                      })
            .sheet(
                sheet.binding(), [](int i) { return std::to_string(i); },
                [](int i) { return VStack({Text("sheet " + std::to_string(i)), Button("ok", [] {})}); });
    }
};

// Drives a screen through random changes; after every redraw, the page a browser would hold
// after taking the patches must be the page written whole.
class Drive {
public:
    // The observer goes in after the members are built, so page_ already holds the first full page
    // when patches are first taken. The recorder assigns rather than appends, so patches_ holds
    // the latest render's list.
    explicit Drive(unsigned seed) : rng_(seed) {
        recorder_ = [this] { patches_ = renderer_.patches(t_.host()); };
        t_.host().setRenderObserver(recorder_);
    }

    // Draws one of 20 changes, then runs a shared tail that settles, patches the model and
    // compares. A case whose target is absent changes nothing and leaves what empty, yet still
    // goes through the comparison.
    void step(int i) {
        // Yields 0 to n - 1. n must be above zero, since it is the divisor, which is why callers
        // check for empty lists or add 1 to the size. The picks come from the seeded generator
        // alone, so a failing seed can be run again.
        auto pick = [&](int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); };
        std::string what;
        auto& s = *screen_;
        switch (pick(20)) {
        case 0:
            if (!s.entries->empty()) {
                int at = pick(static_cast<int>(s.entries->size()));
                s.entries.modify([&](auto& v) { v[static_cast<std::size_t>(at)].title += "!"; });
                what = "retitle";
            }
            break;
        case 1: {
            // Adding 1 makes the end a valid position: with 12 entries, at runs from 0 to 12, and
            // 12 inserts after the last one. It also keeps the argument of pick above zero when
            // the list is empty.
            int at = pick(static_cast<int>(s.entries->size()) + 1);
            // Braces evaluate left to right, so the title is built after next_ has moved on: the
            // first insertion gets id 1000 and title "新 1001". The id is what must be unique, and
            // the title need not match it.
            s.entries.modify([&](auto& v) { v.insert(v.begin() + at, Entry{next_++, "新 " + std::to_string(next_)}); });
            what = "insert";
            break;
        }
        case 2:
            if (!s.entries->empty()) {
                int at = pick(static_cast<int>(s.entries->size()));
                s.entries.modify([&](auto& v) { v.erase(v.begin() + at); });
                what = "remove";
            }
            break;
        case 3:
            // Only positions change here, so rows, including those with tap counts, have to be
            // matched by id to their earlier selves.
            s.entries.modify([&](auto& v) { std::shuffle(v.begin(), v.end(), rng_); });
            what = "shuffle";
            break;
        case 4: s.header = !*s.header, what = "header"; break;
        case 5:
            // The search field may not be on the page in the current state, in which case the step
            // does nothing. Using i in the text makes it differ from what earlier steps typed.
            if (auto* f = t_.find(Query::byId("Search"))) t_.host().setText(f, "q" + std::to_string(i)), what = "type";
            break;
        case 6:
            if (auto* f = t_.find(Query::byId("Switch"))) t_.host().setToggle(f, !*s.on), what = "toggle";
            break;
        case 7: s.tab = 1 - *s.tab, what = "tab"; break;
        case 8:
            s.path.modify([&](auto& p) {
                // An empty path always grows, so pop_back never meets an empty vector. Otherwise a
                // coin flip decides between pushing and popping.
                if (p.empty() || pick(2)) p.push_back(i);
                else p.pop_back();
            });
            what = "navigate";
            break;
        case 9: s.sheet = s.sheet->has_value() ? std::nullopt : std::optional<int>(pick(3)), what = "sheet"; break;
        case 10: {
            auto taps = t_.findAll(Query::byKind(Kind::button));
            // Keeps just the counter rows' buttons, since the page has others for deleting, the
            // toolbar and the sheet. Searching backwards from position 0 can match only at the
            // start, so this is a prefix test.
            std::erase_if(taps, [](Node* n) { return n->accessibilityId.rfind("Tap-", 0) != 0; });
            if (!taps.empty()) t_.host().tap(taps[static_cast<std::size_t>(pick(static_cast<int>(taps.size())))]), what = "row tap";
            break;
        }
        case 11: s.locked = !*s.locked, what = "lock"; break;
        case 12: s.badge = pick(3), what = "badge"; break;
        case 13:
            // The 60 rows of height 40 come to 2400, so offsets from 0 to 1599 fall within the
            // list and move its window to different rows.
            if (auto* l = t_.find(Query::byId("Lazy"))) t_.host().scrollTo(l, pick(1600)), what = "scroll";
            break;
        case 14: invalidate(), what = "everything"; break;
        case 15: s.feed->unread = pick(4), what = "store"; break;
        case 16:
            if (auto* f = t_.find(Query::byId("ProfileField"))) t_.host().setText(f, "名" + std::to_string(i)), what = "profile";
            break;
        case 17:
            // Offsets run up to 17999, while the rows' own heights of 40 add up to 12000 before
            // padding, so large picks reach the far end of the list.
            if (auto* l = t_.find(Query::byId("Windowed"))) t_.host().scrollTo(l, pick(300 * 60)), what = "scroll window";
            break;
        case 18:
            if (!s.windowed->empty()) {
                // Rows near the window's top, where a scroll may have left it, or anywhere.
                const int size = static_cast<int>(s.windowed->size());
                // Half the picks fall anywhere and half among the first 20 rows. The minimum keeps
                // the index valid when the list is shorter than that: with 5 rows, a pick of 17
                // becomes 4.
                const int at = pick(2) ? pick(size) : std::min(size - 1, pick(20));
                s.windowed.modify([&](auto& v) { v[static_cast<std::size_t>(at)].title += "!"; });
                what = "retitle window row";
            }
            break;
        case 19: {
            const int size = static_cast<int>(s.windowed->size());
            const int at = pick(size + 1);
            // An empty list always takes the insertion, since there is nothing to erase. at may
            // equal size, which is a valid place to insert but not to erase, hence the clamp
            // below: with 300 rows, 300 becomes 299.
            if (pick(2) || size == 0) s.windowed.modify([&](auto& v) { v.insert(v.begin() + at, Entry{next_++, "插入"}); });
            else s.windowed.modify([&](auto& v) { v.erase(v.begin() + std::min(at, size - 1)); });
            what = "window insert or remove";
            break;
        }
        }
        // Cleared before settling so that a step causing no redraw applies an empty list, not the
        // patches of the step before.
        patches_.clear();
        t_.settle();
        page_.apply(patches_);
        auto patched = page_.html();
        auto whole = renderer_.page(t_.host());
        if (patched != whole) {
            // Counts the matching leading bytes. If one page is a prefix of the other, at ends at
            // the shorter length, so it never exceeds either size.
            std::size_t at = 0;
            while (at < patched.size() && at < whole.size() && patched[at] == whole[at]) ++at;
            // Backs up 200 bytes for context without going below zero. Since from is at most at,
            // both substr calls start within their strings and cannot throw.
            auto from = at < 200 ? 0 : at - 200;
            // FAIL returns from step only, so the calling test has to look for the fatal failure
            // itself.
            FAIL() << "after step " << i << " (" << what << ") the patched page differs at byte " << at
                   << "\npatched: ..." << patched.substr(from, 400) << "\nwhole:   ..." << whole.substr(from, 400);
        }
    }

private:
    std::mt19937 rng_;
    std::shared_ptr<IncrementalScreen> screen_ = std::make_shared<IncrementalScreen>();
    // Members are initialised in declaration order: the host needs screen_, and page_ needs both
    // the host and renderer_. Reordering these lines would make an initialiser use a member that
    // does not exist yet.
    TestHost t_{screen_};
    HtmlRenderer renderer_;
    std::vector<HtmlPatch> patches_;
    std::function<void()> recorder_;
    ui::testing::PageModel page_{renderer_.page(t_.host())};
    // Starts above the ids the screen creates (0 to 299) and is shared by both kinds of insertion,
    // so no two rows in a list get the same id.
    int next_ = 1000;
};

// Ten seeds of 200 steps give up to 2000 comparisons. A new Drive per seed starts from a fresh
// screen and page, so a run depends only on its own seed.
TEST(IncrementalRender, PatchesLeaveThePageAsAFullRenderWritesIt) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Drive d(seed);
        for (int i = 0; i < 200; ++i) {
            d.step(i);
            // Stops at the first mismatch: the model has already drifted from the real page, so
            // later steps would only report the same difference again.
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(IncrementalRender, OnlyTheComponentsThatReadAChangeRunTheirBodies) {
    auto screen = std::make_shared<IncrementalScreen>();
    TestHost t(screen);
    HtmlRenderer renderer;
    std::size_t written = 0;
    t.host().setRenderObserver([&] {
        renderer.patches(t.host());
        // Read straight after patches, so the count belongs to the pass just written.
        written = renderer.elementsWritten();
    });

    // A row's own state: that row alone, and only its changed text is written.
    ASSERT_TRUE(t.tap(Query::byId("Tap-3")));
    EXPECT_EQ(t.host().bodiesRun(), 1u);
    EXPECT_EQ(written, 1u);

    // A store read by the rows: the rows that read it (0, 3, 6, 9), not the screen.
    screen->feed->unread = 7;
    t.settle();
    EXPECT_EQ(t.host().bodiesRun(), 4u);
    EXPECT_EQ(written, 4u);

    // The other tab's state: that tab alone.
    screen->tab = 1;
    // Settles the tab switch first, since that redraws the screen itself. The count read after
    // typing then covers only the typing.
    t.settle();
    t.type(Query::byId("ProfileField"), "小红");
    EXPECT_EQ(t.host().bodiesRun(), 1u);
    EXPECT_EQ(t.valueOf(Query::byId("ProfileName")), "我的 小红");

    // The screen's state: the screen and the rows it hands inputs to, not the tab made once.
    screen->badge = 2;
    t.settle();
    // One screen plus the four counter rows, which receive id and title again. ProfileTab is the
    // visible tab here and still does not run.
    EXPECT_EQ(t.host().bodiesRun(), 1u + 4u);

    // Asking for everything runs every body.
    invalidate();
    t.settle();
    // The last 1 is ProfileTab, which runs now although nothing it reads has changed.
    EXPECT_EQ(t.host().bodiesRun(), 1u + 4u + 1u);
}

// A part of the page made once: the host finds it as it left it whenever its parent redraws.
struct Part : Component {
    // Fixed at construction. PartHolder passes no update closure, so its redraws give a Part
    // nothing new.
    std::function<View()> content;
    explicit Part(std::function<View()> c) : content(std::move(c)) {}
    View body() override { return content().accessibilityIdentifier("Part"); }
};

struct PartHolder : Component {
    State<int> count{0};
    // Must be set before the first render, because Part calls it from body and calling an empty
    // std::function throws.
    std::function<View()> content;
    View body() override {
        auto make = content;
        // Reading count here is what makes the holder redraw when a test changes it, while the
        // Part beside the text stays untouched.
        return VStack({Text("count " + std::to_string(*count)), child<Part>([make] { return std::make_shared<Part>(make); })});
    }
};

// What holds only closures (buttons, menus) is taken whole as before, not walked again, and still
// answers taps and menus; anything a pass must look at (a bound value, a hook) is walked.
TEST(IncrementalRender, APartHoldingOnlyClosuresIsNotWalkedAgainAndStillAnswers) {
    struct Case {
        std::string name;
        std::function<View(int& taps, State<std::string>& text)> content;
        bool keptWhole;
    };
    const std::vector<Case> cases{
        {"buttons with a context menu",
         [](int& taps, State<std::string>&) {
             // The menu action adds 10 where the button adds 1, so the total shows which of the
             // two ran.
             return VStack({Button("a", [&taps] { ++taps; }).contextMenu({Button("删除", [&taps] { taps += 10; })}),
                            HStack({Text("b"), Button("c", [] {})})});
         },
         true},
        {"a field bound to state",
         [](int& taps, State<std::string>& text) {
             return VStack({Button("a", [&taps] { ++taps; }), TextField("名字", text.binding())});
         },
         false},
        {"a view with an appear hook",
         [](int& taps, State<std::string>&) { return VStack({Button("a", [&taps] { ++taps; }).onAppear([] {})}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // taps and text are captured by reference in the content closures, so they are declared
        // before the screen and the host and outlive both.
        int taps = 0;
        State<std::string> text{"x"};
        auto screen = std::make_shared<PartHolder>();
        screen->content = [&] { return c.content(taps, text); };
        TestHost t(screen);
        for (int round = 1; round <= 3; ++round) {
            // Changes the parent only, so the host comes back to a Part whose own content has not
            // changed.
            screen->count = round;
            t.settle();
            // Checked before the tap, so the flag describes the redraw caused by count.
            EXPECT_EQ(t.get(Query::byId("Part")).keptWhole, c.keptWhole) << "round " << round;
            ASSERT_TRUE(t.tap(Query::byText("a")));
            EXPECT_EQ(taps, round);
        }
        if (c.keptWhole) {
            ASSERT_TRUE(t.contextMenu(Query::byText("a"), "删除"));
            // Three rounds of taps at 1 each, then the menu action's 10.
            EXPECT_EQ(taps, 13);
        }
    }
}

// A row's menu and swipe actions and a menu's items: each list is in the page whole.
struct ActionLists : Component {
    State<std::vector<std::string>> menu{std::vector<std::string>{"置顶", "免打扰", "删除"}};
    State<std::vector<std::string>> swipe{std::vector<std::string>{"免打扰", "删除"}};
    State<std::vector<std::string>> more{std::vector<std::string>{"发起群聊", "扫一扫"}};
    View body() override {
        // Each render makes new buttons with new closures that do nothing, so between two renders
        // the items differ only in what they show.
        auto buttons = [](const std::vector<std::string>& labels) {
            std::vector<View> out;
            for (const auto& l : labels) out.push_back(Button(l, [] {}));
            return out;
        };
        std::vector<View> items = buttons(*more);
        return VStack({Text("row")
                           .contextMenu(buttons(*menu))
                           .swipeActions(Edge::trailing, false, buttons(*swipe))
                           .accessibilityIdentifier("Row"),
                       Menu(Label("更多", "plus"), items)});
    }
};

// An item of such a list that shows differently is sent on its own; a list that grew or shrank
// is sent whole. Either way the page the patches leave is the page written whole.
TEST(IncrementalRender, AChangedActionItemIsSentAloneAndAListOfAnotherLengthWhole) {
    struct Case {
        std::string name;
        std::function<void(ActionLists&)> change;
        // For a single-item case this is the exact sequence of labels sent. For a whole list it
        // names only labels that must be among those sent.
        std::vector<std::string> sent;  // what each replace carries (a label it holds)
        bool wholeList;
    };
    const std::vector<Case> cases{
        {"a menu item relabelled", [](ActionLists& s) { s.menu.modify([](auto& v) { v[1] = "取消免打扰"; }); }, {"取消免打扰"}, false},
        {"a swipe action relabelled", [](ActionLists& s) { s.swipe.modify([](auto& v) { v[0] = "取消免打扰"; }); }, {"取消免打扰"}, false},
        {"a menu's item relabelled", [](ActionLists& s) { s.more.modify([](auto& v) { v[1] = "添加朋友"; }); }, {"添加朋友"}, false},
        {"two items relabelled",
         [](ActionLists& s) {
             // The menu is changed first, yet the swipe label is expected first, so the
             // expectation follows the order of the patches and not of the changes. One patch
             // carrying both would list them the other way round, as the label scan below does, so
             // the order also shows two separate replaces.
             s.menu.modify([](auto& v) { v[0] = "取消置顶"; });
             s.swipe.modify([](auto& v) { v[0] = "取消免打扰"; });
         },
         {"取消免打扰", "取消置顶"}, false},
        {"a menu item added", [](ActionLists& s) { s.menu.modify([](auto& v) { v.insert(v.begin() + 1, "标为已读"); }); }, {"标为已读"}, true},
        {"a swipe action gone", [](ActionLists& s) { s.swipe.modify([](auto& v) { v.pop_back(); }); }, {"免打扰"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_shared<ActionLists>();
        TestHost t(screen);
        HtmlRenderer renderer;
        ui::testing::PageModel page(renderer.page(t.host()));
        std::vector<HtmlPatch> sent;
        // Taking patches needs the full page written above as its starting point. Both changes of
        // a two-item case are made before the one settle.
        t.host().setRenderObserver([&] { sent = renderer.patches(t.host()); });
        c.change(*screen);
        t.settle();
        // Detached so that sent keeps what this change produced while it is examined below.
        t.host().setRenderObserver(nullptr);
        std::vector<std::string> carried;
        bool whole = false;
        for (const auto& op : sent) {
            if (op.op != HtmlPatch::Op::replace) continue;
            // The swipe pattern has no closing quote, so it also matches when further class names
            // follow. Finding any of the three containers means a list was sent as a whole.
            whole = whole || op.html.find("class=\"ctx-menu\"") != std::string::npos ||
                    op.html.find("class=\"swipe-actions") != std::string::npos || op.html.find("class=\"menu-items\"") != std::string::npos;
            // The surrounding angle brackets make the match cover the whole text. Without them
            // "免打扰" would also be found inside "取消免打扰" and counted as a second label.
            for (const char* label : {"置顶", "取消置顶", "免打扰", "取消免打扰", "删除", "标为已读", "发起群聊", "扫一扫", "添加朋友"})
                if (op.html.find(std::string(">") + label + "<") != std::string::npos) carried.push_back(label);
        }
        if (!c.wholeList) EXPECT_EQ(carried, c.sent);
        else for (const auto& label : c.sent) EXPECT_NE(std::find(carried.begin(), carried.end(), label), carried.end()) << label;
        EXPECT_EQ(whole, c.wholeList);
        // Applies the full set, including the operations that the label check skipped.
        page.apply(sent);
        EXPECT_EQ(page.html(), renderer.page(t.host()));
    }
}

// The tab bar stays hidden while what hides it is taken whole as before.
TEST(IncrementalRender, ATabBarHiddenByAPartTakenWholeStaysHidden) {
    struct Tabs : Component {
        State<int> tab{0};
        // Held here so that the test can change the holder's count from outside; the child factory
        // returns this same object instead of making one.
        std::shared_ptr<PartHolder> holder = std::make_shared<PartHolder>();
        View body() override {
            auto h = holder;
            return TabView(tab.binding(), std::vector<std::pair<int, Tab>>{{0, Tab{"消息", "message", child<PartHolder>([h] { return h; })}},
                                                                            {1, Tab{"其他", "person", Text("other")}}});
        }
    };
    auto screen = std::make_shared<Tabs>();
    screen->holder->content = [] { return VStack({Button("a", [] {})}).tabBarHidden(); };
    TestHost t(screen);
    // Looks the tab view up again on each call, so the answer reflects the latest render and not
    // an old node.
    auto hidden = [&] { return t.get(Query::byKind(Kind::tabView)).ext().shown.tabBarHidden; };
    EXPECT_TRUE(hidden());
    for (int round = 1; round <= 2; ++round) {
        screen->holder->count = round;
        t.settle();
        // Without this the test could pass because the Part was walked again, which would prove
        // nothing about a part taken whole.
        ASSERT_TRUE(t.get(Query::byId("Part")).keptWhole);
        EXPECT_TRUE(hidden()) << "round " << round;
    }
    // Leaving the tab must bring the bar back, and returning must hide it again, so the flag has
    // to follow the selected tab rather than stick.
    screen->tab = 1;
    t.settle();
    EXPECT_FALSE(hidden());
    screen->tab = 0;
    t.settle();
    EXPECT_TRUE(hidden());
}

// What the rows' hooks did, by row.
struct SettledRowCounts {
    // Keyed by row id. A row gets an entry only once something is counted for it, so an empty map
    // means that the event never happened.
    std::map<int, int> appeared, disappeared, started, ended;
};

// State of its own inside a row.
struct SettledLeaf : Component {
    State<int> taps{0};
    View body() override {
        return Button("内 " + std::to_string(*taps), [this] { taps = *taps + 1; }).accessibilityIdentifier("Leaf");
    }
};

// A row with hooks, a running task, an alert on its own state and state of its own; row 3 also
// holds a component.
struct SettledHookRow : Component {
    int id = 0;
    std::shared_ptr<SettledRowCounts> counts;
    State<int> taps{0};
    State<bool> asking{false};
    View body() override {
        const std::string n = std::to_string(id);
        std::vector<View> items{Text("行 " + n + " 点了 " + std::to_string(*taps)).accessibilityIdentifier("RowText-" + n),
                                Button("点", [this] { taps = *taps + 1; }).accessibilityIdentifier("RowTap-" + n),
                                Button("问", [this] { asking = true; }).accessibilityIdentifier("RowAsk-" + n)};
        // Gives row 3 a nested component, the case in which a clean row is still walked on each
        // redraw.
        if (id == 3) items.push_back(child<SettledLeaf>([] { return std::make_shared<SettledLeaf>(); }));
        // The hooks capture copies of the counts pointer and the id instead of this, so they do
        // not rely on the row object when it is being removed.
        auto c = counts;
        const int i = id;
        return VStack(items)
            .onAppear([c, i] { ++c->appeared[i]; })
            .onDisappear([c, i] { ++c->disappeared[i]; })
            .task("watch",
                  [c, i]() -> Task<void> {
                      ++c->started[i];
                      // Its destructor runs when the coroutine's body is left, including when the
                      // coroutine is destroyed while suspended, so a cancelled task is counted
                      // too. It owns copies of c and i, so it needs nothing from the closure at
                      // that moment.
                      struct End {
                          std::shared_ptr<SettledRowCounts> c;
                          int i;
                          ~End() { ++c->ended[i]; }
                      } end{c, i};
                      // Keeps the task suspended for as long as its row exists, so any count in
                      // ended comes from the row going away.
                      co_await ui::clock().sleep(std::chrono::hours(1));
                  })
            .alert("确定？", asking.binding(), {Button("好", [] {})}, "")
            .accessibilityIdentifier("RowBody-" + n);
    }
};

struct SettledHeader : Component {
    State<int> round{0};
    View body() override { return Text("头 " + std::to_string(*round)); }
};

// Rows found as they were whenever the screen or a sibling redraws.
struct SettledRowsScreen : Component {
    std::shared_ptr<SettledRowCounts> counts = std::make_shared<SettledRowCounts>();
    // Kept as a member so that the test can redraw this sibling alone by changing its round.
    std::shared_ptr<SettledHeader> header = std::make_shared<SettledHeader>();
    State<int> round{0};
    State<std::vector<int>> ids{std::vector<int>{1, 2, 3}};
    View body() override {
        auto h = header;
        std::vector<View> rows{child<SettledHeader>([h] { return h; }), Text("第 " + std::to_string(*round) + " 轮")};
        for (int id : *ids) {
            auto c = counts;
            rows.push_back(Kept("row-" + std::to_string(id), id, [c, id] {
                // Passes no update closure: the row gets id and counts once, when it is made, and
                // a later redraw hands it nothing.
                return child<SettledHookRow>([c, id] {
                    auto r = std::make_shared<SettledHookRow>();
                    r->id = id;
                    r->counts = c;
                    return r;
                }).id("row-" + std::to_string(id));
            }));
        }
        return VStack(rows);
    }
};

// A row whose cell is clean, found where it was, is not walked again when the screen or a
// sibling redraws; it keeps its state, its hooks fire as if it had been walked, its own changes
// still show, and the page the patches leave is the page written whole. A row that holds a
// component is walked each time.
TEST(IncrementalRender, ARowFoundAsItWasIsNotWalkedAndKeepsWhatItHolds) {
    auto screen = std::make_shared<SettledRowsScreen>();
    TestHost t(screen);
    HtmlRenderer renderer;
    ui::testing::PageModel page(renderer.page(t.host()));
    // Every redraw's patches, taps' included, taken in order.
    std::vector<HtmlPatch> sent;
    // Appends, because a tap can redraw before settle is called. Keeping only the last list would
    // lose those patches and leave the page model behind.
    t.host().setRenderObserver([&] {
        auto more = renderer.patches(t.host());
        sent.insert(sent.end(), more.begin(), more.end());
    });
    auto settle = [&] {
        t.settle();
        page.apply(sent);
        sent.clear();
        EXPECT_EQ(page.html(), renderer.page(t.host()));
    };
    // A node carries the number of the pass that last visited it, so a match with the host's
    // current pass means the latest redraw walked it.
    auto walked = [&](const std::string& id) { return t.get(Query::byId(id)).pass == t.host().pass(); };
    const auto& counts = *screen->counts;

    // Gives row 1 and the inner component a count of 1, so that state lost in the redraws below
    // would show up as 0.
    ASSERT_TRUE(t.tap(Query::byId("RowTap-1")));
    ASSERT_TRUE(t.tap(Query::byText("内 0")));
    settle();
    const std::vector<std::pair<const char*, std::function<void()>>> redraws{
        {"the screen", [&] { screen->round = *screen->round + 1; }},
        {"a sibling", [&] { screen->header->round = *screen->header->round + 1; }},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& [what, redraw] : redraws) {
            SCOPED_TRACE(what);
            redraw();
            settle();
            EXPECT_FALSE(walked("RowBody-1"));
            EXPECT_FALSE(walked("RowBody-2"));
            EXPECT_TRUE(walked("RowBody-3")) << "it holds a component";
            EXPECT_EQ(t.valueOf(Query::byId("RowText-1")), "行 1 点了 1");
            EXPECT_TRUE(t.find(Query::byText("内 1"))) << "the inner component kept its state";
        }
    // Expected after two taps and four redraws: a hook that fired again for an unwalked or
    // re-walked row would raise a count to 2.
    const std::map<int, int> once{{1, 1}, {2, 1}, {3, 1}};
    EXPECT_EQ(counts.appeared, once);
    EXPECT_EQ(counts.started, once);
    EXPECT_TRUE(counts.disappeared.empty());
    EXPECT_TRUE(counts.ended.empty());

    // Its own state redraws it.
    ASSERT_TRUE(t.tap(Query::byId("RowTap-1")));
    settle();
    EXPECT_EQ(t.valueOf(Query::byId("RowText-1")), "行 1 点了 2");
    // Row 2 has not been walked by the earlier redraws, so this checks that its button and its
    // alert still work.
    ASSERT_TRUE(t.tap(Query::byId("RowAsk-2")));
    settle();
    EXPECT_EQ(t.alertTitle(), "确定？");
    ASSERT_TRUE(t.alertButton("好"));
    settle();

    // A row that goes says so, and its task ends; the others stay as they were.
    screen->ids = std::vector<int>{1, 3};
    settle();
    EXPECT_EQ(counts.disappeared, (std::map<int, int>{{2, 1}}));
    EXPECT_EQ(counts.ended, (std::map<int, int>{{2, 1}}));
    // Row 3 moves up a place when row 2 goes, and must not count as appearing again.
    EXPECT_EQ(counts.appeared, once);
    EXPECT_EQ(t.valueOf(Query::byId("RowText-1")), "行 1 点了 2");
    EXPECT_FALSE(t.find(Query::byId("RowBody-2")));
}

} // namespace
