#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Conversation/List/ConversationOrder.hpp"
#include "app/Conversation/List/ConversationRows.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/ui/Views.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

using namespace zuno;
using namespace zuno::convtest;

namespace {

// A list drawn the way the host draws a window: every row asked in order, handed what was
// kept under its key. It counts the rows drawn anew and checks each stands for its conversation.
struct DrawnList {
    std::shared_ptr<ConversationStore> store;
    std::shared_ptr<ConversationOrder> order;
    std::shared_ptr<TestClock> clock;
    std::map<std::string, ui::KeptRow> kept;
    std::map<std::string, ConversationSummary> shownAs;
    // Drawn from the first source throughout, as the host does while no body runs.
    bool sameSource = false;
    std::shared_ptr<ConversationRows> source;
    std::set<std::string> drawn;

    // The keys drawn anew by a source made now (as a body run makes one), or by the first one.
    std::set<std::string> draw() {
        drawn.clear();
        if (!source || !sameSource)
            source = std::make_shared<ConversationRows>(order, store, clock->now(), [this](const ConversationSummary& c, Date, ConversationRowParts&) {
                drawn.insert(std::to_string(c.id));
                return ui::Text(c.title);
            });
        ConversationRows& rows = *source;
        std::map<std::string, ui::KeptRow> now;
        for (std::size_t i = 0; i < rows.count(); ++i) {
            const auto key = rows.key(i);
            ui::KeptRow row;
            if (auto it = kept.find(key); it != kept.end()) row = std::move(it->second);
            const ui::View v = rows.draw(i, row);
            row.node = v.node();
            now[key] = std::move(row);
            if (drawn.contains(key)) shownAs[key] = *store->conversation(std::stoll(key));
            // A row kept shows what the store holds for it now.
            EXPECT_EQ(shownAs[key], *store->conversation(std::stoll(key))) << "row " << key;
        }
        kept = std::move(now);
        return drawn;
    }
};

ConversationSummary row(std::int64_t id, double seconds) {
    auto c = directRow(id, "会话 " + std::to_string(id), id + 1000);
    c.lastMessageAt = Date(seconds);
    return c;
}

TEST(ConversationRows, AChangeRedrawsTheRowsItWroteAndKeepsTheOthers) {
    const double t = 1'700'000'000;
    struct Case {
        std::string name;
        std::function<void(ConversationStore&, TestClock&)> change;
        std::set<std::string> redrawn;
        bool sameSource = false;
    };
    const std::vector<Case> cases{
        {"nothing written", [](ConversationStore&, TestClock&) {}, {}},
        {"one row muted", [](ConversationStore& s, TestClock&) { s.toggleMute(3); }, {"3"}},
        {"one row pinned, moving to the top", [](ConversationStore& s, TestClock&) { s.togglePin(5); }, {"5"}},
        {"two rows written between two draws",
         [](ConversationStore& s, TestClock&) {
             s.toggleMute(2);
             s.toggleMute(4);
         },
         {"2", "4"}},
        {"a row muted and unmuted, as it was",
         [](ConversationStore& s, TestClock&) {
             s.toggleMute(3);
             s.toggleMute(3);
         },
         {}},
        // The list written whole: the rows that stayed equal are kept all the same (the store
        // makes its own system row anew).
        {"the list rewritten with one row changed",
         [](ConversationStore& s, TestClock&) {
             auto all = s.conversations();
             for (auto& c : all)
                 if (c.id == 4) c.title = "改名";
             s.replaceConversations(std::move(all));
         },
         {"-1", "4"}},
        // Time moves on: the rows whose label reads differently are drawn again, no others.
        {"two minutes later", [](ConversationStore&, TestClock& c) { c.advance(120); }, {"1", "2"}},
        // A source kept across the change reads the clock again once the list was written.
        {"two minutes later and a row muted, from the same source",
         [](ConversationStore& s, TestClock& c) {
             c.advance(120);
             s.toggleMute(4);
         },
         {"1", "2", "4"},
         true},
    };
    for (const auto& k : cases) {
        StoreFixture f;
        // Rows 1 and 2 within the last hour, the others days old.
        auto store = f.makeStore(std::vector<ConversationSummary>{row(1, t - 60), row(2, t - 600), row(3, t - 86400 * 3),
                                                                  row(4, t - 86400 * 4), row(5, t - 86400 * 5)});
        f.clock->seconds = t;
        DrawnList list{store, std::make_shared<ConversationOrder>(store), f.clock, {}, {}, k.sameSource, {}, {}};
        ASSERT_EQ(list.draw().size(), 5u) << k.name;
        k.change(*store, *f.clock);
        EXPECT_EQ(list.draw(), k.redrawn) << k.name;
        // And again with nothing new: every row stands.
        EXPECT_EQ(list.draw(), std::set<std::string>{}) << k.name << ", drawn once more";
    }
}

} // namespace
