// What the user set for conversations on this device and no server row carries: pins and mutes,
// and the groups they left, whose rows the server's removal does not take.
#include <gtest/gtest.h>

#include "tests/core/Storage/StorageTestSupport.hpp"

namespace zuno {
namespace {

using namespace testing_storage;

DBConversation group(std::int64_t id) {
    DBConversation c;
    c.conversationId = id;
    c.convType = 2;
    c.groupId = id;
    c.title = "group " + std::to_string(id);
    return c;
}

TEST(ConversationMarksTable, OneRowPerConversationReplacedWhole) {
    LocalDatabase db(std::nullopt);
    EXPECT_TRUE(db.conversationMarks().empty());
    db.keepConversationMarks({.conversationId = 9, .isPinned = true, .isMuted = false});
    db.keepConversationMarks({.conversationId = 4, .isPinned = false, .isMuted = true});
    db.keepConversationMarks({.conversationId = 9, .isPinned = false, .isMuted = true, .madeAtMs = 1'700'000'000'123});
    EXPECT_EQ(db.conversationMarks(), (std::vector<DBConversationMarks>{{4, false, true, 0}, {9, false, true, 1'700'000'000'123}}));
    // A server row written over the conversation leaves the marks as they are.
    auto row = group(9);
    row.isPinned = true;
    db.upsertConversation(row);
    EXPECT_EQ(db.conversationMarks().back(), (DBConversationMarks{9, false, true, 1'700'000'000'123}));
}

TEST(LeftGroupsTable, TheServersRemovalSparesALeftGroupAndTheUsersRemovalTakesEverything) {
    LocalDatabase db(std::nullopt);
    for (std::int64_t id : {1, 2}) {
        db.upsertConversation(group(id));
        db.upsertMessage(textMessage(id * 10, id, 1, "hello " + std::to_string(id)));
    }
    db.noteLeftGroup({.conversationId = 1, .leftAtMs = 5, .memberCount = 3});
    db.noteLeftGroup({.conversationId = 1, .leftAtMs = 6, .memberCount = 2});
    EXPECT_EQ(db.leftGroups(), (std::vector<DBLeftGroup>{{1, 6, 2}}));

    // The server's removal of both: the group left keeps its row and history, the other goes.
    db.deleteConversation(1);
    db.deleteConversation(2);
    ASSERT_EQ(db.conversations().size(), 1u);
    EXPECT_EQ(db.conversations()[0].title, "group 1");
    EXPECT_EQ(db.messages(1).size(), 1u);

    // Forgotten (the server would not let the user go), it goes with the next removal.
    db.forgetLeftGroup(1);
    EXPECT_TRUE(db.leftGroups().empty());
    db.deleteConversation(1);
    EXPECT_TRUE(db.conversations().empty());

    // The user's own removal takes the row, its messages, its pin and mute; left, it stays left.
    db.upsertConversation(group(3));
    db.noteLeftGroup({.conversationId = 3, .leftAtMs = 7, .memberCount = 1});
    db.keepConversationMarks({.conversationId = 3, .isPinned = true, .isMuted = true});
    db.deleteLocalConversation(3);
    EXPECT_TRUE(db.conversations(true).empty());
    EXPECT_TRUE(db.conversationMarks().empty());
    EXPECT_EQ(db.leftGroups(), (std::vector<DBLeftGroup>{{3, 7, 1}}));
}

} // namespace
} // namespace zuno
