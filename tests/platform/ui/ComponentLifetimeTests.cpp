#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/ui/Component.hpp"
#include "platform/ui/TestHost.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

// A child that keeps a view its parent built and shows it inside its own body, the way a pager
// shows the bars its screen draws over it; its tap action keeps the parent alive.
struct Holder : Component {
    View content;
    std::function<void()> onTap;
    View body() override {
        auto self = shared_from_this();
        return VStack({content, Button("hold", [self, this] { onTap(); }).accessibilityIdentifier("Hold"), Text("caption")});
    }
};

struct Parent : Component {
    State<bool> shown{true};
    State<int> taps{0};
    std::weak_ptr<Component> holder;
    View body() override {
        auto self = std::static_pointer_cast<Parent>(shared_from_this());
        View bars = Button("bar", [self] { self->taps = *self->taps + 1; }).accessibilityIdentifier("Bar");
        if (!*shown) return Text("empty");
        return child<Holder>(
            [this] {
                auto h = std::make_shared<Holder>();
                holder = h;
                return h;
            },
            [bars, self](Holder& h) {
                h.content = bars;
                h.onTap = [self] { self->taps = *self->taps + 1; };
            });
    }
};

// A component and the views it was handed must not keep each other alive once the identity
// leaves the tree or the screen goes away.
TEST(ComponentLifetime, AComponentHoldingItsParentsViewsDiesWithItsIdentity) {
    for (bool closeScreen : {false, true}) {
        SCOPED_TRACE(closeScreen ? "the screen goes away" : "the identity leaves the tree");
        std::weak_ptr<Component> parent, holder;
        NodePtr kept;  // a plain node of the child's body, held past its component
        {
            auto screen = std::make_shared<Parent>();
            parent = screen;
            TestHost t(screen);
            holder = screen->holder;
            ASSERT_FALSE(holder.expired());
            kept = NodePtr(const_cast<Node*>(&t.get(Query::byText("caption"))));
            EXPECT_EQ(kept->owner.lock(), holder.lock()) << "a node finds the component whose body built it";
            t.tap(Query::byId("Bar"));
            t.tap(Query::byId("Hold"));
            EXPECT_EQ(*screen->taps, 2);
            if (!closeScreen) {
                screen->shown = false;
                t.settle();
                EXPECT_TRUE(t.exists(Query::byText("empty")));
                EXPECT_TRUE(holder.expired()) << "the child outlived its identity";
            }
        }
        EXPECT_TRUE(holder.expired());
        EXPECT_TRUE(parent.expired());
        EXPECT_EQ(kept->owner.lock(), nullptr) << "a node kept longer finds no component, and nothing dangles";
    }
}

} // namespace
