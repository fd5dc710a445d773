#pragma once
// The Me tab's screens mounted headlessly for a user of the joined fake world.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Me/MeStore.hpp"
#include "platform/ui/PlatformServices.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Shell/ShellFixture.hpp"

namespace zuno::me_test {

class MeViewsFixture : public shell_test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        ui::Haptics::reset();
        ui::clearAsyncImagePhases();
    }

    // A screen on a viewport tall enough to hold every row of the Me pages at once; without a
    // session, nothing loads.
    std::unique_ptr<ui::TestHost> mountTall(std::shared_ptr<ui::Component> root, std::shared_ptr<ZunoSession> session) {
        ui::EnvironmentValues env;
        if (session) env.objects.push_back({typeid(ZunoSession), session});
        env.objects.push_back({typeid(AppRouter), router});
        ui::HostConfig config;
        config.viewportHeight = 4000;
        auto host = std::make_unique<ui::TestHost>(std::move(root), env, config);
        host->settle();
        return host;
    }

    // The texts under a node, in order, as a person reads them.
    static std::vector<std::string> textsIn(const ui::Node& n) {
        std::vector<std::string> out;
        std::function<void(const ui::Node&)> walk = [&](const ui::Node& x) {
            if ((x.kind == ui::Kind::text || x.kind == ui::Kind::label || x.kind == ui::Kind::button) && x.visible && !x.text.empty())
                out.emplace_back(x.text);
            for (auto& c : x.children) walk(*c);
        };
        walk(n);
        return out;
    }
    static std::string joined(const std::vector<std::string>& v) {
        std::string s;
        for (const auto& e : v) s += (s.empty() ? "" : " | ") + e;
        return s;
    }
    static std::string textOf(ui::TestHost& t, const std::string& id) { return joined(textsIn(t.get(ui::Query::byId(id)))); }
    // The same, or nothing while there is no such node.
    static std::string textIfShown(ui::TestHost& t, const std::string& id) {
        auto* n = t.find(ui::Query::byId(id));
        return n ? joined(textsIn(*n)) : std::string();
    }
};

// Alice signed in, with a Me store that has loaded her account.
class SignedInMeFixture : public MeViewsFixture {
protected:
    std::shared_ptr<ZunoSession> session = test::signIn(w, alice);
    std::shared_ptr<MeStore> store = std::make_shared<MeStore>();

    void SetUp() override {
        MeViewsFixture::SetUp();
        test::runTask(store->loadCurrentAccount(session));
    }
};

inline std::string repeatText(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

} // namespace zuno::me_test
