/*
 * Keeps the conversations and messages of the chat, puts rows in display order and supplies the
 * built-in system conversation. The constructor loads both lists, fills the search index and adds
 * the welcome notice; attach later brings a client and a database, restores what the device had
 * kept and starts sending queued texts. Rows made on this device have negative ids from
 * nextLocalID and server messages positive ones, and the display order rests on that split.
 * Lookups and change tracking use the version number each list carries.
 */
#include "app/Conversation/Store/ConversationStore.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "core/Storage/LocalDatabase.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace zuno {

namespace {

// The unread mark is stored under this exact text. With another key the old mark is not found, and
// the system conversation reads as unread again.
const std::string systemConversationUnreadDefaultsKey = "zunora.systemConversation.hasUnread";

ChatMessage welcomeMessage() {
    return ChatMessage{.id = ConversationStore::welcomeMessageID,
                       .conversationID = ConversationStore::systemConversationID,
                       .kind = MessageKind::system,
                       .owner = MessageOwner::other,
                       .status = MessageStatus::sent,
                       .text = "欢迎来到 Zunora。这里会显示账号、安全和服务通知。"};
}

// Where a row stands: after the server message `after` (its own id for a server message), then
// in `band` (the message itself first, the notices written after it next), then in the order
// the device made its rows.
struct DisplayKey {
    std::int64_t after;
    int band;
    std::int64_t made;
    // The defaulted comparison goes through the fields in declaration order, so `after` outweighs
    // `band` and `band` outweighs `made`. Reordering the fields would change how the chat sorts.
    auto operator<=>(const DisplayKey&) const = default;
};

// A device row with id -4 standing after message 120 gets {120, 1, 4}, which falls between {120,
// 0, 0} and {121, 0, 0}. Without a place it gets the largest possible `after` and sorts below the
// server messages. Negating the id puts the older row -3 before -4.
DisplayKey displayKey(const ChatMessage& m) {
    if (m.id > 0) return {m.id, 0, 0};
    return {m.standsAfter.value_or(std::numeric_limits<std::int64_t>::max()), 1, -m.id};
}

} // namespace

bool messageDisplayOrderLess(const ChatMessage& a, const ChatMessage& b) { return displayKey(a) < displayKey(b); }

// Builds the key the server message would have, so that message need not be loaded. A row standing
// after 120 comes before 121 but not before 120.
bool displaysBeforeServerMessage(const ChatMessage& row, std::int64_t serverMessageID) {
    return displayKey(row) < DisplayKey{serverMessageID, 0, 0};
}

void sortInDisplayOrder(std::vector<ChatMessage>& rows) {
    if (std::is_sorted(rows.begin(), rows.end(), messageDisplayOrderLess)) return;
    // Rows are large: sort small keys, then move every row once into its place.
    std::vector<std::pair<DisplayKey, std::size_t>> order;
    order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) order.emplace_back(displayKey(rows[i]), i);
    // Stability matters for equal keys: such rows keep the order they had.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ChatMessage> sorted;
    sorted.reserve(rows.size());
    // The keys were taken before this loop because a row must not be read once it is moved from.
    // Each index occurs once, so no row is moved twice.
    for (const auto& [key, index] : order) sorted.push_back(std::move(rows[index]));
    rows = std::move(sorted);
}

InsertedRow insertInDisplayOrder(std::vector<ChatMessage>& rows, ChatMessage row) {
    // A new message belongs near the end (before this device's own rows): the search finds the
    // place and only the rows after it move.
    const auto at = std::upper_bound(rows.begin(), rows.end(), row, messageDisplayOrderLess);
    const auto placed = rows.insert(at, std::move(row));
    // The returned flag tells only whether the new row agrees with its two neighbours. A missing
    // neighbour passes, equal keys pass, and the order elsewhere in the list is not examined.
    const bool afterPrevious = placed == rows.begin() || !messageDisplayOrderLess(*placed, *std::prev(placed));
    const bool beforeNext = std::next(placed) == rows.end() || !messageDisplayOrderLess(*std::next(placed), *placed);
    return {static_cast<std::size_t>(placed - rows.begin()), afterPrevious && beforeNext};
}

ConversationStore::ConversationStore(std::optional<std::vector<ConversationSummary>> conversations,
                                     std::optional<std::vector<ChatMessage>> messages, std::shared_ptr<FTSIndex> fts,
                                     std::shared_ptr<ConversationServing> zunoClient, ConversationStoreOptions options)
    : options_(std::move(options)) {
    // The clock is set before the lists because building the default system conversation asks for
    // the current time.
    if (!options_.now) options_.now = [] { return Date::now(); };
    // Only an absent list brings in the system conversation; a list that is given, even an empty
    // one, is taken as it is.
    conversations_.set(conversations ? std::move(*conversations) : std::vector<ConversationSummary>{systemConversation()});
    // The starting answer is stored before the subscription, so the watcher emits when the answer
    // flips and stays silent on other changes to the list.
    onlySystemAnnounced_ = onlySystemConversation();
    onlySystemWatch_ = conversations_.subscribeChange([this] {
        const bool now = onlySystemConversation();
        if (now == onlySystemAnnounced_) return;
        onlySystemAnnounced_ = now;
        onlySystemChanged_.emit();
    });
    messages_.set(messages ? std::move(*messages) : std::vector<ChatMessage>{});
    stickerAssets_.set(officialStickerAssets());
    stickerPacks_.set(officialStickerPacks());
    for (const auto& m : messages_.get()) {
        seenMessageIDs_.insert(m.id);
        // Collects the ordinary chats that have messages; attach later runs its sealing check over
        // this list.
        if (m.conversationID != systemConversationID && !holdsMessages(m.conversationID)) held_.push_back(m.conversationID);
    }
    fts_ = fts ? std::move(fts) : std::make_shared<FTSIndex>(true, true);
    zunoClient_ = std::move(zunoClient);
    // Rows deleted on this device are not added to the search index.
    for (const auto& m : messages_.get())
        if (!m.locallyDeleted) fts_->upsert(m.id, m.previewText());
    // Has to follow the creation of the index, since adding the welcome message writes to it.
    ensureSystemMessage();
}

// Runs before the members are destroyed, so the subscription is cancelled while the store is still
// whole.
ConversationStore::~ConversationStore() { eventSubscription_.cancel(); }

UserDefaults& ConversationStore::defaults() const {
    return options_.defaults ? *options_.defaults : UserDefaults::standard();
}

// The client is replaced even by null, whereas an absent user id or a null database leaves the
// earlier one in place.
void ConversationStore::attach(std::shared_ptr<ConversationServing> zunoClient, std::optional<std::int64_t> currentUserID,
                               std::shared_ptr<LocalDatabase> localDB) {
    zunoClient_ = std::move(zunoClient);
    if (currentUserID) currentUserID_ = currentUserID;
    // Must be worked out before localDB is moved from on the next line. Attaching the same
    // database again gives false and skips the restoring below.
    const bool newDatabase = localDB && localDB != localDB_;
    if (localDB) localDB_ = std::move(localDB);
    eventSubscription_.cancel();
    eventSubscription_ = TaskHandle();
    // The chats open now are sealed as the attached client's keys say.
    for (auto id : held_) checkSealing(id);
    if (newDatabase) {
        // What this device judged before stands until the server says more: the groups' member
        // lists, and the chats whose key notice the person has not looked at.
        restoreGroupMembers();
        restoreKeyNotices();
        // This user's pins, mutes and left groups, and what they sent before the last process
        // ended, which shows again and goes out.
        restoreDeviceMarks();
        restoreOutbox();
    }
    // Texts written while no client was attached go out now, if the connection allows.
    startOutboxFlushIfPossible();
}

// ---- the system conversation

ConversationSummary ConversationStore::systemConversation(UserDefaults& defaults, Date now) {
    // An unwritten mark reads as unread, so a fresh installation shows one unread notice.
    const bool unread = !defaults.value(systemConversationUnreadDefaultsKey) || defaults.boolean(systemConversationUnreadDefaultsKey);
    return ConversationSummary{.id = systemConversationID,
                               .kind = ConversationKind::system,
                               .peerUserID = 0,
                               .title = "系统消息",
                               .preview = "欢迎使用 Zunora，账号与安全提醒会在这里出现",
                               .unreadCount = unread ? 1 : 0,
                               .isPinned = true,
                               .isMuted = false,
                               .isGroup = false,
                               .memberCount = 1,
                               .lastMessageAt = now.addingTimeInterval(-720),
                               .avatarKey = "system:notice",
                               .avatarURL = ""};
}

ConversationSummary ConversationStore::systemConversation() const { return systemConversation(defaults(), now()); }

std::vector<ConversationSummary> ConversationStore::sampleConversations(UserDefaults& defaults, Date now) {
    return {systemConversation(defaults, now)};
}

std::vector<ConversationSummary> ConversationStore::sampleConversations() const { return {systemConversation()}; }

// The sample contacts, group members, announcements and permissions are all empty. Static objects
// let these accessors return references that stay valid.
const std::vector<ChatParticipant>& ConversationStore::sampleContacts() {
    static const std::vector<ChatParticipant> none;
    return none;
}

const std::map<std::int64_t, std::vector<ChatParticipant>>& ConversationStore::sampleGroupMembers() {
    static const std::map<std::int64_t, std::vector<ChatParticipant>> none;
    return none;
}

const std::map<std::int64_t, std::string>& ConversationStore::sampleGroupAnnouncements() {
    static const std::map<std::int64_t, std::string> none;
    return none;
}

const std::map<std::int64_t, std::map<ConversationPermissionKey, bool>>& ConversationStore::sampleGroupPermissions() {
    static const std::map<std::int64_t, std::map<ConversationPermissionKey, bool>> none;
    return none;
}

const std::map<ConversationPermissionKey, bool>& ConversationStore::defaultGroupPermissions() {
    using K = ConversationPermissionKey;
    static const std::map<K, bool> defaults{
        {K::memberInvite, true},          {K::memberRename, false}, {K::adminAnnouncementOnly, false},
        {K::adminFileManageOnly, false}, {K::joinApproval, true},  {K::muteAll, false},
    };
    return defaults;
}

// A value stored for the group wins even when it is false, so a group can switch off memberInvite
// although its default is true. Without one the default applies, and a key found in neither place
// is refused.
bool ConversationStore::groupPermission(std::int64_t conversationID, ConversationPermissionKey key) const {
    if (auto group = groupPermissions_->find(conversationID); group != groupPermissions_->end())
        if (auto v = group->second.find(key); v != group->second.end()) return v->second;
    const auto& d = defaultGroupPermissions();
    auto v = d.find(key);
    return v != d.end() && v->second;
}

const std::vector<ChatMessage>& ConversationStore::sampleMessages() {
    static const std::vector<ChatMessage> messages{welcomeMessage()};
    return messages;
}

void ConversationStore::setSystemConversationUnread(UserDefaults& defaults, bool unread) {
    defaults.set(systemConversationUnreadDefaultsKey, unread);
}

// Works on a list passed in, so it can run inside a modify call, and returns whether it added the
// row. It updates the search index but leaves seenMessageIDs_ to the caller, as
// ensureSystemMessage does.
bool ConversationStore::addWelcomeIfMissing(std::vector<ChatMessage>& list) {
    if (std::any_of(list.begin(), list.end(), [](const ChatMessage& m) { return m.conversationID == systemConversationID; }))
        return false;
    auto welcome = welcomeMessage();
    fts_->upsert(welcomeMessageID, welcome.previewText());
    list.push_back(std::move(welcome));
    return true;
}

void ConversationStore::ensureSystemMessage() {
    const auto& list = messages_.get();
    // Its notices sort last (their ids are this device's): looked for from the end.
    if (std::any_of(list.rbegin(), list.rend(), [](const ChatMessage& m) { return m.conversationID == systemConversationID; }))
        return;
    // Reached only when the notice is missing, so a store that already has one is not written to.
    messages_.modify([&](auto& v) { addWelcomeIfMissing(v); });
    seenMessageIDs_.insert(welcomeMessageID);
}

// ---- lookups and row helpers

std::optional<std::size_t> ConversationStore::indexOfMessage(std::int64_t messageID) const {
    return messagePositions_.find(messages_.get(), messages_.version(), messageID);
}

std::optional<std::size_t> ConversationStore::indexOfConversation(std::int64_t conversationID) const {
    return conversationPositions_.find(conversations_.get(), conversations_.version(), conversationID);
}

// Call this after the write it describes, because the ids are filed under the version current at
// the call. Ids from one call share that version and count as one write. The list is capped at 512
// notes; once all notes of a write have been dropped, conversationsTouchedSince gives none for a
// span that includes it.
void ConversationStore::noteConversationsTouched(std::initializer_list<std::int64_t> ids) {
    const auto version = conversations_.version();
    for (auto id : ids) touchedConversations_.emplace_back(version, id);
    while (touchedConversations_.size() > 512) touchedConversations_.pop_front();
}

std::optional<std::vector<std::int64_t>> ConversationStore::conversationsTouchedSince(std::uint64_t version) const {
    const auto now = conversations_.version();
    // A later version than the current one has no history here, and the unsigned subtraction below
    // would wrap around.
    if (version > now) return std::nullopt;
    std::vector<std::int64_t> ids;
    // Every write since must be one that named its rows. The notes stand in the order written,
    // so those after `version` are the last few.
    auto from = touchedConversations_.end();
    while (from != touchedConversations_.begin() && std::prev(from)->first > version) --from;
    // Counts the distinct versions among the notes. Asked from 10 with the list at 13, notes at
    // 11, 11, 12 and 13 make three writes, which equals 13 - 10, so four ids are returned, repeats
    // included. If write 12 had left no note, two would not equal three and the answer would be
    // none. None therefore means the changes are unknown, while an empty list means nothing was
    // written.
    std::uint64_t writes = 0, last = version;
    for (auto it = from; it != touchedConversations_.end(); ++it) {
        ids.push_back(it->second);
        if (it->first != last) ++writes, last = it->first;
    }
    if (writes != now - version) return std::nullopt;
    return ids;
}

std::optional<std::size_t> ConversationStore::indexOfGroupRow(std::int64_t conversationID) const {
    auto index = indexOfConversation(conversationID);
    if (!index || !conversations_.get()[*index].isGroup) return std::nullopt;
    return index;
}

// The pointer refers into the conversation list, so do not hold it across a change to that list.
// It is null for an unknown id.
const ConversationSummary* ConversationStore::conversation(std::int64_t conversationID) const {
    auto index = indexOfConversation(conversationID);
    return index ? &conversations_.get()[*index] : nullptr;
}

std::int64_t ConversationStore::nextLocalID() {
    // Below every id loaded and every local id handed out before: server ids are positive, so
    // the two never meet.
    std::int64_t lowest = std::min<std::int64_t>(lowestLocalID_, 0);
    for (const auto& m : messages_.get()) lowest = std::min(lowest, m.id);
    // Checked before the subtraction, which would overflow a signed integer at this value.
    if (lowest == std::numeric_limits<std::int64_t>::min()) throw std::overflow_error("local message ids exhausted");
    lowestLocalID_ = lowest - 1;
    return lowestLocalID_;
}

std::optional<std::int64_t> ConversationStore::newNoticePlace(std::int64_t conversationID) const {
    if (conversationID == systemConversationID) return std::nullopt;
    // Starting at 0 keeps negative device ids from winning. A chat with no server message gives 0,
    // which sorts its notice before any server message that arrives later; the system conversation
    // gets no place, and its rows sort last.
    std::int64_t newest = 0;
    for (const auto& m : messages_.get())
        if (m.conversationID == conversationID) newest = std::max(newest, m.id);
    return newest;
}

// Recounts the whole list instead of adjusting a running number, so it gives the right count
// whatever changed. Failed rows are not counted.
void ConversationStore::refreshPendingOutgoingCount() {
    std::int64_t count = 0;
    for (const auto& m : messages_.get())
        if (!m.locallyDeleted && m.owner == MessageOwner::mine &&
            (m.status == MessageStatus::queued || m.status == MessageStatus::sending))
            ++count;
    syncSummary_.modify([&](ChatSyncSummary& s) { s.pendingOutgoingCount = count; });
}

MessageStatus ConversationStore::initialOutgoingStatus(bool forceFailure) const {
    if (forceFailure) return MessageStatus::failed;
    return canSendImmediately() ? MessageStatus::sent : MessageStatus::queued;
}

// Differs from initialOutgoingStatus when sending is possible: an upload starts as sending there,
// not as sent. Both fall back to queued otherwise.
MessageStatus ConversationStore::optimisticUploadStatus() const {
    return canSendImmediately() ? MessageStatus::sending : MessageStatus::queued;
}

void ConversationStore::markMessageStatus(std::int64_t messageID, MessageStatus status) {
    auto index = indexOfMessage(messageID);
    if (!index) return;
    messages_.modify([&](auto& v) { v[*index].status = status; });
    // Comes after the modify so that the row handed over already has its new status. The other
    // statuses are not journalled from here.
    if (status == MessageStatus::failed || status == MessageStatus::queued) journalStatusChange(messages_.get()[*index]);
    refreshPendingOutgoingCount();
}

void ConversationStore::updateConversationPreview(std::int64_t conversationID, const std::string& preview, Date at) {
    auto index = indexOfConversation(conversationID);
    if (!index) return;
    modifyConversationRow(*index, [&](ConversationSummary& row) { row.preview = preview; });
    modifyConversationRow(*index, [&](ConversationSummary& row) { row.lastMessageAt = at; });
}

// Seconds are padded to two digits and minutes are not folded into hours: 65 gives 1:05 and 3725
// gives 62:05.
std::string ConversationStore::formatVoiceDuration(std::int64_t seconds) {
    const std::int64_t minutes = seconds / 60;
    const std::int64_t remainder = seconds % 60;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d", static_cast<int>(remainder));
    return (minutes <= 0 ? std::string("0") : std::to_string(minutes)) + ":" + buffer;
}

} // namespace zuno
