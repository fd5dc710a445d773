/*
 * Checks which parts of a screen run again after a value changes, by counting runs. The three
 * screens hold a store with two Published fields and bump plain int counters from their bodies and
 * region closures. A test changes a field or a State, calls settle(), then compares the counters
 * and the shown text. The counters are not reset between steps, so each expected number is a
 * running total and the steps must keep their order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Published.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/Derived.hpp"
#include "platform/ui/Region.hpp"
#include "platform/ui/TestHost.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

struct ReadsInbox : ObservableObject {
    Published<std::vector<std::string>> rows{this};
    Published<std::string> title{this, "收件箱"};
};

// A screen whose title and rows are drawn by regions of their own; every body counts its runs.
struct ReadsRegionScreen : Component {
    std::shared_ptr<ReadsInbox> inbox = std::make_shared<ReadsInbox>();
    State<int> banner{0};
    int screenRuns = 0, titleRuns = 0, rowsRuns = 0;

    View body() override {
        ++screenRuns;
        // The region closures hold the screen weakly, so they do not keep alive the screen whose
        // body made them. They use the locked pointer unchecked and so must run only while the
        // screen lives.
        std::weak_ptr<ReadsRegionScreen> weak = std::static_pointer_cast<ReadsRegionScreen>(shared_from_this());
        return VStack({Region([weak] {
                           auto s = weak.lock();
                           ++s->titleRuns;
                           // The title is read inside the closure, which makes it the region's
                           // read. Read in body() and passed in, it would make the whole screen
                           // run again on a new title.
                           return Text(*s->inbox->title).accessibilityIdentifier("Title");
                       }).id("title"),
                       Text("横幅 " + std::to_string(*banner)).accessibilityIdentifier("Banner"),
                       Region([weak] {
                           auto s = weak.lock();
                           ++s->rowsRuns;
                           Children rows;
                           for (const auto& r : *s->inbox->rows) rows.push_back(Text(r));
                           return VStack(std::move(rows));
                       }).id("rows")});
    }
};

// Reads the inbox's title as it is made, and never again.
struct ReadsMadeReader : Component {
    // The constructor copies the title into a plain string, so body() reads nothing observable.
    explicit ReadsMadeReader(const ReadsInbox& inbox) : seen(*inbox.title) {}
    std::string seen;
    View body() override { return Text(seen); }
};

struct ReadsMakerScreen : Component {
    std::shared_ptr<ReadsInbox> inbox = std::make_shared<ReadsInbox>();
    int runs = 0;
    View body() override {
        ++runs;
        auto i = inbox;
        return child<ReadsMadeReader>([i] { return std::make_shared<ReadsMadeReader>(*i); });
    }
};

// Shows how many rows the inbox holds, computed off the render.
struct ReadsCountScreen : Component {
    std::shared_ptr<ReadsInbox> inbox = std::make_shared<ReadsInbox>();
    // The closure holds a raw pointer, so inbox must stay declared above count: members are
    // destroyed in reverse order, and count goes first.
    Derived<std::size_t> count{*inbox, [i = inbox.get()] { return i->rows->size(); }};
    int runs = 0;
    View body() override {
        ++runs;
        return Text(std::to_string(*count)).accessibilityIdentifier("Count");
    }
};

} // namespace

TEST(Region, AValueOnlyARegionReadsRedrawsThatRegionAndTheScreensRedrawLeavesItAlone) {
    auto screen = std::make_shared<ReadsRegionScreen>();
    TestHost host(screen);
    ASSERT_EQ(screen->screenRuns, 1);

    screen->inbox->rows.modify([](auto& rows) { rows.push_back("新邮件"); });
    host.settle();
    EXPECT_TRUE(host.exists(Query::byText("新邮件")));
    EXPECT_EQ(screen->rowsRuns, 2);
    EXPECT_EQ(screen->screenRuns, 1) << "the rows are the region's reads, not the screen's";
    EXPECT_EQ(screen->titleRuns, 1);

    // banner is read by body() itself, so this step runs the screen while both regions keep their
    // counts and their earlier content.
    screen->banner = 1;
    host.settle();
    EXPECT_EQ(host.valueOf(Query::byId("Banner")), "横幅 1");
    EXPECT_EQ(screen->screenRuns, 2);
    EXPECT_EQ(screen->rowsRuns, 2) << "a redraw of the screen does not run its regions";
    EXPECT_EQ(screen->titleRuns, 1);
    EXPECT_TRUE(host.exists(Query::byText("新邮件")));
    EXPECT_EQ(host.valueOf(Query::byId("Title")), "收件箱");

    screen->inbox->title = "归档";
    host.settle();
    EXPECT_EQ(host.valueOf(Query::byId("Title")), "归档");
    EXPECT_EQ(screen->titleRuns, 2);
    EXPECT_EQ(screen->rowsRuns, 2);
    EXPECT_EQ(screen->screenRuns, 2);
}

// The child's constructor reads the title through the factory that the parent's body passes to
// child(). That read must not count as the parent's, so runs stays at 1.
TEST(ComponentReads, WhatAChildReadsAsItIsMadeDoesNotRedrawItsParent) {
    auto screen = std::make_shared<ReadsMakerScreen>();
    TestHost host(screen);
    ASSERT_TRUE(host.exists(Query::byText("收件箱")));
    screen->inbox->title = "归档";
    host.settle();
    EXPECT_EQ(screen->runs, 1);
}

TEST(Derived, ReadersRedrawOnlyWhenTheComputedValueChanges) {
    auto screen = std::make_shared<ReadsCountScreen>();
    TestHost host(screen);
    ASSERT_EQ(host.valueOf(Query::byId("Count")), "0");

    struct Step {
        const char* what;
        std::function<void(ReadsInbox&)> change;
        const char* shown;
        int runs;
    };
    // All steps act on one screen whose first run showed 0. The count goes 0 to 1 (run 2), stays 1
    // for two steps, then drops to 0 (run 3).
    const Step steps[] = {
        {"a row added", [](ReadsInbox& i) { i.rows.modify([](auto& r) { r.push_back("一"); }); }, "1", 2},
        {"the row rewritten, the count the same", [](ReadsInbox& i) { i.rows = std::vector<std::string>{"二"}; }, "1", 2},
        {"another field of the store", [](ReadsInbox& i) { i.title = "归档"; }, "1", 2},
        {"the rows cleared", [](ReadsInbox& i) { i.rows = std::vector<std::string>{}; }, "0", 3},
    };
    for (const auto& s : steps) {
        s.change(*screen->inbox);
        host.settle();
        EXPECT_EQ(host.valueOf(Query::byId("Count")), s.shown) << s.what;
        EXPECT_EQ(screen->runs, s.runs) << s.what;
    }
}
