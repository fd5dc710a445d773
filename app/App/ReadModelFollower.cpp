/*
 * Turns change notifications into updates of the conversation store. Each change is posted to the
 * main executor, where take() gathers the named rows and postApply() queues one applyPending() for
 * the whole burst. That reads either a delta, at once, or everything, through startReload() and a
 * background task. While a reload runs, new changes and arrived messages are only collected;
 * reloadFinished() then shows the messages and queues the changes. The pending lists and flags are
 * touched on the main executor alone, which is why they have no lock.
 */
#include "app/App/ReadModelFollower.hpp"

#include <algorithm>

#include "app/App/ConversationFeed.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/async/Background.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

namespace {

// Keeps the order of first mention and skips ids already there: [3, 5] with [5, 8] becomes [3, 5,
// 8].
void addOnce(std::vector<std::int64_t>& ids, const std::vector<std::int64_t>& more) {
    for (auto id : more)
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// Multi-person rows the delta touched with none of their messages: a message's own summary
// update says nothing new about who is in the conversation.
std::vector<std::int64_t> membershipCandidates(const ReadModelDelta& delta) {
    // With groups 7 and 9 in the delta and one message of group 9, only 7 is returned.
    std::vector<std::int64_t> ids;
    for (const auto& c : delta.conversations) {
        if (c.kind == ConversationKind::direct || c.kind == ConversationKind::system) continue;
        if (std::any_of(delta.messages.begin(), delta.messages.end(), [&](const ChatMessage& m) { return m.conversationID == c.id; }))
            continue;
        ids.push_back(c.id);
    }
    return ids;
}

} // namespace

std::shared_ptr<ReadModelFollower> ReadModelFollower::start(const std::shared_ptr<ConversationStore>& store, Source source) {
    auto follower = std::make_shared<ReadModelFollower>(store, std::move(source));
    // Both functions below hold the follower weakly, so neither the notification center nor the
    // store keeps it alive; once it is gone they do nothing or return an empty list.
    std::weak_ptr<ReadModelFollower> weak = follower;
    follower->observation_ = NotificationObservation(
        NotificationCenter::defaultCenter(), localReadModelDidChangeNotification, [weak](const Notification& n) {
            // Only the reading of the user info happens on the posting thread.
            asio::post(mainExecutor(), [weak, change = ReadModelChange::from(n.userInfo)]() mutable {
                if (auto self = weak.lock()) self->take(std::move(change));
            });
        });
    // Asks for the database at each call instead of holding one, so a chat opened later reads from
    // the session's present read model. A stopped follower, a null database or a failed read gives
    // no messages.
    store->setMessageSource([weak](std::int64_t conversationID) -> std::vector<ChatMessage> {
        auto self = weak.lock();
        if (!self || self->stopped_) return {};
        auto database = self->source_.database();
        if (!database) return {};
        try {
            return ConversationFeed::storedMessages(*database, conversationID, self->source_.currentUserID());
        } catch (const std::exception& e) {
            if constexpr (uiTestLogging) logLine("[UITEST] stored messages unavailable: " + escapeForLog(e.what()));
            return {};
        }
    });
    return follower;
}

ReadModelFollower::ReadModelFollower(std::weak_ptr<ConversationStore> store, Source source)
    : store_(std::move(store)), source_(std::move(source)) {}

Task<void> ReadModelFollower::untilSettled() {
    // The local copy keeps this promise alive while waiting, even if a later reload puts a new one
    // in settled_. The wait covers only the reload under way at the time of the call.
    if (auto settled = settled_) co_await settled->wait();
}

// Sets the flag first, since a reload task that resumes later checks it and leaves without
// installing. That task then does not settle the promise either, so it is fulfilled here to free
// those in untilSettled(). Waiting callbacks are dropped uncalled.
void ReadModelFollower::stop() {
    stopped_ = true;
    if (settled_) settled_->fulfil(true);
    observation_.reset();
    pendingConversations_.clear();
    pendingMessages_.clear();
    pendingEverything_ = false;
    pendingArrived_.clear();
    waiting_.clear();
}

void ReadModelFollower::take(std::optional<ReadModelChange> change) {
    if (stopped_) return;
    // A change that could not be read from the user info names no rows, so only a full reload can
    // cover it.
    if (!change) {
        pendingEverything_ = true;
    } else {
        // A change of another database is none of this store's.
        auto database = source_.database();
        if (!database || change->database != database->name()) return;
        addOnce(pendingConversations_, change->conversations);
        addOnce(pendingMessages_, change->messages);
    }
    postApply();
}

void ReadModelFollower::postApply() {
    // At most one apply is queued at a time; later changes just add to the lists it will read.
    if (applyPosted_) return;
    applyPosted_ = true;
    // After the notifications already queued: a burst is read once.
    asio::post(mainExecutor(), [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before applying, so that a change coming out of the apply can queue the next
        // one.
        self->applyPosted_ = false;
        self->applyPending();
    });
}

void ReadModelFollower::applyPending() {
    // Changes during a reload wait for it, then are read over what it installed.
    if (stopped_ || reloading_) return;
    auto store = store_.lock();
    if (!store) return;
    // The limit is on the conversations gathered over the burst, not on one notification: 256
    // still go as a delta, 257 start a reload. The number of messages does not count.
    if (pendingEverything_ || pendingConversations_.size() > deltaConversationLimit) {
        startReload();
        return;
    }
    if (pendingConversations_.empty() && pendingMessages_.empty()) return;
    const auto conversations = std::exchange(pendingConversations_, {});
    const auto messages = std::exchange(pendingMessages_, {});
    auto database = source_.database();
    if (!database) {
        if constexpr (uiTestLogging) logLine("[UITEST] local read model changed: 0 conversations, 0 messages");
        return;
    }
    try {
        // Finds a message's conversation from what the store holds now; an id it does not hold
        // gives nullopt.
        auto heldConversationOf = [&store](std::int64_t messageID) -> std::optional<std::int64_t> {
            for (const auto& m : store->messages())
                if (m.id == messageID) return m.conversationID;
            return std::nullopt;
        };
        auto delta = ConversationFeed::delta(*database, conversations, messages, heldConversationOf, source_.currentUserID());
        // The counts and the groups must be taken before the delta is moved into the store.
        const auto counts = std::pair{delta.conversations.size(), delta.messages.size()};
        const auto groups = membershipCandidates(delta);
        store->applyReadModelDelta(std::move(delta));
        // Called after the store has the delta, so the receiver finds the touched rows already
        // updated.
        if (!groups.empty() && source_.membershipMayHaveChanged) source_.membershipMayHaveChanged(groups);
        if constexpr (uiTestLogging)
            logLine("[UITEST] local read model changed: " + std::to_string(counts.first) + " conversations, " +
                    std::to_string(counts.second) + " messages");
    } catch (const std::exception& e) {
        if constexpr (uiTestLogging) logLine("[UITEST] local read model reload FAILED: " + escapeForLog(e.what()));
    }
}

void ReadModelFollower::showArrived(std::vector<ArrivedMessage> arrived) {
    if (stopped_ || arrived.empty()) return;
    if (reloading_) {
        // Kept in order of arrival. Shown now, they could be overwritten by a snapshot that was
        // read before they came.
        pendingArrived_.insert(pendingArrived_.end(), std::make_move_iterator(arrived.begin()),
                               std::make_move_iterator(arrived.end()));
        return;
    }
    auto store = store_.lock();
    auto database = source_.database();
    if (!store || !database) return;
    // Only a chat the store holds, with its row, can judge who may write in it now; the others
    // learn of their messages with their summary once the write is read back.
    std::erase_if(arrived, [&](const ArrivedMessage& a) {
        return !store->holdsMessages(a.row.conversationId) || !store->conversation(a.row.conversationId);
    });
    if (arrived.empty()) return;
    try {
        store->applyReadModelDelta(ConversationFeed::arrivedDelta(*database, arrived, source_.currentUserID()));
    } catch (const std::exception& e) {
        // The write's own change still brings them.
        if constexpr (uiTestLogging) logLine("[UITEST] arrived messages not shown: " + escapeForLog(e.what()));
    }
}

// Starts at once when no reload runs. During one, the callback and the flag wait for the next
// reload, because the present one may have read its rows before this request; several requests
// made meanwhile share that next reload.
void ReadModelFollower::reload(Done done) {
    if (stopped_) return;
    if (done) waiting_.push_back(std::move(done));
    pendingEverything_ = true;
    applyPending();
}

void ReadModelFollower::startReload() {
    auto store = store_.lock();
    auto database = source_.database();
    // What is pending now is covered by what the reload reads; who asked for it hears of it.
    pendingEverything_ = false;
    pendingConversations_.clear();
    pendingMessages_.clear();
    auto waiters = std::exchange(waiting_, {});
    // With no store or database the callers still hear back, with zero counts and no error, and
    // reloading_ stays false.
    if (!store || !database) {
        reloadFinished(Outcome{}, std::move(waiters));
        return;
    }
    reloading_ = true;
    settled_ = std::make_shared<Promise<bool>>();
    // The lambda captures nothing and takes all it needs as parameters, which are copied or moved
    // into the coroutine's frame. Captures would belong to the lambda object, which is gone when
    // this function returns while the task still runs. The shared self keeps the follower alive
    // until the end.
    auto task = [](std::shared_ptr<ReadModelFollower> self, std::shared_ptr<LocalDatabase> database,
                   std::vector<std::int64_t> held, std::int64_t user, std::vector<Done> waiters) -> Task<void> {
        std::optional<ConversationFeed::Snapshot> snapshot;
        Outcome outcome;
        try {
            // Started apart from the co_await: a lambda built inside its expression may be destroyed twice.
            auto reading = runInBackground([database, held, user] { return ConversationFeed::read(*database, user, held); });
            snapshot = co_await std::move(reading);
        } catch (const std::exception& e) {
            outcome.error = e.what();
        }
        // Must be false before reloadFinished(), or the messages shown from there would only be
        // queued again.
        self->reloading_ = false;
        if (self->stopped_) co_return;
        auto store = self->store_.lock();
        // A failed read leaves no snapshot, so the store keeps what it had and the outcome carries
        // the error.
        if (snapshot && store) outcome.counts = ConversationFeed::install(std::move(*snapshot), *store);
        self->settled_->fulfil(true);
        self->reloadFinished(outcome, std::move(waiters));
    };
    spawnDetached(mainExecutor(),
                  task(shared_from_this(), database, store->heldConversationIDs(), source_.currentUserID(), std::move(waiters)),
                  "[ReadModelFollower]");
}

void ReadModelFollower::reloadFinished(const Outcome& outcome, std::vector<Done> waiters) {
    // Who asked for the reload says how it went; one that a change started says it here.
    if constexpr (uiTestLogging) if (waiters.empty()) {
        if (outcome.error) logLine("[UITEST] local read model reload FAILED: " + escapeForLog(*outcome.error));
        else
            logLine("[UITEST] local read model changed: " + std::to_string(outcome.counts.first) + " conversations, " +
                    std::to_string(outcome.counts.second) + " messages");
    }
    for (auto& done : waiters) done(outcome);
    // Comes after the callbacks. Should one of them have started another reload, showArrived()
    // puts the messages back in the queue for that one.
    if (!pendingArrived_.empty()) showArrived(std::exchange(pendingArrived_, {}));
    // What changed meanwhile is read now.
    if (pendingEverything_ || !pendingConversations_.empty() || !pendingMessages_.empty()) postApply();
}

} // namespace zuno
