/*
 * Fills a LocalDatabase with fixed rows that a test can query. seededDatabase creates the database
 * and hands it to the add helpers, which upsert rows under ids chosen by the caller, so expected
 * results can be named by id. Previews are passed in by hand and not derived from the messages.
 */
#pragma once
// A small read model for the search tests: friends, conversations and messages in Chinese,
// English and mixed text, with LIKE wildcards in some of them.
#include <memory>
#include <optional>
#include <string>

#include "core/Storage/LocalDatabase.hpp"

namespace zuno::search_test {

inline void addFriend(LocalDatabase& db, std::int64_t id, const std::string& nickname, const std::string& remark,
                      std::int32_t status = 1) {
    DBUser user;
    user.userId = id;
    user.nickname = nickname;
    db.upsertUser(user);
    // User 1 owns every friendship, and its id follows from the friend's: friend 2 gets 502.
    db.upsertFriendship(DBFriendship{.friendshipId = 500 + id, .userId = 1, .friendId = id, .remark = remark, .status = status});
}

inline void addConversation(LocalDatabase& db, std::int64_t id, const std::string& title, const std::string& preview,
                            bool hidden = false) {
    // Every message is Alice's (2), the chats' other person.
    db.upsertConversation(DBConversation{.conversationId = id, .convType = 1, .peerUserId = 2, .lastMessagePreview = preview,
                                         .title = title, .isHidden = hidden});
}

inline void addMessage(LocalDatabase& db, std::int64_t id, std::int64_t conversationID, const std::string& text,
                       bool recalled = false) {
    DBMessage m;
    m.messageId = id;
    m.conversationId = conversationID;
    m.senderId = 2;
    // Ascending ids also give ascending seq within a conversation, as with 100, 103 and 104 in
    // conversation 10.
    m.seq = id;
    m.msgType = 1;
    m.recalled = recalled;
    m.decodedText = text;
    db.upsertMessage(m);
}

inline std::shared_ptr<LocalDatabase> seededDatabase() {
    auto db = std::make_shared<LocalDatabase>(std::nullopt);
    addFriend(*db, 2, "Alice", "同事A");
    addFriend(*db, 3, "张伟", "");
    addFriend(*db, 4, "50%_off", "");
    addFriend(*db, 5, "Tom", "");
    addFriend(*db, 6, "Bob", "", 0);  // a request, not a friend
    addConversation(*db, 10, "项目讨论组", "明天开会");
    addConversation(*db, 11, "Alice", "hello world from alice");
    // Shares 项目 with the title of conversation 10, so only the hidden flag separates the two for
    // that word.
    addConversation(*db, 12, "秘密项目", "hidden", true);
    addMessage(*db, 100, 10, "我们明天下午三点开会");
    addMessage(*db, 101, 11, "hello world from alice");
    // Keeps its text although recalled, and shares "hello" with message 101.
    addMessage(*db, 102, 11, "hello again", true);
    addMessage(*db, 103, 10, "折扣 100% 真的");
    addMessage(*db, 104, 10, "中英mixed文本");
    return db;
}

} // namespace zuno::search_test
