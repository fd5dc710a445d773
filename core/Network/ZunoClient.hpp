#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include "core/Auth/Tokens.hpp"
#include "core/Media/MediaHeaderProviding.hpp"
#include "core/Media/MediaUploadClient.hpp"
#include "core/Network/ConversationServing.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/EnvelopeCodec.hpp"
#include "core/Network/FrameTransport.hpp"
#include "core/Network/ServerErrorMapping.hpp"
#include "core/Network/WSSTransport.hpp"
#include "platform/async/Promise.hpp"
#include "platform/foundation/Date.hpp"

namespace zuno {

class AuthClient;
class E2EKeyProvider;
class MessageLedger;
class MessageReconciler;
class ObjectUpdatePipeline;

// The server's acknowledgement of one sent message.
struct SendResult {
    std::int64_t messageID = 0;
    std::int64_t seq = 0;
    Date sentAt;
    bool operator==(const SendResult&) const = default;
};

// Durations of the call engine and of the connection's upkeep; tests shorten them.
struct ZunoClientTiming {
    std::chrono::steady_clock::duration rpcCallTimeout = std::chrono::seconds(30);
    // A connection that ends by itself is opened again after a pause of reconnectDelay, doubled
    // after each try that fails up to reconnectDelayLimit; each pause is drawn between half and all
    // of that, so clients that lost one server together do not come back in step. The tries go on
    // for as long as the client is open.
    std::chrono::steady_clock::duration reconnectDelay = std::chrono::milliseconds(500);
    std::chrono::steady_clock::duration reconnectDelayLimit = std::chrono::minutes(1);
    // After this many calls in a row ended by rpcCallTimeout, with no answer between them, the
    // connection is taken for one that stopped answering: it is replaced as if it had ended by
    // itself. Zero: never. (A connection nothing is sent on is watched by the transport's pings.)
    std::uint32_t unansweredCallsBeforeReconnect = 2;
    // A pushed update the user's database could not keep is written again after this pause, and
    // again after each one that fails, until it is kept or the connection closes.
    std::chrono::steady_clock::duration keepRetryDelay = std::chrono::seconds(2);
};

// One server update stream (a domain and a stream inside it).
struct FollowedStream {
    std::uint32_t domainID = 0;
    std::int64_t streamID = 0;
    bool operator==(const FollowedStream&) const = default;
};

// The connection to the chat server: the call engine over one frame transport, the read loop
// that answers calls and takes in pushed object updates, and the typed server calls.
// All of its state is touched on the executor that runs it (the main executor).
class ZunoClient : public std::enable_shared_from_this<ZunoClient>,
                   public MediaUploadClient,
                   public MediaHeaderProviding,
                   public ConversationServing {
public:
    using RandomSource = std::function<std::uint64_t()>;

    static constexpr std::uint64_t rpcCallTimeoutSeconds = 30;
    static constexpr std::uint64_t mediaCallTimeoutSeconds = 30;

    // A uniformly random id in 1 ... 2^64 - 1, from the system's cryptographic random source.
    static RandomSource defaultRandomSource();

    ZunoClient(std::shared_ptr<FrameTransport> transport, std::shared_ptr<MessageReconciler> reconciler,
               std::shared_ptr<AuthClient> authClient, std::optional<Tokens> tokens,
               std::shared_ptr<E2EKeyProvider> e2eKeyProvider, std::shared_ptr<ObjectUpdatePipeline> objectUpdatePipeline,
               RandomSource randomSource = defaultRandomSource(), ZunoClientTiming timing = {});
    ~ZunoClient();

    Task<void> onOpen();
    Task<void> close();
    Task<void> replaceToken(Tokens tokens);

    // The streams caught up from their kept positions whenever a lost connection is back: what the
    // server pushed meanwhile never reached this client.
    void followStreams(std::vector<FollowedStream> streams) { followedStreams_ = std::move(streams); }
    // How many times a lost connection has been brought back and its streams caught up.
    std::uint64_t reconnectCount() const { return reconnectCount_; }
    // Told each time a lost connection has been brought back and its streams caught up.
    void setReconnectedHandler(std::function<void()> handler) { reconnected_ = std::move(handler); }
    // A lost connection is no longer opened again: for an owner that goes away without closing
    // the client and cannot wait for close().
    void stopReconnecting();

    // The owner learns of refreshed tokens here, to persist them and re-arm its other clients.
    void setTokensRefreshedHandler(std::function<void(const Tokens&)> handler) { tokensRefreshed_ = std::move(handler); }
    // Where the client notes what it seals, sends and meets, and what it asks before an edit is
    // taken in (the user's database). Without one, nothing is noted and edits are taken in on
    // their own word.
    void setMessageLedger(std::shared_ptr<MessageLedger> ledger) { ledger_ = std::move(ledger); }
    const std::shared_ptr<MessageLedger>& messageLedger() const { return ledger_; }
    // Told of the new messages of each pushed update as soon as their bodies are opened and
    // judged, before the user's database keeps them (the ledger must be set for this).
    void setArrivedMessagesHandler(std::function<void(std::vector<struct ArrivedMessage>)> handler) {
        arrivedMessages_ = std::move(handler);
    }

    std::uint64_t nextRPCID();
    Task<ResponseEnvelope> call(RequestEnvelope request);
    // Races the call against an extra deadline (the media calls).
    Task<ResponseEnvelope> callWithTimeout(RequestEnvelope request, std::chrono::steady_clock::duration limit);
    Task<ResponseEnvelope> callWithTimeout(RequestEnvelope request, std::uint64_t seconds) {
        return callWithTimeout(std::move(request), std::chrono::seconds(seconds));
    }

    static std::optional<ZunoError> mapError(const ResponseEnvelope& response, std::string_view action) {
        return mapServerError(response, action);
    }
    static void checkServerStatus(const ResponseEnvelope& response, std::string_view action = {}) {
        zuno::checkServerStatus(response, action);
    }
    const std::optional<Tokens>& tokens() const { return tokens_; }
    std::size_t pendingCallCount() const { return pendingRPCs_.size(); }

    // --- typed server calls begin ---
    // The records of these calls live in core/Network/Api/ApiRecords.hpp (include it to use them).
    using ConvSummary = struct ConvSummary;
    using PulledMessage = struct PulledMessage;
    using FriendSummary = struct FriendSummary;
    using FriendRequestResult = struct FriendRequestResult;
    using FriendRequestSummary = struct FriendRequestSummary;
    using UserSearchResult = struct UserSearchResult;
    using MomentCoverResult = struct MomentCoverResult;
    using FriendSettings = struct FriendSettings;
    using DeviceSummary = struct DeviceSummary;

    // Messages and conversations. Every outgoing message, text or media, leaves through sendText.
    Task<SendResult> sendText(struct SendDraft draft) override;
    static Bytes encodeSendMessageReq(const struct SendDraft& draft, const std::optional<Bytes>& sessionKey);
    static SendResult decodeSendResp(ByteView data);
    Task<SendResult> reply(std::int64_t to, std::int64_t in, std::string text);
    Task<void> recall(std::int64_t messageID, std::int64_t conversationID) override;
    Task<void> edit(std::int64_t messageID, std::int64_t conversationID, std::string newText) override;
    Task<std::vector<ConvSummary>> listConversations();
    Task<std::int64_t> createDirectConversation(std::int64_t peerUserID) override;
    Task<std::vector<PulledMessage>> pullHistory(std::int64_t conversationID, std::int64_t beforeSeq,
                                                 std::int32_t limit) override;
    Task<std::vector<PulledMessage>> pullAround(std::int64_t messageID, std::int32_t span);
    static Bytes encodePullHistoryReq(std::int64_t conversationID, std::int64_t beforeSeq, std::int32_t limit);
    static std::vector<PulledMessage> decodePullHistoryResp(ByteView data);
    Task<Bytes> decryptedPayloadIfNeeded(std::int64_t conversationID, Bytes payload, Bytes nonce) override;
    // Where it holds the conversation's key (or held it before), a body that does not open is
    // told apart from one of a chat without keys.
    Task<OpenedBody> openBody(std::int64_t conversationID, Bytes payload, Bytes nonce) override;
    // Whether texts of the conversation leave sealed: its session key can be had now.
    Task<bool> holdsSessionKey(std::int64_t conversationID) override;
    Task<std::optional<std::string>> decodedTextForStorage(std::int64_t conversationID, std::int32_t msgType,
                                                           Bytes payload, Bytes nonce = {});
    // Records the mark; one batch leaves after the debounce, one call per conversation.
    void markRead(std::int64_t conversationID, std::int64_t upToSeq) override;
    void setMarkReadDebounce(std::chrono::steady_clock::duration d) { markReadDebounce_ = d; }

    // Friends.
    Task<std::vector<FriendSummary>> listFriends();
    Task<FriendRequestResult> requestFriend(std::int64_t targetUserID, std::string hello, std::int32_t source = 1);
    Task<std::vector<FriendRequestSummary>> listFriendRequests();
    Task<void> acceptFriendRequest(std::int64_t requestID);
    Task<void> rejectFriendRequest(std::int64_t requestID);
    Task<void> deleteFriend(std::int64_t userID);
    Task<void> blockFriend(std::int64_t userID) override;
    Task<void> unblockFriend(std::int64_t userID) override;
    Task<std::vector<FriendSummary>> listBlockedFriends();
    Task<void> setFriendRemark(std::int64_t userID, std::string remark);
    static std::vector<FriendSummary> decodeFriendSummaries(ByteView data);
    static std::vector<FriendRequestSummary> decodeFriendRequests(ByteView data);
    static FriendRequestResult decodeFriendRequestResult(ByteView data);

    // Users, covers, friend settings, devices and profile.
    Task<std::vector<UserSearchResult>> searchUsers(std::string query, std::int32_t mode = 0);
    Task<UserSearchResult> userProfile(std::int64_t userID);
    Task<MomentCoverResult> momentCover(std::int64_t userID);
    Task<void> updateMomentCover(std::int64_t mediaFileID, std::string url);
    Task<FriendSettings> getFriendSettings();
    Task<void> updateFriendSettings(FriendSettings settings);
    Task<void> registerDevice(std::string pushToken, std::int32_t platform);
    Task<std::vector<DeviceSummary>> listDevices();
    Task<void> revokeDevice(std::int64_t deviceID);
    Task<void> updateMe(std::string nickname, std::string avatarURL, std::string bio);

    // Groups.
    Task<std::int64_t> createGroup(std::string name, std::vector<std::int64_t> memberUserIDs) override;
    Task<void> addGroupMember(std::int64_t groupID, std::int64_t userID) override;
    Task<std::vector<GroupMemberSummary>> listGroupMembers(std::int64_t groupID) override;
    Task<void> deleteGroup(std::int64_t groupID) override;
    Task<void> leaveGroup(std::int64_t groupID) override;

    // Chunked media transfer.
    Task<struct MediaUploadInitResult> mediaInit(std::int64_t conversationID, std::int32_t kind, std::int64_t declaredBytes,
                                                 std::string mimeHint, Bytes encryptedHash, std::int32_t partsExpected);
    Task<std::int32_t> mediaChunk(std::int64_t uploadID, std::int32_t partIndex, Bytes bytes, bool eof);
    Task<struct MediaUploadFinalizeResult> mediaFinalize(std::int64_t uploadID, Bytes strippedThumb);
    Task<void> mediaCancel(std::int64_t uploadID);
    Task<struct MediaGetResult> mediaGet(std::string objectRef, std::int64_t rangeStart = 0, std::int64_t rangeEnd = 0);

    // Photo, album, voice and video sends: upload under a new content key, then one message
    // through sendText. Progress is the fraction of the uploading done, reported from the upload.
    using PhotoUploadRequest = struct PhotoUploadRequest;
    using PhotoAlbumUploadRequest = struct PhotoAlbumUploadRequest;
    using VideoUploadRequest = struct VideoUploadRequest;
    Task<SendResult> sendPhoto(PhotoUploadRequest request, std::function<void(double)> progress = {}) override;
    Task<SendResult> sendPhotoAlbum(PhotoAlbumUploadRequest request, std::function<void(double)> progress = {});
    // An empty client id makes a new one.
    Task<SendResult> sendVoice(std::filesystem::path fileURL, std::int32_t durationMs, std::int64_t conversationID,
                               std::string clientMsgID = {});
    Task<SendResult> sendVideo(VideoUploadRequest request, std::function<void(double)> progress = {});

    // Presigned media.
    Task<MediaPresignResult> presignMedia(MediaPresignRequest request) override;
    Task<MediaStatusResult> confirmMedia(std::int64_t id, std::int64_t sizeBytes, std::string contentType,
                                         std::string sha256) override;
    Task<MediaStatusResult> mediaStatus(std::int64_t id) override;
    Task<struct MediaWrappingKeyResult> mediaWrappingKey(std::string name);
    Task<MediaHeaderResult> mediaHeader(std::int64_t mediaFileID, std::int64_t momentID) override;

    // Friend tags and the video feed.
    Task<std::int64_t> createTag(std::string name, std::int32_t sortOrder);
    Task<void> renameTag(std::int64_t tagID, std::string name, std::int32_t sortOrder);
    Task<void> deleteTag(std::int64_t tagID);
    Task<std::vector<struct TagSummary>> listTags();
    Task<void> addFriendToTag(std::int64_t tagID, std::int64_t friendID);
    Task<void> removeFriendFromTag(std::int64_t tagID, std::int64_t friendID);
    Task<std::pair<std::vector<struct VideoFeedItem>, std::int64_t>> videoFeed(std::int64_t cursor, std::int32_t limit);
    Task<void> likeVideo(std::int64_t videoID);

    // Moments.
    Task<struct PostMomentResult> postMoment(struct PostMomentRequest request);
    static void validateFormalMedia(const std::vector<struct MomentMediaItem>& media);
    Task<std::pair<std::vector<struct MomentSummary>, std::int64_t>> listFeed(std::int64_t beforeAt, std::int32_t limit);
    Task<std::pair<std::vector<struct MomentSummary>, std::int64_t>> listMine(std::int64_t beforeAt, std::int32_t limit);
    Task<void> deleteMoment(std::int64_t momentID);
    Task<void> likeMoment(std::int64_t momentID);
    Task<void> unlikeMoment(std::int64_t momentID);
    Task<struct PostMomentCommentResult> postComment(std::int64_t momentID, std::string text);
    Task<std::vector<std::int64_t>> listMomentLikers(std::int64_t momentID);
    Task<std::vector<struct MomentCommentSummary>> listMomentComments(std::int64_t momentID);
    // --- typed server calls end ---

    // --- events begin ---
    // A new subscriber stream of the reconciler's message events (replay of the latest 256, then
    // every later one); readable from any thread without waiting for the client.
    class BinlogEventStream events() const;
    // The server's current object schema ("system"/"schema": hash, one 0x00 byte, document).
    // Every successful fetch appends its hash to fetchedSchemaHashes().
    Task<struct FetchedServerSchema> fetchCurrentSchema();
    const std::vector<std::string>& fetchedSchemaHashes() const { return fetchedSchemaHashes_; }
    // --- events end ---

private:
    using CallHandler = asio::any_completion_handler<void(std::exception_ptr, ResponseEnvelope)>;
    struct PendingCall {
        CallHandler handler;
        Executor executor; // the caller's
        std::string route;
        std::string action;
        std::uint64_t serial = 0;          // tells this call apart from a later one under the same id
        std::uint64_t tokenGeneration = 0; // the tokens that were current when it went out
    };
    using PendingTable = std::unordered_map<std::uint64_t, PendingCall>;
    struct Deadline {
        std::chrono::steady_clock::time_point at;
        std::uint64_t id = 0;
        std::uint64_t serial = 0;
    };
    struct Outgoing {
        std::uint64_t id = 0;
        std::uint64_t serial = 0;
        Bytes bytes;
    };
    struct ReadLoopControl {
        asio::cancellation_signal signal;
        bool stopped = false;
    };

    Task<ResponseEnvelope> rawCall(const RequestEnvelope& request);
    void registerCall(CallHandler handler, const RequestEnvelope& request, Bytes bytes, const Executor& executor);
    // The one writer: requests leave in registration order, each through sendRegisteredRPC.
    Task<void> drainOutbox();
    // With `more`, the transport may hold the request back for the ones registered behind it.
    Task<void> sendRegisteredRPC(std::uint64_t id, std::uint64_t serial, Bytes bytes, bool more);
    // Removes the call and resumes its caller with the answer or the error.
    void completeCall(PendingTable::iterator it, std::exception_ptr error, ResponseEnvelope answer = {},
                      bool cancelled = false);
    static void resume(const Executor& executor, CallHandler handler, std::exception_ptr error, ResponseEnvelope answer);
    void failPendingRPC(std::uint64_t random, const std::string& reason);
    void cancelPendingRPC(std::uint64_t random, std::uint64_t serial);
    // All calls share one timeout, so deadlines fall due in registration order and one timer serves them.
    void armDeadlineTimer(const Executor& executor);
    void expireDeadlines();
    void dropStaleDeadlines();
    // One refresh at a time: concurrent 401s wait for the refresh already running, then repeat.
    Task<Tokens> refreshTokens();
    Task<void> runRefresh(std::shared_ptr<Promise<Tokens>> flight);

    // --- connection upkeep begin ---
    // Heard from the transport when the live connection ended by itself.
    void connectionLost();
    // Calls go unanswered on the live connection: it is dropped, and brought back as a lost one.
    void replaceUnansweringConnection();
    // Opens a new connection after growing pauses until one is up, then catches the followed
    // streams up. Holds the client only while it works, not while it waits.
    static Task<void> reconnect(std::weak_ptr<ZunoClient> weak);
    // One try: the connection a send may have reopened meanwhile, else a new one. With an upgrade
    // refused for the tokens, one refresh per outage (which reconnects) and its connection.
    Task<void> reconnectOnce(bool& refreshed);
    Task<void> resumeStreams();
    std::chrono::steady_clock::duration jittered(std::chrono::steady_clock::duration pause);
    // --- connection upkeep end ---

    Task<void> readLoop(AsyncStream<Bytes> frames, std::shared_ptr<ReadLoopControl> control);
    Task<void> applyObjectUpdateFrame(const Bytes& data);

    std::shared_ptr<FrameTransport> transport_;
    std::shared_ptr<WSSTransport> wss_; // the transport, when it is the WebSocket one
    std::shared_ptr<MessageReconciler> reconciler_;
    std::shared_ptr<AuthClient> authClient_;
    std::optional<Tokens> tokens_;
    std::shared_ptr<E2EKeyProvider> e2eKeyProvider_;
    std::shared_ptr<ObjectUpdatePipeline> objectUpdatePipeline_;
    RandomSource randomSource_;
    ZunoClientTiming timing_;

    PendingTable pendingRPCs_;
    std::unordered_set<std::uint64_t> reservedRPCIDs_;
    std::uint64_t callSerial_ = 0;
    std::deque<Deadline> deadlines_;
    std::unique_ptr<asio::steady_timer> deadlineTimer_;
    bool deadlineTimerArmed_ = false;
    std::deque<Outgoing> outbox_;
    bool writerRunning_ = false;
    // Set by close(): the running read loop stops at its next wait for a frame.
    std::shared_ptr<ReadLoopControl> readLoopTask_;
    std::shared_ptr<Promise<Tokens>> refreshInFlight_;
    // Bumped by every token replacement. Calls that went out before the last hand-over keep the
    // previous connection open until the last of them has ended.
    std::uint64_t tokenGeneration_ = 0;
    std::uint64_t handoverGeneration_ = 0;
    std::size_t callsBeforeHandover_ = 0;
    std::vector<std::string> fetchedSchemaHashes_;
    std::function<void(const Tokens&)> tokensRefreshed_;
    std::optional<Executor> executor_; // the one onOpen() ran on
    bool reconnectStopped_ = false; // by close() or stopReconnecting()
    bool reconnecting_ = false;
    std::shared_ptr<asio::steady_timer> reconnectTimer_;
    std::vector<FollowedStream> followedStreams_;
    std::uint64_t reconnectCount_ = 0;
    std::function<void()> reconnected_;
    // Calls ended by their deadline since the last answer.
    std::uint32_t unansweredCalls_ = 0;
    std::shared_ptr<MessageLedger> ledger_;

    // --- object-update intake begin ---
    // Pushed updates are queued and taken in, in arrival order, by one drain task, so the read
    // loop keeps delivering call answers (a repair fetch over this connection included) while a
    // push is being applied. The updates waiting in the queue are decoded and decrypted for
    // projection, then applied as one group under one commit (the pipeline's group limits).
    Task<void> drainObjectUpdates();
    // Applies a group, then synthesises the events of each envelope that landed, in order; an
    // envelope that needs a repair gets it before the ones behind it are applied.
    Task<void> takeInGroup(const std::vector<struct ObjectUpdateEnvelope>& group, const std::vector<std::size_t>& dataBytes);
    // Whether the envelope is the one its stream's write takes next, after what is kept and what
    // waits in `group` or for the retry: only then are its messages shown before it is kept. One
    // already kept may have been edited or recalled since, and one past a gap waits for the repair.
    bool continuesItsStream(const struct ObjectUpdateEnvelope& envelope,
                            const std::vector<struct ObjectUpdateEnvelope>& group) const;
    // One schema refresh or one diff repair for an envelope the pipeline refused with `error`;
    // any other error is rethrown.
    Task<void> repairObjectUpdate(const struct ObjectUpdateEnvelope& projected, std::exception_ptr error);
    Task<void> applyAndSynthesize(const struct ObjectUpdateEnvelope& envelope);
    // An envelope at a position its stream has reached: said in the log when what it creates is
    // not what this device holds (the position was handed out before with other objects).
    void noteHeldPosition(const struct ObjectUpdateEnvelope& envelope) const;
    // Opens the bodies of the envelope's messages; the new ones are added to `arrived` when given.
    Task<struct ObjectUpdateEnvelope> decryptedEnvelopeForLocalProjection(struct ObjectUpdateEnvelope envelope,
                                                                          std::vector<struct ArrivedMessage>* arrived = nullptr);
    // An envelope the database could not keep waits for the retry timer; its position stays, so
    // a catch-up after a restart brings it again.
    void keepLater(const struct ObjectUpdateEnvelope& envelope, std::size_t dataBytes, const std::exception_ptr& error);
    static Task<void> retryKeeping(std::weak_ptr<ZunoClient> weak, std::shared_ptr<asio::steady_timer> timer);
    // The judgement of a pushed message's block against what this device stores, one row of its
    // list at a time (each refusal logged by ids and reason): false when the block is refused. One
    // taken in is left as the database is to keep it, its body opened or, for a recall, emptied;
    // a created message's trust is set.
    Task<bool> admittedCreate(struct CreateBlock& block, const struct TypeDescriptor& descriptor,
                              std::optional<struct DBMessageTrust>& trust);
    Task<bool> admittedUpdate(struct UpdateBlock& block, const struct TypeDescriptor& descriptor);
    // Takes an envelope already prepared for projection: its bodies are passed on as they are.
    Task<void> synthesizeEvents(const struct ObjectUpdateEnvelope& envelope);
    Task<std::vector<Bytes>> fetchObjectUpdateDiff(std::uint32_t domainID, std::int64_t streamID,
                                                   std::uint64_t afterPosition, std::int32_t limit);
    Task<ResponseEnvelope> sendRepairRPC(std::string route, std::string action, Bytes data);
    // The descriptor to decode a block with: the pipeline's registry first, then the built-in schema.
    std::optional<struct TypeDescriptor> intakeDescriptor(std::uint64_t typeID) const;
    static bool errorRequiresSchemaRefresh(const std::exception& error);

    std::deque<Bytes> intakeQueue_;
    bool intakeRunning_ = false;
    std::function<void(std::vector<struct ArrivedMessage>)> arrivedMessages_;
    struct UnkeptUpdate {
        std::shared_ptr<const struct ObjectUpdateEnvelope> envelope;
        std::size_t dataBytes = 0;
    };
    // Waiting for the retry timer, and due to be written again by the drain.
    std::vector<UnkeptUpdate> unkept_;
    std::vector<UnkeptUpdate> keepAgain_;
    std::shared_ptr<asio::steady_timer> keepRetryTimer_;
    // --- object-update intake end ---

    // --- typed server call state begin ---
    Task<void> registerConversationsWithE2E(const std::vector<ConvSummary>& conversations);
    Task<void> registerConversationWithE2E(std::int64_t conversationID, std::optional<std::int64_t> peerUserID,
                                           std::optional<std::int64_t> groupID);
    // Tells the key provider of the conversations a pushed batch describes.
    Task<void> registerPushedConversations(const struct ObjectUpdateBatch& batch);
    // The provider's key; a conversation never registered is first looked up in the server's list.
    Task<std::optional<Bytes>> sessionKeyOf(std::int64_t conversationID);
    // The key what this device sends into the conversation is sealed with; none where it may
    // leave unsealed. A conversation sealed here before and a direct chat whose peer is not known
    // get nothing unsealed: without a key the lookup throws PeerKeyUnconfirmed (logged by ids).
    Task<std::optional<Bytes>> sealingKeyOf(std::int64_t conversationID);
    // Whether media sent in the conversation go as in a sealed chat (no thumbnail in the clear): its
    // key can be had, is withheld, cannot be told, or it was sealed before.
    Task<bool> sendsMediaSealed(std::int64_t conversationID);
    Task<void> flushMarkRead();
    std::unordered_map<std::int64_t, std::int64_t> pendingMarkRead_;
    bool markReadTask_ = false;
    std::unordered_set<std::int64_t> e2eRegistered_;
    std::unordered_set<std::int64_t> e2eListAsked_;
    // Direct chats registered without their peer.
    std::unordered_set<std::int64_t> peerlessDirect_;
    std::chrono::steady_clock::duration markReadDebounce_ = std::chrono::milliseconds(300);
    // --- typed server call state end ---
};

} // namespace zuno
