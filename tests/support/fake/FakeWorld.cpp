/*
 * Keeps the fake server's state in maps behind one mutex and carries out the API's operations on
 * it. An operation checks its caller, throws FakeStatus to refuse, changes the maps, writes the
 * touched rows through keep and, for conversations, reports a Change after releasing the lock.
 * Sent messages differ: they wait in unkept_ until the commit that also holds their pushes. A
 * store has to be attached with keepIn before the world is used, as that loads rows and counters.
 * Open uploads, video likes, listings, previews and forged answers are not stored and end with the
 * process.
 */
#include "tests/support/fake/FakeWorld.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <chrono>
#include <type_traits>

#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Log.hpp"
#include "tests/support/fake/WorldRecords.hpp"
#include "tests/support/fake/WorldStore.hpp"

namespace zuno::fake {

namespace {

std::int64_t systemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool contains(const std::vector<std::int64_t>& v, std::int64_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

} // namespace

// Times in this world are read through nowMs, which starts as the system clock in milliseconds, so
// stamps and the edit window follow the same clock.
FakeWorld::FakeWorld() : nowMs(systemNowMs) {}

FakeWorld::~FakeWorld() = default;

// ---- keeping

template <class Visit>
void FakeWorld::forEachPart(Visit&& visit) {
    // The names are the record kinds in the store, used by keep to write and by keepIn to read, so
    // renaming one cuts the world off from rows already written. Messages and counters are not
    // listed here: they have kinds of their own, "message" and "counter".
    visit("user", users_);
    visit("friendship", friendships_);
    visit("remark", remarks_);
    visit("friend_request", requests_);
    visit("block", blocks_);
    visit("conversation", conversations_);
    visit("direct", directs_);
    visit("group_conversation", groupConversation_);
    visit("group_owner", groupOwner_);
    visit("device", devices_);
    visit("tag", tags_);
    visit("moment", moments_);
    visit("object", objects_);
    visit("media_file", mediaFiles_);
    visit("video", videos_);
    visit("session", sessions_);
    visit("refresh_device", refreshDevices_);
}

template <class Container>
const char* FakeWorld::partOf(const Container& member) {
    // Matches by address, since two members may have the same container type. The type test comes
    // first at compile time because pointers to unrelated types cannot be compared.
    const char* name = nullptr;
    forEachPart([&](const char* part, const auto& candidate) {
        if constexpr (std::is_same_v<std::decay_t<decltype(candidate)>, Container>)
            if (&candidate == &member) name = part;
    });
    // Reached when a container is passed to keep without being listed above; its rows would
    // otherwise have no kind to be stored under.
    if (!name) throw std::logic_error("a kept member is missing from FakeWorld::forEachPart");
    return name;
}

template <class Container, class Key>
void FakeWorld::keep(const Container& member, const Key& key) {
    // Call this after the container has changed and with mutex_ held. Callers pass a key after an
    // erase as well as after an insert, so what happens to the row depends on whether the
    // container still has the key.
    if (!store_) return;
    store_->transaction([&] {
        store_->keep(partOf(member), member, key);
        keepCounters();
    });
}

void FakeWorld::keepMessage(std::int64_t conversationID, const Message& m) {
    if (!store_) return;
    store_->transaction([&] {
        // A message is a row of its own that names its conversation, so an edit rewrites one
        // message and keepIn can put the rows back into their conversations.
        store_->put("message", m.id, KeptMessage{conversationID, m});
        keepCounters();
    });
}

template <class F>
void FakeWorld::keepTogether(F&& changes) {
    // Without a store the function is not run at all, so it may hold nothing but storing work;
    // changes to the maps belong before the call. The keep calls inside open transactions of their
    // own within this one.
    if (store_) store_->transaction(changes);
}

void FakeWorld::keepCounters() {
    // A counter is written only when it has moved since the last commit, so a change that draws no
    // new id adds no counter row.
    if (nextID_ != keptNextID_) store_->put("counter", "next_id", nextID_);
    if (nextConversationID_ != keptNextConversationID_)
        store_->put("counter", "next_conversation_id", nextConversationID_);
    // Whatever commits carries the sent messages not kept yet: the pushes staged for them are in
    // the same commit, and a push never stands in the file without its message.
    for (const auto& [id, convID] : unkept_) {
        auto c = conversations_.find(convID);
        // A group can be deleted while a message of it is still waiting; there is nothing left to
        // store then, and the commit below takes the entry off the list.
        if (c == conversations_.end()) continue;
        for (const auto& m : c->second.messages)
            if (m.id == id) store_->put("message", m.id, KeptMessage{convID, m});
        // Sending advanced the conversation's nextSeq without keeping it. Were this row left out,
        // a restart could give the same sequence number to a second message.
        store_->keep("conversation", conversations_, convID);
    }
    store_->writeStaged();
    // Only what the file holds counts as kept; a rollback leaves it all to the next commit. The
    // commit ends inside the caller's lock, so these run under it.
    store_->afterCommit([this, nextID = nextID_, nextConversationID = nextConversationID_, kept = unkept_] {
        // Works from the copies captured when the rows were put, so the kept marks describe
        // exactly what this commit wrote.
        keptNextID_ = nextID;
        keptNextConversationID_ = nextConversationID;
        for (const auto& [id, convID] : kept) unkept_.erase(id);
    });
}

void FakeWorld::keepSent() {
    if (!store_) return;
    // Takes the lock itself, so callers must have released it.
    std::lock_guard lock(mutex_);
    try {
        // No change of its own is added: keepCounters is enough to bring waiting messages and
        // staged pushes into a commit.
        keepTogether([&] { keepCounters(); });
    } catch (const std::exception& e) {
        // Memory stays as it is, nothing of it pushed, and the next commit tries again; the
        // sender hears nothing.
        logLine("[FakeWorld] keeping the world failed, " + std::to_string(unkept_.size()) +
                " sent message(s) unanswered: " + e.what());
        // The message stays in memory and in unkept_, so a resend with the same client id finds it
        // there and tries the commit again instead of storing a second one.
        throw FakeStatus(503);
    }
}

void FakeWorld::keepIn(std::shared_ptr<WorldStore> store) {
    // A store that keeps nothing is left out, so the tests' world does no keeping work at all.
    if (!store || !store->keeps()) return;
    std::lock_guard lock(mutex_);
    store_ = std::move(store);
    // The parts come back before the messages, because each message is then attached to a
    // conversation that must already be in the map.
    forEachPart([&](const char* part, auto& member) { store_->restore(part, member); });
    std::map<std::int64_t, KeptMessage> messages;
    store_->restore("message", messages);
    // A message whose conversation is not in the store is left out of memory.
    for (auto& [id, kept] : messages) {
        auto c = conversations_.find(kept.conversationID);
        if (c != conversations_.end()) c->second.messages.push_back(std::move(kept.message));
    }
    // The rows arrive by message id, but history and unreadCount walk the list backwards by
    // sequence number. A message stored or updated with a given number can break the id order,
    // hence the sort; equal numbers stay in id order.
    for (auto& [id, c] : conversations_)
        std::stable_sort(c.messages.begin(), c.messages.end(), [](const Message& a, const Message& b) { return a.seq < b.seq; });
    // A store without counters leaves the starting values as they are. Setting both variables to
    // one value makes keepCounters write a counter only after it has moved on.
    nextID_ = keptNextID_ = store_->get<std::int64_t>("counter", "next_id").value_or(nextID_);
    nextConversationID_ = keptNextConversationID_ =
        store_->get<std::int64_t>("counter", "next_conversation_id").value_or(nextConversationID_);
}

std::int64_t FakeWorld::newConversationID() {
    // The client treats 101-109 as its own sample conversations; never hand them out.
    std::int64_t id = nextConversationID_++;
    // With the counter at 100 the id is 100. The next call draws 101, jumps the counter to 110,
    // returns 110 and leaves it at 111.
    if (id >= 101 && id <= 109) {
        nextConversationID_ = 110;
        id = nextConversationID_++;
    }
    return id;
}

void FakeWorld::setChangeObserver(std::function<void(const Change&)> observer) {
    // There is room for one observer: a new one replaces the last, and nullptr detaches it.
    std::lock_guard lock(mutex_);
    changeObserver_ = std::move(observer);
}

void FakeWorld::report(const Change& change) {
    // The order matters: the observer stages the members' pushes, and keepSent then commits them.
    // Call with mutex_ released, since both steps take it.
    tell(change);
    keepSent();
}

void FakeWorld::tell(const Change& change) const {
    std::function<void(const Change&)> observer;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called outside it, because the observer reads the world
        // through methods that lock it again.
        observer = changeObserver_;
    }
    if (observer) observer(change);
}

std::int64_t FakeWorld::addUser(const std::string& username, const std::string& nickname) {
    std::lock_guard lock(mutex_);
    // Users, devices, messages, tags, moments and files draw from this one counter, so numbers
    // drawn for different kinds do not coincide. Conversations have a separate counter.
    const std::int64_t id = nextID_++;
    users_[id] = User{id, username, nickname, "", "", true, true, 0, ""};
    keep(users_, id);
    return id;
}

std::optional<FakeWorld::User> FakeWorld::user(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = users_.find(id);
    if (it == users_.end()) return std::nullopt;
    return it->second;
}

std::string FakeWorld::tokenFor(std::int64_t userID) {
    std::string token;
    {
        std::lock_guard lock(mutex_);
        // The counter makes each token distinct: user 7 may get one ending in "7-42" and later one
        // ending in "7-43". The lock ends with this block because adoptSession takes it again.
        token = "fake-token-" + std::to_string(userID) + "-" + std::to_string(nextID_++);
    }
    adoptSession(token, "", userID);
    return token;
}

void FakeWorld::adoptToken(const std::string& token, std::int64_t userID) { adoptSession(token, "", userID); }

std::int64_t FakeWorld::adoptSession(const std::string& access, const std::string& refresh, std::int64_t userID,
                                     const std::string& replacedRefresh) {
    std::lock_guard lock(mutex_);
    // Adopting a known access token changes nothing and returns its device, so a repeated call
    // does not add a second one.
    if (auto known = sessions_.find(access); known != sessions_.end()) return known->second.deviceID;
    std::int64_t device = 0;
    // A refresh token that replaces a known one continues on the same device; its old entry goes
    // and only the login time moves. An empty or unknown replaced token means a new device.
    if (auto it = refreshDevices_.find(replacedRefresh); !replacedRefresh.empty() && it != refreshDevices_.end()) {
        device = it->second;
        refreshDevices_.erase(it);
        auto& list = devices_[userID];
        for (auto& d : list)
            if (d.id == device) d.lastLoginMs = nowMs();
    } else {
        device = nextID_++;
        devices_[userID].push_back(Device{device, 0, "", "", "", nowMs(), nowMs()});
    }
    sessions_[access] = Session{userID, device};
    if (!refresh.empty()) refreshDevices_[refresh] = device;
    // An account made by signing up is a user of the world from its first session on.
    const bool newUser = users_.try_emplace(userID, User{userID, "", "", "", "", true, true, 0, ""}).second;
    // Session, tokens, device and new user commit as one, so a restart cannot find a session
    // without its device. The replaced token is passed after its removal from the map, to bring
    // the store in line with it.
    keepTogether([&] {
        if (newUser) keep(users_, userID);
        keep(sessions_, access);
        keep(refreshDevices_, replacedRefresh);
        keep(refreshDevices_, refresh);
        keep(devices_, userID);
    });
    return device;
}

void FakeWorld::setSessionEndObserver(std::function<void(const std::vector<std::string>&)> observer) {
    std::lock_guard lock(mutex_);
    sessionEndObserver_ = std::move(observer);
}

// Resolves a bearer and marks its device as seen, which is why it is not const. With a store, each
// request that comes through here writes the caller's device list, and that commit also carries
// any messages still waiting.
std::optional<FakeWorld::Session> FakeWorld::sessionForBearer(const std::string& bearer) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(bearer);
    if (it == sessions_.end()) return std::nullopt;
    for (auto& d : devices_[it->second.userID])
        if (d.id == it->second.deviceID) d.lastSeenMs = nowMs();
    keep(devices_, it->second.userID);
    return it->second;
}

std::optional<std::int64_t> FakeWorld::userForBearer(const std::string& bearer) const {
    // The read-only form: it leaves the last-seen time alone and stores nothing, which suits
    // checks made for each open connection.
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(bearer);
    if (it == sessions_.end()) return std::nullopt;
    return it->second.userID;
}

void FakeWorld::makeFriends(std::int64_t a, std::int64_t b) {
    std::lock_guard lock(mutex_);
    // Friendship has no direction. Callers pass the two ids in either order, so key must give one
    // pair for (3, 8) and (8, 3). Befriending again replaces the entry with a new id and time.
    friendships_[key(a, b)] = Friendship{nextID_++, nowMs()};
    keep(friendships_, key(a, b));
}

void FakeWorld::addVideo(const std::string& playlistURL) {
    std::lock_guard lock(mutex_);
    videos_.push_back(playlistURL);
    // A video is stored under its index in the list, which for the one just added is size minus
    // one.
    keep(videos_, videos_.size() - 1);
}

std::vector<std::string> FakeWorld::videos() const {
    std::lock_guard lock(mutex_);
    return videos_;
}

bool FakeWorld::likeVideo(std::int64_t me, std::int64_t videoID) {
    std::function<void(std::int64_t, std::int64_t)> observer;
    {
        std::lock_guard lock(mutex_);
        if (refusingVideoLikes_) return false;
        // Likes form a set, so a repeated like leaves one entry, yet it still returns true and is
        // still told to the observer. The video id is not checked against the known videos.
        videoLikes_[me].insert(videoID);
        observer = videoLikeObserver_;
    }
    // Called after the lock is released, so the observer may use the world.
    if (observer) observer(me, videoID);
    return true;
}

std::set<std::int64_t> FakeWorld::videoLikes(std::int64_t me) const {
    std::lock_guard lock(mutex_);
    auto it = videoLikes_.find(me);
    return it == videoLikes_.end() ? std::set<std::int64_t>{} : it->second;
}

void FakeWorld::setRefusingVideoLikes(bool refusing) {
    std::lock_guard lock(mutex_);
    refusingVideoLikes_ = refusing;
}

void FakeWorld::setVideoLikeObserver(std::function<void(std::int64_t, std::int64_t)> observer) {
    std::lock_guard lock(mutex_);
    videoLikeObserver_ = std::move(observer);
}

// ---- messages and conversations

FakeWorld::Conversation& FakeWorld::memberConversation(std::int64_t me, std::int64_t convID) {
    // An unknown conversation is 404, one the caller is not in is 403. The reference points into
    // conversations_, so the caller must hold mutex_ for as long as it uses it.
    auto it = conversations_.find(convID);
    if (it == conversations_.end()) throw FakeStatus(404);
    if (!contains(it->second.members, me)) throw FakeStatus(403);
    return it->second;
}

FakeWorld::Conversation& FakeWorld::readableConversation(std::int64_t me, std::int64_t convID, std::int64_t& lastSeq) {
    auto it = conversations_.find(convID);
    if (it == conversations_.end()) throw FakeStatus(404);
    // Current members get the largest number as their bound, which means no bound. Former members
    // get the sequence number noted when they left, and the caller must hide what lies above it.
    lastSeq = std::numeric_limits<std::int64_t>::max();
    if (contains(it->second.members, me)) return it->second;
    auto former = it->second.formerMembers.find(me);
    if (former == it->second.formerMembers.end()) throw FakeStatus(403);
    lastSeq = former->second;
    return it->second;
}

FakeWorld::Message& FakeWorld::findMessage(std::int64_t messageID, Conversation** conv) {
    // Walks the messages of the conversations one by one; conv may be null when the caller does
    // not need to know where the message was found. Needs mutex_ held while the reference is in
    // use.
    for (auto& [id, c] : conversations_) {
        for (auto& m : c.messages) {
            if (m.id == messageID) {
                if (conv) *conv = &c;
                return m;
            }
        }
    }
    throw FakeStatus(404);
}

std::int64_t FakeWorld::directConversation(std::int64_t me, std::int64_t peer) {
    Change change;
    {
        std::lock_guard lock(mutex_);
        // Refuses an unknown peer and a chat with oneself.
        if (!users_.count(peer) || peer == me) throw FakeStatus(400);
        auto k = key(me, peer);
        // An existing chat is returned as it is, without a report, so asking again pushes nothing
        // to the members.
        if (auto it = directs_.find(k); it != directs_.end()) return it->second;
        Conversation c;
        c.id = newConversationID();
        c.members = {me, peer};
        directs_[k] = c.id;
        conversations_[c.id] = c;
        keepTogether([&] {
            keep(conversations_, c.id);
            keep(directs_, k);
        });
        // The members are copied into the change here because it is handed on after the lock is
        // gone, when the conversation may already differ.
        change = Change{Change::Kind::conversationChanged, c.id, me, std::nullopt, 0, c.members};
    }
    report(change);
    return change.conversationID;
}

FakeWorld::Message FakeWorld::sendMessage(std::int64_t me, std::int64_t convID, std::int32_t msgType, Bytes payload,
                                          Bytes nonce, std::int64_t replyTo, const std::string& clientMsgID) {
    Change change;
    bool resent = false;
    {
    std::lock_guard lock(mutex_);
    Conversation& c = memberConversation(me, convID);
    // Blocking counts in direct chats only; group messages pass. The pair reads blocker first, so
    // this asks whether the other one has blocked the sender.
    if (!c.isGroup) {
        for (auto other : c.members) {
            if (other != me && blocks_.count({other, me})) throw FakeStatus(403);
        }
    }
    // A resend of the same client message id is answered with the stored message, once it is
    // kept: one not kept yet was never answered, and its pushes wait for the keep.
    for (const auto& m : c.messages) {
        // A client id is compared only among the same sender's messages in this conversation, and
        // an empty one matches nothing, so each send without an id makes a new message.
        if (!clientMsgID.empty() && m.clientMsgID == clientMsgID && m.senderID == me) {
            if (!unkept_.contains(m.id)) return m;
            // Known but not committed yet: skip storing and telling, as its pushes were staged the
            // first time, and go on to keepSent to retry the commit.
            change.message = m;
            resent = true;
            break;
        }
    }
    if (!resent) {
        Message m;
        m.id = nextID_++;
        m.seq = c.nextSeq++;
        m.senderID = me;
        m.sentAtMs = nowMs();
        m.msgType = msgType;
        m.payload = std::move(payload);
        m.nonce = std::move(nonce);
        m.replyTo = replyTo;
        m.clientMsgID = clientMsgID;
        c.messages.push_back(m);
        // Without a store nothing waits, so a resend is answered from the list straight away.
        if (store_) unkept_.emplace(m.id, convID);
        change = Change{Change::Kind::messageStored, convID, me, m, m.seq, c.members};
    }
    }
    // The members' pushes are staged with it and leave once it is kept, as the sender's answer
    // does: a message lost to a kill before it was kept was never seen, and is sent again.
    if (!resent) tell(change);
    // May throw 503. The forged answer below is then still unused and stays for the next send that
    // succeeds.
    keepSent();
    Message answered = *change.message;
    std::lock_guard lock(mutex_);
    // Applies once and only to a fresh send. Just the id in the sender's answer is replaced; the
    // stored message and the members' pushes carry the real one.
    if (auto forged = forgedAnswers_.find(me); forged != forgedAnswers_.end() && !resent) {
        answered.id = forged->second;
        forgedAnswers_.erase(forged);
    }
    return answered;
}

FakeWorld::Message FakeWorld::storeAsGiven(std::int64_t convID, Message m) {
    Change change;
    {
    std::lock_guard lock(mutex_);
    auto it = conversations_.find(convID);
    if (it == conversations_.end()) throw FakeStatus(404);
    Conversation& c = it->second;
    // Zero means "fill it in" for id, sequence number and time. A sequence number that is given
    // leaves nextSeq where it was, and neither membership nor blocks are checked.
    if (m.id == 0) m.id = nextID_++;
    if (m.seq == 0) m.seq = c.nextSeq++;
    if (m.sentAtMs == 0) m.sentAtMs = nowMs();
    c.messages.push_back(m);
    // Stored at once together with the conversation, whose nextSeq may have moved, rather than
    // waiting in unkept_ as a normal send does.
    keepTogether([&] {
        keepMessage(convID, m);
        keep(conversations_, convID);
    });
    change = Change{Change::Kind::messageStored, convID, m.senderID, m, m.seq, c.members};
    }
    report(change);
    return *change.message;
}

FakeWorld::Message FakeWorld::editAsGiven(std::int64_t messageID, Bytes payload, std::optional<std::int64_t> sender,
                                          std::int64_t namedConversation) {
    Change change;
    {
        std::lock_guard lock(mutex_);
        Conversation* c = nullptr;
        Message& m = findMessage(messageID, &c);
        // Unlike edit, this checks neither sender, age nor recall. The nonce belonged to the old
        // payload, so it goes with it.
        m.payload = std::move(payload);
        m.nonce.clear();
        if (sender) m.senderID = *sender;
        m.editedAtMs = nowMs();
        keepMessage(c->id, m);
        // namedConversation travels in the change alone; the message stays in the conversation
        // where it was found.
        change = Change{Change::Kind::messageChanged, c->id, m.senderID, m, m.seq, c->members, namedConversation};
    }
    report(change);
    return *change.message;
}

FakeWorld::Message FakeWorld::updateAsGiven(std::int64_t messageID, UpdateLie lie) {
    Change change;
    {
        std::lock_guard lock(mutex_);
        Conversation* c = nullptr;
        Message& m = findMessage(messageID, &c);
        // The named fields are really applied, so later reads agree with the push. The exception
        // is the lie's conversation id, which appears only in the pushed update.
        if (lie.senderID) m.senderID = *lie.senderID;
        if (lie.msgType) m.msgType = *lie.msgType;
        if (lie.seq) m.seq = *lie.seq;
        if (lie.replyTo) m.replyTo = *lie.replyTo;
        if (lie.recalled) m.recalled = *lie.recalled;
        if (lie.payload) {
            // Copied, not moved, because the lie itself is handed to the change below with its
            // payload still needed there.
            m.payload = *lie.payload;
            m.nonce.clear();
        }
        keepMessage(c->id, m);
        change = Change{Change::Kind::messageChanged, c->id, m.senderID, m, m.seq, c->members};
        // This makes the push carry just the named fields instead of the full message.
        change.fieldsNamed = std::move(lie);
    }
    report(change);
    return *change.message;
}

std::int64_t FakeWorld::anotherDirectConversation(std::int64_t me, std::int64_t peer) {
    Change change;
    {
        std::lock_guard lock(mutex_);
        if (!users_.count(peer) || peer == me) throw FakeStatus(400);
        Conversation c;
        c.id = newConversationID();
        c.members = {me, peer};
        conversations_[c.id] = c;
        // Not entered in directs_, so directConversation goes on returning the first chat of the
        // two while both are listed.
        keep(conversations_, c.id);
        change = Change{Change::Kind::conversationChanged, c.id, me, std::nullopt, 0, c.members};
    }
    report(change);
    return change.conversationID;
}

void FakeWorld::answerNextSendWith(std::int64_t sender, std::int64_t messageID) {
    std::lock_guard lock(mutex_);
    // One entry per sender: a second call before the next send replaces the first.
    forgedAnswers_[sender] = messageID;
}

void FakeWorld::setServerPreview(std::int64_t convID, std::string preview) {
    Change change;
    {
        std::lock_guard lock(mutex_);
        auto it = conversations_.find(convID);
        if (it == conversations_.end()) throw FakeStatus(404);
        serverPreviews_[convID] = std::move(preview);
        // Actor 0 stands for the server itself. The change has no content beyond the conversation;
        // it makes the members receive a summary with the new preview.
        change = Change{Change::Kind::conversationChanged, convID, 0, std::nullopt, 0, it->second.members};
    }
    report(change);
}

void FakeWorld::withholdPeer(std::int64_t convID, bool withheld) {
    Change change;
    {
        std::lock_guard lock(mutex_);
        auto it = conversations_.find(convID);
        if (it == conversations_.end()) throw FakeStatus(404);
        if (withheld) peersWithheld_.insert(convID);
        else peersWithheld_.erase(convID);
        // Reported even when the flag was already as asked, so the members get their summary again
        // either way.
        change = Change{Change::Kind::conversationChanged, convID, 0, std::nullopt, 0, it->second.members};
    }
    report(change);
}

void FakeWorld::relist(std::int64_t convID, Listing listing) {
    Change change;
    {
        std::lock_guard lock(mutex_);
        auto it = conversations_.find(convID);
        if (it == conversations_.end()) throw FakeStatus(404);
        listings_[convID] = listing;
        change = Change{Change::Kind::conversationChanged, convID, 0, std::nullopt, 0, it->second.members};
    }
    report(change);
}

FakeWorld::Listed FakeWorld::listedTo(std::int64_t member, const Conversation& c) const {
    Listing listing = Listing::asItIs;
    bool withheld = false;
    {
        std::lock_guard lock(mutex_);
        // The settings are copied and the lock released before the rest, because user() below
        // takes it again.
        if (auto it = listings_.find(c.id); it != listings_.end()) listing = it->second;
        withheld = peersWithheld_.contains(c.id);
    }
    // A listing other than asItIs makes a direct chat appear as a group. Chat 120 listed as a
    // discussion comes out with isGroup true, display kind 1 and group id 120.
    Listed out{.isGroup = c.isGroup || listing != Listing::asItIs, .groupID = c.groupID, .title = c.title};
    out.displayKind = listing == Listing::asDiscussion ? 1 : out.isGroup ? 2 : 0;
    // A direct chat listed as several people's is known by its own id.
    if (out.isGroup && out.groupID == 0) out.groupID = c.id;
    if (!out.isGroup && !withheld) {
        // For members 7 and 9 the row made for 7 names 9 as peer and takes 9's nickname as title.
        // With the peer withheld, neither is filled in from the other user.
        for (auto m : c.members)
            if (m != member) out.peer = m;
        if (auto u = user(out.peer)) out.title = u->nickname;
    }
    return out;
}

std::string FakeWorld::serverPreview(std::int64_t convID) const {
    std::lock_guard lock(mutex_);
    auto it = serverPreviews_.find(convID);
    return it == serverPreviews_.end() ? std::string() : it->second;
}

bool FakeWorld::peerWithheld(std::int64_t convID) const {
    std::lock_guard lock(mutex_);
    return peersWithheld_.contains(convID);
}

void FakeWorld::recall(std::int64_t me, std::int64_t messageID) {
    Change change;
    {
        std::lock_guard lock(mutex_);
        Conversation* c = nullptr;
        Message& m = findMessage(messageID, &c);
        // An outsider gets the same 404 as for a message that does not exist; only a member learns
        // by 403 that it is someone else's.
        if (!contains(c->members, me)) throw FakeStatus(404);
        if (m.senderID != me) throw FakeStatus(403);
        // A message exactly editWindowMs old can still be recalled; the refusal starts one
        // millisecond later.
        if (nowMs() - m.sentAtMs > editWindowMs) throw FakeStatus(409);
        // The message keeps its place and sequence number and loses its payload, so members
        // receive a change to it rather than a removal.
        m.recalled = true;
        m.payload.clear();
        keepMessage(c->id, m);
        change = Change{Change::Kind::messageChanged, c->id, me, m, m.seq, c->members};
    }
    report(change);
}

void FakeWorld::edit(std::int64_t me, std::int64_t messageID, Bytes newText) {
    Change change;
    {
        std::lock_guard lock(mutex_);
        Conversation* c = nullptr;
        Message& m = findMessage(messageID, &c);
        if (!contains(c->members, me)) throw FakeStatus(404);
        if (m.senderID != me) throw FakeStatus(403);
        // A recalled message cannot be edited, whatever its age; otherwise the same time window as
        // for recalling applies.
        if (m.recalled || nowMs() - m.sentAtMs > editWindowMs) throw FakeStatus(409);
        m.payload = std::move(newText);
        m.nonce.clear();
        m.editedAtMs = nowMs();
        keepMessage(c->id, m);
        change = Change{Change::Kind::messageChanged, c->id, me, m, m.seq, c->members};
    }
    report(change);
}

std::vector<FakeWorld::Message> FakeWorld::history(std::int64_t me, std::int64_t convID, std::int64_t beforeSeq,
                                                   std::int32_t limit) {
    std::lock_guard lock(mutex_);
    std::int64_t lastSeq = 0;
    // Former members may read too, up to the number put into lastSeq.
    Conversation& c = readableConversation(me, convID, lastSeq);
    std::vector<Message> page;
    // Newest first from the bound downwards, returned oldest first.
    for (auto it = c.messages.rbegin(); it != c.messages.rend() && static_cast<std::int32_t>(page.size()) < limit; ++it) {
        // beforeSeq is exclusive and 0 means from the end. With messages 1 to 10, beforeSeq 8 and
        // limit 3, the walk takes 7, 6, 5 and the page returns 5, 6, 7. Skipped messages do not
        // count towards the limit.
        if ((beforeSeq > 0 && it->seq >= beforeSeq) || it->seq > lastSeq) continue;
        page.push_back(*it);
    }
    std::reverse(page.begin(), page.end());
    return page;
}

std::vector<FakeWorld::Message> FakeWorld::around(std::int64_t me, std::int64_t messageID, std::int32_t span) {
    std::lock_guard lock(mutex_);
    Conversation* c = nullptr;
    const Message& target = findMessage(messageID, &c);
    // Only current members may ask; one who has left gets 404 here, although history still answers
    // them.
    if (!contains(c->members, me)) throw FakeStatus(404);
    std::vector<Message> out;
    for (const auto& m : c->messages) {
        // The span is a distance in sequence numbers, inclusive on both sides: target 10 with span
        // 2 gives 8 to 12, or fewer near the ends.
        if (m.seq >= target.seq - span && m.seq <= target.seq + span) out.push_back(m);
    }
    return out;
}

void FakeWorld::markRead(std::int64_t me, std::int64_t convID, std::int64_t seq) {
    Change change;
    {
        std::lock_guard lock(mutex_);
        Conversation& c = memberConversation(me, convID);
        auto& pos = c.readUpTo[me];
        // The read position does not move back. With 9 stored, marking 5 leaves 9, and the change
        // reports 9 as well. A first mark starts from 0.
        pos = std::max(pos, seq);
        keep(conversations_, convID);
        change = Change{Change::Kind::readMarked, convID, me, std::nullopt, pos, c.members};
    }
    report(change);
}

std::int64_t FakeWorld::readPosition(std::int64_t user, std::int64_t convID) const {
    std::lock_guard lock(mutex_);
    auto it = conversations_.find(convID);
    // An unknown conversation and a user who has read nothing both give 0, which lies below the
    // first message.
    if (it == conversations_.end()) return 0;
    auto r = it->second.readUpTo.find(user);
    return r == it->second.readUpTo.end() ? 0 : r->second;
}

std::vector<FakeWorld::Conversation> FakeWorld::conversationsOf(std::int64_t me) const {
    std::lock_guard lock(mutex_);
    std::vector<Conversation> out;
    for (const auto& [id, c] : conversations_) {
        if (contains(c.members, me)) {
            out.push_back(c);
        } else if (auto former = c.formerMembers.find(me); former != c.formerMembers.end()) {
            out.push_back(c);
            // Trims the copy, not the stored conversation: one who left at 7 sees it with messages
            // up to 7.
            std::erase_if(out.back().messages, [&](const Message& m) { return m.seq > former->second; });
        }
    }
    return out;
}

std::optional<FakeWorld::Conversation> FakeWorld::conversation(std::int64_t convID) const {
    std::lock_guard lock(mutex_);
    auto it = conversations_.find(convID);
    if (it == conversations_.end()) return std::nullopt;
    // Copies the conversation with all its messages; conversationHead is the cheaper choice when
    // the last one is enough.
    return it->second;
}

std::optional<FakeWorld::Conversation> FakeWorld::conversationHead(std::int64_t convID) const {
    std::lock_guard lock(mutex_);
    auto it = conversations_.find(convID);
    if (it == conversations_.end()) return std::nullopt;
    const Conversation& c = it->second;
    // Copies the fields but not the message list, so the cost of a push does not grow with the
    // chat's history. The last message is added because the summaries show its time and number.
    Conversation head{.id = c.id, .isGroup = c.isGroup, .groupID = c.groupID, .title = c.title, .members = c.members,
                      .messages = {}, .readUpTo = c.readUpTo, .nextSeq = c.nextSeq, .formerMembers = c.formerMembers};
    if (!c.messages.empty()) head.messages.push_back(c.messages.back());
    return head;
}

std::int64_t FakeWorld::unreadCount(std::int64_t user, std::int64_t convID) const {
    std::lock_guard lock(mutex_);
    auto it = conversations_.find(convID);
    if (it == conversations_.end()) return 0;
    const Conversation& c = it->second;
    const auto r = c.readUpTo.find(user);
    const std::int64_t read = r == c.readUpTo.end() ? 0 : r->second;
    // Messages are kept in the order of their sequence numbers: the unread ones are at the end.
    std::int64_t unread = 0;
    // Stops at the first message already read and skips the user's own. Read up to 5, with 6 sent
    // by the user and 7 and 8 by others, the count is 2.
    for (auto m = c.messages.rbegin(); m != c.messages.rend() && m->seq > read; ++m)
        if (m->senderID != user) ++unread;
    return unread;
}

std::optional<FakeWorld::Message> FakeWorld::message(std::int64_t messageID) const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, c] : conversations_) {
        for (const auto& m : c.messages) {
            if (m.id == messageID) return m;
        }
    }
    return std::nullopt;
}

// ---- friends

bool FakeWorld::areFriends(std::int64_t a, std::int64_t b) const { return friendships_.count(key(a, b)) > 0; }

bool FakeWorld::isFriendOf(std::int64_t a, std::int64_t b) const {
    // The locking form for callers outside; areFriends takes no lock and is meant for methods that
    // hold it already.
    std::lock_guard lock(mutex_);
    return areFriends(a, b);
}

bool FakeWorld::isBlocked(std::int64_t blocker, std::int64_t blocked) const {
    std::lock_guard lock(mutex_);
    return blocks_.count({blocker, blocked}) > 0;
}

std::vector<std::pair<FakeWorld::User, FakeWorld::Friendship>> FakeWorld::friendsOf(std::int64_t me) const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<User, Friendship>> out;
    for (const auto& [k, f] : friendships_) {
        if (k.first != me && k.second != me) continue;
        // The user may stand on either side of the pair, so the friend is whichever side is not
        // me.
        const std::int64_t other = k.first == me ? k.second : k.first;
        if (auto it = users_.find(other); it != users_.end()) out.emplace_back(it->second, f);
    }
    return out;
}

std::string FakeWorld::remarkOf(std::int64_t me, std::int64_t other) const {
    std::lock_guard lock(mutex_);
    // Remarks have a direction, unlike friendships: what 3 calls 8 is separate from what 8 calls
    // 3. No entry reads as an empty remark.
    auto it = remarks_.find({me, other});
    return it == remarks_.end() ? std::string() : it->second;
}

std::pair<std::int64_t, std::string> FakeWorld::requestFriend(std::int64_t me, std::int64_t target,
                                                             const std::string& hello, std::int32_t source) {
    std::lock_guard lock(mutex_);
    if (!users_.count(target) || target == me) throw FakeStatus(404, "user_not_found");
    // Only a block set by the target stops the request. These outcomes are returned as words, with
    // id 0 when there is no request to point to, instead of being thrown.
    if (blocks_.count({target, me})) return {0, "blocked"};
    if (areFriends(me, target)) return {0, "already_friend"};
    for (const auto& [id, r] : requests_) {
        // Answered requests are passed over, so after a refusal, or after a friendship has ended,
        // a new request can be made.
        if (r.status != 0) continue;
        if (r.from == me && r.to == target) return {r.id, "already_pending"};
        if (r.from == target && r.to == me) return {r.id, "reverse_pending"};
    }
    const auto& wanted = users_.at(target);
    // Source 1 depends on allowByID and source 2 on allowByQR; other sources are not restricted.
    if ((source == 1 && !wanted.allowByID) || (source == 2 && !wanted.allowByQR)) throw FakeStatus(403, "friend.request.not_allowed");
    FriendRequest r{nextID_++, me, target, hello, source, nowMs(), 0};
    requests_[r.id] = r;
    keep(requests_, r.id);
    return {r.id, "created"};
}

std::vector<FakeWorld::FriendRequest> FakeWorld::incomingRequests(std::int64_t me) const {
    std::lock_guard lock(mutex_);
    std::vector<FriendRequest> out;
    for (const auto& [id, r] : requests_) {
        // Answered requests are returned along with open ones; their status tells them apart.
        if (r.to == me) out.push_back(r);
    }
    return out;
}

void FakeWorld::answerRequest(std::int64_t me, std::int64_t requestID, bool accept) {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(requestID);
    if (it == requests_.end()) throw FakeStatus(404);
    auto& r = it->second;
    if (r.to != me) throw FakeStatus(403);
    // Status 0 is open, 1 accepted and 2 refused. A request is answered once, and a second answer
    // gets 409.
    if (r.status != 0) throw FakeStatus(409);
    r.status = accept ? 1 : 2;
    if (accept) friendships_[key(r.from, r.to)] = Friendship{nextID_++, nowMs()};
    keepTogether([&] {
        keep(requests_, requestID);
        // Also runs after a refusal, when friendships_ was not changed; in both cases it brings
        // the row in line with the map.
        keep(friendships_, key(r.from, r.to));
    });
}

void FakeWorld::deleteFriend(std::int64_t me, std::int64_t other) {
    std::lock_guard lock(mutex_);
    // Removes the friendship alone: remarks, tags, blocks and the direct chat between the two
    // stay.
    if (!friendships_.erase(key(me, other))) throw FakeStatus(404);
    keep(friendships_, key(me, other));
}

void FakeWorld::block(std::int64_t me, std::int64_t other) {
    std::lock_guard lock(mutex_);
    if (!users_.count(other) || other == me) throw FakeStatus(404);
    // One direction only, and an existing friendship is left in place. Blocking twice changes
    // nothing.
    blocks_.insert({me, other});
    keep(blocks_, std::pair{me, other});
}

void FakeWorld::unblock(std::int64_t me, std::int64_t other) {
    std::lock_guard lock(mutex_);
    // Lifting a block that was never set is not an error.
    blocks_.erase({me, other});
    keep(blocks_, std::pair{me, other});
}

std::vector<FakeWorld::User> FakeWorld::blockedBy(std::int64_t me) const {
    std::lock_guard lock(mutex_);
    std::vector<User> out;
    for (const auto& [blocker, blocked] : blocks_) {
        if (blocker != me) continue;
        if (auto it = users_.find(blocked); it != users_.end()) out.push_back(it->second);
    }
    return out;
}

void FakeWorld::setRemark(std::int64_t me, std::int64_t other, const std::string& remark) {
    std::lock_guard lock(mutex_);
    // A remark can be set only while the friendship lasts.
    if (!areFriends(me, other)) throw FakeStatus(404);
    remarks_[{me, other}] = remark;
    keep(remarks_, std::pair{me, other});
}

// ---- users

std::int32_t FakeWorld::mutualFriends(std::int64_t a, std::int64_t b) const {
    std::lock_guard lock(mutex_);
    std::int32_t n = 0;
    for (const auto& [id, u] : users_) {
        // Leaves out the two users themselves, so their own friendship does not count.
        if (id != a && id != b && areFriends(a, id) && areFriends(b, id)) ++n;
    }
    return n;
}

namespace {

// The id in "user_<id>", the form the app shows a user's id in.
std::optional<std::int64_t> shownUserID(const std::string& query) {
    constexpr std::string_view prefix = "user_";
    if (query.size() <= prefix.size() || query.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::int64_t id = 0;
    const auto* end = query.data() + query.size();
    auto [at, ec] = std::from_chars(query.data() + prefix.size(), end, id);
    // Accepts a whole positive number and nothing else: "user_42" gives 42, while "user_42x",
    // "user_0" and a number too large for 64 bits give nothing.
    if (ec != std::errc() || at != end || id <= 0) return std::nullopt;
    return id;
}

} // namespace

void FakeWorld::setEmailDirectory(std::function<std::optional<std::int64_t>(const std::string&)> lookup) {
    emailDirectory_ = std::move(lookup);
}

std::vector<FakeWorld::User> FakeWorld::searchUsers(std::int64_t me, const std::string& query) const {
    // The lookup is outside code and so runs before the lock is taken. It is asked only when the
    // query contains "@" and a directory is set.
    const auto byAddress = query.find('@') != std::string::npos && emailDirectory_ ? emailDirectory_(query) : std::nullopt;
    const auto byShownID = shownUserID(query);
    std::lock_guard lock(mutex_);
    std::vector<User> out;
    for (const auto& [id, u] : users_) {
        // Users who do not allow being found by id are left out of every kind of match, by name
        // and address too.
        if (id == me || !u.allowByID) continue;
        // The username and the id must match in full, the nickname only in part and with the same
        // letter case. An empty query is part of each nickname and so finds all who can be found.
        if (u.username == query || u.nickname.find(query) != std::string::npos || std::to_string(id) == query ||
            byAddress == id || byShownID == id) {
            out.push_back(u);
        }
    }
    return out;
}

void FakeWorld::updateMe(std::int64_t me, const std::string& nickname, const std::string& avatar, const std::string& bio) {
    std::lock_guard lock(mutex_);
    // at() throws for an unknown id instead of creating a user. The three values replace the old
    // ones together, so an empty string clears its field.
    auto& u = users_.at(me);
    u.nickname = nickname;
    u.avatarURL = avatar;
    u.bio = bio;
    keep(users_, me);
}

void FakeWorld::setCover(std::int64_t me, std::int64_t fileID, const std::string& url) {
    std::lock_guard lock(mutex_);
    auto& u = users_.at(me);
    u.coverFileID = fileID;
    u.coverURL = url;
    keep(users_, me);
}

void FakeWorld::setFriendSettings(std::int64_t me, bool byID, bool byQR) {
    std::lock_guard lock(mutex_);
    auto& u = users_.at(me);
    u.allowByID = byID;
    u.allowByQR = byQR;
    keep(users_, me);
}

// ---- groups

std::int64_t FakeWorld::createGroup(std::int64_t me, const std::string& name, const std::vector<std::int64_t>& members) {
    Change change;
    {
    std::lock_guard lock(mutex_);
    if (name.empty()) throw FakeStatus(400);
    Conversation c;
    c.id = newConversationID();
    // A group is known by its conversation's id.
    const std::int64_t groupID = c.id;
    c.isGroup = true;
    c.groupID = groupID;
    c.title = name;
    // The creator comes first and later members are appended, which keeps the list in joining
    // order; leaveGroup relies on that to choose the next owner.
    c.members.push_back(me);
    for (auto m : members) {
        // Unknown ids and repeats are dropped without an error: creator 5 with members 6, 6, 5 and
        // an unknown 99 makes the group 5, 6.
        if (users_.count(m) && !contains(c.members, m)) c.members.push_back(m);
    }
    conversations_[c.id] = c;
    groupConversation_[groupID] = c.id;
    groupOwner_[groupID] = me;
    keepTogether([&] {
        keep(conversations_, c.id);
        keep(groupConversation_, groupID);
        keep(groupOwner_, groupID);
    });
    change = Change{Change::Kind::conversationChanged, c.id, me, std::nullopt, 0, c.members};
    }
    report(change);
    return change.conversationID;
}

void FakeWorld::addGroupMember(std::int64_t me, std::int64_t groupID, std::int64_t user) {
    Change change;
    {
        std::lock_guard lock(mutex_);
        auto it = groupConversation_.find(groupID);
        if (it == groupConversation_.end()) throw FakeStatus(404);
        // Any current member may add someone, not just the owner.
        Conversation& c = memberConversation(me, it->second);
        if (!users_.count(user)) throw FakeStatus(404);
        if (contains(c.members, user)) throw FakeStatus(409);
        c.members.push_back(user);
        // Someone who comes back is no longer held to the point where they left, and can read what
        // was said in between.
        c.formerMembers.erase(user);
        keep(conversations_, c.id);
        change = Change{Change::Kind::conversationChanged, c.id, me, std::nullopt, 0, c.members};
    }
    report(change);
}

void FakeWorld::deleteGroup(std::int64_t me, std::int64_t groupID) {
    Change change;
    {
        std::lock_guard lock(mutex_);
        auto it = groupConversation_.find(groupID);
        if (it == groupConversation_.end()) throw FakeStatus(404);
        if (groupOwner_[groupID] != me) throw FakeStatus(403);
        const std::int64_t convID = it->second;
        // Built before the erase, as the members to tell are known only from the conversation.
        change = Change{Change::Kind::conversationRemoved, convID, me, std::nullopt, 0, conversations_[convID].members};
        // Messages have rows of their own, so their ids are needed after the conversation is gone
        // from memory.
        const auto gone = conversations_[convID].messages;
        conversations_.erase(convID);
        groupConversation_.erase(it);
        keepTogether([&] {
            // Uses store_ without a test, which holds because keepTogether runs this only when
            // there is a store.
            for (const auto& m : gone) store_->erase("message", m.id);
            keep(conversations_, convID);
            keep(groupConversation_, groupID);
        });
    }
    report(change);
}

void FakeWorld::leaveGroup(std::int64_t me, std::int64_t groupID) {
    Change left, stayed;
    {
        std::lock_guard lock(mutex_);
        auto it = groupConversation_.find(groupID);
        if (it == groupConversation_.end()) throw FakeStatus(404);
        Conversation& c = memberConversation(me, it->second);
        c.members.erase(std::remove(c.members.begin(), c.members.end(), me), c.members.end());
        // nextSeq is the number the next message will get. At 8 the last message is 7, and that is
        // as far as the one leaving can still read.
        c.formerMembers[me] = c.nextSeq - 1;
        // An owner leaving others behind hands the group to the one who joined earliest.
        const bool handsOver = groupOwner_[groupID] == me && !c.members.empty();
        if (handsOver) groupOwner_[groupID] = c.members.front();
        keepTogether([&] {
            keep(conversations_, c.id);
            if (handsOver) keep(groupOwner_, groupID);
        });
        // The one who left keeps the summary as it stands now.
        left = Change{Change::Kind::conversationChanged, c.id, me, std::nullopt, 0, {me}};
        // The rest are told separately, since the one who left is no longer in this list. After
        // the last member leaves it is empty and reaches nobody.
        stayed = Change{Change::Kind::conversationChanged, c.id, me, std::nullopt, 0, c.members};
    }
    report(left);
    report(stayed);
}

FakeWorld::GroupMembers FakeWorld::groupMembers(std::int64_t me, std::int64_t groupID) const {
    std::lock_guard lock(mutex_);
    auto it = groupConversation_.find(groupID);
    if (it == groupConversation_.end()) throw FakeStatus(404);
    auto conversation = conversations_.find(it->second);
    if (conversation == conversations_.end()) throw FakeStatus(404);
    if (!contains(conversation->second.members, me)) throw FakeStatus(403);
    GroupMembers out;
    auto owner = groupOwner_.find(groupID);
    // 0 means that no owner is recorded.
    out.owner = owner == groupOwner_.end() ? 0 : owner->second;
    for (auto id : conversation->second.members)
        if (auto u = users_.find(id); u != users_.end()) out.members.push_back(u->second);
    return out;
}

std::int64_t FakeWorld::groupOwner(std::int64_t groupID) const {
    std::lock_guard lock(mutex_);
    auto it = groupOwner_.find(groupID);
    return it == groupOwner_.end() ? 0 : it->second;
}

// ---- devices

void FakeWorld::registerDevice(const Session& caller, std::int32_t platform, const std::string& pushToken) {
    std::lock_guard lock(mutex_);
    // A device that is not in the caller's list changes nothing and raises no error.
    for (auto& d : devices_[caller.userID])
        if (d.id == caller.deviceID) {
            d.platform = platform;
            d.pushToken = pushToken;
        }
    keep(devices_, caller.userID);
}

std::vector<FakeWorld::Device> FakeWorld::devicesOf(std::int64_t me) const {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(me);
    return it == devices_.end() ? std::vector<Device>{} : it->second;
}

void FakeWorld::revokeDevice(std::int64_t me, std::int64_t deviceID) {
    std::vector<std::string> ended;
    std::function<void(const std::vector<std::string>&)> observer;
    {
        std::lock_guard lock(mutex_);
        auto& list = devices_[me];
        auto it = std::find_if(list.begin(), list.end(), [&](const Device& d) { return d.id == deviceID; });
        // Looks only in the caller's own devices, so another user's device id is answered as
        // unknown.
        if (it == list.end()) throw FakeStatus(404);
        list.erase(it);
        // erase returns the next element, so the iterator advances by hand only where nothing was
        // removed.
        for (auto s = sessions_.begin(); s != sessions_.end();) {
            if (s->second.deviceID != deviceID) {
                ++s;
                continue;
            }
            ended.push_back(s->first);
            s = sessions_.erase(s);
        }
        for (auto r = refreshDevices_.begin(); r != refreshDevices_.end();) {
            if (r->second != deviceID) {
                ++r;
                continue;
            }
            ended.push_back(r->first);
            r = refreshDevices_.erase(r);
        }
        keepTogether([&] {
            keep(devices_, me);
            // The list mixes access and refresh tokens, so each is passed for both maps; in the
            // map it was never part of, there is simply no such key.
            for (const auto& token : ended) {
                keep(sessions_, token);
                keep(refreshDevices_, token);
            }
        });
        observer = sessionEndObserver_;
    }
    // Told after the lock is released, with the tokens of both kinds that ended.
    if (observer) observer(ended);
}

// ---- tags

std::int64_t FakeWorld::createTag(std::int64_t me, const std::string& name, std::int32_t sortOrder) {
    std::lock_guard lock(mutex_);
    if (name.empty()) throw FakeStatus(400);
    const std::int64_t id = nextID_++;
    tags_[id] = Tag{id, me, name, sortOrder, {}};
    keep(tags_, id);
    return id;
}

void FakeWorld::renameTag(std::int64_t me, std::int64_t tagID, const std::string& name, std::int32_t sortOrder) {
    std::lock_guard lock(mutex_);
    auto it = tags_.find(tagID);
    // Someone else's tag is answered like a missing one, so its existence does not show.
    if (it == tags_.end() || it->second.owner != me) throw FakeStatus(404);
    it->second.name = name;
    it->second.sortOrder = sortOrder;
    keep(tags_, tagID);
}

void FakeWorld::deleteTag(std::int64_t me, std::int64_t tagID) {
    std::lock_guard lock(mutex_);
    auto it = tags_.find(tagID);
    if (it == tags_.end() || it->second.owner != me) throw FakeStatus(404);
    tags_.erase(it);
    keep(tags_, tagID);
}

std::vector<FakeWorld::Tag> FakeWorld::tagsOf(std::int64_t me) const {
    std::lock_guard lock(mutex_);
    std::vector<Tag> out;
    for (const auto& [id, t] : tags_) {
        if (t.owner == me) out.push_back(t);
    }
    // Tags with the same sort order keep the order they have in tags_.
    std::stable_sort(out.begin(), out.end(), [](const Tag& a, const Tag& b) { return a.sortOrder < b.sortOrder; });
    return out;
}

void FakeWorld::tagFriend(std::int64_t me, std::int64_t tagID, std::int64_t friendID, bool add) {
    std::lock_guard lock(mutex_);
    auto it = tags_.find(tagID);
    if (it == tags_.end() || it->second.owner != me) throw FakeStatus(404);
    if (add) {
        // Adding requires a friendship, removing does not, so a tag can still be cleared of
        // someone who is no longer a friend.
        if (!areFriends(me, friendID)) throw FakeStatus(400);
        it->second.friends.insert(friendID);
    } else {
        it->second.friends.erase(friendID);
    }
    keep(tags_, tagID);
}

// ---- moments

bool FakeWorld::canSee(std::int64_t me, const Moment& m) const {
    // Comes before the author's own pass, so a deleted moment is hidden from its author as well.
    // Callers hold mutex_, as areFriends takes no lock.
    if (m.deleted) return false;
    if (m.authorID == me) return true;
    switch (m.visibility) {
    case 0: return true;
    case 1: return areFriends(me, m.authorID);
    // A partial post is for the author's friends only: a stranger named in its list never sees it.
    case 3: return areFriends(me, m.authorID) && contains(m.includeUsers, me);
    case 4: return areFriends(me, m.authorID) && !contains(m.excludeUsers, me);
    // A moment with any other visibility value is seen by its author alone.
    default: return false;
    }
}

std::int64_t FakeWorld::postMoment(std::int64_t me, Moment moment) {
    std::lock_guard lock(mutex_);
    // Id, author and time are set here, whatever the caller put into the moment.
    moment.id = nextID_++;
    moment.authorID = me;
    moment.createdAtMs = nowMs();
    moments_[moment.id] = moment;
    keep(moments_, moment.id);
    return moment.id;
}

std::vector<FakeWorld::Moment> FakeWorld::feed(std::int64_t me, std::int64_t beforeAtMs, std::int32_t limit,
                                               bool mineOnly) const {
    std::lock_guard lock(mutex_);
    std::vector<Moment> out;
    for (auto it = moments_.rbegin(); it != moments_.rend() && static_cast<std::int32_t>(out.size()) < limit; ++it) {
        const Moment& m = it->second;
        // The bound is exclusive and 0 means none: the time of a page's last moment, passed back,
        // continues after it.
        if (beforeAtMs > 0 && m.createdAtMs >= beforeAtMs) continue;
        // For the caller's own list only deletion matters; otherwise canSee decides. Skipped
        // moments do not use up the limit.
        if (mineOnly ? (m.authorID != me || m.deleted) : !canSee(me, m)) continue;
        out.push_back(m);
    }
    return out;
}

FakeWorld::Moment FakeWorld::visibleMoment(std::int64_t me, std::int64_t momentID) const {
    std::lock_guard lock(mutex_);
    auto it = moments_.find(momentID);
    // Hidden and missing moments give the same 404.
    if (it == moments_.end() || !canSee(me, it->second)) throw FakeStatus(404);
    return it->second;
}

void FakeWorld::deleteMoment(std::int64_t me, std::int64_t momentID) {
    std::lock_guard lock(mutex_);
    auto it = moments_.find(momentID);
    // A missing or already deleted moment is 409, and this is tested before the author is.
    // Deleting only sets a flag, so the entry stays in moments_.
    if (it == moments_.end() || it->second.deleted) throw FakeStatus(409);
    if (it->second.authorID != me) throw FakeStatus(403);
    it->second.deleted = true;
    keep(moments_, momentID);
}

void FakeWorld::likeMoment(std::int64_t me, std::int64_t momentID, bool like) {
    std::lock_guard lock(mutex_);
    auto it = moments_.find(momentID);
    if (it == moments_.end() || !canSee(me, it->second)) throw FakeStatus(404);
    auto& likers = it->second.likers;
    // Removing first keeps each user in the list once: a second like moves them to the end, and
    // taking back a like never given does nothing.
    likers.erase(std::remove(likers.begin(), likers.end(), me), likers.end());
    if (like) likers.push_back(me);
    keep(moments_, momentID);
}

FakeWorld::Comment FakeWorld::comment(std::int64_t me, std::int64_t momentID, const std::string& text) {
    std::lock_guard lock(mutex_);
    auto it = moments_.find(momentID);
    if (it == moments_.end() || !canSee(me, it->second)) throw FakeStatus(404);
    Comment c{nextID_++, me, text, nowMs()};
    it->second.comments.push_back(c);
    keep(moments_, momentID);
    return c;
}

// ---- chunked media

FakeWorld::Upload FakeWorld::openUpload(std::int64_t me, std::int64_t conv, std::int32_t kind, std::int64_t declared,
                                        const std::string& mime, Bytes hash, std::int32_t parts) {
    std::lock_guard lock(mutex_);
    if (declared < 0 || parts < 1) throw FakeStatus(400);
    // The limit is 67,108,864 bytes, and a file of exactly that size is still accepted. It is held
    // against the declared size, before any part arrives.
    if (declared > 64 * 1024 * 1024) throw FakeStatus(413);
    Upload u;
    u.id = nextID_++;
    u.owner = me;
    u.conversationID = conv;
    u.kind = kind;
    u.declaredBytes = declared;
    u.mime = mime;
    u.hash = std::move(hash);
    u.partsExpected = parts;
    uploads_[u.id] = u;
    return u;
}

std::int32_t FakeWorld::putChunk(std::int64_t me, std::int64_t uploadID, std::int32_t index, ByteView part, bool eof) {
    std::lock_guard lock(mutex_);
    auto it = uploads_.find(uploadID);
    if (it == uploads_.end() || it->second.owner != me) throw FakeStatus(404);
    Upload& u = it->second;
    // An out-of-order part or one past the declared size is refused, not stored.
    if (u.finished || index != u.nextIndex ||
        static_cast<std::int64_t>(u.data.size() + part.size()) > u.declaredBytes) {
        // Nothing was changed, so the right part can still follow. With 10 bytes declared, parts
        // of 6 and 4 return 1 and 2, while a second part of 5 would make 11 and gets -1.
        return -1;
    }
    u.data.insert(u.data.end(), part.begin(), part.end());
    ++u.nextIndex;
    if (eof) u.finished = true;
    return u.nextIndex;
}

std::string FakeWorld::finalizeUpload(std::int64_t me, std::int64_t uploadID, Bytes thumbnail) {
    std::lock_guard lock(mutex_);
    auto it = uploads_.find(uploadID);
    if (it == uploads_.end() || it->second.owner != me) throw FakeStatus(404);
    Upload& u = it->second;
    // Requires the closing part and exactly the declared number of bytes; until then the upload
    // stays open and finalizing can be tried again.
    if (!u.finished || static_cast<std::int64_t>(u.data.size()) != u.declaredBytes) throw FakeStatus(409);
    const std::string ref = "obj-" + std::to_string(u.id);
    objects_[ref] = std::move(u.data);
    finalizedThumbnails_[u.id] = {u.conversationID, std::move(thumbnail)};
    // The data was moved out above, so the upload ends here and finalizing it a second time gives
    // 404.
    uploads_.erase(it);
    keep(objects_, ref);
    return ref;
}

void FakeWorld::cancelUpload(std::int64_t me, std::int64_t uploadID) {
    std::lock_guard lock(mutex_);
    auto it = uploads_.find(uploadID);
    if (it == uploads_.end() || it->second.owner != me) throw FakeStatus(404);
    uploads_.erase(it);
}

std::vector<Bytes> FakeWorld::finalizedThumbnails(std::int64_t conversationID) const {
    std::lock_guard lock(mutex_);
    std::vector<Bytes> out;
    for (const auto& [id, finalized] : finalizedThumbnails_)
        if (finalized.first == conversationID) out.push_back(finalized.second);
    return out;
}

Bytes FakeWorld::object(const std::string& objectRef) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(objectRef);
    if (it == objects_.end()) throw FakeStatus(404);
    return it->second;
}

// ---- presigned media

namespace {
std::string sha256Hex(ByteView data) {
    const auto digest = crypto::sha256(data);
    // The result is text and compared as text, so a client's hash has to be written in the same
    // hex form.
    return toHex(ByteView(digest.data(), digest.size()));
}
} // namespace

FakeWorld::MediaFile FakeWorld::presign(std::int64_t me, const std::string& contentType, std::int64_t size,
                                        const std::string& hash, Bytes header, std::int32_t headerVersion,
                                        std::int32_t fileType, std::int32_t scope) {
    std::lock_guard lock(mutex_);
    if (contentType.empty() || size <= 0) throw FakeStatus(400);
    // Content the server already holds is ready at once.
    for (const auto& [id, f] : mediaFiles_) {
        // Only a file in status 4 can stand in for a new upload, and one presigned without a hash
        // is never matched.
        if (!hash.empty() && f.contentHash == hash && f.status == 4) {
            MediaFile copy = f;
            copy.id = nextID_++;
            copy.owner = me;
            // The copy has its own id and owner but shares the object id, and so the bytes.
            // Without a signature nothing can be uploaded through it.
            copy.uploadSignature.clear();
            mediaFiles_[copy.id] = copy;
            keep(mediaFiles_, copy.id);
            return copy;
        }
    }
    MediaFile f;
    f.id = nextID_++;
    f.owner = me;
    f.objectID = nextID_++;
    f.contentType = contentType;
    f.contentHash = hash;
    f.size = size;
    f.header = std::move(header);
    f.headerVersion = headerVersion;
    f.fileType = fileType;
    f.scope = scope;
    f.uploadSignature = "fake-presign-secret-" + std::to_string(f.id) + "-" + std::to_string(nextID_++);
    mediaFiles_[f.id] = f;
    keep(mediaFiles_, f.id);
    return f;
}

void FakeWorld::putPresignedObject(std::int64_t objectID, const std::string& signature, Bytes body) {
    std::lock_guard lock(mutex_);
    for (auto& [id, f] : mediaFiles_) {
        // Copies made for content already held share the object id but have no signature, so they
        // are passed over and the file that was first presigned is found.
        if (f.objectID != objectID || f.uploadSignature.empty()) continue;
        if (signature != f.uploadSignature) throw FakeStatus(403);
        f.uploaded = true;
        objects_[presignedObjectPath(objectID)] = std::move(body);
        keepTogether([&] {
            keep(mediaFiles_, id);
            keep(objects_, presignedObjectPath(objectID));
        });
        return;
    }
    throw FakeStatus(404);
}

std::optional<Bytes> FakeWorld::presignedObject(std::int64_t objectID) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(presignedObjectPath(objectID));
    if (it == objects_.end()) return std::nullopt;
    return it->second;
}

FakeWorld::MediaFile FakeWorld::confirm(std::int64_t me, std::int64_t id, std::int64_t size, const std::string& sha256) {
    std::lock_guard lock(mutex_);
    auto it = mediaFiles_.find(id);
    if (it == mediaFiles_.end() || it->second.owner != me) throw FakeStatus(404);
    MediaFile& f = it->second;
    // The size must repeat the presigned one; the hash is compared only when the caller sends one.
    if (size != f.size || (!sha256.empty() && sha256 != f.contentHash)) throw FakeStatus(409);
    if (f.uploaded) {
        const Bytes& body = objects_.at(presignedObjectPath(f.objectID));
        // A file presigned without a hash (a moments cover) is checked by its size alone.
        const bool hashDiffers = !f.contentHash.empty() && sha256Hex(body) != f.contentHash;
        // The stored bytes themselves are measured here, as the test above only compares what the
        // client said twice.
        if (static_cast<std::int64_t>(body.size()) != f.size || hashDiffers) throw FakeStatus(409);
    }
    // File type 2 passes through status 3 first and becomes ready by being asked about; other
    // types are ready at once.
    if (f.fileType == 2) {
        f.status = 3;
        f.processingReadsLeft = mediaProcessingStatusReads;
    } else {
        f.status = 4;
    }
    keep(mediaFiles_, id);
    return f;
}

FakeWorld::MediaFile FakeWorld::mediaFile(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = mediaFiles_.find(id);
    if (it == mediaFiles_.end()) throw FakeStatus(404);
    // Reads the file without moving its processing on, unlike readMediaStatus.
    return it->second;
}

FakeWorld::MediaFile FakeWorld::readMediaStatus(std::int64_t id) {
    std::lock_guard lock(mutex_);
    auto it = mediaFiles_.find(id);
    if (it == mediaFiles_.end()) throw FakeStatus(404);
    MediaFile& f = it->second;
    if (f.status == 3) {
        // Each read counts down, and the one that finds 0 makes the file ready. With 2 left, two
        // reads still answer 3 and the third answers 4. The count is stored, so a restart goes on
        // from there.
        if (f.processingReadsLeft > 0) --f.processingReadsLeft;
        else f.status = 4;
        keep(mediaFiles_, id);
    }
    return f;
}

} // namespace zuno::fake
