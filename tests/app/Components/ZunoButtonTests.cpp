/*
 * Puts one button in a test host and checks when its action runs, when the success check is asked
 * and how the look changes. A test gives a config to ButtonFixture, which replaces its two
 * callbacks with counting ones and mounts the screen. Taps and advanced time then go through the
 * host, and the outcome is read from the counters, the recorded modifiers and the disabled flag.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/Components/ZunoButton.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/TestHost.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace std::chrono_literals;

namespace {

struct Screen : Component {
    std::function<ZunoButton::Config()> config;
    View body() override { return VStack({ZunoButton::make(config())}); }
};

struct ButtonFixture {
    int actions = 0;
    int asked = 0;
    bool succeed = true;
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    std::unique_ptr<TestHost> host;

    explicit ButtonFixture(ZunoButton::Config base) {
        // The lambdas keep the fixture's address, so a fixture must stay where it was built. Each
        // call starts from the captured base and overwrites both callbacks, so an action or
        // canSucceed passed in by a test has no effect.
        screen->config = [this, base] {
            auto c = base;
            c.canSucceed = [this] {
                ++asked;
                return succeed;
            };
            c.action = [this] { ++actions; };
            return c;
        };
        // The config has to be set before the host gets the screen, because body() calls it and an
        // empty std::function throws.
        host = std::make_unique<TestHost>(screen);
    }
    Node& button() { return host->get(Query::byId("保存")); }
    // Multiplies the opacities recorded on the node and its ancestors.
    static double opacity(const Node& n) {
        // A node without an opacity counts as 1, and a parent at 0 hides a child that is itself at
        // 1.
        double o = 1;
        for (auto* p = &n; p; p = p->parent)
            for (auto& m : p->mods)
                if (m.name() == "opacity") o *= std::stod(m.arg("value"));
        return o;
    }
    double textOpacity(const std::string& text) { return opacity(host->get(Query::byText(text))); }
};

TEST(ZunoButton, ActsAtOnceWithoutFlashUnlessAFlashIsAskedAndAllowed) {
    struct Case {
        const char* name;
        bool feedback;
        bool succeed;
        int expectedAsks;
    };
    // The first case would allow a flash but never asks; the second asks once and is told no.
    for (const Case& c : {Case{"defaults", false, true, 0}, Case{"flash refused", true, false, 1}}) {
        ButtonFixture f({.title = "保存", .systemImage = "checkmark", .showsSuccessFeedback = c.feedback});
        f.succeed = c.succeed;
        ASSERT_TRUE(f.host->tap(Query::byId("保存"))) << c.name;
        EXPECT_EQ(f.actions, 1) << c.name;
        EXPECT_EQ(f.asked, c.expectedAsks) << c.name << ": canSucceed is asked only when a flash may play";
        // No successTitle is configured, so this is the button's default text, present in the tree
        // but fully transparent.
        EXPECT_EQ(f.textOpacity("已完成"), 0) << c.name;
        EXPECT_EQ(f.textOpacity("保存"), 1) << c.name;
    }
}

TEST(ZunoButton, FlashShowsFirstAndTheActionRunsWhenItEnds) {
    ButtonFixture f({.title = "保存", .systemImage = "checkmark", .successTitle = "已保存", .showsSuccessFeedback = true});
    ASSERT_TRUE(f.host->tap(Query::byId("保存")));
    EXPECT_EQ(f.actions, 0) << "the action waits for the flash";
    EXPECT_EQ(f.textOpacity("已保存"), 1);
    EXPECT_EQ(f.textOpacity("保存"), 0);
    EXPECT_TRUE(f.button().disabled) << "taps are ignored while flashing";
    EXPECT_FALSE(f.host->tap(Query::byId("保存")));

    // Together the two steps pin the end of the flash between 600 and 630 ms after the tap.
    f.host->advance(600ms);
    EXPECT_EQ(f.actions, 0);
    f.host->advance(30ms);
    EXPECT_EQ(f.actions, 1) << "one action for one flash";
    EXPECT_EQ(f.asked, 1);
    EXPECT_EQ(f.textOpacity("已保存"), 0) << "back to the normal look right after the action";
    EXPECT_EQ(f.textOpacity("保存"), 1);
    EXPECT_FALSE(f.button().disabled);

    // A long further wait would reveal a second run of the action.
    f.host->advance(2s);
    EXPECT_EQ(f.actions, 1);
}

TEST(ZunoButton, FlashingLookUsesTheOwnBubbleGreenAndAStrongerShadow) {
    ButtonFixture f({.title = "保存", .systemImage = "checkmark", .showsSuccessFeedback = true});
    // The background is taken to be the first shape with a shadow. If none is found, the empty
    // radius string matches no expectation, so the comparison fails.
    auto fillOfBackground = [&] {
        for (auto* n : f.host->findAll(Query::byKind(Kind::shape)))
            if (auto* m = n->mod("shadow")) return std::make_pair(n->mod("fill")->colors.at(0), m->arg("radius"));
        return std::make_pair(Color{}, std::string());
    };
    EXPECT_EQ(fillOfBackground(), std::make_pair(ZunoTheme::primary(), std::string("11")));
    f.host->tap(Query::byId("保存"));
    EXPECT_EQ(fillOfBackground(), std::make_pair(ZunoTheme::sentBubble(), std::string("16")));
    f.host->advance(1s);
    EXPECT_EQ(fillOfBackground(), std::make_pair(ZunoTheme::primary(), std::string("11")));
}

TEST(ZunoButton, DisabledIgnoresTapsAndDimsOnlyTheBackgroundLayer) {
    ButtonFixture f({.title = "保存", .systemImage = "checkmark", .disabled = true, .showsSuccessFeedback = true});
    EXPECT_FALSE(f.host->tap(Query::byId("保存")));
    EXPECT_EQ(f.actions, 0);
    EXPECT_EQ(f.asked, 0);
    Node* background = nullptr;
    for (auto* n : f.host->findAll(Query::byKind(Kind::shape)))
        if (n->mod("shadow")) background = n;
    ASSERT_NE(background, nullptr);
    // The product covers all ancestors, so 0.52 here beside 1 on the label means the dimming sits
    // on no node they share.
    EXPECT_DOUBLE_EQ(ButtonFixture::opacity(*background), 0.52);
    EXPECT_EQ(f.textOpacity("保存"), 1) << "the label keeps the normal look";
}

} // namespace
