/*
 * Checks the life of a platform piece served by a registered backing, from being presented to
 * being answered or dismissed. Tapping the button sets the picking state, which presents the piece
 * and starts the backing's coroutine; that waits on a promise the test holds. Resolving the
 * promise leads to one of the screen's two handlers and turns picking off, while dismissing the
 * sheet ends the wait with neither called. The backing is registered by name outside any host, so
 * it is set before the tap and cleared after each use.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/Promise.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/PieceBacking.hpp"
#include "platform/ui/TestHost.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

struct PickingScreen : Component {
    State<bool> picking{false};
    std::optional<std::vector<std::string>> picked;
    int cancelled = 0;
    View body() override {
        return Button("album", [this] { picking = true; })
            .platformPiece("photoPicker", picking.binding(), {{"maxSelectionCount", "9"}},
                           [this](const std::vector<std::string>& items) { picked = items; }, [this] { ++cancelled; });
    }
};

// A backing whose answer each test gives when it wants, counting how it was used.
struct ScriptedBacking {
    // One entry for each run of the backing, so its size counts the runs.
    std::vector<PieceOptions> asked;
    std::shared_ptr<Promise<PieceResult>> answer = std::make_shared<Promise<PieceResult>>();
    bool ended = false;  // the backing's wait came to an end, answered or cancelled

    ScriptedBacking() {
        setPieceBacking("photoPicker", [this](PieceOptions options) -> Task<PieceResult> {
            asked.push_back(options);
            // This copy keeps the promise alive in the coroutine's own frame for as long as it
            // waits.
            auto waiting = answer;
            // A local of the coroutine, so its destructor runs both when the wait returns or
            // throws and when a suspended coroutine is destroyed.
            struct End {
                bool& ended;
                ~End() { ended = true; }
            } end{ended};
            co_return co_await waiting->wait();
        });
    }
    ~ScriptedBacking() { setPieceBacking("photoPicker", {}); }
};

TEST(PieceBacking, APresentedPieceRunsItsBackingWhoseAnswerCompletesOrCancelsIt) {
    struct Case {
        const char* name;
        std::function<void(Promise<PieceResult>&)> answer;
        std::optional<std::vector<std::string>> picked;
        int cancelled;
    };
    // A failure is expected to look just like a cancellation to the screen: nothing picked, one
    // cancel.
    const std::vector<Case> cases = {
        {"picked", [](auto& p) { p.fulfil(std::vector<std::string>{"/tmp/x/a.jpg", "/tmp/x/b.png"}); },
         std::vector<std::string>{"/tmp/x/a.jpg", "/tmp/x/b.png"}, 0},
        {"cancelled", [](auto& p) { p.fulfil(std::nullopt); }, std::nullopt, 1},
        {"failed", [](auto& p) { p.fail(std::make_exception_ptr(std::runtime_error("page gone"))); }, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the host so that it is destroyed after it; the coroutine writes to its
        // ended flag.
        ScriptedBacking backing;
        auto screen = std::make_shared<PickingScreen>();
        TestHost t(screen);
        EXPECT_TRUE(backing.asked.empty()) << "nothing runs before the piece is presented";
        t.tap(Query::byText("album"));
        ASSERT_EQ(backing.asked.size(), 1u);
        EXPECT_EQ(pieceOption(backing.asked[0], "maxSelectionCount"), "9");
        EXPECT_TRUE(*screen->picking) << "the piece stays up while the person picks";
        c.answer(*backing.answer);
        t.settle();
        EXPECT_EQ(screen->picked, c.picked);
        EXPECT_EQ(screen->cancelled, c.cancelled);
        EXPECT_FALSE(*screen->picking);
        // Another round after the answer would show a second run, should the redraw start one.
        t.settle();
        EXPECT_EQ(backing.asked.size(), 1u) << "one presentation, one run";
    }
}

TEST(PieceBacking, APieceThatGoesAwayEndsItsBackingUnanswered) {
    ScriptedBacking backing;
    auto screen = std::make_shared<PickingScreen>();
    TestHost t(screen);
    t.tap(Query::byText("album"));
    ASSERT_EQ(backing.asked.size(), 1u);
    EXPECT_TRUE(t.dismissSheet());
    ASSERT_TRUE(t.runUntil([&] { return backing.ended; }));
    // An answer that comes after all reaches nobody.
    backing.answer->fulfil(std::vector<std::string>{"late.jpg"});
    t.settle();
    EXPECT_EQ(screen->picked, std::nullopt);
    // Taking the sheet away is not reported as a cancel, unlike an empty answer.
    EXPECT_EQ(screen->cancelled, 0);
    EXPECT_EQ(pieceOption({{"a", "1"}}, "b", "fallback"), "fallback");
}

} // namespace
