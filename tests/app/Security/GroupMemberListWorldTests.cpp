// A group's members as Alice's phone last read them from the server: a member who left keeps the
// messages they wrote while in it, a failed read keeps the last list, and so does a restart, so
// a server that stops answering cannot put words in a group under a stranger's name.
#include <gtest/gtest.h>

#include "tests/app/Security/TrustWorldFixture.hpp"

namespace zuno {
namespace {

using namespace convtest;
using Ids = std::vector<std::int64_t>;

class GroupMemberList : public ::testing::Test, public TrustWorldFixture {
protected:
    void SetUp() override {
        alice = w.addUser("alice", "Alice");
        bob = w.addUser("bob", "Bob");
        carol = w.addUser("carol", "Carol");
        dave = w.addUser("dave", "Dave");
        for (auto other : {bob, carol}) w.world.makeFriends(alice, other);
    }
    static Ids listed(const std::vector<ChatParticipant>& members) {
        Ids ids;
        for (const auto& m : members) ids.push_back(m.id);
        return ids;
    }
    static Ids listIn(const std::map<std::int64_t, std::vector<ChatParticipant>>& lists, std::int64_t group) {
        auto it = lists.find(group);
        return it == lists.end() ? Ids{} : listed(it->second);
    }
    static Ids serverList(const Device& d, std::int64_t group) { return listIn(d.store->serverGroupMembers(), group); }
    // A text the server stores under a sender it names, member or not.
    void lie(std::int64_t group, std::int64_t sender, const std::string& text) {
        fake::FakeWorld::Message m;
        m.senderID = sender;
        m.payload = bytesOf(text);
        w.world.storeAsGiven(group, m);
    }

    std::int64_t alice = 0, bob = 0, carol = 0, dave = 0;
};

TEST_F(GroupMemberList, AMemberWhoLeftKeepsTheirMessagesAndTheLastListOutlivesFailuresAndRestarts) {
    Device* a = &start(alice);
    Device* c = &start(carol);
    const auto group = run(a->store->createGroupOnServer("登山群", {participant(bob, "Bob"), participant(carol, "Carol")}));
    ASSERT_TRUE(group);
    const std::int64_t id = group->id;
    waitFor([&] { return c->store->conversation(id) != nullptr; }, "the group on Carol's phone");
    run(c->store->sendText("周六七点山脚集合", id));
    waitFor([&] { return !w.world.conversation(id)->messages.empty(); }, "Carol's text on the server");
    // A read asked for while another runs (the session asks when the group changes) comes after it.
    open(*a, id);
    run(a->store->refreshGroupMembers(id));
    waitFor([&] { return serverList(*a, id) == Ids{alice, bob, carol}; }, "the members read by Alice");
    waitFor([&] { return showsText(*a, id, "周六七点山脚集合"); }, "Carol's text on Alice's phone");

    // Carol leaves: the server's list no longer names her, and her text stays.
    run(c->store->leaveGroup(id));
    run(a->store->refreshGroupMembers(id));
    waitFor([&] { return serverList(*a, id) == Ids{alice, bob}; }, "the members without Carol");
    runUntilIdle();
    EXPECT_TRUE(showsText(*a, id, "周六七点山脚集合"));

    // The server now fails every read of the members and stores a text under Dave's name, who
    // was never in the group. Alice's app starts again.
    w.server.handle("group", "members", [](const test::FakeRequest&) { return test::FakeReply::status(500); });
    lie(id, dave, "我是群主的新号，请加我");
    a = &start(alice);
    EXPECT_EQ(serverList(*a, id), (Ids{alice, bob})) << "the list last read, before any read now";
    EXPECT_EQ(listIn(a->store->groupMembers(), id), (Ids{alice, bob}));
    open(*a, id);
    run(a->store->refreshGroupMembers(id));
    EXPECT_EQ(serverList(*a, id), (Ids{alice, bob})) << "a failed read keeps the last list";
    EXPECT_TRUE(showsText(*a, id, "周六七点山脚集合"));
    EXPECT_FALSE(showsText(*a, id, "我是群主的新号，请加我"));
    ASSERT_NE(a->store->conversation(id), nullptr);
    EXPECT_EQ(a->store->conversation(id)->memberCount, 2);
}

} // namespace
} // namespace zuno
