// What the device keeps to judge what the server hands it: peer keys as first used, the message
// that first carried each sealed body, what it sent itself, the bodies that did not open, and the
// messages kept out of their chats.
#include <gtest/gtest.h>

#include <functional>

#include "tests/core/Storage/StorageTestSupport.hpp"

namespace zuno {
namespace {

using namespace testing_storage;

TEST(PeerKeyTable, OneRowPerPeerReplacedWhole) {
    LocalDatabase db(std::nullopt);
    EXPECT_FALSE(db.peerKey(7));
    const DBPeerKey first{.peerUserId = 7, .publicKey = Bytes(32, 1), .firstSeenAtMs = 100, .changedAtMs = 0};
    db.keepPeerKey(first);
    db.keepPeerKey(DBPeerKey{.peerUserId = 8, .publicKey = Bytes(32, 2), .firstSeenAtMs = 110});
    EXPECT_EQ(db.peerKey(7), first);

    const DBPeerKey changed{.peerUserId = 7, .publicKey = Bytes(32, 3), .firstSeenAtMs = 100, .changedAtMs = 250};
    db.keepPeerKey(changed);
    EXPECT_EQ(db.peerKey(7), changed);
    EXPECT_EQ(db.peerKey(8)->publicKey, Bytes(32, 2)) << "another peer's key is untouched";
    EXPECT_EQ(scalarInt(db.connection(), "SELECT COUNT(*) FROM peer_keys"), 2);
}

// The first message noted with a sealed body carries it; every later one, whatever its id and
// whatever conversation it came in, is that message again. An edit's body counts like a message's.
TEST(MessageSealTable, TheFirstNotedCarrierOfASealStaysTheFirst) {
    LocalDatabase db(std::nullopt);
    const Bytes seal(32, 0xA1), other(32, 0xB2), edit(32, 0xC3);
    db.noteMessageSeal(30, 5, seal);
    db.noteMessageSeal(12, 5, seal); // a lower id met later
    db.noteMessageSeal(13, 5, other);
    db.noteMessageSeal(31, 5, seal);
    // The same sealed bytes in another conversation (one key serves every direct chat with the
    // same person) are the first message again.
    db.noteMessageSeal(40, 6, seal);
    // A message keeps the seal it was first noted with.
    db.noteMessageSeal(13, 5, seal);
    // An edit of 13 brings a body of its own; of 14, the body 13's edit carried; of 15, 30's.
    EXPECT_EQ(db.noteEditSeal(13, edit), 13);
    EXPECT_EQ(db.noteEditSeal(13, edit), 13) << "the same edit again";
    EXPECT_EQ(db.noteEditSeal(14, edit), 13);
    EXPECT_EQ(db.noteEditSeal(15, seal), 30);
    db.noteMessageSeal(16, 5, edit); // a new message with an edit's body

    const struct {
        std::int64_t message;
        bool repeated;
    } cases[] = {{30, false}, {12, true}, {31, true}, {13, false}, {40, true}, {16, true}, {99, false}};
    const std::vector<std::int64_t> ids = {30, 12, 31, 13, 40, 16, 99};
    const auto trust = db.messageTrust(ids);
    ASSERT_EQ(trust.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(trust[i].messageId, cases[i].message);
        EXPECT_EQ(trust[i].repeated, cases[i].repeated) << cases[i].message;
    }

    // Clearing the chat's messages leaves the record: a later replay is still known.
    db.upsertMessage(textMessage(30, 5, 1, "hi"));
    db.deleteMessages(5, 10);
    db.noteMessageSeal(50, 5, seal);
    EXPECT_TRUE(db.messageTrust({50}).front().repeated);
}

// What this device sent is told apart from what it met: the bodies it sealed, the messages the
// server acknowledged to it, its own edits; and a body that did not open where it held a key.
TEST(OwnBodyTables, TellWhatThisDeviceSentAndWhatDidNotOpen) {
    LocalDatabase db(std::nullopt);
    const Bytes mine(32, 0x01), theirs(32, 0x02);
    db.noteOwnSeal(mine);
    EXPECT_TRUE(db.isOwnSeal(mine));
    EXPECT_FALSE(db.isOwnSeal(theirs));
    db.noteMessageSeal(20, 5, mine);   // the server's copy of the sealed send
    db.noteMessageSeal(21, 5, theirs);
    db.noteMessageSeal(25, 6, mine);   // a copy of it in another conversation with the same person
    db.noteOwnMessage(22, 5, Bytes(32, 0x0A)); // an open send, acknowledged
    db.noteUnopenedBody(23, 5, true);  // words that did not open
    db.noteUnopenedBody(24, 5, true);
    db.noteUnopenedBody(24, 5, false); // an edit brought a sealed body

    using T = DBMessageTrust;
    EXPECT_EQ(db.messageTrust({20, 21, 22, 23, 24, 25}),
              (std::vector<T>{{.messageId = 20, .sealedHere = true}, {.messageId = 21}, {.messageId = 22, .sentHere = true},
                              {.messageId = 23, .unopened = true}, {.messageId = 24},
                              {.messageId = 25, .sealedHere = true, .repeated = true}}));
    // A send's acknowledgement holds only for the body sent: one arriving with another loses it.
    EXPECT_FALSE(db.dropOwnMessageUnlessBody(22, Bytes(32, 0x0A)));
    EXPECT_TRUE(db.messageTrust({22}).front().sentHere);
    EXPECT_TRUE(db.dropOwnMessageUnlessBody(22, Bytes(32, 0x0B)));
    EXPECT_FALSE(db.messageTrust({22}).front().sentHere);
    EXPECT_TRUE(db.messageTrust({}).empty());

    const Bytes digest(32, 0x07);
    EXPECT_FALSE(db.madeEdit(20, digest));
    db.noteOwnEdit(20, digest);
    EXPECT_TRUE(db.madeEdit(20, digest));
    EXPECT_FALSE(db.madeEdit(21, digest)) << "an edit is its message's";

    EXPECT_FALSE(db.isSealedConversation(5));
    db.noteSealedConversation(5);
    db.noteSealedConversation(5);
    EXPECT_TRUE(db.isSealedConversation(5));
    EXPECT_FALSE(db.isSealedConversation(6));
}

DBConversation directChat(std::int64_t id, std::int64_t peer, std::string preview = {}) {
    DBConversation c;
    c.conversationId = id;
    c.convType = 1;
    c.peerUserId = peer;
    c.title = "Bob";
    c.lastMessagePreview = std::move(preview);
    return c;
}

// A message its chat does not show speaks for it nowhere: not as the list's preview, not in search;
// one of the user's that this device neither sealed nor sent is found but does not speak for the
// chat in the list.
TEST(ShownMessages, WhatAChatDoesNotShowIsNeitherItsPreviewNorFound) {
    constexpr std::int64_t me = 7, peer = 8;
    const Bytes seal(32, 1);
    const struct {
        const char* name;
        std::int64_t sender; // of message 3
        std::function<void(LocalDatabase&)> newest; // notes of message 3 of conversation 5, after 1 and 2
        bool inPreview;
        bool found;
    } cases[] = {
        {"an ordinary message", peer, [](LocalDatabase&) {}, true, true},
        {"kept out", peer, [](LocalDatabase& db) { db.noteKeptOutMessage(3, 5, peer, "outsider"); }, false, false},
        {"did not open where a key was held", peer, [](LocalDatabase& db) { db.noteUnopenedBody(3, 5, true); }, false, false},
        {"a copy of a sealed body met first under 2", peer,
         [&](LocalDatabase& db) {
             db.noteMessageSeal(2, 5, seal);
             db.noteMessageSeal(3, 5, seal);
         },
         false, false},
        {"the first of two carriers", peer, [&](LocalDatabase& db) { db.noteMessageSeal(3, 5, seal); }, true, true},
        {"the user's, sent from elsewhere", me, [](LocalDatabase&) {}, false, true},
        {"the user's, sent from here", me, [](LocalDatabase& db) { db.noteOwnMessage(3, 5, Bytes(32, 3)); }, true, true},
        {"the user's, sealed here", me,
         [&](LocalDatabase& db) {
             db.noteOwnSeal(seal);
             db.noteMessageSeal(3, 5, seal);
         },
         true, true},
    };
    for (const auto& c : cases) {
        LocalDatabase db(std::nullopt);
        db.upsertConversation(directChat(5, peer));
        for (std::int64_t id : {1, 2, 3}) {
            auto m = textMessage(id, 5, id, "text number " + std::to_string(id));
            m.senderId = id == 3 ? c.sender : peer;
            db.upsertMessage(m);
        }
        c.newest(db);
        const std::int64_t expected = c.inPreview ? 3 : 2;
        EXPECT_EQ(db.latestShownMessage(5, me)->messageId, expected) << c.name;
        EXPECT_EQ(db.conversationsWithLatestMessage(me).front().second->messageId, expected) << c.name;
        EXPECT_EQ(db.firstConversationsWithLatestMessage(1, me).front().second->messageId, expected) << c.name;
        // Both ways of searching: the full-text index and the scan of short queries.
        EXPECT_EQ(db.searchMessages("number 3", me).size(), c.found ? 1u : 0u) << c.name;
        EXPECT_EQ(db.searchMessages("3", me).size(), c.found ? 1u : 0u) << c.name;
        EXPECT_EQ(db.searchMessages("number", me).size(), c.found ? 3u : 2u) << c.name;
    }

    // A direct chat whose peer is not known speaks only with the user's own messages, and only
    // they are found.
    LocalDatabase db(std::nullopt);
    db.upsertConversation(directChat(6, 0));
    auto own = textMessage(1, 6, 1, "mine");
    own.senderId = me;
    auto other = textMessage(2, 6, 2, "whose?");
    other.senderId = peer;
    db.upsertMessage(own);
    db.upsertMessage(other);
    db.noteOwnMessage(1, 6, Bytes(32, 1));
    EXPECT_EQ(db.latestShownMessage(6, me)->messageId, 1);
    EXPECT_TRUE(db.searchMessages("whose", me).empty());
    EXPECT_EQ(db.searchMessages("mine", me).size(), 1u);
    db.upsertConversation(directChat(6, peer));
    EXPECT_EQ(db.latestShownMessage(6, me)->messageId, 2);
    EXPECT_EQ(db.searchMessages("whose", me).size(), 1u);

    // The server's preview of a chat this device holds a key for is not given as the chat's.
    db.upsertConversation(directChat(6, peer, "伪造的预览"));
    EXPECT_EQ(db.searchConversations("Bob").front().lastMessagePreview, "伪造的预览");
    db.noteSealedConversation(6);
    EXPECT_EQ(db.searchConversations("Bob").front().lastMessagePreview, "");
}

// The user's own message can be kept from its push before the answer to its send notes it as sent
// here: it was read as not sent here, so the note has it and its chat's preview read again.
TEST(ShownMessages, AnOwnMessageNotedAfterItWasKeptIsReadAgain) {
    constexpr std::int64_t me = 7, peer = 8;
    LocalDatabase db(std::nullopt);
    db.upsertConversation(directChat(6, peer));
    auto own = textMessage(1, 6, 1, "mine");
    own.senderId = me;
    db.upsertMessage(own);
    EXPECT_FALSE(db.latestShownMessage(6, me)) << "not sent here, as far as the database knows";

    ReadModelChangeCounter changes;
    db.noteOwnMessage(2, 6, Bytes(32, 2));
    EXPECT_EQ(changes.count(), 0) << "a message not kept yet is read when it is";
    db.noteOwnMessage(1, 6, Bytes(32, 1));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(db.latestShownMessage(6, me)->messageId, 1);
    db.noteOwnMessage(1, 6, Bytes(32, 1));
    EXPECT_EQ(changes.count(), 1) << "noted before: nothing to read again";
}

TEST(KeptOutTable, AMessageIsRecordedOnce) {
    LocalDatabase db(std::nullopt);
    EXPECT_TRUE(db.noteKeptOutMessage(30, 5, 99, "outsider"));
    EXPECT_FALSE(db.noteKeptOutMessage(30, 5, 99, "outsider"));
    EXPECT_FALSE(db.noteKeptOutMessage(30, 5, 99, "replay"));
    EXPECT_TRUE(db.noteKeptOutMessage(31, 5, 7, "replay"));
}

} // namespace
} // namespace zuno
