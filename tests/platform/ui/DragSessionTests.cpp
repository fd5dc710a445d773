/*
 * Drives drags through a TestHost and checks what the views' own callbacks recorded. Each
 * component appends to or sets a plain vector that its closures reach through this, and the test
 * reads that vector afterwards, so a log is cleared before the next gesture is judged. Whole drags
 * go through dragAndDrop, while the payload test calls dragBegan and dropDragged itself so that a
 * redraw can fall between them. Single movements are sent with dragChange and closed with dragEnd.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TestHost.hpp"

using namespace zuno::ui;

namespace {

// Three reorderable cells and a drop zone without an entry hook, logging what they hear.
struct Board : Component {
    std::vector<std::string> log;
    View body() override {
        Children cells;
        // The closures run long after this loop has ended, so they copy id; a reference to it
        // would dangle.
        for (std::string id : {"a", "b", "c"})
            cells.push_back(Text(id)
                                .draggable("payload-" + id, [this, id] { log.push_back("began " + id); })
                                .dropDestination(
                                    [this, id](const std::vector<std::string>& items) {
                                        // items[0] on an empty vector is undefined, so an empty
                                        // payload list is logged as an empty string.
                                        log.push_back("drop " + id + " " + (items.empty() ? "" : items[0]));
                                        return true;
                                    },
                                    [this, id] { log.push_back("entered " + id); })
                                .accessibilityIdentifier("cell-" + id));
        // This text takes neither a drag nor a drop, which gives the test a source and a target
        // that must both be refused.
        cells.push_back(Text("plain").accessibilityIdentifier("plain"));
        return VStack(std::move(cells));
    }
};

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (auto& e : v) s += (s.empty() ? "" : "; ") + e;
    return s;
}

} // namespace

TEST(DragSession, ADragBeginsEntersEachTargetInTurnAndDropsItsPayload) {
    auto board = std::make_shared<Board>();
    TestHost t(board);
    ASSERT_TRUE(t.dragAndDrop(Query::byId("cell-a"), {Query::byId("cell-b"), Query::byId("cell-c")}));
    // Cell b is entered but gets no drop: only the last target in the path receives the payload,
    // and it is the one cell a supplied.
    EXPECT_EQ(joined(board->log), "began a; entered b; entered c; drop c payload-a");

    board->log.clear();
    EXPECT_FALSE(t.dragAndDrop(Query::byId("plain"), {Query::byId("cell-b")})) << "nothing to drag there";
    EXPECT_FALSE(t.dragAndDrop(Query::byId("cell-b"), {Query::byId("plain")})) << "nowhere to drop there";
    // The first refused drag leaves no trace, not even an entry into b. The second one does begin
    // on b and fails only at its target, hence the single line.
    EXPECT_EQ(joined(board->log), "began b");

}

namespace {

// Cells keyed by position whose order turns over as soon as a drag begins.
struct Shuffling : Component {
    State<std::vector<std::string>> order{std::vector<std::string>{"a", "b"}};
    std::vector<std::string> dropped;
    View body() override {
        Children cells;
        // The loop gives the cells no identifiers of their own, so after the swap the first node
        // stays and shows the other text and payload.
        for (const auto& id : *order)
            cells.push_back(Text(id)
                                .draggable("payload-" + id, [this] { order = std::vector<std::string>{(*order)[1], (*order)[0]}; })
                                .dropDestination([this](const std::vector<std::string>& items) {
                                    dropped = items;
                                    return true;
                                }));
        return VStack(std::move(cells)).accessibilityIdentifier("cells");
    }
};

} // namespace

TEST(DragSession, TheDropCarriesThePayloadTakenWhenTheDragBegan) {
    auto screen = std::make_shared<Shuffling>();
    TestHost t(screen);
    EXPECT_FALSE(t.host().dropDragged(t.get(Query::byId("cells")).children.back().get())) << "no drag under way";
    EXPECT_TRUE(screen->dropped.empty());
    Node& first = *t.get(Query::byId("cells")).children.front();
    ASSERT_TRUE(t.host().dragBegan(&first));
    // Settling redraws with the order b, a. Without it the first cell would still offer payload-a
    // and the check below would prove nothing.
    t.settle();
    ASSERT_TRUE(t.host().dropDragged(t.get(Query::byId("cells")).children.back().get()));
    EXPECT_EQ(screen->dropped, std::vector<std::string>{"payload-a"}) << "the first cell now shows b";
}

namespace {

struct Pressable : Component {
    std::vector<std::string> log;
    View body() override {
        DragGesture press;
        // With a minimum of 0 even a movement of 0 points is reported, which is why the log opens
        // with "press 0".
        press.minimumDistance = 0;
        press.onChanged = [this](const DragValue& v) { log.push_back("press " + std::to_string(int(v.translationX))); };
        press.onEnded = [this](const DragValue& v) { log.push_back("release " + std::to_string(int(v.translationX))); };
        DragGesture slide;
        slide.minimumDistance = 10;
        slide.onChanged = [this](const DragValue& v) { log.push_back("slide " + std::to_string(int(v.translationX))); };
        slide.onEnded = [this](const DragValue&) { log.push_back("slide ended"); };
        return VStack({Text("hold").simultaneousGesture(press).accessibilityIdentifier("hold")})
            .simultaneousGesture(slide)
            .accessibilityIdentifier("area");
    }
};

} // namespace

TEST(DragSession, LiveMovementsReachEachGestureOncePastItsMinimumAndEndOnlyWhatMoved) {
    auto screen = std::make_shared<Pressable>();
    TestHost t(screen);
    ASSERT_TRUE(t.dragChange(Query::byId("hold"), DragValue{5, 5, 0, 0}));
    ASSERT_TRUE(t.dragChange(Query::byId("hold"), DragValue{5, 5, -4, 0}));
    // 30 points is past the slide's minimum of 10, so the outer gesture starts here, heard after
    // the inner press. The earlier 0 and -4 reached the press alone.
    ASSERT_TRUE(t.dragChange(Query::byId("hold"), DragValue{5, 5, -30, 0}));
    ASSERT_TRUE(t.dragChange(Query::byId("hold"), DragValue{5, 5, -2, 0})) << "once started, any movement counts";
    ASSERT_TRUE(t.dragEnd(Query::byId("hold"), DragValue{5, 5, -2, 0}));
    EXPECT_EQ(joined(screen->log), "press 0; press -4; press -30; slide -30; press -2; slide -2; release -2; slide ended");

    screen->log.clear();
    t.dragChange(Query::byId("hold"), DragValue{5, 5, 3, 0});
    t.dragEnd(Query::byId("hold"), DragValue{5, 5, 3, 0});
    EXPECT_EQ(joined(screen->log), "press 3; release 3") << "the slide never passed its minimum, so it hears no end";

    screen->log.clear();
    // The previous dragEnd closed both gestures, so nothing is under way for this one to end.
    EXPECT_FALSE(t.dragEnd(Query::byId("hold"), DragValue{})) << "an end without a movement reaches nobody";
    EXPECT_TRUE(screen->log.empty());
}
