// What the device keeps of its own judgement beside the trust tables: the key notices a chat shows
// until its safety code was looked at, the peer each sealed direct chat was first sealed for, and
// every member the server has listed for each group.
#include <gtest/gtest.h>

#include "tests/core/Storage/StorageTestSupport.hpp"

namespace zuno {
namespace {

using namespace testing_storage;

TEST(KeyNoticeTable, OneNoticePerChatKeepsItsFirstTimeUntilDropped) {
    LocalDatabase db(std::nullopt);
    db.keepKeyNotice(DBKeyNotice{.conversationId = 5, .peerUserId = 9, .noticedAtMs = 100});
    db.keepKeyNotice(DBKeyNotice{.conversationId = 5, .peerUserId = 9, .noticedAtMs = 200});
    db.keepChangedPeerKey(DBPeerKey{.peerUserId = 8, .publicKey = Bytes(32, 8), .firstSeenAtMs = 10, .changedAtMs = 150},
                          DBKeyNotice{.conversationId = 4, .peerUserId = 8, .noticedAtMs = 150});
    EXPECT_EQ(db.keyNotices(), (std::vector<DBKeyNotice>{{4, 8, 150}, {5, 9, 100}}));
    EXPECT_EQ(db.peerKey(8)->changedAtMs, 150);

    EXPECT_TRUE(db.dropKeyNotice(5));
    EXPECT_FALSE(db.dropKeyNotice(5));
    EXPECT_EQ(db.keyNotices(), (std::vector<DBKeyNotice>{{4, 8, 150}}));
}

// A key that could not be had is told as such; a change told later tells more and takes its place,
// and nothing takes the place of a change.
TEST(KeyNoticeTable, AChangeOutweighsAKeyThatCouldNotBeHad) {
    LocalDatabase db(std::nullopt);
    const auto notice = [](std::int64_t chat, std::int64_t at, bool unconfirmed) {
        return DBKeyNotice{.conversationId = chat, .peerUserId = 9, .noticedAtMs = at, .unconfirmed = unconfirmed};
    };
    db.keepKeyNotice(notice(5, 100, true));
    db.keepKeyNotice(notice(5, 150, true));
    db.keepKeyNotice(notice(6, 100, false));
    db.keepKeyNotice(notice(6, 150, true));
    EXPECT_EQ(db.keyNotices(), (std::vector<DBKeyNotice>{notice(5, 100, true), notice(6, 100, false)}));
    db.keepKeyNotice(notice(5, 200, false));
    EXPECT_EQ(db.keyNotices(), (std::vector<DBKeyNotice>{notice(5, 200, false), notice(6, 100, false)}));
}

TEST(SealedDirectChatTable, AChatKeepsThePeerItWasFirstSealedFor) {
    LocalDatabase db(std::nullopt);
    EXPECT_EQ(db.sealedDirectChatPeer(5), std::nullopt);
    db.keepSealedDirectChat(5, 9);
    db.keepSealedDirectChat(5, 10);
    EXPECT_EQ(db.sealedDirectChatPeer(5), 9);
    // Removing the conversation from the read model does not forget it.
    db.deleteLocalConversation(5);
    EXPECT_EQ(db.sealedDirectChatPeer(5), 9);
}

TEST(GroupMemberTable, TheLatestListIsListedInItsOrderAndEveryoneEverListedStays) {
    LocalDatabase db(std::nullopt);
    const auto member = [](std::int64_t group, std::int64_t user, const char* name, bool owner = false) {
        return DBGroupMember{.conversationId = group, .userId = user, .isOwner = owner, .nickname = name, .avatarURL = ""};
    };
    db.keepGroupMembers(7, {member(7, 1, "Alice", true), member(7, 2, "Bob"), member(7, 3, "Carol")});
    db.keepGroupMembers(8, {member(8, 1, "Alice")});
    // Carol leaves, Dave joins, Bob is listed first and is the owner now.
    db.keepGroupMembers(7, {member(7, 2, "Bob", true), member(7, 1, "Alice"), member(7, 4, "Dave")});

    const auto row = [](std::int64_t group, std::int64_t user, std::int64_t position, bool listed, bool owner,
                        const char* name) {
        return DBGroupMember{group, user, position, listed, owner, name, ""};
    };
    EXPECT_EQ(db.groupMembers(), (std::vector<DBGroupMember>{row(7, 2, 0, true, true, "Bob"), row(7, 1, 1, true, false, "Alice"),
                                                              row(7, 4, 2, true, false, "Dave"), row(7, 3, 2, false, false, "Carol"),
                                                              row(8, 1, 0, true, false, "Alice")}));
    // An empty list leaves no one listed and forgets no one.
    db.keepGroupMembers(8, {});
    EXPECT_EQ(db.groupMembers().back(), row(8, 1, 0, false, false, "Alice"));
}

} // namespace
} // namespace zuno
