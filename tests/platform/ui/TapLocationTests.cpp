/*
 * Checks what views are told about where and how they are touched, and about the window they sit
 * in. One component, Surface, carries the gestures and a caption with the window size; the tests
 * drive it through TestHost and read its log, or render it to HTML and look at the attributes of a
 * tag.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/TestHost.hpp"

using namespace zuno::ui;

namespace {

// A picture that hears where it was double-tapped, inside a view that hears single taps, and
// rows that drag three ways; its caption shows the window's size.
struct Surface : Component {
    std::vector<std::string> log;
    View body() override {
        // A tap without a known spot arrives as an empty optional and is logged as "at none". The
        // casts cut the fraction off, so 120.5 is logged as 120.
        auto at = [this](std::optional<TapLocation> p) {
            log.push_back(p ? "at " + std::to_string(int(p->x)) + "," + std::to_string(int(p->y)) : std::string("at none"));
        };
        // The three drags differ in distance and last flag: 10 with the flag set, 0 with it set,
        // and 10 with it left at its default. The HTML test expects data-follow for the first,
        // data-press for the second and neither for the third.
        DragGesture live{10, [](const DragValue&) {}, [](const DragValue&) {}, false, true};
        DragGesture onTouch{0, [](const DragValue&) {}, [](const DragValue&) {}, false, true};
        DragGesture atEnd{10, [](const DragValue&) {}, [](const DragValue&) {}};
        // Reading the size inside body is what makes a resize redraw this view.
        const auto window = windowSize();
        return VStack({Text("picture").onTapGestureAt(at, 2).accessibilityIdentifier("picture"),
                       Text("live").gesture(live).accessibilityIdentifier("live"),
                       Text("touch").gesture(onTouch).accessibilityIdentifier("touch"),
                       Text("end").gesture(atEnd).accessibilityIdentifier("end"),
                       Text(std::to_string(int(window.width)) + "x" + std::to_string(int(window.height))).accessibilityIdentifier("size")})
            .onTapGesture([this] { log.push_back("single"); });
    }
};

// The opening tag of the element the identifier names.
std::string tagOf(const std::string& html, const std::string& id) {
    // Gives the text from the element's '<' up to, but not including, the next '>', or an empty
    // string when the identifier is absent.
    auto at = html.find("data-testid=\"" + id + "\"");
    if (at == std::string::npos) return {};
    auto open = html.rfind('<', at);
    return html.substr(open, html.find('>', at) - open);
}

} // namespace

TEST(TapLocation, ADoubleTapHandsItsSpotToTheViewThatAsksForIt) {
    auto screen = std::make_shared<Surface>();
    TestHost t(screen);
    ASSERT_TRUE(t.doubleTap(Query::byId("picture"), TapLocation{120.5, 40}));
    ASSERT_TRUE(t.doubleTap(Query::byId("picture")));
    // The picture itself listens for two taps, so a single one goes to the stack around it.
    ASSERT_TRUE(t.tap(Query::byId("picture")));
    EXPECT_EQ(screen->log, (std::vector<std::string>{"at 120,40", "at none", "single"}));
    screen->log.clear();
    EXPECT_FALSE(t.doubleTap(Query::byId("live"), TapLocation{1, 1})) << "nothing there hears two taps";
    EXPECT_TRUE(screen->log.empty());
}

TEST(TapLocation, ThePageFollowsOnlyTheDragsAViewFollows) {
    TestHost t(std::make_shared<Surface>());
    const auto html = HtmlRenderer::toHtml(HtmlRenderer().render(t.host()));
    struct Case {
        const char* id;
        bool follow, press;
    };
    for (const Case& c : {Case{"live", true, false}, Case{"touch", false, true}, Case{"end", false, false}}) {
        const auto tag = tagOf(html, c.id);
        // An empty tag would satisfy the cases that expect no attribute, so a missing element has
        // to stop the test first.
        ASSERT_FALSE(tag.empty()) << c.id << "\n" << html;
        EXPECT_EQ(tag.find("data-follow=\"1\"") != std::string::npos, c.follow) << tag;
        EXPECT_EQ(tag.find("data-press=\"1\"") != std::string::npos, c.press) << tag;
    }
}

TEST(TapLocation, AWindowOfANewSizeRedrawsWhatReadsIt) {
    auto screen = std::make_shared<Surface>();
    TestHost t(screen);
    EXPECT_EQ(t.get(Query::byId("size")).text.str(), "390x844");
    t.resizeWindow(1280, 720);
    EXPECT_EQ(t.get(Query::byId("size")).text.str(), "1280x720");
    EXPECT_DOUBLE_EQ(t.host().config().viewportHeight, 720);
    // A width of zero or a negative height is ignored as a whole: the valid 500 beside it is not
    // taken over either.
    for (auto [w, h] : {std::pair{0.0, 500.0}, std::pair{500.0, -1.0}}) {
        t.resizeWindow(w, h);
        EXPECT_EQ(t.get(Query::byId("size")).text.str(), "1280x720") << w << "x" << h;
    }
}
