/*
 * Tests that a dispatcher passes each push to its observers in the order they registered, and that
 * pushes compare by kind as well as content. An observer may register another during a dispatch;
 * the newcomer is first called by the next one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Network/ServerPushDispatcher.hpp"

using namespace zuno;

TEST(ServerPushDispatcher, FansOutInRegistrationOrderAndSnapshotsTheHandlers) {
    ServerPushDispatcher dispatcher;
    std::vector<std::string> calls;
    dispatcher.dispatch(ServerPush::schemaChanged("ignored"));  // no handlers: nothing happens

    const ServerPush push = ServerPush::create(CreateBlock{7, 20, {}, {1, 2}});
    auto recorder = [&](const char* name) {
        return [&calls, &push, name](const ServerPush& p) {
            EXPECT_EQ(p, push);
            calls.push_back(name);
        };
    };
    // Keeps handler B from adding another late observer on the second dispatch, which would change
    // the expected calls of any later one.
    bool registeredLate = false;
    dispatcher.observe(recorder("A"));
    dispatcher.observe([&](const ServerPush& p) {
        calls.push_back("B");
        if (!registeredLate) {
            registeredLate = true;
            dispatcher.observe(recorder("late"));
        }
        // Checked after the registration, so the push must stay intact when the handler list
        // changes mid-dispatch.
        EXPECT_EQ(p, push);
    });
    dispatcher.observe(recorder("A"));  // a second registration is a second call

    dispatcher.dispatch(push);
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "A"}));
    calls.clear();
    dispatcher.dispatch(push);
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "A", "late"}));
}

TEST(ServerPush, EqualityGoesByCaseAndValue) {
    EXPECT_EQ(ServerPush::schemaChanged("h"), ServerPush::schemaChanged("h"));
    EXPECT_NE(ServerPush::schemaChanged("h"), ServerPush::schemaChanged("H"));
    EXPECT_NE(ServerPush::create(CreateBlock{1, 20, {}, {}}), ServerPush::create(CreateBlock{1, 21, {}, {}}));
    // Id and type are the same on both sides, so only the kind of push sets them apart.
    EXPECT_NE(ServerPush::create(CreateBlock{1, 20, {}, {}}), ServerPush::update(UpdateBlock{1, 20, {}, {}, {}}));
}
