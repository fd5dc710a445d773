#pragma once
// A signed-in user in the joined fake world, with friends, and a screen of the main shell
// mounted headlessly with the session and router in its environment.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/App/AppRouter.hpp"
#include "app/App/ZunoSession.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/SignedInSession.hpp"

namespace zuno::shell_test {

class ShellFixture : public ::testing::Test {
protected:
    fake::JoinedWorld w;
    std::int64_t alice = w.addUser("alice", "Alice");
    std::int64_t bob = w.addUser("bob", "Bob");
    std::int64_t carol = w.addUser("carol", "Carol");
    std::int64_t dave = w.addUser("dave", "");
    std::shared_ptr<AppRouter> router = std::make_shared<AppRouter>();

    void SetUp() override {
        w.world.makeFriends(alice, bob);
        w.world.makeFriends(alice, carol);
        w.world.makeFriends(alice, dave);
        w.world.setRemark(alice, carol, "大学同学");
    }

    std::unique_ptr<ui::TestHost> mount(std::shared_ptr<ui::Component> root, std::shared_ptr<ZunoSession> session) {
        ui::EnvironmentValues env;
        env.objects.push_back({typeid(ZunoSession), session});
        env.objects.push_back({typeid(AppRouter), router});
        auto host = std::make_unique<ui::TestHost>(std::move(root), env);
        host->settle();
        return host;
    }

    // Runs until `done` holds, then lets the views catch up, so queries see what was waited for.
    static bool waitFor(ui::TestHost& t, const std::function<bool()>& done) {
        if (!t.runUntil(done)) return false;
        t.settle();
        return true;
    }

    int calls(const std::string& route, const std::string& action) const {
        int n = 0;
        for (const auto& r : w.server.received())
            if (r.envelope.route == route && r.envelope.action == action) ++n;
        return n;
    }

    // The texts of one list section, below its header.
    static std::vector<std::string> sectionTexts(ui::TestHost& t, const std::string& header) {
        for (auto* n : t.findAll(ui::Query::byKind(ui::Kind::section))) {
            bool mine = false;
            for (auto& m : n->mods)
                if (m.view && m.view->text == header) mine = true;
            if (!mine) continue;
            std::vector<std::string> out;
            std::function<void(const ui::Node&)> walk = [&](const ui::Node& x) {
                if ((x.kind == ui::Kind::text || x.kind == ui::Kind::label) && x.visible) out.emplace_back(x.text);
                for (auto& c : x.children) walk(*c);
            };
            for (auto& c : n->children) walk(*c);
            return out;
        }
        ADD_FAILURE() << "no section " << header << "\n" << t.dump();
        return {};
    }
};

} // namespace zuno::shell_test
