#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Published.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/TestHost.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

struct Inbox : ObservableObject {
    Published<int> count{this, 0};
};

// State of its own, which must outlive the passes its level spends covered.
struct Draft : Component {
    State<std::string> text{""};
    View body() override {
        return TextField("草稿", text.binding()).accessibilityIdentifier("Draft");
    }
};

// A level that shows the inbox's count; `bodies` counts its draws.
struct CountLevel : Component {
    std::shared_ptr<Inbox> inbox;
    std::string id;
    int bodies = 0;
    CountLevel(std::shared_ptr<Inbox> i, std::string name) : inbox(std::move(i)), id(std::move(name)) { observe(*inbox); }
    View body() override {
        ++bodies;
        return VStack({Text(id + " " + std::to_string(inbox->count.get())).accessibilityIdentifier(id),
                       If(id == "List", embed<Draft>())});
    }
};

struct Shell : Component {
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    std::shared_ptr<CountLevel> list = std::make_shared<CountLevel>(inbox, "List");
    std::shared_ptr<CountLevel> detail = std::make_shared<CountLevel>(inbox, "Detail");
    std::shared_ptr<CountLevel> other = std::make_shared<CountLevel>(inbox, "Other");
    State<std::vector<int>> path;
    State<int> tab{0};
    View body() override {
        auto l = list, d = detail, o = other;
        auto nav = NavigationStack(path.binding(), child<CountLevel>([l] { return l; }),
                                   [d](int) { return child<CountLevel>([d] { return d; }); });
        return TabView(tab.binding(), std::vector<std::pair<int, Tab>>{{0, Tab{"消息", "message", nav}},
                                                                        {1, Tab{"其他", "person", child<CountLevel>([o] { return o; })}}});
    }
};

// A level another covers, or a tab not chosen, keeps what it drew while the store changes and
// draws the latest once it shows again; what is on screen follows every change.
TEST(CoveredLevels, DrawWhatChangedWhenTheyShowAgain) {
    auto shell = std::make_shared<Shell>();
    TestHost t(shell);
    auto change = [&](int count) {
        shell->list->bodies = shell->detail->bodies = shell->other->bodies = 0;
        shell->inbox->count = count;
        t.settle();
    };

    ASSERT_TRUE(t.type(Query::byId("Draft"), "写了一半"));
    shell->path = std::vector<int>{1};
    t.settle();
    // Passes covered as the one before, more than once: what stays below is kept each time.
    for (int i = 0; i < 4; ++i) change(1);
    EXPECT_EQ(shell->detail->bodies, 1);
    EXPECT_EQ(shell->list->bodies, 0) << "covered by the detail";
    EXPECT_EQ(shell->other->bodies, 0) << "a tab not chosen";
    EXPECT_EQ(t.valueOf(Query::byId("Detail")), "Detail 1");

    shell->list->bodies = 0;
    shell->path = std::vector<int>{};
    t.settle();
    EXPECT_EQ(shell->list->bodies, 1);
    EXPECT_EQ(t.valueOf(Query::byId("List")), "List 1");
    EXPECT_EQ(t.valueOf(Query::byId("Draft")), "写了一半");

    change(2);
    EXPECT_EQ(shell->list->bodies, 1);
    shell->other->bodies = 0;
    shell->tab = 1;
    t.settle();
    EXPECT_EQ(shell->other->bodies, 1);
    EXPECT_EQ(t.valueOf(Query::byId("Other")), "Other 2");
}

} // namespace
