// What the device keeps to judge what the server hands it: peer keys as first used, the message
// that first carried each sealed body, and the messages kept out of their chats.
#include <gtest/gtest.h>

#include "tests/core/Storage/StorageTestSupport.hpp"

namespace zuno {
namespace {

using namespace testing_storage;
using Ids = std::vector<std::int64_t>;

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

TEST(MessageSealTable, TheFirstCarrierOfASealIsTheLowestIdInItsConversation) {
    LocalDatabase db(std::nullopt);
    const Bytes seal(32, 0xA1), other(32, 0xB2);
    // A replay arrives before the message it copies (a newest-first backfill).
    db.noteMessageSeal(30, 5, seal);
    db.noteMessageSeal(12, 5, seal);
    db.noteMessageSeal(13, 5, other);
    db.noteMessageSeal(31, 5, seal);
    // The same sealed bytes in another conversation are that conversation's own.
    db.noteMessageSeal(40, 6, seal);

    const struct {
        std::int64_t message;
        Ids siblings;
    } cases[] = {{12, {12, 30, 31}}, {30, {12, 30, 31}}, {13, {13}}, {40, {40}}, {99, {}}};
    for (const auto& c : cases) EXPECT_EQ(db.sealSiblings(c.message), c.siblings) << c.message;

    EXPECT_EQ(db.repeatedSeals(5), (Ids{30, 31}));
    EXPECT_EQ(db.repeatedSeals(6), Ids{});

    // A message keeps the seal it was first noted with.
    db.noteMessageSeal(13, 5, seal);
    EXPECT_EQ(db.sealSiblings(13), Ids{13});

    // Clearing the chat's messages leaves the record: a later replay is still known.
    db.upsertMessage(textMessage(12, 5, 1, "hi"));
    db.deleteMessages(5, 10);
    db.noteMessageSeal(50, 5, seal);
    EXPECT_EQ(db.sealSiblings(50).front(), 12);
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
