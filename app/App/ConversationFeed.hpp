#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "app/Conversation/ChatMessage.hpp"
#include "app/Conversation/ChatParticipant.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "app/Conversation/Store/ReadModelDelta.hpp"
#include "core/Storage/ArrivedMessage.hpp"
#include "core/Storage/DBMessageTrust.hpp"

namespace zuno {

class ConversationStore;
class LocalDatabase;
struct ConvSummary;
struct DBConversation;
struct DBMessage;
struct FriendSummary;

// How the session turns the local read model and the server's lists into the conversation
// store's records.
struct ConversationFeed {
    ConversationFeed() = delete;

    // One stored conversation and its latest shown message as a row. In a conversation this
    // device holds a key for (`sealed`), the server's preview is not shown.
    static ConversationSummary conversationSummary(const DBConversation& row, const std::optional<DBMessage>& latestMessage,
                                                   std::int64_t currentUserID, bool sealed = false);
    // One stored message, with what this device noted of it (nothing noted: a message labelled as
    // the user's reads as sent from elsewhere); media are not decoded here, a row shows its
    // display text.
    static ChatMessage chatMessage(const DBMessage& row, std::int64_t currentUserID, const DBMessageTrust& trust = {});
    // What a full reload hands over: the summary of every visible conversation, and the newest
    // 200 messages of each covered conversation (those whose messages the store holds).
    struct Snapshot {
        std::vector<ConversationSummary> conversations;
        std::vector<ChatMessage> messages;
        std::vector<std::int64_t> covered;
    };
    // Purges the legacy samples, then reads; touches no store, so it may run off the main thread.
    // Throws the database's errors.
    static Snapshot read(LocalDatabase& database, std::int64_t currentUserID, std::vector<std::int64_t> covered);
    // The first `count` visible conversations in list order, as rows: what the list shows after a
    // restart before the rest is read. Purges the legacy samples first; throws the database's errors.
    static std::vector<ConversationSummary> firstConversations(LocalDatabase& database, std::int64_t currentUserID,
                                                               std::int64_t count);
    // Hands a snapshot to the store; answers how many conversations and messages it handed over.
    static std::pair<std::size_t, std::size_t> install(Snapshot snapshot, ConversationStore& store);
    // Both at once, on the calling thread: every visible conversation, and the newest messages of
    // the chats the store holds. Throws the database's errors without touching the store.
    static std::pair<std::size_t, std::size_t> reload(LocalDatabase& database, ConversationStore& store,
                                                      std::int64_t currentUserID);
    // The rows one change names, read again, as the store's records: a touched message brings its
    // conversation's summary along; a row no longer stored (or a hidden conversation) is gone, and
    // so is a message whose sealed body another message carried first (a replay) or that carries
    // a body this device sealed under another name than the user's (a reflection).
    // `heldConversationOf` names the conversation of a message the store holds, for a message
    // that is gone. Throws the database's errors.
    static ReadModelDelta delta(LocalDatabase& database, const std::vector<std::int64_t>& conversationIDs,
                                const std::vector<std::int64_t>& messageIDs,
                                const std::function<std::optional<std::int64_t>(std::int64_t)>& heldConversationOf,
                                std::int64_t currentUserID);
    // Pushed messages as they arrived, before the database keeps them, judged as `delta` judges
    // the stored rows: each shown, or gone when it stays out.
    static ReadModelDelta arrivedDelta(LocalDatabase& database, const std::vector<ArrivedMessage>& arrived,
                                       std::int64_t currentUserID);
    // The newest 200 stored messages of a chat, as the store's records, replays and reflections
    // left out.
    static std::vector<ChatMessage> storedMessages(LocalDatabase& database, std::int64_t conversationID,
                                                   std::int64_t currentUserID);

    // A friend of the server's list as a direct chat's participant.
    static ChatParticipant participant(const FriendSummary& friendSummary, const std::string& authBaseURL);
    // One conversation of the server's list; `latestMessage` is its newest shown stored message.
    static ConversationSummary serverSummary(const ConvSummary& conversation,
                                             const std::map<std::int64_t, ChatParticipant>& participants,
                                             const std::optional<DBMessage>& latestMessage, std::int64_t currentUserID,
                                             bool sealed = false);
};

} // namespace zuno
