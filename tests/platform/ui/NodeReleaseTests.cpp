#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Component.hpp"
#include "platform/ui/Host.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

// A row of texts with something that holds a token somewhere inside it (or nowhere).
enum class HeldBy { none, button, deepButton, backgroundButton, gesture, picture };

struct ReleasedScreen : Component {
    HeldBy holder = HeldBy::none;
    std::shared_ptr<int> token;
    State<bool> shown{true};
    View held() {
        auto t = token;
        switch (holder) {
        case HeldBy::none: return Text("plain");
        case HeldBy::button: return Button("go", [t] {});
        case HeldBy::deepButton: return VStack({HStack({Text("x"), VStack({Button("go", [t] {})})})});
        case HeldBy::backgroundButton: return Text("x").background(Button("go", [t] {}));
        case HeldBy::gesture: return Text("x").onTapGesture([t] {});
        case HeldBy::picture: return ImageFromBytes(std::make_shared<const std::vector<std::uint8_t>>(3, 1));
        }
        return Text("?");
    }
    View body() override {
        if (!*shown) return Text("gone");
        return ScrollView({VStack({HStack({Text("a"), held(), Spacer()}), Text("b")})});
    }
};

// A tree that holds only memory may be torn down later, when new nodes take its place; a tree
// with a closure, a gesture or a picture anywhere in it goes the moment the host lets it go, so
// what the closure holds is released on time.
TEST(NodeRelease, OnlyTreesHoldingNothingButMemoryWaitToBeTornDown) {
    struct Case {
        HeldBy holder;
        bool plain;
    };
    for (auto [holder, plain] : {Case{HeldBy::none, true}, Case{HeldBy::button, false}, Case{HeldBy::deepButton, false},
                                 Case{HeldBy::backgroundButton, false}, Case{HeldBy::gesture, false},
                                 Case{HeldBy::picture, false}}) {
        SCOPED_TRACE(static_cast<int>(holder));
        auto screen = std::make_shared<ReleasedScreen>();
        screen->holder = holder;
        screen->token = std::make_shared<int>(1);
        std::weak_ptr<int> token = screen->token;
        Host host(screen);
        screen->token.reset();  // only the tree holds it now, if anything does
        // The component's node holds the component; what it shows is the scroll view.
        const Node* scroll = host.tree().get();
        while (scroll->kind != Kind::scrollView) scroll = scroll->children.at(0).get();
        EXPECT_EQ(scroll->plainBelow, plain);
        EXPECT_EQ(token.expired(), holder == HeldBy::none || holder == HeldBy::picture);

        screen->shown = false;
        host.update();
        EXPECT_TRUE(token.expired()) << "what a closure held outlived the tree that showed it";
    }
}

} // namespace
