#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Storage/DBBodyNotes.hpp"
#include "core/Storage/DBConversation.hpp"
#include "core/Storage/DBConversationMarks.hpp"
#include "core/Storage/DBFriendship.hpp"
#include "core/Storage/DBGroupMember.hpp"
#include "core/Storage/DBKeyNotice.hpp"
#include "core/Storage/DBLeftGroup.hpp"
#include "core/Storage/DBMediaTask.hpp"
#include "core/Storage/DBMessage.hpp"
#include "core/Storage/DBMessageTrust.hpp"
#include "core/Storage/DBObjectRecord.hpp"
#include "core/Storage/DBOutboxMessage.hpp"
#include "core/Storage/DBPeerKey.hpp"
#include "core/Storage/DBSyncState.hpp"
#include "core/Storage/DBUser.hpp"
#include "core/Storage/MessageSearchResult.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

namespace sql {
class Database;
}

// The SQLite read model "local.db". Every operation runs on one serialised connection and blocks
// the caller until done; each write is one transaction, each read one read transaction.
// Failures are sql::DatabaseError.
class LocalDatabase {
public:
    // nullopt: a private in-memory database. A file is created when absent; migrations run here.
    explicit LocalDatabase(const std::optional<std::filesystem::path>& path);
    ~LocalDatabase();
    LocalDatabase(const LocalDatabase&) = delete;
    LocalDatabase& operator=(const LocalDatabase&) = delete;

    // "<data root>/users/<userId>/local.db": one database per account, in a 0700 directory.
    static std::filesystem::path pathForUser(std::int64_t userId);
    // How read-model notifications name this database: its file, or "memory:<n>" for an
    // in-memory one.
    const std::string& name() const { return name_; }

    // Runs body as one transaction: the operations it calls join it, and everything it wrote
    // commits together or, when it throws, not at all. Notifications of those operations are
    // posted only after the commit.
    void transaction(const std::function<void()>& body);
    // The same, except that inside a transaction it joins without a savepoint: when body throws
    // there, it is the enclosing transaction (or savepoint) that must undo what body wrote.
    void transactionJoining(const std::function<void()>& body);
    // Runs fn after the enclosing transaction commits (at once outside a transaction);
    // dropped when it rolls back.
    void afterCommit(std::function<void()> fn);

    // Conversations, messages, users, friendships.
    void upsertConversation(const DBConversation& conversation);
    void upsertUser(const DBUser& user);
    void upsertFriendship(const DBFriendship& friendship);
    void upsertMessage(const DBMessage& message);
    std::vector<DBConversation> conversations(bool includeHidden = false);
    // The visible conversations, each with its newest shown message by seq (none when it has
    // none), read in one transaction. A message is not shown when it was kept out of its chat, its
    // body did not open where this device held the key, another message carried its sealed body
    // first, or it is not the user's (`userId`) in a direct chat whose peer is not known; nor, in
    // the list, when it is the user's and this device neither sealed nor sent it.
    std::vector<std::pair<DBConversation, std::optional<DBMessage>>> conversationsWithLatestMessage(std::int64_t userId);
    // The same for the first `limit` of them in the order a list shows them (pinned first, then
    // by the time of their last message): what a list draws before the rest is read.
    std::vector<std::pair<DBConversation, std::optional<DBMessage>>> firstConversationsWithLatestMessage(std::int64_t limit,
                                                                                                        std::int64_t userId);
    // The newest shown message of one conversation, as above.
    std::optional<DBMessage> latestShownMessage(std::int64_t conversationId, std::int64_t userId);
    // One row by its key, hidden or not; none when there is no such row.
    std::optional<DBConversation> conversation(std::int64_t conversationId);
    std::optional<DBMessage> message(std::int64_t messageId);
    // The newest `limit` messages by seq, oldest first.
    std::vector<DBMessage> messages(std::int64_t conversationId, std::int64_t limit = 200);
    // Removes the old sample conversations 101-109 with their messages and cursors, once per database.
    void purgeLegacyChatFixtures();
    // The server's removal of a conversation: its row goes, unless it is a group the user left.
    void deleteConversation(std::int64_t conversationId);
    // The user's removal of a conversation from this device: its row, messages, cursor, pin and
    // mute. A group the user left stays noted as left.
    void deleteLocalConversation(std::int64_t conversationId);
    void deleteMessage(std::int64_t messageId);
    void deleteLocalMessage(std::int64_t messageId);
    void deleteMessages(std::int64_t conversationId, std::int64_t upToSeq);
    // The conversation's history cleared on this device: its stored messages go, and what the
    // server still holds up to `upToSeq` (or up to the conversation's last message, when that is
    // later) stays hidden. The conversation keeps that point whatever the server's rows say later,
    // and the sync cursor passes it, so no backfill stores those messages again. Answers the point.
    std::int64_t clearConversationHistory(std::int64_t conversationId, std::int64_t upToSeq);

    // Searches; an empty query gives no results without touching the database. A message its chat
    // does not show to the user (`userId`: kept out, unopened where a key was held, a copy of a
    // sealed body, someone else's in a direct chat whose peer is not known) is not found, and a
    // conversation this device held a key for has no preview (the server wrote it).
    std::vector<DBConversation> searchConversations(const std::string& query);
    std::vector<std::pair<DBUser, DBFriendship>> searchContacts(const std::string& query);
    std::vector<MessageSearchResult> searchMessages(const std::string& query, std::int64_t userId);
    // The accepted friendships joined with their users, without a text condition.
    std::int64_t contactCount();

    // Sync cursors, object records, sync states, store versions.
    std::int64_t getSyncCursor(std::int64_t conversationId);
    void updateSyncCursor(std::int64_t conversationId, std::int64_t lastSeq);
    void advanceSyncCursor(std::int64_t conversationId, std::int64_t toSeq);
    void insertObjectRecord(std::int64_t typeID, std::int64_t objectID, const std::string& schemaHash,
                            const Bytes& payload, const Bytes& presentMask, bool deleted);
    void deleteObjectRecord(std::int64_t typeID, std::int64_t objectID);
    std::optional<DBObjectRecord> objectRecord(std::int64_t typeID, std::int64_t objectID);
    void upsertSyncState(std::int64_t domainID, std::int64_t streamID, std::int64_t position, std::int32_t state,
                         std::int32_t errorCode, const std::string& errorMessage);
    std::optional<DBSyncState> syncState(std::int64_t domainID, std::int64_t streamID);
    void upsertLocalStoreVersion(const std::string& storeName, std::int64_t version);
    std::int64_t localStoreVersion(const std::string& storeName);

    // The outbox of outgoing messages not yet acknowledged, oldest first. Inserting a client
    // request id that is there already changes nothing; update and delete say whether a row matched.
    void insertOutboxMessage(const DBOutboxMessage& message);
    bool updateOutboxStatus(const std::string& clientRequestID, const std::string& status);
    bool deleteOutboxMessage(const std::string& clientRequestID);
    std::vector<DBOutboxMessage> outboxMessages();

    // Peer identity keys as this device first used them (one row per peer, replaced whole).
    std::optional<DBPeerKey> peerKey(std::int64_t peerUserId);
    void keepPeerKey(const DBPeerKey& key);
    // Sealed bodies this device opened: which message carried each (a message keeps the seal it
    // was first noted with), and which message carried it first, whatever conversation it came
    // in (one direct-chat key serves every conversation with the same person). Kept when
    // messages are deleted.
    void noteMessageSeal(std::int64_t messageId, std::int64_t conversationId, const Bytes& seal);
    // The sealed body of an edit of a message: the message that carried it first, this one when
    // none did before.
    std::int64_t noteEditSeal(std::int64_t messageId, const Bytes& seal);
    // Whether the message's current body did not open although this device held the
    // conversation's key.
    void noteUnopenedBody(std::int64_t messageId, std::int64_t conversationId, bool unopened);
    // Conversations this device held a key for: it seals there, and a body that does not open
    // there is not sealed.
    void noteSealedConversation(std::int64_t conversationId);
    bool isSealedConversation(std::int64_t conversationId);
    // What this device sent: the bodies it sealed (noted before they leave, once for the whole
    // store), the messages the server acknowledged to its sends with a digest of the body sent,
    // and the edits (a digest of the new text) of its own messages.
    void noteOwnSeal(const Bytes& seal);
    bool isOwnSeal(const Bytes& seal);
    void noteOwnMessage(std::int64_t messageId, std::int64_t conversationId, const Bytes& bodyDigest);
    // A message acknowledged to a send that arrived with another body than the one sent is not
    // this device's: its note goes. True when it went.
    bool dropOwnMessageUnlessBody(std::int64_t messageId, const Bytes& bodyDigest);
    void noteOwnEdit(std::int64_t messageId, const Bytes& digest);
    bool madeEdit(std::int64_t messageId, const Bytes& digest);
    // What was noted of each of these messages, in their order.
    std::vector<DBMessageTrust> messageTrust(const std::vector<std::int64_t>& messageIds);
    // The same of a message arriving now, whose notes may not have landed: its body's seal (none
    // when it did not open) is asked of what was noted before it, `unopened` is taken as given,
    // and an acknowledged send counts as this device's only with the body it sent (when a digest
    // of the arriving body is given).
    DBMessageTrust arrivingMessageTrust(std::int64_t messageId, const Bytes* seal, bool unopened, const Bytes* bodyDigest);
    // What was noted of one message's body wherever it was met: a push, a history page, a send.
    DBBodyNotes bodyNotes(std::int64_t messageId);
    // Records that a message was kept out of its chat; true the first time for that message.
    bool noteKeptOutMessage(std::int64_t messageId, std::int64_t conversationId, std::int64_t senderId,
                            const std::string& reason);

    // Key notices, one per direct chat: kept when its peer's key changed or could not be had,
    // dropped once the person has looked at the chat's safety code. A second notice of a chat
    // keeps the first one, unless it tells of a change where the first told of a key that could
    // not be had. The key's change and its notice are written together by keepChangedPeerKey.
    void keepKeyNotice(const DBKeyNotice& notice);
    void keepChangedPeerKey(const DBPeerKey& key, const DBKeyNotice& notice);
    std::vector<DBKeyNotice> keyNotices();
    // True when the chat had a notice.
    bool dropKeyNotice(std::int64_t conversationId);
    // The direct chats this device sealed for, each with the peer it sealed for first: that peer
    // stays the chat's, whatever a later conversation list says.
    void keepSealedDirectChat(std::int64_t conversationId, std::int64_t peerUserId);
    std::optional<std::int64_t> sealedDirectChatPeer(std::int64_t conversationId);

    // Each group's members as the server last listed them, and whoever it listed before: a new
    // list marks the members it names (in its order) and leaves the others as no longer listed.
    void keepGroupMembers(std::int64_t conversationId, const std::vector<DBGroupMember>& members);
    // Every row, listed or not, by group and then by place in the latest list.
    std::vector<DBGroupMember> groupMembers();
    // The member the latest list named is no longer listed (they left); still known as one.
    void unlistGroupMember(std::int64_t conversationId, std::int64_t userId);
    // What the user set for conversations on this device (see DBConversationMarks, DBLeftGroup).
    // Keeping marks replaces the conversation's row; noting a left group again replaces its row.
    std::vector<DBConversationMarks> conversationMarks();
    void keepConversationMarks(const DBConversationMarks& marks);
    std::vector<DBLeftGroup> leftGroups();
    void noteLeftGroup(const DBLeftGroup& group);
    void forgetLeftGroup(std::int64_t conversationId);

    // Media tasks.
    void upsertMediaTask(const DBMediaTask& task);
    std::vector<DBMediaTask> mediaTasks();

    // The connection itself, for tests and benchmarks that need raw SQL beside the operations.
    sql::Database& connection() { return *db_; }

    // Posts "ZunoCore.LocalReadModelDidChange", naming these rows of this database, once the
    // enclosing transaction commits (dropped if it rolls back).
    void postReadModelChangeAfterCommit(std::vector<std::int64_t> conversationIds, std::vector<std::int64_t> messageIds);

private:
    std::vector<MessageSearchResult> likeSearch(sql::Database& db, const std::string& query, std::int64_t userId);

    std::unique_ptr<sql::Database> db_;
    std::string name_;
};

} // namespace zuno
