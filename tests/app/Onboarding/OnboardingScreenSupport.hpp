#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Onboarding/OnboardingFlowView.hpp"
#include "app/Onboarding/UnlockIdentityView.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Onboarding/OnboardingFixture.hpp"

namespace zuno::test {

using namespace std::chrono_literals;
using ui::Query;

// Node lookups the screen tests share.
struct ScreenProbe {
    static void walk(const ui::Node& n, const std::function<void(const ui::Node&)>& f) {
        f(n);
        for (auto& c : n.children) walk(*c, f);
    }
    // The first button inside the node (a button given a second identifier by a wrapper).
    static ui::Node* buttonIn(ui::Node& n) {
        if (n.kind == ui::Kind::button) return &n;
        for (auto& c : n.children)
            if (auto* b = buttonIn(*c)) return b;
        return nullptr;
    }
    static std::vector<ui::Color> colors(const ui::Node& root, const std::string& modName) {
        std::vector<ui::Color> out;
        walk(root, [&](const ui::Node& n) {
            for (auto& m : n.mods)
                if (m.name() == modName && !m.colors.empty()) out.push_back(m.colors.front());
        });
        return out;
    }
    static std::vector<std::string> visibleTexts(const ui::Node& root) {
        std::vector<std::string> out;
        walk(root, [&](const ui::Node& n) {
            if (n.kind == ui::Kind::text && n.visible) out.emplace_back(n.text);
        });
        return out;
    }
    static std::optional<ui::Color> foreground(const ui::Node& n) {
        for (auto* p = &n; p; p = p->parent)
            if (auto* m = p->mod("foregroundColor"); m && !m->colors.empty()) return m->colors.front();
        return std::nullopt;
    }
};

// The onboarding screen mounted with the environment's session and router, against the fake
// world of OnboardingTest.
class OnboardingScreenTest : public OnboardingTest, protected ScreenProbe {
protected:
    void open() {
        ui::EnvironmentValues env;
        env.objects.push_back({typeid(ZunoSession), session});
        env.objects.push_back({typeid(AppRouter), router});
        router->entry = AppRouter::Entry::auth;
        screen = std::make_shared<OnboardingFlowView>(model, router);
        host = std::make_unique<ui::TestHost>(screen, env);
    }
    ui::Node& node(const std::string& id) { return host->get(Query::byId(id)); }
    // The row of boxes a digit code field draws over its hidden input.
    const ui::Node& digitBoxes(const std::string& id) {
        const ui::Node* n = &node(id);
        while (n->parent && n->kind != ui::Kind::hstack) n = n->parent;
        EXPECT_EQ(n->kind, ui::Kind::hstack) << id;
        return *n;
    }
    bool disabled(const std::string& id) {
        auto& n = node(id);
        auto* b = buttonIn(n);
        return (b ? b : &n)->disabled;
    }
    bool tap(const std::string& id) {
        auto* b = buttonIn(node(id));
        if (!b) return host->tap(Query::byId(id));
        const bool taken = host->host().tap(b);
        host->settle();
        return taken;
    }
    bool tapText(const std::string& text) { return host->tap(Query::byText(text)); }
    bool shows(const std::string& text) { return host->exists(Query::byText(text)); }
    // A text that is drawn at full opacity (a button's success title while it flashes).
    bool flashing(const std::string& text) {
        auto* n = host->find(Query::byText(text));
        if (!n) return false;
        double o = 1;
        for (auto* p = n; p; p = p->parent)
            for (auto& m : p->mods)
                if (m.name() == "opacity") o *= std::stod(m.arg("value"));
        return o == 1;
    }
    // Waits for a model action started by a control to end.
    void settleModel() {
        host->settle();
        ASSERT_TRUE(host->runUntil([&] { return !model->isBusy.get(); }, 30s));
        host->settle();
    }

    std::shared_ptr<AppRouter> router = std::make_shared<AppRouter>();
    std::shared_ptr<OnboardingFlowView> screen;
    std::unique_ptr<ui::TestHost> host;
};

} // namespace zuno::test
