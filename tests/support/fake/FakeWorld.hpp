#pragma once
// The server state behind the fake server's API routes: users, friendships, requests, blocks,
// conversations and their messages, groups, devices, tags, moments and media uploads. Every
// operation is made on behalf of one signed-in user and is safe to call from any thread.
//
// In memory for tests. The development server also keeps it in a file (`keepIn`), so a restart
// finds the same world. To add state that survives a restart:
//   1. name the new member once in `forEachPart` (FakeWorld.cpp) with the name of its records;
//   2. after each change to it, inside the lock, call `keep(member, key)` for the entry changed
//      (a removed entry is removed from the file); several at once go in `keepTogether`, one
//      transaction;
//   3. a new record type names its fields in WorldRecords.hpp (it does not compile until every
//      field is named).
// Without a store `keep` returns at once, so the tests' world stays as fast as before.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.hpp"

namespace zuno::fake {

class WorldStore;

// A refusal the route turns into an answer status (and, when set, a kind in the answer's data).
struct FakeStatus : std::runtime_error {
    FakeStatus(std::int32_t s, std::string k = {}) : std::runtime_error("fake status"), status(s), kind(std::move(k)) {}
    std::int32_t status;
    std::string kind;
};

class FakeWorld {
public:
    struct User {
        std::int64_t id = 0;
        std::string username;
        std::string nickname;
        std::string avatarURL;
        std::string bio;
        bool allowByID = true;
        bool allowByQR = true;
        std::int64_t coverFileID = 0;
        std::string coverURL;
    };
    struct Message {
        std::int64_t id = 0;
        std::int64_t seq = 0;
        std::int64_t senderID = 0;
        std::int64_t sentAtMs = 0;
        std::int32_t msgType = 1;
        Bytes payload;
        Bytes nonce;
        bool recalled = false;
        std::int64_t editedAtMs = 0;
        std::int64_t replyTo = 0;
        std::string clientMsgID;
    };
    // A message update as a lying server words it: the fields named, with these values, and
    // nothing else (no payload unless one is named).
    struct UpdateLie {
        std::optional<std::int64_t> conversationID = std::nullopt;
        std::optional<std::int64_t> senderID = std::nullopt;
        std::optional<std::int32_t> msgType = std::nullopt;
        std::optional<std::int64_t> seq = std::nullopt;
        std::optional<std::int64_t> replyTo = std::nullopt;
        std::optional<bool> recalled = std::nullopt;
        std::optional<Bytes> payload = std::nullopt;
    };
    struct Conversation {
        std::int64_t id = 0;
        bool isGroup = false;
        std::int64_t groupID = 0;
        std::string title;
        std::vector<std::int64_t> members;
        std::vector<Message> messages;
        std::map<std::int64_t, std::int64_t> readUpTo; // user -> seq
        std::int64_t nextSeq = 1;
        // Who left the group -> the last seq they still see: it stays in their list as it was
        // when they left, with its history up to there and nothing later.
        std::map<std::int64_t, std::int64_t> formerMembers;
    };
    struct FriendRequest {
        std::int64_t id = 0;
        std::int64_t from = 0;
        std::int64_t to = 0;
        std::string hello;
        std::int32_t source = 1;
        std::int64_t createdAtMs = 0;
        std::int32_t status = 0; // 0 pending, 1 accepted, 2 rejected
    };
    struct Friendship {
        std::int64_t id = 0;
        std::int64_t acceptedAtMs = 0;
    };
    struct Device {
        std::int64_t id = 0;
        std::int32_t platform = 0;
        std::string appVersion;
        std::string name;
        std::string pushToken;
        std::int64_t lastSeenMs = 0;
        std::int64_t lastLoginMs = 0;
    };
    struct Tag {
        std::int64_t id = 0;
        std::int64_t owner = 0;
        std::string name;
        std::int32_t sortOrder = 0;
        std::set<std::int64_t> friends;
    };
    struct MomentMedia {
        std::int32_t sortOrder = 0;
        std::int32_t mediaType = 0;
        std::string url;
        std::int64_t mediaFileID = 0;
    };
    struct Comment {
        std::int64_t id = 0;
        std::int64_t authorID = 0;
        std::string text;
        std::int64_t createdAtMs = 0;
    };
    struct Moment {
        std::int64_t id = 0;
        std::int64_t authorID = 0;
        std::string text;
        std::int64_t createdAtMs = 0;
        std::int32_t visibility = 1;
        std::vector<std::int64_t> includeUsers;
        std::vector<std::int64_t> excludeUsers;
        std::vector<MomentMedia> media;
        std::vector<std::int64_t> likers;
        std::vector<Comment> comments;
        bool deleted = false;
    };
    struct Upload {
        std::int64_t id = 0;
        std::int64_t owner = 0;
        std::int64_t conversationID = 0;
        std::int32_t kind = 0;
        std::int64_t declaredBytes = 0;
        std::string mime;
        Bytes hash;
        std::int32_t partsExpected = 0;
        std::int32_t nextIndex = 0;
        Bytes data;
        bool finished = false;
    };
    struct MediaFile {
        std::int64_t id = 0;
        std::int64_t owner = 0;
        std::int64_t objectID = 0;
        std::string contentType;
        std::string contentHash;
        std::int64_t size = 0;
        std::int32_t status = 1; // 1 waiting for upload, 3 processing, 4 ready
        Bytes header;
        std::int32_t headerVersion = 0;
        std::int32_t fileType = 0;
        std::int32_t scope = 0;
        std::string uploadSignature;          // the presigned address's credential
        bool uploaded = false;                // a body was PUT to the presigned address
        std::int32_t processingReadsLeft = 0; // status reads that still answer processing
    };

    // What changed, so the members' devices can be told (pushed object updates). Reported after the
    // change, outside the lock, on the thread that made it.
    struct Change {
        enum class Kind { messageStored, messageChanged, readMarked, conversationChanged, conversationRemoved };
        Kind kind = Kind::messageStored;
        std::int64_t conversationID = 0;
        std::int64_t actorID = 0;
        std::optional<Message> message;
        std::int64_t seq = 0;              // readMarked: the reader's position
        std::vector<std::int64_t> members; // who is told: the members (before a removal or a leave)
        // A lie: the conversation the push names beside the message (0: none).
        std::int64_t namedConversationID = 0;
        // A lie: an update that carries only these fields of the message (none: all of them).
        std::optional<UpdateLie> fieldsNamed = std::nullopt;
    };
    void setChangeObserver(std::function<void(const Change&)> observer);

    // Times come from here, so tests can pin them.
    std::function<std::int64_t()> nowMs;
    // How long after sending a message may still be recalled or edited.
    std::int64_t editWindowMs = 2 * 60 * 1000;

    FakeWorld();
    ~FakeWorld();

    // Restores what the store holds and keeps every later change in it. Called once, before the
    // world is used.
    void keepIn(std::shared_ptr<WorldStore> store);

    // Seeding.
    std::int64_t addUser(const std::string& username, const std::string& nickname);
    void makeFriends(std::int64_t a, std::int64_t b);
    void addVideo(const std::string& playlistURL);
    std::optional<User> user(std::int64_t id) const;

    // Sessions: every sign-in is a device of its user, known by its access token (and refresh
    // token, when the account routes issued one). A refresh keeps the device; revoking the
    // device ends the session, both tokens included.
    struct Session {
        std::int64_t userID = 0;
        std::int64_t deviceID = 0;
        bool operator==(const Session&) const = default;
    };
    // A bearer token that signs the user in on the fake server, on a device of its own.
    std::string tokenFor(std::int64_t userID);
    std::optional<std::int64_t> userForBearer(const std::string& bearer) const;
    // The session behind a bearer; its device was seen now.
    std::optional<Session> sessionForBearer(const std::string& bearer);
    // Accepts a bearer issued elsewhere (the account routes) for the user, on a new device.
    void adoptToken(const std::string& token, std::int64_t userID);
    // Accepts a token pair: the device of the refresh token it replaces, else a new one. An
    // access token already known keeps its session; a user the world does not know yet (an
    // account just signed up) becomes one. Returns the device.
    std::int64_t adoptSession(const std::string& access, const std::string& refresh, std::int64_t userID,
                              const std::string& replacedRefresh = {});
    // Hears the tokens of each ended session (called outside the lock).
    void setSessionEndObserver(std::function<void(const std::vector<std::string>& tokens)> observer);

    // Messages and conversations.
    std::int64_t directConversation(std::int64_t me, std::int64_t peer);
    Message sendMessage(std::int64_t me, std::int64_t convID, std::int32_t msgType, Bytes payload, Bytes nonce,
                        std::int64_t replyTo, const std::string& clientMsgID);
    // A server that lies: stores the message in the conversation as given, under whatever sender
    // it names (a member or not), with the seq and the id it names (new ones when 0), and tells
    // the members as of any message. Tests use it to tamper with the world; no route calls it.
    Message storeAsGiven(std::int64_t convID, Message message);
    // The same for an edit: the stored message takes the body (and the sender, when named) as
    // given and counts as edited, and the members are told as of any edit, the push naming
    // `namedConversation` beside it (0: none).
    Message editAsGiven(std::int64_t messageID, Bytes payload, std::optional<std::int64_t> sender = std::nullopt,
                        std::int64_t namedConversation = 0);
    // And for what the lists say: the preview the server gives with a conversation, and a direct
    // conversation given without its peer. Not kept; the members are told as of a change.
    void setServerPreview(std::int64_t convID, std::string preview);
    // The same for a bodiless or partial update: the stored message takes what the lie names
    // (it stays in its conversation whatever the lie says), and the members are told only that.
    Message updateAsGiven(std::int64_t messageID, UpdateLie lie);
    // A second direct conversation of the same two people, listed beside their first.
    std::int64_t anotherDirectConversation(std::int64_t me, std::int64_t peer);
    // The next send of `sender` is stored as any, but answered with this message id.
    void answerNextSendWith(std::int64_t sender, std::int64_t messageID);
    void withholdPeer(std::int64_t convID, bool withheld);
    // A conversation listed as another kind than it is: a direct chat as a group or a discussion
    // of several people (without its peer), a group as a discussion.
    enum class Listing { asItIs, asGroup, asDiscussion };
    void relist(std::int64_t convID, Listing listing);
    std::string serverPreview(std::int64_t convID) const;
    bool peerWithheld(std::int64_t convID) const;
    // How the lists name a conversation to one of its members, lies included.
    struct Listed {
        bool isGroup = false;
        std::int32_t displayKind = 0; // 0 as its kind says, 1 a discussion, 2 a group
        std::int64_t peer = 0;
        std::int64_t groupID = 0;
        std::string title;
    };
    Listed listedTo(std::int64_t member, const Conversation& c) const;
    void recall(std::int64_t me, std::int64_t messageID);
    void edit(std::int64_t me, std::int64_t messageID, Bytes newText);
    // A former member of a group gets its messages up to where they left.
    std::vector<Message> history(std::int64_t me, std::int64_t convID, std::int64_t beforeSeq, std::int32_t limit);
    std::vector<Message> around(std::int64_t me, std::int64_t messageID, std::int32_t span);
    void markRead(std::int64_t me, std::int64_t convID, std::int64_t seq);
    std::int64_t readPosition(std::int64_t user, std::int64_t convID) const;
    // The user's conversations; a group they left as it was when they left (its messages up to
    // there, its members now).
    std::vector<Conversation> conversationsOf(std::int64_t me) const;
    std::optional<Conversation> conversation(std::int64_t convID) const;
    // The conversation with its newest message only: what a list row needs, without copying a
    // long history on every change.
    std::optional<Conversation> conversationHead(std::int64_t convID) const;
    // How many messages others sent there after `user` last read.
    std::int64_t unreadCount(std::int64_t user, std::int64_t convID) const;
    std::optional<Message> message(std::int64_t messageID) const;

    // Friends. A request by Zuno ID (source 1) or by QR code (source 2) is refused when the
    // target does not allow that way.
    std::vector<std::pair<User, Friendship>> friendsOf(std::int64_t me) const;
    std::string remarkOf(std::int64_t me, std::int64_t other) const;
    std::pair<std::int64_t, std::string> requestFriend(std::int64_t me, std::int64_t target, const std::string& hello,
                                                       std::int32_t source);
    std::vector<FriendRequest> incomingRequests(std::int64_t me) const;
    void answerRequest(std::int64_t me, std::int64_t requestID, bool accept);
    void deleteFriend(std::int64_t me, std::int64_t other);
    void block(std::int64_t me, std::int64_t other);
    void unblock(std::int64_t me, std::int64_t other);
    std::vector<User> blockedBy(std::int64_t me) const;
    bool isBlocked(std::int64_t blocker, std::int64_t blocked) const;
    bool isFriendOf(std::int64_t a, std::int64_t b) const;
    void setRemark(std::int64_t me, std::int64_t other, const std::string& remark);

    // Users. A search finds by user name, part of the nickname, the id, the id as the app shows
    // it ("user_<id>") and, through the directory below, the e-mail address.
    std::vector<User> searchUsers(std::int64_t me, const std::string& query) const;
    // Who an e-mail address belongs to: the accounts know addresses, the world does not. Set
    // before the server answers anyone; called without the world's lock.
    void setEmailDirectory(std::function<std::optional<std::int64_t>(const std::string& email)> lookup);
    std::int32_t mutualFriends(std::int64_t a, std::int64_t b) const;
    void updateMe(std::int64_t me, const std::string& nickname, const std::string& avatar, const std::string& bio);
    void setCover(std::int64_t me, std::int64_t fileID, const std::string& url);
    void setFriendSettings(std::int64_t me, bool byID, bool byQR);

    // Groups.
    std::int64_t createGroup(std::int64_t me, const std::string& name, const std::vector<std::int64_t>& members);
    void addGroupMember(std::int64_t me, std::int64_t groupID, std::int64_t user);
    void deleteGroup(std::int64_t me, std::int64_t groupID);
    // An owner who leaves hands the group to the earliest remaining member. The one who left
    // keeps the group's summary and history up to their leaving, and is told nothing later.
    void leaveGroup(std::int64_t me, std::int64_t groupID);
    // The group's members in the order they joined, and its owner; only a member may ask.
    struct GroupMembers {
        std::vector<User> members;
        std::int64_t owner = 0;
    };
    GroupMembers groupMembers(std::int64_t me, std::int64_t groupID) const;
    std::int64_t groupOwner(std::int64_t groupID) const;

    // Devices: the user's sessions. Registering names the caller's device's platform and push token.
    void registerDevice(const Session& caller, std::int32_t platform, const std::string& pushToken);
    std::vector<Device> devicesOf(std::int64_t me) const;
    // Signs the device out: its session's tokens stop working at once.
    void revokeDevice(std::int64_t me, std::int64_t deviceID);

    // Tags.
    std::int64_t createTag(std::int64_t me, const std::string& name, std::int32_t sortOrder);
    void renameTag(std::int64_t me, std::int64_t tagID, const std::string& name, std::int32_t sortOrder);
    void deleteTag(std::int64_t me, std::int64_t tagID);
    std::vector<Tag> tagsOf(std::int64_t me) const;
    void tagFriend(std::int64_t me, std::int64_t tagID, std::int64_t friendID, bool add);

    // Moments.
    std::int64_t postMoment(std::int64_t me, Moment moment);
    // Visible moments created before `beforeAtMs` (0: newest), newest first.
    std::vector<Moment> feed(std::int64_t me, std::int64_t beforeAtMs, std::int32_t limit, bool mineOnly) const;
    void deleteMoment(std::int64_t me, std::int64_t momentID);
    void likeMoment(std::int64_t me, std::int64_t momentID, bool like);
    Comment comment(std::int64_t me, std::int64_t momentID, const std::string& text);
    Moment visibleMoment(std::int64_t me, std::int64_t momentID) const;

    // Chunked media.
    Upload openUpload(std::int64_t me, std::int64_t conv, std::int32_t kind, std::int64_t declared, const std::string& mime,
                      Bytes hash, std::int32_t parts);
    std::int32_t putChunk(std::int64_t me, std::int64_t uploadID, std::int32_t index, ByteView part, bool eof);
    // `thumbnail` is what the finalize call carried, noted for the tests to look at.
    std::string finalizeUpload(std::int64_t me, std::int64_t uploadID, Bytes thumbnail = {});
    void cancelUpload(std::int64_t me, std::int64_t uploadID);
    Bytes object(const std::string& objectRef) const;
    // The thumbnails the finalize calls of uploads into the conversation carried, in upload order.
    std::vector<Bytes> finalizedThumbnails(std::int64_t conversationID) const;

    // Presigned media. Content whose hash is already stored is ready at once; otherwise the body
    // is PUT to the presigned object path and confirmed. Videos are processed after the confirm:
    // they answer processing (3) for `mediaProcessingStatusReads` status reads, then ready (4).
    std::int32_t mediaProcessingStatusReads = 0;
    MediaFile presign(std::int64_t me, const std::string& contentType, std::int64_t size, const std::string& hash,
                      Bytes header, std::int32_t headerVersion, std::int32_t fileType = 0, std::int32_t scope = 0);
    // Refused unless the signature is the one presign handed out (403); unknown objects are 404.
    void putPresignedObject(std::int64_t objectID, const std::string& signature, Bytes body);
    std::optional<Bytes> presignedObject(std::int64_t objectID) const;
    // Checks the size and hash against the presign and, once a body was PUT, against the body.
    MediaFile confirm(std::int64_t me, std::int64_t id, std::int64_t size, const std::string& sha256);
    MediaFile mediaFile(std::int64_t id) const;
    // A status read: moves a processed video on towards ready.
    MediaFile readMediaStatus(std::int64_t id);
    static std::string presignedObjectPath(std::int64_t objectID) { return "/objects/" + std::to_string(objectID); }

    std::vector<std::string> videos() const;
    // Likes of the feed's videos, by user; the world's memory only. A like is refused while
    // refusing is on; `likeObserver` hears every like recorded (outside the lock).
    bool likeVideo(std::int64_t me, std::int64_t videoID);
    std::set<std::int64_t> videoLikes(std::int64_t me) const;
    void setRefusingVideoLikes(bool refusing);
    void setVideoLikeObserver(std::function<void(std::int64_t me, std::int64_t videoID)> observer);

private:
    static std::pair<std::int64_t, std::int64_t> key(std::int64_t a, std::int64_t b) {
        return a < b ? std::pair{a, b} : std::pair{b, a};
    }
    Conversation& memberConversation(std::int64_t me, std::int64_t convID);
    // A conversation the user may read, and the last seq they see there: all of a member's, a
    // former member's up to where they left.
    Conversation& readableConversation(std::int64_t me, std::int64_t convID, std::int64_t& lastSeq);
    Message& findMessage(std::int64_t messageID, Conversation** conv = nullptr);
    bool canSee(std::int64_t me, const Moment& m) const;
    bool areFriends(std::int64_t a, std::int64_t b) const;
    std::int64_t newConversationID();
    // Tells the observer (the members' pushes), then keeps what that staged.
    void report(const Change& change);
    void tell(const Change& change) const;

    // Every kept member with the name of its records.
    template <class Visit>
    void forEachPart(Visit&& visit);
    template <class Container>
    const char* partOf(const Container& member);
    // Writes one entry of a kept member as it is now (see the top of this file).
    template <class Container, class Key>
    void keep(const Container& member, const Key& key);
    void keepMessage(std::int64_t conversationID, const Message& m);
    template <class F>
    void keepTogether(F&& changes);
    void keepCounters();
    // Keeps every sent message not kept yet, with its conversation, and the pushes staged for
    // them, which then leave; throws FakeStatus(503) when the keep fails, leaving them to the
    // next commit.
    void keepSent();

    mutable std::mutex mutex_;
    std::int64_t nextID_ = 1;
    std::int64_t nextConversationID_ = 1000;
    std::map<std::int64_t, User> users_;
    std::map<std::pair<std::int64_t, std::int64_t>, Friendship> friendships_;
    std::map<std::pair<std::int64_t, std::int64_t>, std::string> remarks_; // (owner, friend)
    std::map<std::int64_t, FriendRequest> requests_;
    std::set<std::pair<std::int64_t, std::int64_t>> blocks_; // (blocker, blocked)
    std::map<std::int64_t, Conversation> conversations_;
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> directs_;
    std::map<std::int64_t, std::int64_t> groupConversation_; // group -> conversation
    std::map<std::int64_t, std::int64_t> groupOwner_;
    std::map<std::int64_t, std::vector<Device>> devices_;
    std::map<std::int64_t, Tag> tags_;
    std::map<std::int64_t, Moment> moments_;
    // Uploads in progress are not kept: a restart cuts their connections, and the client starts again.
    std::map<std::int64_t, Upload> uploads_;
    std::map<std::string, Bytes> objects_;
    // Upload id -> its conversation and the thumbnail its finalize call carried (not kept).
    std::map<std::int64_t, std::pair<std::int64_t, Bytes>> finalizedThumbnails_;
    std::map<std::int64_t, MediaFile> mediaFiles_;
    std::vector<std::string> videos_;
    std::map<std::int64_t, std::set<std::int64_t>> videoLikes_;
    bool refusingVideoLikes_ = false;
    std::function<void(std::int64_t, std::int64_t)> videoLikeObserver_;
    std::map<std::string, Session> sessions_;                 // access token -> session
    std::map<std::string, std::int64_t> refreshDevices_;       // refresh token -> device
    std::function<void(const Change&)> changeObserver_;
    std::function<void(const std::vector<std::string>&)> sessionEndObserver_;
    std::function<std::optional<std::int64_t>(const std::string&)> emailDirectory_;
    std::shared_ptr<WorldStore> store_;
    std::int64_t keptNextID_ = 0, keptNextConversationID_ = 0;
    // Sent messages pushed to their members but not kept yet: message id -> conversation.
    std::map<std::int64_t, std::int64_t> unkept_;
    std::map<std::int64_t, std::string> serverPreviews_;
    std::set<std::int64_t> peersWithheld_;
    std::map<std::int64_t, Listing> listings_;
    std::map<std::int64_t, std::int64_t> forgedAnswers_; // sender -> message id
};

} // namespace zuno::fake
