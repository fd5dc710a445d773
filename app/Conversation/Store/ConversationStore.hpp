#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <initializer_list>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/Conversation/ChatConnectionState.hpp"
#include "app/Conversation/ChatMessage.hpp"
#include "app/Conversation/ChatParticipant.hpp"
#include "app/Conversation/ConversationPermissionKey.hpp"
#include "app/Conversation/ConversationResourceItem.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "app/Conversation/IdPositions.hpp"
#include "app/Conversation/MessageTrust.hpp"
#include "app/Conversation/Store/GroupMemberChanges.hpp"
#include "app/Conversation/Store/ReadModelDelta.hpp"
#include "app/Conversation/StickerRecords.hpp"
#include "app/Conversation/VoiceRecorderState.hpp"
#include "app/Security/PeerKeyUse.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Network/ConversationServing.hpp"
#include "core/Storage/DBConversationMarks.hpp"
#include "core/Storage/FTSIndex.hpp"
#include "platform/async/Promise.hpp"
#include "platform/async/TaskHandle.hpp"
#include "platform/capture/Microphone.hpp"
#include "platform/foundation/Published.hpp"

namespace zuno {

class ConversationMediaServing;
class LocalDatabase;
struct DBOutboxMessage;
class UserDefaults;
struct BinlogEvent;
struct PulledMessage;

// What a store takes from its surroundings, so tests can pin time, preferences and timers.
struct ConversationStoreOptions {
    // Wall time for previews, sync times and edit marks.
    std::function<Date()> now = [] { return Date::now(); };
    // The preferences that keep the system conversation's unread mark; null: the standard ones.
    UserDefaults* defaults = nullptr;
    // A process environment lookup; null: the real environment.
    std::function<std::optional<std::string>(const std::string&)> environment;
    // How long a retried device-only row shows "sending" before it settles.
    std::chrono::steady_clock::duration deviceOnlyRetryDelay = std::chrono::milliseconds(450);
    // The web origin of group invitation links.
    std::string webOrigin = "https://zunora.app";
    // How many chats keep their messages in memory once opened (the open one included).
    std::size_t heldChats = 8;
};

// The chat state of the user interface: every conversation row and every loaded message, group
// settings kept on this device, stickers, the connection and sync status. It lives on the main
// executor; screens read its state and call its operations, and redraw when it announces a
// change (ObservableObject). Server-backed operations go through the attached client and end
// in a row status or the connection state; they never throw to the screens.
//
// Ids: rows made on this device take negative ids counting down, so they can never meet a
// server id; a row made here is tied to its server copy by its client request id and takes the
// server id once the server acknowledges it. A row is `sent` only on that acknowledgement.
//
// Always held by shared_ptr (its tasks keep it alive while they run).
class ConversationStore final : public ObservableObject, public std::enable_shared_from_this<ConversationStore> {
public:
    enum class ResourceKind { media, files, links };

    static constexpr std::int64_t systemConversationID = -1;
    static constexpr std::int64_t welcomeMessageID = -1001;
    static constexpr std::int32_t historyPageSize = 50;
    // Ends the notice of a group change no server call carries, so nobody reads it as done for everyone.
    static constexpr std::string_view deviceOnlyNoticeSuffix = "（仅本机）";

    explicit ConversationStore(std::optional<std::vector<ConversationSummary>> conversations = std::nullopt,
                               std::optional<std::vector<ChatMessage>> messages = std::nullopt,
                               std::shared_ptr<FTSIndex> fts = nullptr,
                               std::shared_ptr<ConversationServing> zunoClient = nullptr,
                               ConversationStoreOptions options = {});
    ~ConversationStore() override;

    // ---- published state (read only) ----
    const std::vector<ConversationSummary>& conversations() const { return conversations_.get(); }
    const std::vector<ChatMessage>& messages() const { return messages_.get(); }
    const std::optional<std::int64_t>& firstVisibleMessageID() const { return firstVisibleMessageID_.get(); }
    const VoiceRecorderState& voiceState() const { return voiceState_.get(); }
    double voiceMeterLevel() const { return voiceMeterLevel_.get(); }
    const std::vector<ChatMessage>& screenshotRows() const { return screenshotRows_.get(); }
    const std::map<std::int64_t, std::vector<ChatParticipant>>& groupMembers() const { return groupMembers_.get(); }
    // Counts the changes of the member lists shown.
    std::uint64_t groupMembersVersion() const { return groupMembers_.version(); }
    // Each group's members as the server last listed them, in its order with its owner marked:
    // who the server delivers the group's messages to, whatever this device changed for itself.
    // A group without an entry has not been read from the server. The lists are kept in the
    // user's database: after a restart the last ones stand until new ones are read.
    const std::map<std::int64_t, std::vector<ChatParticipant>>& serverGroupMembers() const {
        return serverGroupMembers_.get();
    }
    // Who may be shown as the sender of a group's messages: everyone the server has ever listed
    // as its member (a member who left keeps their messages); none while no list was read.
    std::optional<std::vector<std::int64_t>> groupSenders(std::int64_t conversationID) const;
    // The peer a direct chat was first sealed for on this device: its two people stay its only
    // senders, whatever the server lists it as later. None for a chat never sealed as direct.
    std::optional<std::int64_t> sealedDirectPeer(std::int64_t conversationID) const;
    // The groups the user left: their rows stay, with their history, and take nothing more.
    const std::set<std::int64_t>& leftGroupIDs() const { return leftGroupIDs_.get(); }
    const std::set<std::int64_t>& favoriteMessageIDs() const { return favoriteMessageIDs_.get(); }
    const std::set<std::int64_t>& blockedContactIDs() const { return blockedContactIDs_.get(); }
    const std::set<std::int64_t>& hiddenMomentContactIDs() const { return hiddenMomentContactIDs_.get(); }
    const std::map<std::int64_t, std::string>& groupAnnouncements() const { return groupAnnouncements_.get(); }
    const std::map<std::int64_t, std::map<ConversationPermissionKey, bool>>& groupPermissions() const {
        return groupPermissions_.get();
    }
    const std::map<std::int64_t, std::string>& groupNicknames() const { return groupNicknames_.get(); }
    const std::vector<StickerAsset>& stickerAssets() const { return stickerAssets_.get(); }
    const std::vector<StickerPack>& stickerPacks() const { return stickerPacks_.get(); }
    const std::vector<std::string>& favoriteStickerIDs() const { return favoriteStickerIDs_.get(); }
    const std::vector<std::string>& recentStickerIDs() const { return recentStickerIDs_.get(); }
    const ChatConnectionState& connectionState() const { return connectionState_.get(); }
    const ChatSyncSummary& syncSummary() const { return syncSummary_.get(); }
    const std::map<std::int64_t, double>& uploadProgress() const { return uploadProgress_.get(); }
    const std::optional<std::string>& mediaActionNotice() const { return mediaActionNotice_.get(); }

    // ---- wiring ----
    const std::shared_ptr<ConversationServing>& zunoClient() const { return zunoClient_; }
    const std::shared_ptr<LocalDatabase>& localDB() const { return localDB_; }
    std::optional<std::int64_t> currentUserID() const { return currentUserID_; }
    const FTSIndex& fts() const { return *fts_; }
    // The store's clock.
    Date now() const { return options_.now(); }
    // Always replaces the client; keeps the user id and database when none is given.
    void attach(std::shared_ptr<ConversationServing> zunoClient, std::optional<std::int64_t> currentUserID = std::nullopt,
                std::shared_ptr<LocalDatabase> localDB = nullptr);

    // ---- the system conversation and fixed data ----
    // Built afresh on every read, with the unread mark and time as they are now.
    static ConversationSummary systemConversation(UserDefaults& defaults, Date now);
    ConversationSummary systemConversation() const;
    static std::vector<ConversationSummary> sampleConversations(UserDefaults& defaults, Date now);
    std::vector<ConversationSummary> sampleConversations() const;
    static const std::vector<ChatParticipant>& sampleContacts();
    static const std::map<std::int64_t, std::vector<ChatParticipant>>& sampleGroupMembers();
    static const std::map<std::int64_t, std::string>& sampleGroupAnnouncements();
    static const std::map<std::int64_t, std::map<ConversationPermissionKey, bool>>& sampleGroupPermissions();
    static const std::map<ConversationPermissionKey, bool>& defaultGroupPermissions();
    static const std::vector<StickerAsset>& officialStickerAssets();
    static const std::vector<StickerPack>& officialStickerPacks();
    static const std::vector<StickerAsset>& sampleStickerAssets();
    static const std::vector<StickerPack>& sampleStickerPacks();
    static const std::vector<ChatMessage>& sampleMessages();
    // A group's switch: its stored value, else the default, else off.
    bool groupPermission(std::int64_t conversationID, ConversationPermissionKey key) const;

    // ---- read model and visible messages ----
    // One conversation's displayable messages in display order, reply previews filled.
    std::vector<ChatMessage> visibleMessages(std::int64_t conversationID) const;
    // The same rows without copying them, reply previews not filled: valid until the store changes.
    std::vector<const ChatMessage*> visibleMessageRows(std::int64_t conversationID) const;
    // The same, kept beside the messages and found again only after they changed (one
    // conversation at a time): what an open chat reads on every redraw.
    const std::vector<const ChatMessage*>& visibleRows(std::int64_t conversationID) const;
    // Changes whenever a message or a favourite mark does.
    std::uint64_t messageRowsVersion() const { return (messages_.version() << 20) ^ favoriteMessageIDs_.version(); }
    // What a reply's quote shows of the message it answers: its own quote when it carries one,
    // else that of `quote` for the message it names.
    std::optional<std::string> replyPreview(const ChatMessage& reply) const;
    // Appends the messages not seen before, indexes them, recounts pending rows.
    void applyReplay(std::vector<ChatMessage> batch);
    void loadHistory(std::int64_t before, std::vector<ChatMessage> batch);
    // The session's reload: both lists replaced, keeping this store's queued, sending and
    // failed rows the read model does not hold yet. With `covered`, the given messages are those
    // of the covered conversations, and only the messages of held conversations among them are
    // replaced; the messages of every other conversation stay as they are.
    void replaceReadModel(std::vector<ConversationSummary> conversations, std::vector<ChatMessage> messages,
                          std::optional<std::vector<std::int64_t>> covered = std::nullopt);
    // One change of the read model: the touched rows replaced, added or removed, at a cost that
    // does not grow with the number of conversations. A message of a conversation whose
    // messages this store does not hold is left out (its summary carries the change).
    void applyReadModelDelta(ReadModelDelta delta);
    void replaceConversations(std::vector<ConversationSummary> conversations);
    // The server's list, asked for when the list stood at `listedAt` (its write count): a
    // conversation added since (a chat started meanwhile) is not in that answer yet and stays.
    void replaceConversationsListedAt(std::vector<ConversationSummary> conversations, std::uint64_t listedAt);
    // The server's member counts of multi-person rows (conversation id to count); rows not named
    // and direct rows keep theirs.
    void updateMemberCounts(const std::map<std::int64_t, std::int64_t>& counts);
    // Heard on its own: a screen that reads only this is not redrawn by a write of one row.
    bool hasOnlySystemConversation() const;
    // The row of a conversation, found without walking the list; null when there is none.
    const ConversationSummary* conversation(std::int64_t conversationID) const;
    // Counts the writes of the list of conversations.
    std::uint64_t conversationsVersion() const { return conversations_.version(); }
    // The ids of the rows written since that count, when every write since went to rows it
    // named (an order kept beside the list moves just those); none when a write rewrote the
    // list, or it lies too far back.
    std::optional<std::vector<std::int64_t>> conversationsTouchedSince(std::uint64_t version) const;

    // ---- chats whose messages are held ----
    // Where a chat's stored messages come from when it opens; none keeps what the store was given.
    using MessageSource = std::function<std::vector<ChatMessage>(std::int64_t conversationID)>;
    void setMessageSource(MessageSource source) { messageSource_ = std::move(source); }
    // A chat opens: its stored messages are read in unless they are held already, and it becomes
    // the most recent chat. Beyond `heldChats`, the least recent one lets its messages go, except
    // its unsent rows and favourites.
    void openConversation(std::int64_t conversationID);
    bool holdsMessages(std::int64_t conversationID) const;
    // The chats whose messages are held, the most recently opened last.
    const std::vector<std::int64_t>& heldConversationIDs() const { return held_; }

    // ---- sealing ----
    // Whether the client holds the conversation's session key, so its texts leave sealed (or, while
    // its peer's kept key cannot be confirmed, not at all); asked of the client when a chat opens
    // and when a client is attached.
    bool sealsConversation(std::int64_t conversationID) const;
    void checkSealing(std::int64_t conversationID);

    // ---- trust: senders and peer keys ----
    // What the chat shows when a direct chat's peer turned up with another key than the one used
    // here before, and when with none that can be used.
    static const char* const peerKeyChangedNotice;
    static const char* const peerKeyUnconfirmedNotice;
    // A peer key the client uses for a direct chat: its safety code is kept for the chat's settings
    // page, and a key that replaced an earlier one, or a kept one that could not be confirmed,
    // puts the notice into the chat (once while it stands).
    void notePeerKey(const PeerKeyUse& use);
    // The safety code of the peer's key as this device uses it; none before its key was used, nor
    // while it cannot be confirmed.
    std::optional<std::string> safetyCode(std::int64_t peerUserID) const;
    // Whether the chat shows its key notice. The notice is kept in the user's database and shown
    // after a restart too, until the person has looked at the chat's safety code: then it goes.
    bool showsKeyNotice(std::int64_t conversationID) const;
    void acknowledgeKeyNotice(std::int64_t conversationID);

    // ---- history ----
    Task<void> fetchHistory(std::int64_t conversationID);
    Task<void> fetchOlderHistory(std::int64_t conversationID);

    // ---- connection state and outbox ----
    void setConnectionState(ChatConnectionState state);
    void noteConnectionFailure(std::string text);
    // Syncing, then the queued texts go out in order, then online (unless a send failed).
    Task<void> retryConnection();
    // The client brought its connection back by itself: a state a failure set goes, as a retry
    // would take it, and what waits goes out.
    void connectionRestored();
    void simulateConnectionLoss();
    bool canSendImmediately() const { return connectionState_->allowsImmediateSend(); }
    // Minutes, a colon and two-digit seconds: 5 gives "0:05", 3600 gives "60:00".
    static std::string formatVoiceDuration(std::int64_t seconds);

    // ---- text send ----
    // Sends through the client with an optimistic row; queues the text (reply kept) while the
    // connection does not allow sending or no client is attached.
    Task<void> sendText(std::string text, std::int64_t conversationID, std::optional<std::int64_t> replyTo = std::nullopt);
    Task<void> replyTo(std::int64_t messageID, std::int64_t conversationID, std::string text);
    // A row made on this device only: failed when forced, otherwise queued for the outbox.
    ChatMessage sendTextOnDevice(std::string text, std::int64_t conversationID, bool forceFailure = false,
                                 std::string clientRequestID = newClientRequestID());
    // Reads the optimistic payload of a message-sending event; none when the bytes end early.
    static std::optional<SendDraft> decodeOptimisticPayload(ByteView payload);

    // ---- retry ----
    // A failed or queued row goes out again (queued while sending is not possible); nothing for
    // other rows.
    std::optional<ChatMessage> retry(std::int64_t messageID);

    // ---- recall, edit, read marks ----
    Task<void> recallMessage(std::int64_t messageID, std::int64_t conversationID);
    Task<void> editMessage(std::int64_t messageID, std::string newText);
    Task<void> markRead(std::int64_t conversationID, std::int64_t upToSeq);
    bool recordMarkRead(std::int64_t conversationID, std::int64_t upToSeq);
    // The largest seq among the conversation's visible messages; 0 when none.
    std::int64_t maxVisibleSeqInConversation(std::int64_t conversationID) const;
    // The text the banner shows for a failed send, recall or edit: a failure of the network asks
    // to check it ("请检查网络后重试").
    static std::string messageActionErrorText(const std::exception& error);
    // The same, the network's own words written to the log (with what failed: "send", "recall").
    static std::string failureText(const std::exception& error, std::string_view action);

    // ---- reconciler events (only with the legacy test switch) ----
    void apply(const BinlogEvent& event);

    // ---- local message operations ----
    void deleteLocalMessage(std::int64_t messageID);
    void markMessageRecalledLocally(std::int64_t messageID);
    void markMessageEditedLocally(std::int64_t messageID, const std::string& text);
    // What a reply in the conversation quotes of a message, deleted or not: its one-line preview,
    // marked where its body was not sealed; none for a message of another conversation or one
    // the store does not hold (one kept out of its chat included).
    std::optional<std::string> replyPreview(std::int64_t messageID, std::int64_t conversationID) const;
    void toggleFavorite(std::int64_t messageID);
    bool isFavorite(std::int64_t messageID) const;
    std::vector<ChatMessage> favoriteMessages() const;
    std::vector<ChatMessage> favoriteMessages(std::int64_t conversationID) const;
    std::string conversationTitle(std::int64_t conversationID) const;
    // A copy in the target conversation that goes out through the client like a new message
    // (queued while sending is not possible). A copy this store cannot send (media without its
    // picture at hand) is marked failed rather than shown as sent.
    ChatMessage forwardMessage(const ChatMessage& message, std::int64_t targetConversationID);

    // ---- conversation list ----
    void markConversationRead(std::int64_t conversationID);
    // Pin and mute are the user's on this device (no server call sets them): kept in the user's
    // database, they hold over every row the server or the read model gives later.
    void togglePin(std::int64_t conversationID);
    void toggleMute(std::int64_t conversationID);
    void removeConversation(std::int64_t conversationID);
    // Blocks or unblocks on the server; the set changes only on the server's answer.
    Task<void> toggleBlock(std::int64_t contactID);
    // The server's block list, as the block marks.
    void replaceBlockedContactIDs(std::set<std::int64_t> ids);
    void toggleHideMoments(std::int64_t contactID);
    void upsertConversation(ConversationSummary summary, bool atFront);

    // ---- direct conversations, profiles, notices ----
    ChatParticipant contact(const ConversationSummary& row) const;
    void updateDirectProfile(std::int64_t userID, const std::string& nickname, const std::string& avatarURL);
    void updateDirectProfiles(const std::vector<ChatParticipant>& participants);
    ConversationSummary createDirectChat(const ChatParticipant& participant);
    Task<ConversationSummary> createDirectChatOnServerOrThrow(ChatParticipant participant);
    Task<std::optional<ConversationSummary>> createDirectChatOnServer(ChatParticipant participant);
    void appendSystemMessage(const std::string& text, std::int64_t conversationID = systemConversationID);
    // The first direct row whose peer is the user, or none.
    std::optional<ConversationSummary> directConversation(std::int64_t peerUserID) const;
    // The peer of a row: its peerUserID when positive, else the number after "direct:" in its
    // avatar key, else 0.
    static std::int64_t directPeerUserID(const ConversationSummary& row);
    static bool isDefaultDirectTitle(std::string_view title);
    static bool isDefaultDirectAvatar(std::string_view avatarKey);

    // ---- groups and discussions ----
    std::optional<ConversationSummary> createGroup(const std::string& title, const std::vector<ChatParticipant>& members);
    std::optional<ConversationSummary> createDiscussion(const std::string& title, const std::vector<ChatParticipant>& members);
    Task<std::optional<ConversationSummary>> createGroupOnServer(std::string title, std::vector<ChatParticipant> members);
    void inviteMembers(const std::vector<ChatParticipant>& invitees, std::int64_t conversationID);
    // Reads the group's members from the server and shows them with this device's own changes
    // on top; the row counts them. A group the server does not list for the user (left, gone,
    // unreachable) keeps what the store knows. Refreshes of one group run one at a time; one
    // asked for meanwhile runs once after it.
    Task<void> refreshGroupMembers(std::int64_t conversationID);
    // The same for every group of the list, one after another.
    Task<void> refreshAllGroupMembers();
    // The server's list of a group as the store's members: names and avatars the store knows
    // from friends win, others are the server's, avatar addresses resolved as set below.
    void replaceServerGroupMembers(std::int64_t conversationID, const std::vector<GroupMemberSummary>& members);
    // How an avatar address of the server becomes one the page can load (a path resolves under
    // the API base); unset, addresses are taken as they come.
    void setAvatarAddressResolver(std::function<std::string(const std::string&)> resolve) {
        avatarAddress_ = std::move(resolve);
    }
    Task<void> inviteMembersOnServer(std::vector<ChatParticipant> invitees, std::int64_t conversationID);
    void removeMember(std::int64_t memberID, std::int64_t conversationID);
    void setMemberAdmin(std::int64_t memberID, std::int64_t conversationID, bool isAdmin);
    void transferGroupOwner(std::int64_t memberID, std::int64_t conversationID);
    void updateGroupAnnouncement(const std::string& text, std::int64_t conversationID);
    void setGroupPermission(ConversationPermissionKey key, bool enabled, std::int64_t conversationID);
    void updateGroupNickname(const std::string& nickname, std::int64_t conversationID);
    void convertDiscussionToGroup(std::int64_t conversationID);
    // Flags the conversation's messages deleted here and removes them from the local database.
    void clearMessages(std::int64_t conversationID);
    // Dissolves or leaves on the server; the store changes only on the server's answer. Only a
    // quick discussion made on this device alone is dissolved or left here alone. A left group
    // keeps its row with the preview "你已退出群聊" and its history, also after a restart.
    Task<void> dissolveGroup(std::int64_t conversationID);
    Task<void> leaveGroup(std::int64_t conversationID);

    // ---- group links and resources ----
    std::string groupInviteLink(std::int64_t conversationID) const;
    static std::string groupQRCodePayload(std::int64_t conversationID);
    // Empty when the conversation has nothing of the kind.
    std::vector<ConversationResourceItem> resourceItems(std::int64_t conversationID, ResourceKind kind) const;

    // ---- voice recorder (the chat screen's hold-to-talk) ----
    void startVoiceRecording();
    void tickVoiceRecording(std::int64_t seconds);
    std::int64_t currentVoiceRecordingSeconds() const;
    double sampleVoiceRecordingLevel();
    void lockVoiceRecording();
    void cancelVoiceRecording();
    // The clip goes out through the client; a failed send keeps the clip on a failed row that
    // retry() sends again.
    void sendVoiceRecording(std::int64_t conversationID, std::int64_t seconds);
    void slideUpCancelVoice();
    void slideLeftTranscribeVoice();

    // ---- photos, albums, videos, documents, locations ----
    // Each adds its row at once and uploads in a task of its own; progress shows in
    // uploadProgress, the outcome in the row's status and the connection state.
    Task<void> sendPhotoReal(std::int64_t conversationID, Bytes imageData, std::string mimeHint);
    Task<void> sendPhotoAlbumReal(std::int64_t conversationID, std::vector<Bytes> imageDataList, bool preserveOriginal);
    Task<void> sendVideoReal(std::int64_t conversationID, std::filesystem::path videoURL);
    void sendDocument(std::int64_t conversationID, std::filesystem::path fileURL);
    void sendLocation(double lat, double lng, std::string title, std::string address, std::int64_t conversationID);
    void cancelUpload(std::int64_t messageID);
    void recordMediaAction(std::string text);
    void clearMediaActionNotice();
    // The photo of a message in one size (its size letter), as encoded bytes known to decode:
    // from memory, else the disk cache, else downloaded and cached. None when it cannot be had.
    Task<std::optional<Bytes>> fetchPhoto(std::int64_t messageID, std::string sizeType);
    // The same for the photo at a position of a received album.
    Task<std::optional<Bytes>> fetchAlbumPhoto(std::int64_t messageID, std::size_t index, std::string sizeType);
    // Where this account's decrypted photos are cached on disk.
    std::filesystem::path photoCacheDirectory() const;

    // ---- rows kept on this device only ----
    ChatMessage sendContactCard(const ChatParticipant& participant, std::int64_t conversationID);
    ChatMessage sendCallRecord(bool video, std::int64_t conversationID);

    // ---- stickers ----
    ChatMessage sendSticker(const StickerAsset& sticker, std::int64_t conversationID);
    // By id, title or text; a string that names no sticker is sent as the sticker's text.
    ChatMessage sendSticker(const std::string& sticker, std::int64_t conversationID);
    std::optional<StickerAsset> sticker(const std::string& id) const;
    std::vector<StickerAsset> favoriteStickers() const;
    std::vector<StickerAsset> personalStickers() const { return favoriteStickers(); }
    std::vector<StickerAsset> recentStickers() const;
    std::vector<StickerAsset> stickers(const std::string& packID) const;
    std::vector<StickerAsset> searchStickers(const std::string& query) const;
    void addStickerToFavorites(const StickerAsset& sticker);
    void removeStickerFromFavorites(const std::string& id);
    void deletePersonalSticker(const std::string& id);
    void moveFavoriteStickerToFront(const std::string& id);
    void movePersonalSticker(const std::string& moved, const std::string& before);
    void movePersonalStickerAfter(const std::string& moved, const std::string& after);
    StickerAsset makeAIStickerCandidate(const std::string& text, const std::string& style);
    StickerAsset makePhotoStickerCandidate(const std::string& name);
    void addStickerFromMessage(const ChatMessage& message);

    // ---- burn-after-read, image search, screenshot notices ----
    void readBurnAfterRead(std::int64_t messageID, Date now);
    // Hides every burn-after-read message whose time is up and drops its cached photos.
    void expireBurnAfterRead(Date now);
    std::vector<std::int64_t> ftsVisibleIDs(const std::string& term) const;
    std::vector<ChatMessage> searchImageMessages(std::optional<std::int64_t> conversationID, const std::string& query) const;
    void recordScreenshot(const std::string& actor, std::int64_t conversationID, bool visibleToSender);

private:
    struct PhotoRetryPayload {
        Bytes data;
        std::string mimeHint;
    };

    // An incoming row over the one held: what moves follows the incoming row, a time it does not
    // know (none yet) keeps the held one, and this device's marks lie on top.
    ConversationSummary mergeConversationSummary(const ConversationSummary* existing, const ConversationSummary& incoming) const;
    // The incoming row, a resolved direct row keeping its name and avatar.
    static ConversationSummary mergedServerFacts(const ConversationSummary* existing, const ConversationSummary& incoming);
    ConversationSummary hydrateDirectProfile(ConversationSummary row) const;
    void refreshConversationPreviewsFromVisibleMessages();
    // The same for one conversation, from its held messages.
    void refreshConversationPreview(std::int64_t conversationID);
    // Marks a chat held, or the most recent one; lets the least recent go beyond the limit.
    void noteHeld(std::int64_t conversationID);
    // Reads a chat's stored messages into the held ones: a stored row takes the place of the held
    // row with its id; what the store has beside them stays.
    void mergeStoredMessages(std::int64_t conversationID);
    void releaseMessages(std::int64_t conversationID);
    void ensureSystemMessage();
    // Appends the welcome message when no message of the system conversation is in the list.
    bool addWelcomeIfMissing(std::vector<ChatMessage>& list);
    static void setSystemConversationUnread(UserDefaults& defaults, bool unread);
    UserDefaults& defaults() const;

    // Rows and previews.
    std::int64_t nextLocalID();
    // Where a notice written now into the conversation stands: after the newest server message
    // held of it. None in the system conversation, which holds no server message.
    std::optional<std::int64_t> newNoticePlace(std::int64_t conversationID) const;
    void refreshPendingOutgoingCount();
    MessageStatus initialOutgoingStatus(bool forceFailure = false) const;
    MessageStatus optimisticUploadStatus() const;
    void markMessageStatus(std::int64_t messageID, MessageStatus status);
    void updateConversationPreview(std::int64_t conversationID, const std::string& preview, Date at);
    std::optional<std::size_t> indexOfMessage(std::int64_t messageID) const;
    std::optional<std::size_t> indexOfConversation(std::int64_t conversationID) const;
    // Writes the row at `index` alone, and says so to conversationsTouchedSince.
    template <class F>
    void modifyConversationRow(std::size_t index, F&& change) {
        const auto id = conversations_.get()[index].id;
        conversations_.modify([&](auto& v) { std::forward<F>(change)(v[index]); });
        noteConversationsTouched({id});
    }
    // The write just made went to these rows alone.
    void noteConversationsTouched(std::initializer_list<std::int64_t> ids);
    std::optional<std::size_t> indexOfGroupRow(std::int64_t conversationID) const;
    std::int64_t ownUserID() const { return currentUserID_.value_or(1); }

    // What this device keeps of conversations beyond the server's rows (see
    // ConversationStoreDeviceMarks.cpp). Reads the user's marks from the database just attached.
    void restoreDeviceMarks();
    // A row as this device shows it: the user's pin and mute, the time a conversation made here
    // still without a message was made, a left group's notice and count.
    void applyDeviceMarks(ConversationSummary& row) const;
    // Keeps the row's pin and mute as the user's.
    void keepDeviceMarks(const ConversationSummary& row);
    // Keeps the row's time as when this device made it.
    void keepMadeTime(const ConversationSummary& row);
    // Notes a left group in the database, so that the server's removal of it leaves its row; and
    // forgets one the server would not let go.
    void keepLeftGroup(std::int64_t conversationID, std::int64_t memberCount);
    void forgetLeftGroup(std::int64_t conversationID);
    // The server shows the user as a member of a group they left (invited back): it is theirs
    // again, here and after a restart.
    void takeBackLeftGroup(std::int64_t conversationID);
    // Something of a left group came from the server: its member list says whether the user was
    // invited back.
    void askWhetherLeftGroupTookUserBack(std::int64_t conversationID);

    // Text send steps.
    ChatMessage addDeviceTextRow(std::string text, std::int64_t conversationID, MessageStatus status,
                                 std::string clientRequestID, std::optional<std::int64_t> replyToMessageID,
                                 std::optional<std::string> replyPreview);
    // A text row for the server, its client message id noted; not in the store yet.
    ChatMessage serverTextRow(const std::string& text, std::int64_t conversationID, const std::string& clientRequestID,
                              std::optional<std::int64_t> replyToMessageID, std::optional<std::string> replyPreview);
    // Puts one's own new text row in the store, with its chat's preview.
    void showOwnTextRow(ChatMessage row);
    // Keeps a text's row, sends it and then shows the row; none when it could not be kept (its
    // row shows as failed).
    std::shared_ptr<Promise<SendResult>> startServerTextSend(std::shared_ptr<ConversationServing> client, SendDraft draft);
    // The user text of a server call's failure, or none when the call succeeded; `action` names
    // the call in the log.
    static Task<std::optional<std::string>> failureOf(Task<void> call, std::string_view action = "request");
    // Waits for the server's answer to a send and completes or fails its row.
    Task<void> settleTextSend(std::shared_ptr<ConversationServing> client, SendDraft draft);
    Task<void> settleTextSend(std::string clientMsgID, Task<SendResult> sending);
    void completeServerTextSend(const std::string& clientRequestID, std::int64_t messageID, std::int64_t seq);
    void failServerTextSend(const std::string& clientRequestID, const std::string& reason, bool keyUnconfirmed = false);
    // How a row made on this device reaches the server, if at all.
    enum class Delivery { text, photoUpload, richSend, deviceOnly, notSendable };
    Delivery deliveryOf(const ChatMessage& row) const;
    std::optional<PhotoRetryPayload> photoRetryPayload(const ChatMessage& row) const;
    // Sends one row already in the list (a queued, retried or forwarded text) through the client.
    Task<void> transmitText(std::int64_t localID);
    // Starts the server send of a row of this device: text or photo upload.
    void startTransmission(ChatMessage row);
    Task<void> flushQueuedOutgoingMessages();
    void startOutboxFlushIfPossible();
    // Uploads a queued photo row and returns once the upload ended, whichever way.
    Task<void> transmitPhoto(std::int64_t localID);
    // Sends a queued medium, location or forward and returns once its send ended, whichever way.
    Task<void> transmitRichSend(std::int64_t localID);
    // Waits until no medium made before this row in its conversation is still going out.
    Task<void> awaitEarlierUploads(std::int64_t conversationID, std::int64_t localID);
    // A new row of the conversation must queue behind earlier ones: the outbox is being sent, or
    // the conversation has queued rows or a photo still going up.
    bool mustWaitInOutbox(std::int64_t conversationID) const;
    // A new row of mine goes out at once: the connection allows it and nothing waits before it.
    bool sendsNow(std::int64_t conversationID) const;
    // The row a message of mine starts as: sending when it goes out at once, else queued.
    static ChatMessage newOwnRow(std::int64_t id, std::int64_t conversationID, MessageKind kind, bool sendingNow,
                                 std::string text, std::string clientRequestID = newClientRequestID());

    // The outbox journal in the user's database (see ConversationStoreOutboxJournal.cpp).
    std::optional<std::filesystem::path> outboxMediaDirectory() const;
    // An album's items after the first take their index in the name.
    std::optional<std::filesystem::path> outboxMediaFile(const std::string& clientRequestID, std::size_t item = 0) const;
    static void writeOutboxMedia(const std::filesystem::path& file, const Bytes& data);
    static void copyOutboxMedia(const std::filesystem::path& source, const std::filesystem::path& file);
    // The journal functions answer whether the row may go out: true when it was kept, or when
    // there is nothing to keep it in. A row that could not be kept is refused (refuseUnkeptSend).
    // A photo is journaled only when its bytes were written to its outbox file.
    bool journalOutgoing(const ChatMessage& row, const std::string& mediaMime = {}, bool mediaWritten = false);
    // False only when the journal holds no such row (it was never kept).
    bool journalStatusChange(const ChatMessage& row);
    struct RichSend;
    // A medium, location or forward. An album is journaled only once its pictures are written;
    // a file (clip, video, document) is copied later and, until its copy exists, found again at
    // `source`.
    bool journalRichSend(const ChatMessage& row, const RichSend& send, const std::filesystem::path& source = {});
    // A row whose content is at hand (a forward, a row retried after it could not be kept), with
    // whatever it sends: its pictures written first.
    bool journalRow(const ChatMessage& row);
    // A row going out again is kept first, when it was not.
    bool keptForRetry(const ChatMessage& row);
    // A row of mine that could not be kept (a full disk) is not sent: it fails, the person reads
    // why, and the log says what went wrong.
    void refuseUnkeptSend(std::int64_t localID, const std::exception_ptr& cause);
    // Copies a file into the row's outbox file once it is complete (a clip once recorded).
    void keepOutboxCopy(std::int64_t localID, const std::string& clientRequestID, std::filesystem::path source,
                        std::optional<capture::RecordingFinished> recording = std::nullopt);
    static Task<void> runOutboxCopy(std::weak_ptr<ConversationStore> weak, std::int64_t localID, std::filesystem::path source,
                                    std::filesystem::path file, std::optional<capture::RecordingFinished> recording);
    static std::string outboxDetails(const RichSend& send, const ChatMessage& row, const std::filesystem::path& source);
    // The row and send of a kept medium; none when what it sends is gone.
    std::optional<std::pair<ChatMessage, RichSend>> restoredRichSend(const DBOutboxMessage& entry, MessageKind kind,
                                                                     std::set<std::string>& keptFiles);
    void journalRemove(const std::string& clientRequestID);
    // Shows the journaled rows again (new local ids, in their order) and starts sending them.
    void restoreOutbox();
    // A send that failed: the row shows it, saying so when the peer's key was the cause.
    void markSendFailed(std::int64_t localID, bool keyUnconfirmed);
    std::optional<std::string> previewFor(std::int64_t messageID, std::int64_t conversationID) const;
    // Ties a row that now carries a server id to the list: merges into a row of its chat that
    // already has it. False when that row is another chat's: the send is refused and the row fails.
    bool adoptServerID(std::size_t index, std::int64_t messageID, std::optional<std::int64_t> seq);

    // Retry and photo uploads.
    void uploadPhotoPayload(std::int64_t messageID, std::int64_t conversationID, Bytes imageData, std::string mimeHint,
                            std::shared_ptr<ConversationServing> client);
    static Task<void> runPhotoUpload(std::weak_ptr<ConversationStore> weak, std::shared_ptr<ConversationServing> client,
                              std::int64_t conversationID, Bytes imageData, std::string mimeHint, std::int64_t localID);
    void startDeviceOnlyRetryTimer(std::int64_t messageID);

    // Media sends other than single photos: what one row sends, kept until it is sent so a
    // failed or queued row can go out again.
    struct RichSend {
        enum class Kind { album, voice, video, document, location, photo };
        Kind kind = Kind::album;
        std::int64_t conversationID = 0;
        std::vector<Bytes> images{};
        std::filesystem::path file{};
        // A voice clip's recorder may still be writing `file` when the row is made.
        std::optional<capture::RecordingFinished> recording{};
        std::int32_t durationMs = 0;
        std::string mime{};
        std::string filename{};
        double lat = 0;
        double lng = 0;
        std::string title{};
        std::string address{};
        // A forwarded medium this device does not hold as a file: its bytes are fetched (and
        // opened) again before each attempt, from the message it came from (photos, albums) or
        // from its stored object and key.
        std::int64_t forwardOf = 0;
        std::optional<std::string> sourceObjectRef{};
        std::optional<Bytes> sourceKey{};
        std::size_t sourceCount = 0;
        // A private directory holding the fetched file while one attempt runs.
        std::filesystem::path scratch{};
    };
    // Marks the row sending and starts its send task.
    void startRichSend(std::int64_t localID);
    // A new rich send starts at once, or waits for the outbox to go out.
    void startRichSendOrFlush(std::int64_t localID, bool sendingNow);
    // Stops the recorder and drops the recording and its file; the voice state is the caller's.
    void discardVoiceRecording();
    static Task<void> runRichSend(std::weak_ptr<ConversationStore> weak, std::shared_ptr<ConversationServing> client,
                                  std::int64_t localID, RichSend send);
    // The server calls of one send; none when the store went away before the message left.
    static Task<std::optional<SendResult>> performRichSend(std::weak_ptr<ConversationStore> weak,
                                                           std::shared_ptr<ConversationServing> client, std::int64_t localID,
                                                           const RichSend& send, std::string clientRequestID,
                                                           std::function<void(double)> progress);
    static Task<std::optional<SendResult>> performReadyRichSend(std::weak_ptr<ConversationStore> weak,
                                                                std::shared_ptr<ConversationServing> client, std::int64_t localID,
                                                                const RichSend& send, std::string clientRequestID,
                                                                std::function<void(double)> progress);
    // What a forward of the message sends, when it is a medium the store can send again.
    std::optional<RichSend> forwardedSend(const ChatMessage& source, std::int64_t targetConversationID) const;
    // The forward with its bytes at hand (a fetched file lies in `scratch`); throws when they
    // cannot be had.
    static Task<RichSend> fetchForwardedMedia(std::weak_ptr<ConversationStore> weak, std::shared_ptr<ConversationServing> client,
                                              RichSend send);
    void finishRichSend(std::int64_t localID, const RichSend& send, std::optional<SendResult> result, bool cancelled,
                        const std::string& failure, bool keyUnconfirmed = false);
    void discardRichSend(std::int64_t messageID);
    // One coroutine per kind keeps the send task's own frame small.
    static Task<SendResult> sendAlbum(std::shared_ptr<ConversationMediaServing> media, const RichSend& send,
                                      std::string clientRequestID, std::function<void(double)> progress);
    static Task<SendResult> sendVideoFile(std::shared_ptr<ConversationMediaServing> media, const RichSend& send,
                                          std::string clientRequestID, std::function<void(double)> progress);
    static Task<SendDraft> documentDraft(std::shared_ptr<ConversationMediaServing> media, const RichSend& send,
                                         std::string clientRequestID, std::function<void(double)> progress);
    // Photo helpers.
    static std::optional<std::pair<std::int64_t, std::int64_t>> photoDimensions(ByteView data);
    static std::optional<Bytes> normalizedPhotoData(const Bytes& data, bool preserveOriginal);
    std::optional<Bytes> cachedPhotoFromDisk(const std::string& cacheKey) const;
    using RenditionPicker = std::function<std::optional<PhotoSizeRef>(const ChatMessage&, const std::string& sizeType)>;
    Task<std::optional<Bytes>> fetchCachedRendition(std::int64_t messageID, std::string keyPrefix, std::string sizeType,
                                                    RenditionPicker pick);
    void cachePhotoToDisk(const Bytes& data, const std::string& cacheKey) const;
    std::filesystem::path photoCacheURL(const std::string& cacheKey) const;
    void dropCachedPhotos(std::int64_t messageID);
    // Every decrypted copy of a message this device holds: cached photos, voice and video clips.
    void dropDecryptedCopies(const ChatMessage& message);
    static std::string mimeType(std::string extension);
    void rememberRecentSticker(const std::string& id);
    ChatMessage addStickerMessage(std::string text, std::int64_t conversationID);

    // Trust (see ConversationStoreTrust.cpp).
    // What the conversation makes of the message's sender; rows made here are always believed.
    messageTrust::Belief beliefIn(const ChatMessage& m) const;
    // True when a row so judged stays out: an outsider is logged once, a row waiting for its
    // conversation's people is read again once they are known.
    bool keepsOut(const ChatMessage& m, messageTrust::Belief belief);
    // Drops the rows whose sender their conversation cannot have (or not yet) and gives the
    // unreadable ones the placeholder their chat calls for.
    void admit(std::vector<ChatMessage>& rows);
    // Once a group's list is read from the server: held rows of senders it does not name go.
    void keepOutStrangers(std::int64_t conversationID);
    // After rows of conversations or a member list changed: a conversation whose people became
    // known (a direct chat's peer, a group's members) takes the messages that waited for them.
    void readAgainWherePeopleCame();
    void settleUnreadable(ChatMessage& m) const;
    // After the chat's sealing became known: its unreadable rows take their placeholder.
    void settleUnreadableTexts(std::int64_t conversationID);
    // A row read again that cannot be read keeps the readable text the held row has, unless an
    // edit came between them.
    static void keepReadableText(ChatMessage& incoming, const ChatMessage& held);
    // Notes what a pulled message's body was (with the user's database) and judges it: true when
    // it stays out (a sealed body another message carried first, or one this device sealed under
    // another name than the user's); otherwise marks the row as not sealed, or as the user's from
    // elsewhere, where it is.
    bool judgePulled(const PulledMessage& row, std::int64_t conversationID, const OpenedBody& body, ChatMessage& m);
    // A row of the user's that this store saw sent is not from elsewhere, whatever was read
    // before its acknowledgement was noted (without the user's database, which decides otherwise).
    void settleOwnRow(ChatMessage& m) const;
    // Whether a held row with the id a send was answered with may be that send's, and the mark of
    // the row that stays once it is.
    bool answerFitsHeldRow(const ChatMessage& own, const ChatMessage& held) const;
    void settleAdoptedRow(ChatMessage& m) const;

    // History.
    Task<void> pullHistoryPage(std::int64_t conversationID, bool older);
    // A pulled message as a row; `opened` is its payload opened with the chat's key, or as it came.
    ChatMessage chatMessage(const PulledMessage& row, std::int64_t conversationID, const Bytes& opened) const;

    // Events.
    void applyMessageSending(const BinlogEvent& event);
    void applyMessageFailed(const BinlogEvent& event);
    void applyMessageSent(const BinlogEvent& event);
    void applyMessageRecalled(const BinlogEvent& event);
    void applyMessageEdited(const BinlogEvent& event);
    void applyMessageRead(const BinlogEvent& event);
    void applyMessageSentLog(const BinlogEvent& event) const;

    // Groups.
    std::optional<ConversationSummary> createMultiPersonConversation(ConversationKind kind, const std::string& title,
                                                                     const std::vector<ChatParticipant>& members,
                                                                     const std::string& preview,
                                                                     std::optional<std::int64_t> explicitID);
    ChatParticipant creatorEntry() const;
    // Shows a group's members: the server's list (when read) with this device's changes on top.
    void showGroupMembers(std::int64_t conversationID);
    // The server's list as the store shows it, and everyone ever listed, without keeping it.
    void takeServerGroupMembers(std::int64_t conversationID, const std::vector<GroupMemberSummary>& members);
    // The lists the user's database kept, for the groups the store has not read since.
    void restoreGroupMembers();

    // Key notices (see ConversationStoreKeyNotices.cpp).
    // Puts the notice into the chat unless one shows there already (a changed key's then takes
    // the place of one that could not be had); `live` when it happened now (the chat's preview
    // says so), not read back from the database.
    void showKeyNotice(std::int64_t conversationID, std::optional<Date> noticedAt, bool live, bool unconfirmed);
    bool isKeyNotice(const ChatMessage& m) const;
    void restoreKeyNotices();

    ConversationStoreOptions options_;

    // Published state, in the order the screens know it.
    Published<std::vector<ConversationSummary>> conversations_{this};
    Published<std::vector<ChatMessage>> messages_{this};
    Published<std::optional<std::int64_t>> firstVisibleMessageID_{this};
    Published<VoiceRecorderState> voiceState_{this};
    Published<double> voiceMeterLevel_{this, 0.0};
    Published<std::vector<ChatMessage>> screenshotRows_{this};
    Published<std::map<std::int64_t, std::vector<ChatParticipant>>> groupMembers_{this};
    Published<std::map<std::int64_t, std::vector<ChatParticipant>>> serverGroupMembers_{this};
    Published<std::set<std::int64_t>> leftGroupIDs_{this};
    Published<std::set<std::int64_t>> favoriteMessageIDs_{this};
    Published<std::set<std::int64_t>> blockedContactIDs_{this};
    Published<std::set<std::int64_t>> hiddenMomentContactIDs_{this};
    Published<std::map<std::int64_t, std::string>> groupAnnouncements_{this};
    Published<std::map<std::int64_t, std::map<ConversationPermissionKey, bool>>> groupPermissions_{this};
    Published<std::map<std::int64_t, std::string>> groupNicknames_{this};
    Published<std::vector<StickerAsset>> stickerAssets_{this};
    Published<std::vector<StickerPack>> stickerPacks_{this};
    Published<std::vector<std::string>> favoriteStickerIDs_{this};
    Published<std::vector<std::string>> recentStickerIDs_{this};
    Published<ChatConnectionState> connectionState_{this};
    Published<ChatSyncSummary> syncSummary_{this};
    Published<std::map<std::int64_t, double>> uploadProgress_{this};
    Published<std::optional<std::string>> mediaActionNotice_{this};
    Published<std::set<std::int64_t>> sealedConversations_{this};
    // Peer user id to the safety code of the key this device uses for them.
    Published<std::map<std::int64_t, std::string>> safetyCodes_{this};

    // Whether every row is the system conversation now. Its readers hear of it when it flips;
    // `onlySystemAnnounced_` is the value they last heard.
    bool onlySystemConversation() const;
    ChangeSignal onlySystemChanged_;
    bool onlySystemAnnounced_ = true;
    Subscription onlySystemWatch_;

    // Bookkeeping; writes announce nothing.
    std::map<std::int64_t, TaskHandle> uploadCancelTokens_;
    std::map<std::int64_t, PhotoRetryPayload> photoRetryPayloads_;
    // Photo uploads and other media sends under way, each settled when its task ends.
    std::map<std::int64_t, std::shared_ptr<Promise<bool>>> photoUploadsRunning_;
    std::map<std::int64_t, RichSend> richSends_;
    std::map<std::string, Bytes> photoMemoryCache_;
    std::unique_ptr<capture::AudioRecorder> audioRecorder_;
    std::optional<std::filesystem::path> recordingURL_;
    std::unordered_set<std::int64_t> seenMessageIDs_;
    std::shared_ptr<FTSIndex> fts_;
    std::shared_ptr<ConversationServing> zunoClient_;
    std::shared_ptr<LocalDatabase> localDB_;
    std::optional<std::int64_t> currentUserID_;
    std::map<std::int64_t, std::int64_t> oldestSeqByConv_;
    // Up to which seq each conversation's history was cleared on this device (the database keeps
    // it across launches); a history pull brings nothing back at or below it.
    std::map<std::int64_t, std::int64_t> clearedUntilSeq_;
    std::int64_t clearedUntilSeq(std::int64_t conversationID) const;
    std::unordered_map<std::string, std::int64_t> clientMsgIDToLocalID_;
    std::map<std::int64_t, std::int64_t> lastReadSeq_;
    std::map<std::int64_t, std::string> directAvatarURLByUserID_;
    std::map<std::int64_t, std::string> directDisplayNameByUserID_;
    std::map<std::int64_t, GroupMemberChanges> groupMemberChanges_;
    // The user's pins and mutes (and when this device made a conversation) by conversation, and
    // the member counts of the groups they left.
    std::map<std::int64_t, DBConversationMarks> deviceMarks_;
    std::map<std::int64_t, std::int64_t> leftGroupMemberCounts_;
    // Quick discussions made on this device alone: no server knows them.
    std::set<std::int64_t> deviceOnlyDiscussionIDs_;
    std::set<std::int64_t> membersRefreshing_;
    std::set<std::int64_t> membersRefreshAgain_;
    std::function<std::string(const std::string&)> avatarAddress_;
    // Positions by id, checked on every use and rebuilt when a lookup finds them stale.
    mutable IdPositions conversationPositions_;
    mutable IdPositions messagePositions_;
    // The visible rows of the conversation last asked for, as of a version of the messages, with
    // their places in the list while those are in display order (empty when a sort was needed),
    // so a message put in moves the places instead of a rescan.
    struct VisibleRowsCache {
        std::int64_t conversationID = 0;
        std::uint64_t version = 0;
        bool built = false;
        std::vector<const ChatMessage*> rows;
        std::vector<std::size_t> places;
        std::int64_t maxSeq = 0;
    };
    mutable VisibleRowsCache visibleRows_;
    // A message was put in at `at` of the list by the latest write: the lookups beside the list
    // follow it.
    void noteMessageInserted(std::size_t at);
    // The rows named by the latest writes of the list of conversations: (write count, id).
    std::deque<std::pair<std::uint64_t, std::int64_t>> touchedConversations_;
    // The rows the latest writes added one by one (a change of the read model, a chat started
    // here): (write count, id). A server list asked for before keeps them.
    std::deque<std::pair<std::uint64_t, std::int64_t>> addedConversations_;
    void noteConversationAdded(std::int64_t id);
    std::vector<std::int64_t> held_;
    // Chats the client was asked about and holds no key for: nothing in them is sealed.
    std::set<std::int64_t> unsealedConversations_;
    // Messages kept out and logged, where no database remembers them.
    std::unordered_set<std::int64_t> keptOutLogged_;
    // The key notice each chat shows, by its local id: no read model holds them, so a reload
    // keeps them.
    std::map<std::int64_t, std::int64_t> keyNoticeRows_;
    // Everyone the server ever listed as a member of each group.
    std::map<std::int64_t, std::set<std::int64_t>> everListedMembers_;
    // Conversations with rows held back until their people are known.
    std::set<std::int64_t> awaitingPeople_;
    // Each direct chat's sealed peer as read from the user's database (none: never sealed as
    // direct), asked once; a key used since is read again.
    mutable std::unordered_map<std::int64_t, std::optional<std::int64_t>> sealedDirectPeers_;
    // Server ids of the rows this store's sends were acknowledged with.
    std::unordered_set<std::int64_t> sentHere_;
    MessageSource messageSource_;
    TaskHandle eventSubscription_;
    // The lowest local id handed out, so a local id is never reused.
    std::int64_t lowestLocalID_ = 0;
    Task<void> refreshSealing(std::int64_t conversationID);
    // The outbox is being sent; new texts queue behind it to keep their order.
    bool flushing_ = false;
    std::shared_ptr<Promise<bool>> flushDone_;
};

// Runs a store operation in a detached task only while the store still exists.
template <class F>
Task<void> withStore(std::weak_ptr<ConversationStore> weak, F operation) {
    if (auto store = weak.lock()) co_await operation(*store);
}

// Rows in the order a chat shows them: server messages by id, each followed by the notices this
// device wrote after it, then the other rows made on this device, in the order they were made
// (their ids count down).
bool messageDisplayOrderLess(const ChatMessage& a, const ChatMessage& b);
// Whether the row comes before the server message with this id.
bool displaysBeforeServerMessage(const ChatMessage& row, std::int64_t serverMessageID);
// Sorts rows into display order, keeping the order of equal ids; each row moves once.
void sortInDisplayOrder(std::vector<ChatMessage>& rows);
// Puts a row into its place in rows kept in display order (after the rows of an equal id): where
// it went, and false when the rows around it show that they were not in display order.
struct InsertedRow {
    std::size_t at;
    bool ordered;
};
InsertedRow insertInDisplayOrder(std::vector<ChatMessage>& rows, ChatMessage row);

} // namespace zuno
