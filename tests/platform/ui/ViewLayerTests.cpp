/*
 * Drives the view layer through small components mounted in a TestHost, covering identity and
 * state, lifecycle, redraws, presentation, navigation, row actions, lazy rows, input, environment,
 * animation, platform pieces and images. The usual path is that a component's body reads its
 * State, the test taps or writes that State, and the next render is inspected by query, dump or
 * the component's own log. Taps and similar host calls are checked straight away, while a test
 * that writes State itself calls settle() before looking. Logs and counters are mostly plain
 * members, so recording an event does not ask for another redraw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/Promise.hpp"
#include "platform/foundation/Published.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/TestHost.hpp"
#include "platform/ui/TextDump.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace std::chrono_literals;

namespace {

// A row with its own state: a tap count that must survive redraws and die with the identity.
struct LayerCounterRow : Component {
    std::string name;
    State<int> taps{0};
    // Counts living rows across the whole program, since it is static. An expected count holds
    // only if earlier tests have let go of their hosts and with them their rows.
    static inline int alive = 0;
    LayerCounterRow() { ++alive; }
    ~LayerCounterRow() override { --alive; }
    // The label carries both name and count, so a query such as "b:2" checks in one step which row
    // it is and whether its state survived.
    View body() override {
        return Button(name + ":" + std::to_string(*taps), [this] { taps = *taps + 1; }).accessibilityIdentifier("Row-" + name);
    }
};

// Each name is its own key, which ties a row's state to the name and not to the index.
struct RowsScreen : Component {
    State<std::vector<std::string>> names{std::vector<std::string>{"a", "b", "c"}};
    View body() override {
        return VStack({ForEach(*names, [](const std::string& n) { return n; },
                               [](const std::string& n) {
                                   // The factory makes a bare row and the second lambda fills in
                                   // the name. A row that is kept skips the factory but still gets
                                   // its inputs refreshed, so anything the parent passes down
                                   // belongs in the second lambda.
                                   return child<LayerCounterRow>([] { return std::make_shared<LayerCounterRow>(); },
                                                            [n](LayerCounterRow& r) { r.name = n; });
                               })});
    }
};

TEST(ViewIdentity, StateLivesAsLongAsTheIdentityAndFollowsItsKey) {
    auto screen = std::make_shared<RowsScreen>();
    TestHost t(screen);
    // Creating the TestHost already renders once, so three rows exist before anything is touched.
    ASSERT_EQ(LayerCounterRow::alive, 3);
    t.tap(Query::byId("Row-b"));
    t.tap(Query::byId("Row-b"));
    EXPECT_TRUE(t.exists(Query::byText("b:2"))) << t.dump();

    // Reordering keeps each row's state with its key, not its position.
    screen->names = std::vector<std::string>{"c", "b", "a"};
    t.settle();
    // Row b stays in the middle in this reordering, so the check on a, which moves from first to
    // last, matters as well.
    EXPECT_TRUE(t.exists(Query::byText("b:2"))) << t.dump();
    EXPECT_TRUE(t.exists(Query::byText("a:0")));

    // Leaving drops the state; coming back starts fresh.
    screen->names = std::vector<std::string>{"a", "c"};
    t.settle();
    // The component itself is destroyed when its key leaves the list; its count is not kept aside
    // for a return.
    EXPECT_EQ(LayerCounterRow::alive, 2);
    screen->names = std::vector<std::string>{"a", "b", "c"};
    t.settle();
    EXPECT_TRUE(t.exists(Query::byText("b:0"))) << t.dump();
    EXPECT_EQ(LayerCounterRow::alive, 3);
}

// The counter has no key here, so its identity rests on its place among its siblings. If() must
// therefore hold its slot even when it shows nothing.
struct ConditionalScreen : Component {
    State<bool> showFirst{true};
    View body() override {
        // The counter keeps its position even when the view before it comes and goes.
        return VStack({If(*showFirst, Text("first")),
                       child<LayerCounterRow>([] { return std::make_shared<LayerCounterRow>(); }, [](LayerCounterRow& r) { r.name = "x"; })});
    }
};

// A row keyed by a number is known by the number's decimal text, whatever its integer type.
TEST(ViewIdentity, NumberKeysAreTheirDecimalText) {
    // The smallest value is the awkward one: its magnitude does not fit the type, so a conversion
    // that negates first would overflow. Zero and a plain negative cover the other easy slips.
    const std::vector<long long> wide = {0, -7, 42, std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min()};
    View list = ForEach(wide, [](long long k) { return k; }, [](long long) { return Text("row"); });
    // Asserted because the loop below indexes children by the position of the key.
    ASSERT_EQ(list->children.size(), wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) EXPECT_EQ(list->children[i]->id, std::to_string(wide[i]));

    // The largest unsigned value would turn into -1 if the key passed through a signed type on its
    // way to text.
    const std::vector<unsigned long long> unsignedKeys = {std::numeric_limits<unsigned long long>::max()};
    View u = ForEach(unsignedKeys, [](unsigned long long k) { return k; }, [](unsigned long long) { return Text("row"); });
    EXPECT_EQ(u->children[0]->id, "18446744073709551615");
    const std::vector<short> small = {-32768};
    // The key function returns a reference here, so key types have to be stripped of const and
    // reference before they are treated as integers.
    View s = ForEach(small, [](const short& k) -> const short& { return k; }, [](short) { return Text("row"); });
    EXPECT_EQ(s->children[0]->id, "-32768");
}

TEST(ViewIdentity, AConditionalSiblingDoesNotShiftIdentities) {
    auto screen = std::make_shared<ConditionalScreen>();
    TestHost t(screen);
    t.tap(Query::byId("Row-x"));
    // Hides the view in front of the counter. Had the counter moved up one place, it would count
    // as a new view and show "x:0".
    screen->showFirst = false;
    t.settle();
    EXPECT_TRUE(t.exists(Query::byText("x:1"))) << t.dump();
}

// Shows the value and records what the lifecycle handlers report about it, as pairs of old and new
// value.
struct ChangeScreen : Component {
    State<int> value{0};
    // A plain vector and not State: writing State from a change handler would itself call for a
    // redraw.
    std::vector<std::pair<int, int>> changes;
    int appeared = 0;
    View body() override {
        return Text(std::to_string(*value))
            .onAppear([this] { ++appeared; })
            .onChange(*value, [this](int o, int n) { changes.emplace_back(o, n); });
    }
};

TEST(Lifecycle, OnChangeFiresOnChangesOnlyNeverForTheInitialValue) {
    auto screen = std::make_shared<ChangeScreen>();
    TestHost t(screen);
    EXPECT_TRUE(screen->changes.empty());
    EXPECT_EQ(screen->appeared, 1);
    screen->value = 0;  // same value: a redraw, no change
    t.settle();
    EXPECT_TRUE(screen->changes.empty());
    screen->value = 5;
    // Settling between the writes gives 5 a render of its own. Written in one turn, 5 and 7 could
    // share a render and the step through 5 would not be seen.
    t.settle();
    screen->value = 7;
    t.settle();
    // The old value of the second pair is the 5 of the first, so the remembered value moves on
    // with each change.
    EXPECT_EQ(screen->changes, (std::vector<std::pair<int, int>>{{0, 5}, {5, 7}}));
    EXPECT_EQ(screen->appeared, 1) << "redraws are not appearances";
}

// Held by shared_ptr because the task and the disappear handler write to it after the child may
// already be gone.
struct TaskLog {
    std::vector<std::string> events;
};

struct TaskChild : Component {
    std::shared_ptr<TaskLog> log;
    std::string taskId;
    // The log and the id are copied into locals so that the closures own them and do not reach
    // through the component.
    View body() override {
        auto l = log;
        auto id = taskId;
        return Text("child")
            .onDisappear([l] { l->events.push_back("disappear"); })
            .task(taskId, [l, id]() -> Task<void> {
                // The id is the one from the render that started the task, which tells the events
                // of an old task from those of its successor.
                l->events.push_back("start " + id);
                try {
                    // Sleeps on the clock that the test advances, so the ten seconds cost no real
                    // time. Cancellation ends the wait by throwing from this line.
                    co_await ui::sleep(10s);
                    l->events.push_back("finished " + id);
                } catch (const boost::system::system_error&) {
                    l->events.push_back("cancelled " + id);
                    // Passed on after logging, so the task ends as cancelled and not as if it had
                    // completed normally.
                    throw;
                }
            });
    }
};

// The parent controls both ways a child's task can end early: shown removes the child, taskId
// gives the same child a new task.
struct TaskScreen : Component {
    std::shared_ptr<TaskLog> log = std::make_shared<TaskLog>();
    State<bool> shown{true};
    State<std::string> taskId{"1"};
    View body() override {
        auto l = log;
        auto id = *taskId;
        // The log is handed over once, in the factory. The id goes into the second lambda because
        // it must reach the child that already exists.
        return VStack({If(*shown, child<TaskChild>([l] {
                                          auto c = std::make_shared<TaskChild>();
                                          c->log = l;
                                          return c;
                                      },
                                      [id](TaskChild& c) { c.taskId = id; }))});
    }
};

TEST(Lifecycle, TaskStartsOnAppearRestartsOnNewIdAndIsCancelledOnDisappear) {
    auto screen = std::make_shared<TaskScreen>();
    TestHost t(screen);
    // A reference into the log that the screen shares, so it follows later events and clear()
    // empties the real log.
    auto& ev = screen->log->events;
    EXPECT_EQ(ev, std::vector<std::string>{"start 1"});

    // Cancellation reaches the old task asynchronously; the new one may start first.
    screen->taskId = "2";
    t.settle();
    // Sorts a copy and leaves the log in its true order. No "disappear" is among the expected
    // events: a new id restarts the task without removing the view.
    auto sorted = ev;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"cancelled 1", "start 1", "start 2"}));

    ev.clear();
    screen->shown = false;
    t.settle();
    // The order is fixed here, unlike on a restart: the handler runs first, and the cancellation
    // reaches the sleeping task afterwards.
    EXPECT_EQ(ev, (std::vector<std::string>{"disappear", "cancelled 2"}));
    // A cancelled sleep must also leave the clock, or the clock would keep an entry for a task
    // that is gone.
    EXPECT_EQ(t.clock().pendingSleepers(), 0u);

    // Time passing later finishes nothing.
    t.advance(20s);
    // Twenty seconds is well past the ten the task would have slept, so a sleep that was still
    // pending would have logged by now.
    EXPECT_EQ(ev.size(), 2u);
}

TEST(Lifecycle, TaskRunsToItsEndWhenTheClockPasses) {
    auto screen = std::make_shared<TaskScreen>();
    TestHost t(screen);
    // Stops one second short of the ten, then takes the last second on its own. The sleep has to
    // end when the clock reaches its deadline exactly, not some time after it.
    t.advance(9s);
    EXPECT_EQ(screen->log->events.size(), 1u);
    t.advance(1s);
    EXPECT_EQ(screen->log->events, (std::vector<std::string>{"start 1", "finished 1"}));
}

// The ticks are counted in a plain int, so a tick causes no redraw and the count says something
// about the timer alone.
struct TimerScreen : Component {
    State<bool> shown{true};
    int ticks = 0;
    View body() override {
        return VStack({If(*shown, Text("clock").onTimer(1s, [this] { ++ticks; }))});
    }
};

TEST(Lifecycle, TimerTicksWhileShownAndStopsOnRemoval) {
    auto screen = std::make_shared<TimerScreen>();
    TestHost t(screen);
    t.advance(3500ms);
    // With a period of one second the ticks fall at 1, 2 and 3 seconds. There is none at the
    // start, and the half second left over adds none.
    EXPECT_EQ(screen->ticks, 3);
    screen->shown = false;
    t.settle();
    t.advance(5s);
    // Five further periods pass after the removal without a tick.
    EXPECT_EQ(screen->ticks, 3);
}

// Both fields report to the same owner, so whoever observes the store hears about either of them.
struct Store : ObservableObject {
    Published<int> a{this, 0};
    Published<int> b{this, 0};
};

struct StoreScreen : Component {
    std::shared_ptr<Store> store;
    // Observes through the member and not the parameter, which is empty once it has been moved
    // from. The component keeps the store alive for as long as it watches it.
    explicit StoreScreen(std::shared_ptr<Store> s) : store(std::move(s)) { observe(*store); }
    View body() override { return Text(std::to_string(store->a.get() + store->b.get())).accessibilityIdentifier("Sum"); }
};

TEST(Redraw, ManyStoreChangesInOneTurnRenderOnce) {
    auto store = std::make_shared<Store>();
    TestHost t(std::make_shared<StoreScreen>(store));
    // Taken after the first render, so the test measures the difference and does not depend on how
    // many renders mounting takes.
    int before = t.host().renderCount();
    // Twenty writes without a settle in between. They have to be gathered into one render, which
    // then shows the last values, 10 + 10.
    for (int i = 1; i <= 10; ++i) {
        store->a = i;
        store->b = i;
    }
    t.settle();
    EXPECT_EQ(t.host().renderCount(), before + 1);
    EXPECT_EQ(t.valueOf(Query::byId("Sum")), "20");
    // Nothing changed: no redraw.
    t.settle();
    EXPECT_EQ(t.host().renderCount(), before + 1);
}

// The draft is the content's own state, so it reveals whether a sheet was kept or rebuilt. The
// close button uses the dismiss it finds in its surroundings and knows nothing of the binding that
// opened the sheet.
struct SheetContent : Component {
    std::string itemId;
    State<std::string> draft{""};
    View body() override {
        return VStack({Text("item " + itemId).accessibilityIdentifier("SheetTitle"),
                       TextField("draft", draft.binding()).accessibilityIdentifier("Draft"),
                       Button("close", [this] { dismiss(); })});
    }
};

struct LayerItem {
    std::string id;
    bool operator==(const LayerItem&) const = default;
};

// Two sheets hang on one view: the first is driven by an optional item and closes when that is
// empty, the second by a bool.
struct SheetScreen : Component {
    State<std::optional<LayerItem>> item;
    State<bool> flag{false};
    View body() override {
        // For the item sheet, the function after the binding gives the item's identity and the
        // next one builds the content. The identity decides between updating the open content and
        // replacing it.
        return VStack({Button("open", [this] { item = LayerItem{"1"}; }), Button("flag", [this] { flag = true; })})
            .sheet(
                item.binding(), [](const LayerItem& i) { return i.id; },
                [](const LayerItem& i) {
                    // Copied because the closure below must not hold a reference to the item it
                    // was built from.
                    auto id = i.id;
                    return child<SheetContent>([] { return std::make_shared<SheetContent>(); },
                                               [id](SheetContent& c) { c.itemId = id; });
                },
                {"medium", "large"}, true)
            .sheet(flag.binding(), [] { return Text("flag sheet").interactiveDismissDisabled(); });
    }
};

TEST(Presentation, ItemSheetIsReplacedByANewIdAndClearedBySwipeDown) {
    auto screen = std::make_shared<SheetScreen>();
    TestHost t(screen);
    EXPECT_TRUE(t.presented().empty());
    t.tap(Query::byText("open"));
    ASSERT_EQ(t.presented(), std::vector<Presentation::Style>{Presentation::Style::sheet});
    EXPECT_EQ(t.sheetItemId(), "1");
    t.type(Query::byId("Draft"), "typed");
    EXPECT_EQ(t.valueOf(Query::byId("Draft")), "typed");

    // A redraw with the same id keeps the content's state...
    screen->item = LayerItem{"1"};
    t.settle();
    // The item was assigned anew, but its id is still "1", so the content and the typed draft
    // stay.
    EXPECT_EQ(t.valueOf(Query::byId("Draft")), "typed");
    // ...a new id replaces the content.
    screen->item = LayerItem{"2"};
    t.settle();
    EXPECT_EQ(t.valueOf(Query::byId("SheetTitle")), "item 2");
    // The empty draft shows that the content was made anew. Had the old one only been given the
    // new id, the title would have changed and the draft stayed.
    EXPECT_EQ(t.valueOf(Query::byId("Draft")), "");

    EXPECT_TRUE(t.dismissSheet());
    // The arrow on the State reaches the optional inside it. The sheet has to empty the binding
    // itself, or the next render would present it again.
    EXPECT_FALSE(screen->item->has_value()) << "swipe-down writes back to the binding";
    EXPECT_TRUE(t.presented().empty());

    // The environment's dismiss inside the sheet clears it too.
    t.tap(Query::byText("open"));
    // The item is open afresh after the swipe, so this also shows that a sheet can be presented
    // again once it was cleared.
    t.tap(Query::byText("close"));
    EXPECT_FALSE(screen->item->has_value());
}

// The refusal concerns the user's swipe alone. The swipe reports false and leaves the flag set,
// while the program can still close the sheet by clearing the flag.
TEST(Presentation, FlagSheetCanRefuseTheSwipeDown) {
    auto screen = std::make_shared<SheetScreen>();
    TestHost t(screen);
    t.tap(Query::byText("flag"));
    EXPECT_TRUE(t.exists(Query::byText("flag sheet")));
    EXPECT_FALSE(t.dismissSheet());
    EXPECT_TRUE(*screen->flag);
    screen->flag = false;
    t.settle();
    EXPECT_FALSE(t.exists(Query::byText("flag sheet")));
}

// Neither alert action touches confirm, so if the flag is cleared after a choice, the alert did
// it.
struct AlertScreen : Component {
    State<bool> confirm{false};
    std::vector<std::string> log;
    View body() override {
        return Button("delete", [this] { confirm = true; })
            .alert("删除会话？", confirm.binding(),
                   {Button("取消", [this] { log.push_back("cancel"); }, ButtonRole::cancel),
                    Button("删除", [this] { log.push_back("delete"); }, ButtonRole::destructive)},
                   "将从本机删除");
    }
};

TEST(Presentation, AlertButtonsRunTheirActionAndCloseTheAlert) {
    struct Case {
        std::string button, logged;
    };
    // A fresh screen and host per case, so that neither the log nor an open alert carries over.
    for (auto c : {Case{"取消", "cancel"}, Case{"删除", "delete"}}) {
        auto screen = std::make_shared<AlertScreen>();
        TestHost t(screen);
        // The screen's own button is labelled "delete" and the alert's is "删除", so the two queries
        // cannot meet the wrong one.
        t.tap(Query::byText("delete"));
        ASSERT_EQ(t.alertTitle(), "删除会话？");
        EXPECT_EQ(t.alertMessage(), "将从本机删除");
        // The buttons come in the order they were given; the cancel role does not move its button.
        EXPECT_EQ(t.alertButtons(), (std::vector<std::string>{"取消", "删除"}));
        EXPECT_TRUE(t.alertButton(c.button));
        EXPECT_EQ(screen->log, std::vector<std::string>{c.logged});
        EXPECT_FALSE(*screen->confirm);
        // No alert is told apart from an alert with an empty title: the title is an optional and
        // is empty here.
        EXPECT_FALSE(t.alertTitle().has_value());
    }
}

// A pushed page that shows which path element it stands for and can pop itself through dismiss.
struct DetailScreen : Component {
    std::int64_t id = 0;
    State<int> taps{0};
    View body() override {
        return VStack({Text("detail " + std::to_string(id)).accessibilityIdentifier("Detail"),
                       Button("back", [this] { dismiss(); })})
            .tabBarHidden();
    }
};

// The path holds 64-bit integers. One link carries such a value and the other a string, which the
// stack has no destination for.
struct NavScreen : Component {
    State<std::vector<std::int64_t>> path;
    // Counts how often the root comes into view, which tells a covered and uncovered root from one
    // that stayed on screen throughout.
    int rootAppearances = 0;
    View body() override {
        return NavigationStack(path.binding(),
                               VStack({NavigationLink(std::int64_t(7), Text("open 7")),
                                       NavigationLink(std::string("wrong type"), Text("open text"))})
                                   .onAppear([this] { ++rootAppearances; }),
                               [](std::int64_t id) {
                                   return child<DetailScreen>([] { return std::make_shared<DetailScreen>(); },
                                                              [id](DetailScreen& d) { d.id = id; });
                               });
    }
};

TEST(Navigation, PathPushReplaceAndPop) {
    auto screen = std::make_shared<NavScreen>();
    TestHost t(screen);
    EXPECT_EQ(screen->rootAppearances, 1);

    // A link works by appending its value to the bound path, so the screen's own state shows the
    // push as well as the page does.
    t.tap(Query::byText("open 7"));
    EXPECT_EQ(*screen->path, std::vector<std::int64_t>{7});
    EXPECT_EQ(t.valueOf(Query::byId("Detail")), "detail 7");
    EXPECT_FALSE(t.exists(Query::byText("open 7"))) << "the root is covered";

    // A route replaces the path with one element.
    screen->path = std::vector<std::int64_t>{9};
    t.settle();
    // The path went from one element to another of the same length, so the page has to follow the
    // value and not just the depth.
    EXPECT_EQ(t.valueOf(Query::byId("Detail")), "detail 9");

    EXPECT_TRUE(t.goBack());
    // Going back shortens the bound path itself, which keeps the screen's state and the visible
    // page in step.
    EXPECT_TRUE(screen->path->empty());
    EXPECT_EQ(screen->rootAppearances, 2) << "popping makes the root appear again";
    // With an empty path there is nothing to pop, and the call says so without changing anything.
    EXPECT_FALSE(t.goBack());

    // The pushed screen's dismiss pops its own level.
    screen->path = std::vector<std::int64_t>{1, 2};
    t.settle();
    // Both levels have a button of this name, but the page below is covered, so the query meets
    // the top one. Only the last element goes and 1 remains.
    t.tap(Query::byText("back"));
    EXPECT_EQ(*screen->path, std::vector<std::int64_t>{1});

    // A link whose value is not the stack's type pushes nothing.
    screen->path = std::vector<std::int64_t>{};
    t.settle();
    t.tap(Query::byText("open text"));
    EXPECT_TRUE(screen->path->empty());
}

// A stack whose pushed screen dresses itself as the test case says.
struct SwipeBackScreen : Component {
    enum class Dress { plain, backHidden, barHidden, backHiddenPopEnabled };
    // A plain field that is read when the body runs, so it has to be set before the host is
    // created.
    Dress dress = Dress::plain;
    State<std::vector<std::int64_t>> path;
    View body() override {
        // Copied out so that the page builder keeps its own value and does not reach back into the
        // component.
        const auto d = dress;
        return NavigationStack(path.binding(), Text("root"), [d](std::int64_t id) {
            // The modifiers return a new View, so each result has to be assigned back to page or
            // it would be lost. At most one of the conditions below applies to a given Dress.
            View page = VStack({Text("pushed " + std::to_string(id))});
            if (d == Dress::backHidden) page = page.navigationBarBackButtonHidden();
            if (d == Dress::barHidden) page = page.navigationBarHidden();
            if (d == Dress::backHiddenPopEnabled)
                page = page.navigationBarBackButtonHidden().background(Rectangle().mod(Mod(kInteractivePopMarker)).frame(0, 0));
            return page;
        });
    }
};

// Each case swipes first and then uses the back control on whatever is left. From {1, 2} the swipe
// leaves {1} and the control still finds a page; from {1} it leaves nothing and the control
// reports false; with the back button hidden the swipe does nothing and the control pops the 1.
TEST(Navigation, TheEdgeSwipePopsUnlessThePushedScreenHidItsBackButtonWithoutTheMarker) {
    using Dress = SwipeBackScreen::Dress;
    struct Case {
        const char* what;
        Dress dress;
        std::vector<std::int64_t> path;
        bool pops;
    };
    const Case cases[] = {
        {"a plain pushed screen", Dress::plain, {1}, true},
        {"two levels pop one", Dress::plain, {1, 2}, true},
        {"back button hidden", Dress::backHidden, {1}, false},
        {"bar hidden", Dress::barHidden, {1}, false},
        {"back button hidden, swipe kept by the marker", Dress::backHiddenPopEnabled, {1}, true},
        {"the root alone", Dress::plain, {}, false},
        {"the root alone, marker or not", Dress::backHiddenPopEnabled, {}, false},
    };
    for (const auto& c : cases) {
        auto screen = std::make_shared<SwipeBackScreen>();
        screen->dress = c.dress;
        screen->path = c.path;
        TestHost t(screen);
        EXPECT_EQ(t.swipeBack(), c.pops) << c.what;
        // The expected path loses an element only where the swipe should pop. Those cases all
        // start with a path that is not empty, which pop_back requires.
        auto expected = c.path;
        if (c.pops) expected.pop_back();
        EXPECT_EQ(*screen->path, expected) << c.what;
        // The back control is not the swipe: it pops wherever something is pushed.
        EXPECT_EQ(t.goBack(), !expected.empty()) << c.what;
    }
}

// One ordinary conversation and one pinned system conversation, so that the two rows differ in the
// title of the pin action and in whether a delete exists.
struct RowsWithActions : Component {
    struct Conv {
        std::int64_t id;
        bool pinned;
        bool system;
    };
    std::vector<Conv> convs{{1, false, false}, {2, true, true}};
    std::vector<std::string> log;
    View body() override {
        return List({ForEach(convs, [](const Conv& c) { return c.id; }, [this](const Conv& c) {
            // The closures capture the finished string and not the conversation, so each one logs
            // its own row.
            auto id = std::to_string(c.id);
            auto pin = Button(c.pinned ? "取消置顶" : "置顶", "pin", [this, id] { log.push_back("pin " + id); });
            // An EmptyView takes the place of the missing action. The label checks expect it to
            // disappear from the list and not to show up as a blank entry.
            auto del = c.system ? EmptyView()
                                : Button("删除", "trash", [this, id] { log.push_back("delete " + id); }, ButtonRole::destructive);
            // The bool after the edge says whether a full swipe is allowed there: it is for
            // leading and not for trailing. The same pin and delete buttons serve the swipe and
            // the menu, so both run the same closures.
            return Text("row " + id)
                .accessibilityIdentifier("ConversationRow-" + id)
                .swipeActions(Edge::leading, true, {pin, Button("标为已读", [this, id] { log.push_back("read " + id); })})
                .swipeActions(Edge::trailing, false, {Button("免打扰", [this, id] { log.push_back("mute " + id); }), del})
                .contextMenu({pin, Button("标为已读", [this, id] { log.push_back("read " + id); }), del});
        })});
    }
};

TEST(RowActions, SwipeActionsAndContextMenuRunTheirClosures) {
    auto screen = std::make_shared<RowsWithActions>();
    TestHost t(screen);
    auto row1 = Query::byId("ConversationRow-1");
    auto row2 = Query::byId("ConversationRow-2");

    EXPECT_EQ(t.swipeLabels(row1, Edge::leading), (std::vector<std::string>{"置顶", "标为已读"}));
    EXPECT_EQ(t.swipeLabels(row1, Edge::trailing), (std::vector<std::string>{"免打扰", "删除"}));
    // The system row keeps the mute action while its delete is gone without a trace.
    EXPECT_EQ(t.swipeLabels(row2, Edge::trailing), std::vector<std::string>{"免打扰"});
    EXPECT_EQ(t.contextMenuLabels(row2), (std::vector<std::string>{"取消置顶", "标为已读"}));

    // Actions are chosen by label, without swiping first.
    EXPECT_TRUE(t.swipeAction(row1, "删除"));
    EXPECT_TRUE(t.contextMenu(row2, "标为已读"));
    EXPECT_FALSE(t.contextMenu(row2, "删除")) << "no delete on the system row";
    // A full swipe runs the first action of its edge, here the pin, which is why the log ends with
    // "pin 1".
    EXPECT_TRUE(t.fullSwipe(row1, Edge::leading));
    EXPECT_FALSE(t.fullSwipe(row1, Edge::trailing)) << "the trailing edge allows no full swipe";
    // The refused calls left no entry, so the log holds exactly the three that returned true, in
    // order.
    EXPECT_EQ(screen->log, (std::vector<std::string>{"delete 1", "read 2", "pin 1"}));
}

TEST(RowActions, AContextMenuOpensOnALongPressAnywhereOnWhatItIsAttachedTo) {
    // The menu sits on the padded inner stack, so it covers the words and the status line. The
    // button "elsewhere" is a sibling outside it and doubles as a place to tap.
    struct Bubble : Component {
        std::vector<std::string> log;
        View body() override {
            return VStack({VStack({Text("words"), Text("status").accessibilityIdentifier("Status"),
                                   Text("held").onLongPressGesture([this] { log.push_back("own hold"); }, 0.3)})
                               .padding(12)
                               .contextMenu({Button("回复", [this] { log.push_back("reply"); }), Button("转发", [] {})}),
                           Button("elsewhere", [] {})});
        }
    };
    auto screen = std::make_shared<Bubble>();
    TestHost t(screen);
    EXPECT_TRUE(t.shownContextMenu().empty());
    struct Case {
        const char* what;
        Query at;
        double seconds;
        bool opens;
    };
    // The cases mark the threshold: 0.5 seconds on the words opens the menu, 0.4 does not. The
    // full second on the outside button shows that the place counts and not just the time.
    for (const Case& c : {Case{"on its words", Query::byText("words"), 0.5, true},
                          Case{"on its status line", Query::byId("Status"), 0.8, true},
                          Case{"held too briefly", Query::byText("words"), 0.4, false},
                          Case{"outside it", Query::byText("elsewhere"), 1.0, false}}) {
        // Closes what the case before left open. Without this, the brief hold would still find the
        // menu opened on the status line and fail.
        t.tap(Query::byText("elsewhere"));
        EXPECT_EQ(t.longPress(c.at, c.seconds), c.opens) << c.what;
        const std::vector<std::string> shown = c.opens ? std::vector<std::string>{"回复", "转发"} : std::vector<std::string>{};
        EXPECT_EQ(t.shownContextMenu(), shown) << c.what;
    }
    t.tap(Query::byText("elsewhere"));
    EXPECT_TRUE(t.shownContextMenu().empty()) << "a tap closes it";

    // A long press of its own nearer the finger takes the hold instead.
    EXPECT_TRUE(t.longPress(Query::byText("held"), 0.6));
    EXPECT_EQ(screen->log, std::vector<std::string>{"own hold"});
    EXPECT_TRUE(t.shownContextMenu().empty());

    // Words inside the same stack still open the menu after the other view took its own hold.
    EXPECT_TRUE(t.longPress(Query::byText("words"), 0.6));
    EXPECT_TRUE(t.contextMenu(Query::byText("words"), "回复"));
    EXPECT_TRUE(t.shownContextMenu().empty()) << "choosing an item closes it";
    EXPECT_EQ(screen->log, (std::vector<std::string>{"own hold", "reply"}));
}

// The action waits on a promise that the test holds, which freezes the refresh halfway so that its
// indicator can be examined.
struct RefreshScreen : Component {
    Promise<int> gate;
    int refreshes = 0;
    View body() override {
        return List({Text("row")}).accessibilityIdentifier("List").refreshable([this]() -> Task<void> {
            // Counted before the wait, so a second run would show up even while the first is still
            // waiting.
            ++refreshes;
            co_await gate.wait();
        });
    }
};

TEST(PullToRefresh, IndicatorStaysUntilTheAsyncActionEnds) {
    auto screen = std::make_shared<RefreshScreen>();
    TestHost t(screen);
    auto list = Query::byId("List");
    EXPECT_FALSE(t.isRefreshing(list));
    EXPECT_TRUE(t.pullToRefresh(list));
    EXPECT_TRUE(t.isRefreshing(list));
    EXPECT_NE(t.dump().find("refreshing"), std::string::npos);
    // The refused pull must not start the action either, hence the count of one below.
    EXPECT_FALSE(t.pullToRefresh(list)) << "no second refresh while the indicator is up";
    EXPECT_EQ(screen->refreshes, 1);
    screen->gate.fulfil(1);
    // Fulfilling the promise lets the action go on, but the indicator goes away only when the
    // action has run to its end. The host is therefore run until that happens, with two seconds as
    // the limit.
    ASSERT_TRUE(t.runUntil([&] { return !t.isRefreshing(list); }, 2s));
    EXPECT_FALSE(t.isRefreshing(list));
}

// A hundred rows of fixed height 50 make a content height of 5000, so the rows in view follow from
// the offset by plain division.
struct LazyScreen : Component {
    // Kept in the order the events arrive, so the test checks the sequence as well as which rows
    // were involved.
    std::vector<int> appeared, disappeared;
    ScrollProxy proxy;
    View body() override {
        std::vector<int> ids;
        for (int i = 0; i < 100; ++i) ids.push_back(i);
        return ScrollView({LazyVStack({ForEach(ids, [](int i) { return i; }, [this](int i) {
                   return Text("m" + std::to_string(i))
                       .id("msg-" + std::to_string(i))
                       .frame(FrameSpec{.height = 50.0})
                       .onAppear([this, i] { appeared.push_back(i); })
                       .onDisappear([this, i] { disappeared.push_back(i); });
               })})})
            .accessibilityIdentifier("Scroll")
            .scrollProxy(proxy);
    }
};

TEST(LazyRows, RowsAppearAndDisappearWithTheViewport) {
    auto screen = std::make_shared<LazyScreen>();
    HostConfig cfg;
    cfg.viewportHeight = 200;  // four rows of 50
    TestHost t(screen, {}, cfg);
    // A height of 200 divided by 50 gives rows 0 to 3. Row 4 starts exactly at the lower edge and
    // does not count as visible.
    EXPECT_EQ(screen->appeared, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(t.exists(Query::byText("m10")));

    t.scroll(Query::byId("Scroll"), 100);  // rows 2..5
    EXPECT_EQ(screen->disappeared, (std::vector<int>{0, 1}));
    // Skips the four rows of the first render. Rows 2 and 3 stayed in view and must not appear a
    // second time.
    EXPECT_EQ(std::vector<int>(screen->appeared.begin() + 4, screen->appeared.end()), (std::vector<int>{4, 5}));
    EXPECT_TRUE(t.exists(Query::byText("m5")));

    // Scrolling a row to the bottom edge through the proxy materialises it.
    screen->proxy.scrollTo("msg-99", Alignment::bottom);
    t.settle();
    EXPECT_TRUE(t.exists(Query::byText("m99"))) << t.dump();
    // Bottom alignment puts the end of the last row at the lower edge: 5000 of content less the
    // 200 of the window gives 4800.
    EXPECT_DOUBLE_EQ(t.host().scrollOffset(&t.get(Query::byId("Scroll"))), 100 * 50 - 200);
    EXPECT_EQ(screen->proxy.lastScroll()->anchor, "msg-99");

    // An anchor without a row moves nothing.
    screen->proxy.scrollTo("msg-500");
    t.settle();
    // The failed request is counted on the proxy, which tells a target that was not found from a
    // scroll that happened to end where it began.
    EXPECT_EQ(screen->proxy.state()->missed, 1);
    EXPECT_DOUBLE_EQ(t.host().scrollOffset(&t.get(Query::byId("Scroll"))), 100 * 50 - 200);
}

// A long list whose rows are built only once shown.
struct RowsDrawnWhenShown : Component {
    std::map<int, int> built;  // row -> times it was built
    std::vector<std::string> log;
    View body() override {
        std::vector<int> ids;
        for (int i = 0; i < 100; ++i) ids.push_back(i);
        return List({ForEach(ids, [](int i) { return i; }, [this](int i) {
                   // The list gets a placeholder for each row, and the lambda builds the real
                   // content once that row comes into view.
                   return DrawnWhenShown([this, i] {
                       // Indexing the map creates the entry, so a row that was never built has no
                       // entry at all instead of a zero. The last check of the test relies on
                       // that.
                       ++built[i];
                       const auto id = std::to_string(i);
                       return Text("row " + id)
                           .accessibilityIdentifier("Row-" + id)
                           .swipeActions(Edge::trailing, true, {Button("删除", [this, id] { log.push_back("delete " + id); })})
                           .contextMenu({Button("置顶", [this, id] { log.push_back("pin " + id); })});
                   });
               })})
            .accessibilityIdentifier("List");
    }
};

TEST(LazyRows, ALongListBuildsTheRowsShownAndEachOnce) {
    auto screen = std::make_shared<RowsDrawnWhenShown>();
    HostConfig cfg;
    cfg.viewportHeight = 240;  // four rows of the default 60
    TestHost t(screen, {}, cfg);
    // Comparing the whole map checks two things at once: that rows 0 to 3 were built and that none
    // was built more than once.
    EXPECT_EQ(screen->built, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
    EXPECT_TRUE(t.exists(Query::byText("row 3")));
    EXPECT_FALSE(t.exists(Query::byText("row 4")));
    // Swipe actions and menus are declared inside the lazy part, so finding them means the built
    // row has taken the placeholder's place.
    EXPECT_EQ(t.swipeLabels(Query::byId("Row-1"), Edge::trailing), std::vector<std::string>{"删除"});
    EXPECT_TRUE(t.contextMenu(Query::byId("Row-3"), "置顶"));
    std::string page;
    HtmlRenderer().writePage(t.host(), page);
    // The angle brackets make the match exact: the text must fill its element, so "row 2" cannot
    // be found inside "row 20".
    EXPECT_NE(page.find(">row 2<"), std::string::npos) << "a shown row is on the page as built";
    EXPECT_NE(page.find("data-ctx"), std::string::npos) << "with its menu";

    // Rows scrolled in are built, under the key the page knew them by; rows that stay keep
    // what they were built as.
    const auto keyOfRow = [&](std::string_view id) {
        // A std::function so that the lambda can call itself by name.
        std::function<const Node*(const Node&)> find = [&](const Node& n) -> const Node* {
            if (n.id == id) return &n;
            for (auto& c : n.children)
                if (auto* f = find(*c)) return f;
            return nullptr;
        };
        const Node* row = find(*t.host().tree());
        return row ? row->identity : 0;
    };
    const auto offScreenKey = keyOfRow("5");
    // Row 5 lies outside the first window of rows 0 to 3, yet it must already have a key. Without
    // this check two failed searches, 0 and 0, would pass the comparison further down.
    ASSERT_NE(offScreenKey, 0u);
    t.scroll(Query::byId("List"), 120);  // rows 2..5
    // The second argument is the offset itself and not a step. At 119 the window runs from 119 to
    // 359, so the last unit of row 1 is in view again beside rows 2 to 5. Its count must still be
    // 1: leaving the window does not discard what was built.
    t.scroll(Query::byId("List"), 119);  // a pass over the rows as built
    EXPECT_EQ(keyOfRow("5"), offScreenKey);
    EXPECT_EQ(screen->built, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}));
    EXPECT_TRUE(t.swipeAction(Query::byId("Row-5"), "删除"));
    EXPECT_EQ(screen->log, (std::vector<std::string>{"pin 3", "delete 5"}));
    // Emptied first, so that the searches below cannot be answered by the earlier page.
    page.clear();
    HtmlRenderer().writePage(t.host(), page);
    EXPECT_NE(page.find(">row 5<"), std::string::npos);
    EXPECT_EQ(page.find(">row 50<"), std::string::npos);
    EXPECT_EQ(screen->built.count(50), 0u) << "a row never shown is never built";
}

// Rows without a height of their own: the model places them at its default height, while a
// page measures them otherwise.
struct UnmeasuredRows : Component {
    View body() override {
        std::vector<int> ids;
        for (int i = 0; i < 100; ++i) ids.push_back(i);
        return ScrollView({LazyVStack({ForEach(ids, [](int i) { return i; }, [](int i) {
                   return Text("m" + std::to_string(i)).id("msg-" + std::to_string(i));
               })})})
            .accessibilityIdentifier("Scroll");
    }
};

// Searches depth first and returns the first node with this anchor, or null when there is none.
// The pointer leads into the host's own tree and owns nothing.
Node* nodeWithAnchor(Node& n, std::string_view anchor) {
    if (n.anchor() == anchor) return &n;
    for (auto& c : n.children)
        if (auto* found = nodeWithAnchor(*c, anchor)) return found;
    return nullptr;
}

TEST(LazyRows, APageNamingTheRowAtItsTopEdgeSeesThatRowDrawn) {
    HostConfig cfg;
    cfg.viewportHeight = 300;  // five rows of the default 60
    TestHost t(std::make_shared<UnmeasuredRows>(), {}, cfg);
    auto& host = t.host();
    Node* scroll = &t.get(Query::byId("Scroll"));
    // Tries each row in a range and returns those that exist in the tree, so the tests can compare
    // a whole window and catch rows drawn too many as well as too few.
    auto drawn = [&](int from, int to) {
        std::vector<int> out;
        for (int i = from; i <= to; ++i)
            if (t.exists(Query::byText("m" + std::to_string(i)))) out.push_back(i);
        return out;
    };
    // The page's rows are 100 high: scrolled to 3000, its top edge is halfway into row 30, which
    // the model places at 1800; the offset alone would draw rows 50 to 54.
    host.scrollTo(scroll, 3000, nodeWithAnchor(*host.tree(), "msg-30"), 0.5);
    t.settle();
    // Row 30 begins at 30 * 60 = 1800 in the model, and half of its height of 60 adds 30. The host
    // keeps 1830 and not the page's 3000.
    EXPECT_DOUBLE_EQ(host.scrollOffset(scroll), 30 * 60 + 30);
    // The window runs from 1830 to 2130. Both ends cut through a row, so six rows are drawn where
    // five would fit exactly.
    EXPECT_EQ(drawn(25, 60), (std::vector<int>{30, 31, 32, 33, 34, 35}));

    // A named node that is no row of the model leaves the offset as the page gave it.
    host.scrollTo(scroll, 600, scroll, 0.5);
    t.settle();
    // The scroll view itself is passed as the named node here. It is no row, so the fraction of
    // 0.5 is not applied either.
    EXPECT_DOUBLE_EQ(host.scrollOffset(scroll), 600);
    // 600 is the top of row 10, so the window to 900 holds exactly five rows.
    EXPECT_EQ(drawn(0, 99), (std::vector<int>{10, 11, 12, 13, 14}));

    // With an overscan the rows that far beyond either edge are drawn too.
    host.setOverscan(120);
    host.scrollTo(scroll, 0, nodeWithAnchor(*host.tree(), "msg-30"), 0);
    t.settle();
    // Row 30 at fraction 0 puts the offset at 1800. With 120 added on both sides the range is 1680
    // to 2220, which is rows 28 to 36; row 37 starts exactly at the end and stays out.
    EXPECT_EQ(drawn(0, 99), (std::vector<int>{28, 29, 30, 31, 32, 33, 34, 35, 36}));
}

// Puts the kinds of input side by side in one stack and logs what reaches each handler. The stack
// also has a tap handler of its own that runs together with those of its children.
struct GestureScreen : Component {
    std::vector<std::string> log;
    // Holds the number of the focused field, or nothing; the name field is number 1.
    FocusState<int> focus;
    State<std::string> text{""};
    State<bool> on{false};
    State<std::string> choice{"a"};
    View body() override {
        return VStack({
            Text("drag me").accessibilityIdentifier("Drag").gesture(DragGesture{.minimumDistance = 30, .onEnded = [this](const DragValue& v) {
                log.push_back("ended " + std::to_string(static_cast<int>(v.translationY)));
            }}),
            Text("tap me")
                .onTapGesture([this] { log.push_back("double"); }, 2)
                .onTapGesture([this] { log.push_back("single"); })
                .onLongPressGesture([this] { log.push_back("long"); }, 0.5),
            Button("disabled", [this] { log.push_back("never"); }).disabled(),
            TextField("name", text.binding()).accessibilityIdentifier("Name").focused(focus.binding(), 1).onSubmit([this] {
                log.push_back("submit " + *text);
            }),
            Toggle("switch", on.binding()).accessibilityIdentifier("Switch"),
            Picker<std::string>("pick", choice.binding(), {{"a", "A"}, {"b", "B"}}).accessibilityIdentifier("Picker"),
            Menu(Label("more", "ellipsis"), {Button("first", [this] { log.push_back("menu first"); })})
                .accessibilityIdentifier("Menu"),
        })
            .simultaneousTapGesture([this] { log.push_back("background tap"); });
    }
};

// The press has two handlers, one for the moment it is recognised and one for letting go. The test
// host can hold and release separately or do both in one call.
TEST(Input, ALongPressHeardFromRecognitionUntilTheFingerLifts) {
    struct Held : Component {
        std::vector<std::string> log;
        View body() override {
            return Text("hold").onLongPressGesture([this] { log.push_back("began"); }, 0.2, 10,
                                                   [this] { log.push_back("ended"); });
        }
    };
    auto screen = std::make_shared<Held>();
    TestHost t(screen);
    EXPECT_FALSE(t.longPressHold(Query::byText("hold"), 0.1)) << "shorter than the minimum";
    EXPECT_TRUE(screen->log.empty());
    // A hold of exactly the minimum counts. The release handler must not have run yet, since the
    // finger is still down.
    EXPECT_TRUE(t.longPressHold(Query::byText("hold"), 0.2));
    EXPECT_EQ(screen->log, std::vector<std::string>{"began"});
    EXPECT_TRUE(t.longPressRelease(Query::byText("hold")));
    EXPECT_EQ(screen->log, (std::vector<std::string>{"began", "ended"}));
    screen->log.clear();
    EXPECT_TRUE(t.longPress(Query::byText("hold"), 0.3));
    EXPECT_EQ(screen->log, (std::vector<std::string>{"began", "ended"})) << "a whole press recognises and lets go";
    screen->log.clear();
    // The end handler belongs to a recognised press, so a press that never began must not end
    // either.
    EXPECT_FALSE(t.longPress(Query::byText("hold"), 0.1));
    EXPECT_TRUE(screen->log.empty()) << "a press too short is not let go either";
}

TEST(Input, GesturesControlsAndFocus) {
    auto screen = std::make_shared<GestureScreen>();
    TestHost t(screen);
    auto& log = screen->log;

    // The last number is the vertical translation that the handler logs. 20 stays under the
    // minimum distance of 30 and the handler is not called, while 61 passes it.
    t.drag(Query::byId("Drag"), DragValue{0, 0, 0, 20});
    EXPECT_TRUE(log.empty()) << "shorter than the minimum distance";
    t.drag(Query::byId("Drag"), DragValue{0, 0, 0, 61});
    EXPECT_EQ(log.back(), "ended 61");

    log.clear();
    t.tap(Query::byText("tap me"));
    t.doubleTap(Query::byText("tap me"));
    t.longPress(Query::byText("tap me"), 0.4);
    t.longPress(Query::byText("tap me"), 0.6);
    // Four inputs give four entries, though not one each: the single tap also reaches the stack's
    // handler, the double tap gives "double" alone, the hold of 0.4 is under the 0.5 needed and
    // gives nothing, and the hold of 0.6 gives "long".
    EXPECT_EQ(log, (std::vector<std::string>{"single", "background tap", "double", "long"}));

    log.clear();
    EXPECT_FALSE(t.tap(Query::byText("disabled")));
    // The tap on the disabled button does not fall through to the stack's tap handler either.
    EXPECT_TRUE(log.empty());

    t.type(Query::byId("Name"), "张三");
    // Typing focuses the field first, as a person would, so the bound focus state changes without
    // a tap.
    EXPECT_EQ(screen->focus.get(), std::optional<int>(1));
    t.submit(Query::byId("Name"));
    EXPECT_EQ(log, std::vector<std::string>{"submit 张三"});
    // Takes no host or screen as argument, yet the screen's own focus state has to be empty after
    // the settle.
    resignAllFocus();
    t.settle();
    EXPECT_FALSE(screen->focus.get().has_value());

    t.toggle(Query::byId("Switch"));
    EXPECT_TRUE(*screen->on);
    EXPECT_EQ(t.valueOf(Query::byId("Switch")), "on");
    // The choice is made by the visible title "B", and the binding receives the value behind it,
    // "b".
    t.choose(Query::byId("Picker"), "B");
    EXPECT_EQ(*screen->choice, "b");
    t.choose(Query::byId("Menu"), "first");
    EXPECT_EQ(log.back(), "menu first");
}

struct Session {
    std::string user = "u1";
};

struct EnvChild : Component {
    View body() override {
        // The lookup goes by type and gives a null result when nothing of that type was supplied,
        // which the view shows as "none".
        auto s = environmentObject<Session>();
        return Text(s ? s->user : "none").accessibilityIdentifier("User");
    }
};

// The selection is stored under the keys "messages" and "me", while the tabs show other titles.
// The first tab's content reads the environment; the second has no badge.
struct TabsScreen : Component {
    State<std::string> tab{"messages"};
    View body() override {
        return TabView<std::string>(tab.binding(),
                                    {{"messages", Tab{"消息", "message", embed<EnvChild>(), std::string("3")}},
                                     {"me", Tab{"我", "person.crop.circle", Text("me page"), std::nullopt}}});
    }
};

TEST(Environment, ObjectsReachDescendantsAndTabsSwitch) {
    auto session = std::make_shared<Session>();
    EnvironmentValues env;
    // Each object is registered under its type, and the type must be the one the view asks for.
    // The test supplies it at the top, and the child finds it from inside a tab.
    env.objects.push_back({typeid(Session), session});
    TestHost t(std::make_shared<TabsScreen>(), env);
    EXPECT_EQ(t.valueOf(Query::byId("User")), "u1");
    EXPECT_NE(t.dump().find("消息[message] badge 3"), std::string::npos) << t.dump();
    // Content of a tab that is not selected is not in the tree, and after the switch the first
    // tab's content is gone in turn.
    EXPECT_FALSE(t.exists(Query::byText("me page")));
    // Selects by the visible title, not by the key that the binding stores.
    EXPECT_TRUE(t.selectTab("我"));
    EXPECT_TRUE(t.exists(Query::byText("me page")));
    EXPECT_FALSE(t.exists(Query::byId("User")));
}

struct AnimatedScreen : Component {
    State<bool> shown{false};
    // The banner's insertion is the animated change: the State is written inside withAnimation, so
    // the animation belongs to that transaction and not to the banner itself.
    View body() override {
        return VStack({If(*shown, Text("banner").transition(Transition::move(Transition::Edge::top).combined(Transition::fade()))),
                       Button("show", [this] { withAnimation(Animation::spring(0.34, 0.86), [this] { shown = true; }); })});
    }
};

TEST(Animation, IntentIsRecordedAndTheEndStateAppliesAtOnce) {
    auto screen = std::make_shared<AnimatedScreen>();
    TestHost t(screen);
    t.tap(Query::byText("show"));
    // The clock has not been advanced, so the banner must be in the tree right after the tap and
    // not when the spring would come to rest.
    EXPECT_TRUE(t.exists(Query::byText("banner")));
    ASSERT_TRUE(lastTransactionAnimation().has_value());
    EXPECT_EQ(lastTransactionAnimation()->describe(), "spring(response: 0.34, dampingFraction: 0.86)");
    // The dump names the fade before the move, although the code combines them the other way
    // round.
    EXPECT_NE(t.dump().find("transition(opacity+move(top))"), std::string::npos) << t.dump();
}

// Presents a piece of the platform by name, steered by a flag like a sheet. It comes with string
// options and has separate handlers for a result and for a cancellation.
struct PickerScreen : Component {
    State<bool> picking{false};
    std::vector<std::string> picked;
    int cancelled = 0;
    View body() override {
        return Button("album", [this] { picking = true; })
            .platformPiece("photoPicker", picking.binding(), {{"maxSelectionCount", "9"}},
                           [this](const std::vector<std::string>& items) { picked = items; }, [this] { ++cancelled; });
    }
};

TEST(PlatformPieces, ScriptedPickerCompletesOrCancelsAndClearsItsFlag) {
    auto screen = std::make_shared<PickerScreen>();
    TestHost t(screen);
    // Completing a piece that is not up is refused, and the handler does not run.
    EXPECT_FALSE(t.completePiece("photoPicker", {"a"})) << "not presented yet";
    t.tap(Query::byText("album"));
    EXPECT_TRUE(t.completePiece("photoPicker", {"img-1", "img-2"}));
    EXPECT_EQ(screen->picked, (std::vector<std::string>{"img-1", "img-2"}));
    // The completion handler does not touch the flag, so the piece has to clear it itself.
    EXPECT_FALSE(*screen->picking);
    t.tap(Query::byText("album"));
    EXPECT_TRUE(t.dismissSheet());
    EXPECT_FALSE(*screen->picking);
    EXPECT_EQ(screen->cancelled, 0) << "a swipe-down only clears the flag";
}

// The builder receives a phase number, and here 0 shows as loading, 1 as image and anything else
// as failed. No host is involved: the decision on the address is made when the view is created.
TEST(AsyncImage, OnlyWebAddressesLoadOthersFailAtOnce) {
    struct Case {
        std::string url;
        std::string expected;
    };
    const Case cases[] = {
        {"https://example.org/a.jpg", "loading"},
        {"http://example.org/a.jpg", "loading"},
        {"file:///etc/passwd", "failed"},
        {"javascript:alert(1)", "failed"},
        {"data:image/png;base64,AAAA", "failed"},
        {"", "failed"},
    };
    for (auto& c : cases) {
        View v = AsyncImage(c.url, [](int phase, const std::string&) {
            return Text(phase == 0 ? "loading" : phase == 1 ? "image" : "failed");
        });
        // Asserted because the next line reads the first child.
        ASSERT_EQ(v->children.size(), 1u);
        EXPECT_EQ(v->children[0]->text, c.expected) << c.url;
    }
    // The phase is stored by address outside any view, so it is set before the view exists and is
    // picked up when one is made.
    setAsyncImagePhase("https://example.org/b.jpg", 1);
    View done = AsyncImage("https://example.org/b.jpg", [](int phase, const std::string&) { return Text(phase == 1 ? "image" : "other"); });
    EXPECT_EQ(done->children[0]->text, "image");
    // The stored phases outlive the views, so they are removed before another test could meet this
    // address.
    clearAsyncImagePhases();
}

} // namespace
