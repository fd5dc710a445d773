/*
 * Finds, names and creates one-to-one chats, and writes local notices into a conversation. A row
 * is tied to its friend through directPeerUserID, on which the lookup, the contact data and the
 * profile updates all rest. Profile updates fill two maps keyed by user id, and contact prefers
 * these to the row's own title and avatar. Creating a chat first looks for an existing row, then
 * either adds a local one or asks the server; a failure there ends as a notice.
 */
#include "app/Conversation/ContactChatStarter.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/DirectChatStartError.hpp"
#include "platform/foundation/Decimal.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Unicode.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace zuno {

namespace {

constexpr std::string_view directPrefix = "direct:";

// `what` must not be empty, or the loop would match forever. The search resumes at the cut,
// because the rest of the text has moved up to it.
std::string replaceAll(std::string text, std::string_view what) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
    return text;
}

} // namespace

// Takes the stored peer id if it is positive, else reads it from the avatar key: "direct:42" gives
// 42, while a key without the prefix or without a number after it gives 0. Callers treat only
// positive results as a known friend.
std::int64_t ConversationStore::directPeerUserID(const ConversationSummary& row) {
    if (row.peerUserID > 0) return row.peerUserID;
    std::string_view key = row.avatarKey;
    if (!key.starts_with(directPrefix)) return 0;
    key.remove_prefix(directPrefix.size());
    return parseSignedDecimal(key).value_or(0);
}

// Titles that stand for no name of their own, which updateDirectProfile may therefore replace with
// the friend's name.
bool ConversationStore::isDefaultDirectTitle(std::string_view title) {
    const auto t = unicode::trimmed(title);
    return t.empty() || t == "聊天";
}

bool ConversationStore::isDefaultDirectAvatar(std::string_view avatarKey) {
    return avatarKey.empty() || avatarKey == "direct:default";
}

// Returns a copy of the first match in list order, so the result stays valid when the list
// changes.
std::optional<ConversationSummary> ConversationStore::directConversation(std::int64_t peerUserID) const {
    if (peerUserID <= 0) return std::nullopt;
    for (const auto& row : conversations_.get())
        if (row.kind == ConversationKind::direct && !row.isGroup && directPeerUserID(row) == peerUserID) return row;
    return std::nullopt;
}

ChatParticipant ConversationStore::contact(const ConversationSummary& row) const {
    const std::int64_t peer = directPeerUserID(row);
    ChatParticipant p;
    // Without a known peer the conversation's own id stands in, and the prefix of zunoID tells the
    // two apart: "user_42" for a peer, "conversation_7" for a row.
    p.id = peer > 0 ? peer : row.id;
    auto name = directDisplayNameByUserID_.find(peer);
    p.nickname = name != directDisplayNameByUserID_.end() ? name->second : row.title;
    p.zunoID = peer > 0 ? "user_" + std::to_string(peer) : "conversation_" + std::to_string(row.id);
    auto avatar = directAvatarURLByUserID_.find(peer);
    p.avatarURL = avatar != directAvatarURLByUserID_.end() ? avatar->second : row.avatarURL;
    return p;
}

void ConversationStore::updateDirectProfile(std::int64_t userID, const std::string& nickname, const std::string& avatarURL) {
    if (userID <= 0) return;
    const std::string name(unicode::trimmed(nickname));
    const std::string avatar(unicode::trimmed(avatarURL));
    // Read before the map is overwritten, as the loop below compares titles with it. If the name
    // goes from "A" to "B", a row titled "A" becomes "B" and one titled "Trip" keeps its title. A
    // blank name or avatar changes neither map nor rows.
    std::string previousName;
    if (auto it = directDisplayNameByUserID_.find(userID); it != directDisplayNameByUserID_.end())
        previousName = std::string(unicode::trimmed(it->second));
    if (!name.empty()) directDisplayNameByUserID_[userID] = name;
    if (!avatar.empty()) directAvatarURLByUserID_[userID] = avatar;

    const auto& rows = conversations_.get();
    // The edits only change fields and never add or remove rows, so the indexes hold throughout
    // the loop.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (directPeerUserID(rows[i]) != userID) continue;
        // A title that shows the friend's former name follows a rename; a title of its own stays.
        const auto title = unicode::trimmed(rows[i].title);
        if (!name.empty() && (isDefaultDirectTitle(title) || (!previousName.empty() && title == previousName)))
            conversations_.modify([&](auto& v) { v[i].title = name; });
        if (!avatar.empty()) conversations_.modify([&](auto& v) { v[i].avatarURL = avatar; });
    }
}

void ConversationStore::updateDirectProfiles(const std::vector<ChatParticipant>& participants) {
    for (const auto& p : participants) updateDirectProfile(p.id, p.nickname, p.avatarURL);
}

ConversationSummary ConversationStore::createDirectChat(const ChatParticipant& participant) {
    if (auto existing = directConversation(participant.id)) return *existing;
    const auto& rows = conversations_.get();
    // An empty list starts at 101; otherwise the new id is one above the largest, so rows 101 and
    // 205 give 206.
    std::int64_t id = 101;
    if (!rows.empty()) {
        id = rows.front().id;
        for (const auto& r : rows) id = std::max(id, r.id);
        ++id;
    }
    auto row = ContactChatStarter::newConversationRow(participant, id, now());
    // The prefix is cut so that directPeerUserID can read the key back: "zuno_42" becomes
    // "direct:42".
    row.avatarKey = "direct:" + replaceAll(participant.zunoID, "zuno_");
    conversations_.modify([&](auto& v) { v.push_back(row); });
    return row;
}

Task<ConversationSummary> ConversationStore::createDirectChatOnServerOrThrow(ChatParticipant participant) {
    auto self = shared_from_this();
    if (auto existing = directConversation(participant.id)) co_return *existing;
    if (!zunoClient_) throw DirectChatStartError::serviceUnavailable();
    co_return co_await ContactChatStarter::startChat(std::move(participant), zunoClient_, self);
}

// The form that does not pass on a std::exception: it is logged, shown as a system notice and
// returned as an empty optional. The peer id is copied first, because the participant is moved
// into the call.
Task<std::optional<ConversationSummary>> ConversationStore::createDirectChatOnServer(ChatParticipant participant) {
    auto self = shared_from_this();
    const std::int64_t peer = participant.id;
    std::string failure;
    try {
        co_return co_await createDirectChatOnServerOrThrow(std::move(participant));
    } catch (const std::exception& e) {
        failure = e.what();
    }
    logLine("[ConversationStore] create direct chat failed peer=" + std::to_string(peer) + " error=" + escapeForLog(failure));
    appendSystemMessage("单聊创建失败：" + failure);
    co_return std::nullopt;
}

void ConversationStore::appendSystemMessage(const std::string& text, std::int64_t conversationID) {
    // A local id, so a notice never takes an id a server message may carry later.
    ChatMessage notice{.id = nextLocalID(),
                       .conversationID = conversationID,
                       .kind = MessageKind::system,
                       .owner = MessageOwner::other,
                       .status = MessageStatus::sent,
                       .text = text,
                       .sentAt = now(),
                       .standsAfter = newNoticePlace(conversationID)};
    applyReplay({std::move(notice)});
    updateConversationPreview(conversationID, text, now());
    // Only the system conversation is marked unread here. The count is set to 1 however many
    // notices arrive, and the flag in the defaults is set only if the row is listed;
    // markConversationRead clears both.
    if (conversationID != systemConversationID) return;
    auto index = indexOfConversation(systemConversationID);
    if (!index) return;
    conversations_.modify([&](auto& v) { v[*index].unreadCount = 1; });
    setSystemConversationUnread(defaults(), true);
}

} // namespace zuno
