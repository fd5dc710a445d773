/*
 * Builds conversation stores that depend on neither real time nor a real server, along with the
 * sample rows and lookups that tests compare against. A test derives from the fixture, makes a
 * store from its options and may hand it the scripted server as client. Store calls then arrive at
 * that server, which notes most of them before it throws a scripted failure or answers. Tests set
 * answers and failures through its public fields before running an operation, and read the
 * recorded calls afterwards.
 */
#pragma once
// A conversation store on a pinned clock and private preferences, and a scripted server for the
// faults the fake world cannot be made to show.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/Api/ConversationRecords.hpp"
#include "core/Network/Api/MediaSendRecords.hpp"
#include "core/Network/ZunoClient.hpp"
#include "core/Storage/DBMessage.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno::convtest {

// Wall time that moves only when told.
struct TestClock {
    double seconds = 1'700'000'000;
    Date now() const { return Date(seconds); }
    // Adds to the current time, so advance(60) on a fresh clock gives 1'700'000'060; a negative
    // value moves it back.
    void advance(double s) { seconds += s; }
};

// The options carry a raw pointer to the preferences and a lambda that captures this fixture, so
// the fixture must outlive a store made from them. A store held as a local in the test body meets
// this, since the body ends before the fixture is destroyed.
struct StoreFixture {
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::unique_ptr<UserDefaults> defaults =
        std::make_unique<UserDefaults>(paths::makeTempDirectory() / "user-defaults.json");
    std::map<std::string, std::string> environment;

    ConversationStoreOptions options(std::chrono::steady_clock::duration retryDelay = std::chrono::milliseconds(5)) {
        ConversationStoreOptions o;
        // Holds a share of the clock instead of a fixed time, so advancing it later is seen by
        // stores already built.
        o.now = [c = clock] { return c->now(); };
        o.defaults = defaults.get();
        // Looks in the map at call time, so a test can change a variable after the store exists. A
        // missing key gives nullopt, while a key set to an empty string gives that empty string.
        o.environment = [this](const std::string& key) -> std::optional<std::string> {
            auto it = environment.find(key);
            if (it == environment.end()) return std::nullopt;
            return it->second;
        };
        o.deviceOnlyRetryDelay = retryDelay;
        return o;
    }

    // A list left out reaches the store as nullopt, which is distinct from passing an empty list.
    // A test that needs other options calls the constructor itself with a changed options().
    std::shared_ptr<ConversationStore> makeStore(std::optional<std::vector<ConversationSummary>> conversations = std::nullopt,
                                                 std::optional<std::vector<ChatMessage>> messages = std::nullopt,
                                                 std::shared_ptr<ConversationServing> client = nullptr) {
        return std::make_shared<ConversationStore>(std::move(conversations), std::move(messages), nullptr, std::move(client),
                                                   options());
    }
};

// The avatar key follows the peer: peer 2 gives "direct:2", and a peer of zero or below gives
// "direct:default".
inline ConversationSummary directRow(std::int64_t id, std::string title, std::int64_t peer = 0) {
    return ConversationSummary{.id = id,
                               .kind = ConversationKind::direct,
                               .peerUserID = peer,
                               .title = std::move(title),
                               .preview = "",
                               .lastMessageAt = Date(100),
                               .avatarKey = peer > 0 ? "direct:" + std::to_string(peer) : "direct:default"};
}

inline ChatMessage textRow(std::int64_t id, std::int64_t conversationID, std::string text,
                           MessageOwner owner = MessageOwner::other, MessageStatus status = MessageStatus::delivered,
                           std::int64_t seq = 0) {
    return ChatMessage{.id = id,
                       .conversationID = conversationID,
                       .kind = MessageKind::text,
                       .owner = owner,
                       .status = status,
                       .text = std::move(text),
                       .seq = seq};
}

// A plain text message as local.db keeps it, sent at a time that follows its seq.
inline DBMessage storedText(std::int64_t id, std::int64_t conversation, std::int64_t sender, std::int64_t seq,
                            std::string text) {
    DBMessage m;
    m.messageId = id;
    m.conversationId = conversation;
    m.senderId = sender;
    m.seq = seq;
    m.msgType = 1;
    // The bytes are copied before the next line moves the text away; in the reverse order the
    // payload would be built from a moved-from string.
    m.payload = Bytes(text.begin(), text.end());
    m.decodedText = std::move(text);
    // The base is the test clock's starting second in milliseconds, so seq 3 is sent 3 ms after
    // that start, and a higher seq is later.
    m.sentAtMs = 1'700'000'000'000 + seq;
    return m;
}

// A message as the server hands it in a pull or a push.
inline PulledMessage pulled(std::int64_t id, std::int64_t seq, std::int64_t sender, Bytes payload, std::int32_t type = 1) {
    return PulledMessage{id, seq, sender, Date(1), type, std::move(payload), false, std::nullopt, std::nullopt};
}

// The result points into the store's own list, so look it up again after a call that changes the
// store. Null means no message with this id is held.
inline const ChatMessage* findMessage(const ConversationStore& store, std::int64_t id) {
    for (const auto& m : store.messages())
        if (m.id == id) return &m;
    return nullptr;
}

inline const ConversationSummary* findConversation(const ConversationStore& store, std::int64_t id) {
    for (const auto& c : store.conversations())
        if (c.id == id) return &c;
    return nullptr;
}

inline std::vector<std::string> texts(const std::vector<ChatMessage>& rows) {
    std::vector<std::string> out;
    for (const auto& m : rows) out.push_back(m.text);
    return out;
}

// Spawns a store operation and runs the main executor until it is done.
inline void run(Task<void> task) { test::runTask(std::move(task)); }
// Serves tasks that yield a value; for Task<void> the plain overload above is preferred.
template <class T>
T run(Task<T> task) {
    return test::runTask(std::move(task));
}

// A server whose answers a test writes: each call takes the next scripted outcome (or the
// default), and every call is recorded. Answers can be held back until released.
class ScriptedServer : public ConversationServing {
public:
    // What a, b and text hold depends on the call: sendText puts the parent message id in b, or 0
    // without one, while sendPhoto puts the size of the source data there.
    struct Call {
        std::string name;
        std::int64_t a = 0;
        std::int64_t b = 0;
        std::string text;
        bool operator==(const Call&) const = default;
    };

    std::vector<Call> calls;
    std::deque<std::function<SendResult(const SendDraft&)>> sendAnswers;
    std::vector<SendDraft> drafts;
    // Shared by text and photo sends, so the first default answer is id 5000 with seq 1, and the
    // next is 5001 with seq 2 whichever kind it is.
    std::int64_t nextMessageID = 5000;
    std::int64_t nextSeq = 1;
    std::optional<ZunoError> failAll;
    std::map<std::string, ZunoError> failures; // by call name
    std::vector<std::int64_t> failingUsers;    // addGroupMember refusals
    std::vector<PulledMessage> historyPage;
    std::function<Bytes(std::int64_t, const Bytes&)> decrypt;
    std::int64_t directConversationID = 700;
    std::int64_t groupID = 900;
    // While set, sendText waits for release() before answering.
    bool holdSends = false;
    // Runs while a createGroup call is out, before its answer (a push read in the meantime).
    std::function<void(std::int64_t groupID)> beforeGroupAnswer;

    // The flag is not cleared again, so one release also lets later sends through while holdSends
    // is still true.
    void release() { released_ = true; }

    // The draft and the call are noted before the wait, so a test can see a send that is still
    // held. Failures are looked up after it, so one set during the hold still applies.
    Task<SendResult> sendText(SendDraft draft) override {
        drafts.push_back(draft);
        calls.push_back({"sendText", draft.conversationID, draft.parentMessageID.value_or(0), draft.text});
        while (holdSends && !released_) co_await yieldOnce();
        check("sendText");
        if (!sendAnswers.empty()) {
            // Taken off the queue before it runs; it may throw to script a single failed send. A
            // send stopped by check leaves the queue untouched.
            auto answer = sendAnswers.front();
            sendAnswers.pop_front();
            co_return answer(draft);
        }
        co_return SendResult{nextMessageID++, nextSeq++, Date(1)};
    }
    Task<void> recall(std::int64_t messageID, std::int64_t conversationID) override {
        record("recall", messageID, conversationID);
        // Makes the function a coroutine, so a failure thrown by record surfaces through the task,
        // where the caller awaits it.
        co_return;
    }
    Task<void> edit(std::int64_t messageID, std::int64_t conversationID, std::string newText) override {
        record("edit", messageID, conversationID, newText);
        co_return;
    }
    // Not a task, and it skips check, so scripted failures do not touch it.
    void markRead(std::int64_t conversationID, std::int64_t upToSeq) override {
        calls.push_back({"markRead", conversationID, upToSeq, ""});
    }
    // The same page is returned whatever bound and limit are asked for; the limit is kept as text
    // in the record.
    Task<std::vector<PulledMessage>> pullHistory(std::int64_t conversationID, std::int64_t beforeSeq, std::int32_t limit) override {
        record("pullHistory", conversationID, beforeSeq, std::to_string(limit));
        co_return historyPage;
    }
    // Without a decrypt function the payload comes back unchanged. The call is not recorded.
    Task<Bytes> decryptedPayloadIfNeeded(std::int64_t conversationID, Bytes payload, Bytes) override {
        co_return decrypt ? decrypt(conversationID, payload) : payload;
    }
    // The conversations whose session key this server's client holds.
    std::set<std::int64_t> sealedConversations;
    Task<bool> holdsSessionKey(std::int64_t conversationID) override { co_return sealedConversations.contains(conversationID); }
    Task<std::int64_t> createDirectConversation(std::int64_t peerUserID) override {
        record("createDirectConversation", peerUserID);
        co_return directConversationID;
    }
    Task<std::int64_t> createGroup(std::string name, std::vector<std::int64_t> memberUserIDs) override {
        record("createGroup", static_cast<std::int64_t>(memberUserIDs.size()), 0, name);
        // Reached only once check has passed, so a createGroup scripted to fail never runs the
        // hook.
        if (beforeGroupAnswer) beforeGroupAnswer(groupID);
        co_return groupID;
    }
    Task<void> addGroupMember(std::int64_t groupID, std::int64_t userID) override {
        record("addGroupMember", groupID, userID);
        // Refuses single users while others succeed, which a failure set by call name cannot do.
        // The attempt is already recorded by then.
        for (auto u : failingUsers)
            if (u == userID) throw ZunoError::server(409, "group.add_member.staleData");
        // A group absent from the map still accepts the member, but nothing is stored and listing
        // it keeps failing.
        if (auto it = groupMembers.find(groupID); it != groupMembers.end())
            it->second.push_back(GroupMemberSummary{userID, "user " + std::to_string(userID), "", false});
        co_return;
    }
    // The groups' members as this server lists them; a group not listed here cannot be read.
    std::map<std::int64_t, std::vector<GroupMemberSummary>> groupMembers;
    Task<std::vector<GroupMemberSummary>> listGroupMembers(std::int64_t groupID) override {
        record("listGroupMembers", groupID);
        auto it = groupMembers.find(groupID);
        // A group with no members needs an empty entry in the map to be listed as empty.
        if (it == groupMembers.end()) throw ZunoError::network("group not listed");
        co_return it->second;
    }
    Task<void> deleteGroup(std::int64_t groupID) override {
        record("deleteGroup", groupID);
        co_return;
    }
    Task<void> leaveGroup(std::int64_t groupID) override {
        record("leaveGroup", groupID);
        co_return;
    }
    Task<void> blockFriend(std::int64_t userID) override {
        record("blockFriend", userID);
        co_return;
    }
    Task<void> unblockFriend(std::int64_t userID) override {
        record("unblockFriend", userID);
        co_return;
    }
    Task<SendResult> sendPhoto(PhotoUploadRequest request, std::function<void(double)> progress) override {
        calls.push_back({"sendPhoto", request.conversationID, static_cast<std::int64_t>(request.pickerSourceData.size()),
                         request.mimeHint});
        // Reported before the failure check, so a photo scripted to fail has already shown half
        // its progress.
        if (progress) progress(0.5);
        check("sendPhoto");
        co_return SendResult{nextMessageID++, nextSeq++, Date(1)};
    }

    // Counts attempts, including those that ended in a scripted failure.
    std::size_t count(const std::string& name) const {
        std::size_t n = 0;
        for (const auto& c : calls) n += c.name == name;
        return n;
    }

private:
    // Records the call, then answers as scripted: a failure set for it (or for all) is thrown.
    void record(const std::string& name, std::int64_t a, std::int64_t b = 0, std::string text = "") {
        calls.push_back({name, a, b, std::move(text)});
        check(name);
    }
    // failAll wins over a failure set by name. Neither is used up by throwing, so calls keep
    // failing until the test clears it.
    void check(const std::string& name) {
        if (failAll) throw *failAll;
        if (auto it = failures.find(name); it != failures.end()) throw it->second;
    }
    // Suspends for a millisecond so the executor can run other work; without it the wait in
    // sendText would spin and release() could never be reached.
    static Task<void> yieldOnce() {
        asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
        co_await t.async_wait(asio::use_awaitable);
    }
    bool released_ = false;
};

} // namespace zuno::convtest
