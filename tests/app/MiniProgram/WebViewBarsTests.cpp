/*
 * Renders the web view's navigation bar and progress strip in a TestHost and inspects the
 * resulting nodes. Each bar is wrapped in a small Component, which is filled in before the host is
 * built from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/WebView/WebViewNavigationBar.hpp"
#include "app/WebView/WebViewProgressBar.hpp"
#include "platform/ui/TestHost.hpp"

namespace zuno {
namespace {

using namespace ui;

struct BarHost : Component {
    WebViewNavigationBar bar;
    View body() override { return bar.body().accessibilityIdentifier("Bar"); }
};

TEST(WebViewNavigationBar, ShowsLockAndSubtitleOnlyWhenAskedAndClosesThroughTheCallback) {
    struct Case {
        std::string subtitle;
        bool showLock;
        bool subtitleLine;
    };
    // The lock and the subtitle line are independent: the third row shows a lock with no subtitle,
    // the second a subtitle with no lock.
    const Case cases[] = {
        {"dev.example.com", true, true},
        {"dev.example.com", false, true},
        {"", true, false},
        {"  ", false, true}, // spaces are not empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subtitle + (c.showLock ? " lock" : " nolock"));
        // Declared before the host because the close callback holds a reference to it and must not
        // outlive it.
        int closes = 0;
        auto host = std::make_shared<BarHost>();
        host->bar = WebViewNavigationBar{"一个很长很长的小程序名字", c.subtitle, c.showLock, [&] { ++closes; }};
        TestHost t(host);
        EXPECT_EQ(t.exists(Query::bySymbol("lock.fill")), c.showLock);
        auto& title = t.get(Query::byText("一个很长很长的小程序名字"));
        ASSERT_NE(title.mod("lineLimit"), nullptr);
        EXPECT_EQ(title.mod("lineLimit")->arg("max"), "1");
        // Two text nodes are the title and the subtitle. An empty subtitle must leave out its node
        // altogether, not draw a blank line.
        EXPECT_EQ(t.findAll(Query::byKind(Kind::text)).size(), c.subtitleLine ? 2u : 1u) << t.dump();
        EXPECT_EQ(closes, 0);
        ASSERT_TRUE(t.tap(Query::byId(WebViewNavigationBar::closeIdentifier)));
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(t.exists(Query::bySymbol("xmark.circle.fill")));
    }
}

struct StripHost : Component {
    WebViewProgressBar bar;
    View body() override { return bar.body(); }
};

TEST(WebViewProgressBar, DrawsAStripOnlyStrictlyBetweenZeroAndOneAtThatShareOfTheWidth) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double progress;
        double width; // < 0: no strip
    };
    // Widths are shares of 300: 0.5 gives 150 and 0.99 gives 297. NaN fails every comparison, so a
    // check that only rejects values <= 0 or >= 1 would let it through.
    const Case cases[] = {{0.5, 150}, {0.01, 3}, {0.99, 297}, {0, -1}, {1, -1}, {1.2, -1}, {-0.1, -1}, {nan, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        auto host = std::make_shared<StripHost>();
        host->bar = WebViewProgressBar{c.progress, 300};
        TestHost t(host);
        const Node* strip = t.find(Query::byId("WebViewProgressStrip"));
        // Stops here on a mismatch; the size checks below run only when a strip is there.
        ASSERT_EQ(strip != nullptr, c.width >= 0);
        if (strip) {
            // The width is stored as text and 0.99 has no exact binary form, hence the parse and
            // the tolerance.
            EXPECT_NEAR(std::stod(strip->mod("frame")->arg("width")), c.width, 1e-9);
            EXPECT_EQ(strip->mod("frame")->arg("height"), "2");
        }
    }
}

} // namespace
} // namespace zuno
