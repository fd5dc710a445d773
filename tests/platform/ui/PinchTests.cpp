/*
 * Checks that pinches reach a view's gesture handlers and that the page marks the views that have
 * one. The host is driven directly, and the handlers write what they hear to a log that the test
 * compares in order. The markup test renders the same screen and counts the marks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/TestHost.hpp"

using namespace zuno::ui;

namespace {

// A picture that zooms, logging what its pinch hears, beside one that does not.
struct Zoomable : Component {
    std::vector<std::string> log;
    View body() override {
        MagnifyGesture pinch;
        // Four characters are enough for these scales: 1.5 prints as 1.500000 and is logged as
        // 1.50.
        pinch.onChanged = [this](double s) { log.push_back("change " + std::to_string(s).substr(0, 4)); };
        pinch.onEnded = [this](double s) { log.push_back("end " + std::to_string(s).substr(0, 4)); };
        return VStack({Text("photo").gesture(pinch).accessibilityIdentifier("photo"),
                       Text("still").accessibilityIdentifier("still"),
                       Text("off").gesture(pinch).disabled().accessibilityIdentifier("off")});
    }
};

} // namespace

TEST(Pinch, MovementsReachTheGestureAsTheyComeAndTheEndOnce) {
    auto screen = std::make_shared<Zoomable>();
    TestHost t(screen);
    ASSERT_TRUE(t.pinchChange(Query::byId("photo"), 1.25));
    ASSERT_TRUE(t.pinchChange(Query::byId("photo"), 1.5));
    ASSERT_TRUE(t.pinchEnd(Query::byId("photo"), 1.5));
    // A whole pinch in one call logs both a change and an end.
    ASSERT_TRUE(t.pinch(Query::byId("photo"), 0.5));
    EXPECT_EQ(screen->log, (std::vector<std::string>{"change 1.25", "change 1.50", "end 1.50", "change 0.50", "end 0.50"}));
    screen->log.clear();
    EXPECT_FALSE(t.pinch(Query::byId("still"), 2)) << "nothing there zooms";
    EXPECT_FALSE(t.pinchChange(Query::byId("off"), 2)) << "a disabled view does not zoom";
    EXPECT_TRUE(screen->log.empty());
}

TEST(Pinch, ThePageMarksWhatZoomsSoItsWheelAndFingersReachTheHost) {
    TestHost t(std::make_shared<Zoomable>());
    const auto html = HtmlRenderer::toHtml(HtmlRenderer().render(t.host()));
    std::size_t marked = 0;
    for (auto at = html.find("data-pinch=\"1\""); at != std::string::npos; at = html.find("data-pinch=\"1\"", at + 1)) ++marked;
    // Two of the three views have the gesture, and the disabled one counts: it is marked although
    // the host refuses its pinches.
    EXPECT_EQ(marked, 2u) << html;
}
