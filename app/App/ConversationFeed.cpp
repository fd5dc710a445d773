/*
 * Turns stored rows and the server's list entries into the records the conversation store holds. A
 * full reload runs in two steps: `read` gathers a snapshot from the database alone, then `install`
 * moves it into the store. Smaller changes travel as a delta, built either from rows read again by
 * id or from pushed rows handed in with their trust notes. Stored, changed and pushed messages
 * pass through the same filter, so a replay or reflection is judged alike on each path. Nothing is
 * kept here between calls.
 */
#include "app/App/ConversationFeed.hpp"

#include <algorithm>

#include "app/App/ContactsRules.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/MessagePayloadConversion.hpp"
#include "app/Conversation/MessageTrust.hpp"
#include "core/Messaging/MessageDisplayText.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

namespace {

// The platform's distant past: 1 January of year 1.
constexpr double distantPastSeconds = -62'135'596'800.0;

// A media or location body kept open in the database (no session key sealed it).
bool isOpenMedia(const DBMessage& m) { return !m.recalled && m.msgType != 1 && m.nonce.empty(); }

// The text of a stored message, and whether its body could not be read.
std::pair<std::string, bool> shownText(const DBMessage& m) {
    // The payload is applied to a throwaway record just to obtain its preview text and unreadable
    // flag. Recalled rows never enter this branch, because isOpenMedia turns them down, so a
    // recalled picture gets the recall wording below.
    if (isOpenMedia(m)) {
        ChatMessage row{.id = m.messageId, .conversationID = m.conversationId, .text = ""};
        applyMessagePayload(row, m.payload, m.msgType);
        return {row.previewText(), row.unreadable};
    }
    // Recall is settled before the body is tried: a recalled row whose body cannot be read is
    // still reported as readable, since its text no longer depends on that body.
    if (m.recalled) return {MessageDisplayText::displayText(m.decodedText, m.payload, m.msgType, m.nonce, true), false};
    if (auto readable = MessageDisplayText::readableText(m.decodedText, m.payload, m.msgType, m.nonce))
        return {std::move(*readable), false};
    return {MessageDisplayText::encryptedPlaceholder(), true};
}

std::string displayText(const DBMessage& m) { return shownText(m).first; }

// The server's preview is the server's own words: in a chat sealed between its people it can
// only be made up, so there the newest shown message alone speaks.
std::string previewOf(const std::string& summaryPreview, const std::optional<DBMessage>& latest, std::int64_t currentUserID,
                      bool sealed) {
    // For a sealed chat an empty string replaces the server's preview, leaving the newest message
    // as the only source. Without a message the text is absent and the sender is 0, so an empty
    // sealed chat passes on no words from anyone.
    return MessageDisplayText::conversationPreview(sealed ? std::string() : summaryPreview,
                                                   latest ? std::optional(displayText(*latest)) : std::nullopt,
                                                   latest ? latest->senderId : 0, currentUserID);
}

// A stored message the chat shows, with what this device noted of it, or none when it stays out:
// a copy of a sealed body another message carried first, or of one this device sealed under
// another name than the user's. Each kept out is recorded once.
std::optional<ChatMessage> shownMessage(LocalDatabase& database, const DBMessage& row, const DBMessageTrust& trust,
                                        std::int64_t currentUserID) {
    std::optional<messageTrust::Reason> out;
    // The order decides which reason is recorded: a row that is both repeated and sealed here
    // under another sender counts as a replay.
    if (trust.repeated) out = messageTrust::Reason::replay;
    else if (trust.sealedHere && row.senderId != currentUserID) out = messageTrust::Reason::reflected;
    if (!out) return ConversationFeed::chatMessage(row, currentUserID, trust);
    messageTrust::noteKeptOut(&database, nullptr, row.messageId, row.conversationId, row.senderId, *out);
    return std::nullopt;
}

bool sealedConversation(LocalDatabase& database, std::int64_t conversationID) {
    try {
        return database.isSealedConversation(conversationID);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

ConversationSummary ConversationFeed::conversationSummary(const DBConversation& row, const std::optional<DBMessage>& latestMessage,
                                                          std::int64_t currentUserID, bool sealed) {
    // Only convType 2 makes a group; any other value is treated as a direct chat.
    const bool group = row.convType == 2;
    // The peer is carried: a direct chat is found by its peer, never by its title.
    const std::int64_t peer = group ? 0 : std::max<std::int64_t>(row.peerUserId, 0);
    // The fallbacks keep a sparse row presentable. An empty title becomes the generic one, and a
    // time of 0 or less becomes the distant past, earlier than any real message. A direct chat
    // with peer 42 gets the key "direct:42", while a peer of 0 or below was clamped to 0 and gets
    // "direct:default".
    return ConversationSummary{
        .id = row.conversationId,
        .kind = group ? ConversationKind::group : ConversationKind::direct,
        .peerUserID = peer,
        .title = row.title.empty() ? "聊天" : row.title,
        .preview = previewOf(row.lastMessagePreview, latestMessage, currentUserID, sealed),
        .unreadCount = row.unreadCount,
        .isPinned = row.isPinned,
        .isMuted = row.isMuted,
        .isGroup = group,
        .memberCount = 2,
        .lastMessageAt = row.lastMessageAtMs > 0 ? Date::fromMilliseconds(row.lastMessageAtMs) : Date(distantPastSeconds),
        .avatarKey = group ? "group:work" : peer > 0 ? "direct:" + std::to_string(peer) : "direct:default",
        .avatarURL = ""};
}

ChatMessage ConversationFeed::chatMessage(const DBMessage& row, std::int64_t currentUserID, const DBMessageTrust& trust) {
    const bool mine = row.senderId == currentUserID;
    // Text and flag come from the same helper that feeds the list preview, so a chat's row and its
    // newest message agree on the wording and on what counts as unreadable.
    auto [text, unreadable] = shownText(row);
    ChatMessage m{.id = row.messageId,
                  .conversationID = row.conversationId,
                  .kind = row.recalled ? MessageKind::system : MessageKind::text,
                  .owner = mine ? MessageOwner::mine : MessageOwner::other,
                  .status = mine ? MessageStatus::sent : MessageStatus::delivered,
                  .text = std::move(text),
                  .seq = row.seq};
    m.senderID = row.senderId;
    m.unreadable = unreadable;
    m.unsealed = trust.unopened;
    // Set only for messages labelled as the user's own, and either note clears it. With user 7
    // signed in, a row from sender 7 with neither sealedHere nor sentHere is flagged; a row from
    // sender 8 never is, whatever its notes say.
    m.notFromThisDevice = mine && !trust.sealedHere && !trust.sentHere;
    // shownText applied the payload to its own scratch record and returned just text and flag; the
    // record handed back needs the payload applied to it as well.
    if (isOpenMedia(row)) applyMessagePayload(m, row.payload, row.msgType);
    // Zero means absent in both columns: an unedited message keeps editedAt unset, and a message
    // that answers no other keeps replyToMessageID unset.
    if (row.editedAtMs > 0) m.editedAt = Date::fromMilliseconds(row.editedAtMs);
    if (row.parentMessageId != 0) m.replyToMessageID = row.parentMessageId;
    return m;
}

ConversationFeed::Snapshot ConversationFeed::read(LocalDatabase& database, std::int64_t currentUserID,
                                                  std::vector<std::int64_t> covered) {
    // Purging has to precede the query, or the samples would still be among the rows and reach the
    // snapshot.
    database.purgeLegacyChatFixtures();
    Snapshot snapshot;
    const auto rows = database.conversationsWithLatestMessage(currentUserID);
    snapshot.conversations.reserve(rows.size());
    for (const auto& [row, latest] : rows)
        snapshot.conversations.push_back(
            conversationSummary(row, latest, currentUserID, sealedConversation(database, row.conversationId)));
    // Example: with conversations 1 and 2 listed and {2, 9} covered, only chat 2 contributes
    // messages, yet the snapshot still names both 2 and 9 as covered.
    for (auto id : covered) {
        // A conversation no longer listed hands over no messages: they leave with it.
        if (std::none_of(rows.begin(), rows.end(), [&](const auto& r) { return r.first.conversationId == id; })) continue;
        auto stored = storedMessages(database, id, currentUserID);
        snapshot.messages.insert(snapshot.messages.end(), std::make_move_iterator(stored.begin()),
                                 std::make_move_iterator(stored.end()));
    }
    // Moved only after the loop, which iterates over it. The list goes over whole, including ids
    // that contributed no messages.
    snapshot.covered = std::move(covered);
    return snapshot;
}

std::vector<ConversationSummary> ConversationFeed::firstConversations(LocalDatabase& database, std::int64_t currentUserID,
                                                                      std::int64_t count) {
    database.purgeLegacyChatFixtures();
    std::vector<ConversationSummary> rows;
    for (const auto& [row, latest] : database.firstConversationsWithLatestMessage(count, currentUserID))
        rows.push_back(conversationSummary(row, latest, currentUserID, sealedConversation(database, row.conversationId)));
    return rows;
}

std::pair<std::size_t, std::size_t> ConversationFeed::install(Snapshot snapshot, ConversationStore& store) {
    // Counted before the moves below; afterwards the vectors can no longer be relied on to hold
    // their elements.
    const auto counts = std::pair{snapshot.conversations.size(), snapshot.messages.size()};
    store.replaceReadModel(std::move(snapshot.conversations), std::move(snapshot.messages), std::move(snapshot.covered));
    return counts;
}

std::pair<std::size_t, std::size_t> ConversationFeed::reload(LocalDatabase& database, ConversationStore& store,
                                                             std::int64_t currentUserID) {
    // The snapshot is an argument, so reading finishes before install begins. An error thrown by
    // the database therefore leaves the store with its earlier content.
    return install(read(database, currentUserID, store.heldConversationIDs()), store);
}

// Works in two passes whose order matters: messages first, because each one may add its
// conversation to the list, then the conversations gathered that way. Given conversation 5 and
// messages 80 and 81, both of chat 6, the second pass summarises 5 once and 6 once.
ReadModelDelta ConversationFeed::delta(LocalDatabase& database, const std::vector<std::int64_t>& conversationIDs,
                                       const std::vector<std::int64_t>& messageIDs,
                                       const std::function<std::optional<std::int64_t>(std::int64_t)>& heldConversationOf,
                                       std::int64_t currentUserID) {
    ReadModelDelta delta;
    std::vector<std::int64_t> conversations = conversationIDs;
    // Skips an id already in the list, so several messages of one chat cost a single summary.
    auto touch = [&](std::int64_t id) {
        if (std::find(conversations.begin(), conversations.end(), id) == conversations.end()) conversations.push_back(id);
    };
    for (auto id : messageIDs) {
        if (auto row = database.message(id)) {
            // Touched before the message is judged: even when the message stays out, its
            // conversation's summary is read again.
            touch(row->conversationId);
            // A sealed body met before under another id is that message again, and one this device
            // sealed is the user's: a copy stays out.
            if (auto shown = shownMessage(database, *row, database.messageTrust({id}).front(), currentUserID))
                delta.messages.push_back(std::move(*shown));
            else
                delta.removedMessageIDs.push_back(id);
        } else {
            // The database can no longer tell which chat a deleted message belonged to, so the
            // caller's lookup is asked. If that does not know either, the removal is still
            // reported, only without a summary.
            if (auto conversation = heldConversationOf(id)) touch(*conversation);
            delta.removedMessageIDs.push_back(id);
        }
    }
    for (auto id : conversations) {
        auto row = database.conversation(id);
        // A hidden conversation is reported exactly like a deleted one, and no summary is built
        // for it.
        if (!row || row->isHidden) {
            delta.removedConversationIDs.push_back(id);
            continue;
        }
        // The newest message is asked of the database rather than taken from this delta, since a
        // changed message may be an old one, such as an edit further up the chat.
        delta.conversations.push_back(conversationSummary(*row, database.latestShownMessage(id, currentUserID), currentUserID,
                                                          sealedConversation(database, id)));
    }
    return delta;
}

ReadModelDelta ConversationFeed::arrivedDelta(LocalDatabase& database, const std::vector<ArrivedMessage>& arrived,
                                              std::int64_t currentUserID) {
    ReadModelDelta delta;
    // The trust notes arrive with each row instead of being looked up by id. Only messages and
    // removed messages are filled in; the delta's conversation lists stay empty.
    for (const auto& a : arrived) {
        if (auto shown = shownMessage(database, a.row, a.trust, currentUserID)) delta.messages.push_back(std::move(*shown));
        else delta.removedMessageIDs.push_back(a.row.messageId);
    }
    return delta;
}

std::vector<ChatMessage> ConversationFeed::storedMessages(LocalDatabase& database, std::int64_t conversationID,
                                                          std::int64_t currentUserID) {
    // The limit counts rows before filtering: 200 rows with three replays among them yield 197
    // messages.
    const auto rows = database.messages(conversationID, 200);
    std::vector<std::int64_t> ids;
    ids.reserve(rows.size());
    for (const auto& m : rows) ids.push_back(m.messageId);
    // Asked once for the whole batch. The loop below pairs trust[i] with rows[i], so the answer
    // must hold one entry per id in the order the ids were given.
    const auto trust = database.messageTrust(ids);
    std::vector<ChatMessage> messages;
    messages.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (auto shown = shownMessage(database, rows[i], trust[i], currentUserID)) messages.push_back(std::move(*shown));
    return messages;
}

ChatParticipant ConversationFeed::participant(const FriendSummary& f, const std::string& authBaseURL) {
    // The user's own remark for a friend wins over the nickname. The third value is made from the
    // id, so friend 42 becomes "user_42".
    return ChatParticipant{f.userID, f.remark.empty() ? f.nickname : f.remark, "user_" + std::to_string(f.userID),
                           contacts::normalizedRemoteURL(f.avatarURL, authBaseURL), false, false};
}

ConversationSummary ConversationFeed::serverSummary(const ConvSummary& c, const std::map<std::int64_t, ChatParticipant>& participants,
                                                    const std::optional<DBMessage>& latestMessage, std::int64_t currentUserID,
                                                    bool sealed) {
    auto peer = participants.find(c.peerUserID);
    const ChatParticipant* friendOfPeer = peer == participants.end() ? nullptr : &peer->second;
    ConversationKind kind = c.isGroup ? ConversationKind::group : ConversationKind::direct;
    // displayKind overrides the kind derived from isGroup only for the values 1 and 2; any other
    // value leaves that kind standing. The isGroup field of the summary and the fallback avatar
    // key keep following the server's flag.
    if (c.displayKind == 1) kind = ConversationKind::discussion;
    else if (c.displayKind == 2) kind = ConversationKind::group;
    std::string avatarKey = c.avatarKey;
    if (avatarKey.empty()) avatarKey = c.isGroup ? "group:work" : "direct:" + std::to_string(c.peerUserID);
    // The title falls back in steps: the server's title, then the nickname of the participant
    // found for the peer, then the generic title. The avatar URL comes from that participant alone
    // and is empty when none was found.
    return ConversationSummary{.id = c.conversationID,
                               .kind = kind,
                               .peerUserID = c.peerUserID,
                               .title = !c.title.empty() ? c.title : friendOfPeer ? friendOfPeer->nickname : "聊天",
                               .preview = previewOf(c.preview, latestMessage, currentUserID, sealed),
                               .unreadCount = c.unreadCount,
                               .isPinned = c.isPinned,
                               .isMuted = c.isMuted,
                               .isGroup = c.isGroup,
                               .memberCount = c.memberCount,
                               .lastMessageAt = c.lastMessageAt,
                               .avatarKey = avatarKey,
                               .avatarURL = friendOfPeer ? friendOfPeer->avatarURL : ""};
}

} // namespace zuno
