#include "core/Sync/SyncEngine.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/Messaging/EventBroadcaster.hpp"
#include "core/Messaging/MessageDisplayText.hpp"
#include "core/Network/Api/ConversationRecords.hpp"
#include "core/Network/Api/SocialRecords.hpp"
#include "core/Network/ZunoClient.hpp"
#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

struct SyncEngine::Run {
    std::shared_ptr<SyncEngine> engine;
    std::shared_ptr<ZunoClient> client;
    std::shared_ptr<LocalDatabase> db;
    SyncEngineTask task;
};

// The conversations a bootstrap backfills, taken in order by up to four workers.
struct SyncEngine::BackfillQueue {
    std::vector<std::int64_t> conversationIDs;
    std::size_t next = 0;
    std::size_t workersLeft = 0;
    Promise<bool> done;
};

namespace {

DBConversation conversationRow(const ConvSummary& s) {
    DBConversation row;
    row.conversationId = s.conversationID;
    row.convType = s.isGroup ? 2 : 1;
    row.peerUserId = s.peerUserID;
    row.groupId = s.groupID;
    row.lastMessagePreview = "";
    row.lastMessageAtMs = s.lastMessageAt.milliseconds();
    row.unreadCount = s.unreadCount;
    row.title = s.title;
    row.isPinned = s.isPinned;
    row.pinnedAtMs = 0;
    row.isMuted = s.isMuted;
    row.isHidden = s.isHidden;
    row.lastMessageSeq = s.lastMessageSeq;
    row.clearedUntilSeq = s.clearedUntilSeq;
    return row;
}

DBUser userRow(const FriendSummary& f) { return DBUser{f.userID, f.nickname, f.avatarURL, f.onlineStatus}; }

DBFriendship friendshipRow(const FriendSummary& f) {
    // The engine does not know the signed-in user, so the owner column stays 0.
    return DBFriendship{f.friendshipID, 0, f.userID, f.remark, f.status, f.acceptedAt.milliseconds()};
}

DBMessage messageRow(std::int64_t conversationID, const PulledMessage& m, std::optional<std::string> text) {
    DBMessage row;
    row.messageId = m.messageID;
    row.conversationId = conversationID;
    row.senderId = m.senderID;
    row.seq = m.seq;
    row.msgType = m.msgType;
    row.payload = m.payload;
    row.nonce = {};
    row.sentAtMs = m.sentAt.milliseconds();
    row.recalled = m.recalled;
    row.editedAtMs = m.editedAt ? m.editedAt->milliseconds() : 0;
    row.parentMessageId = m.replyToMessageID.value_or(0);
    row.decodedText = std::move(text);
    return row;
}

// None when the cursor cannot be read. Taken as 0 it would fetch the whole history again,
// messages cleared below the real cursor included.
std::optional<std::int64_t> cursorOf(LocalDatabase& db, std::int64_t conversationID) {
    try {
        return db.getSyncCursor(conversationID);
    } catch (...) {
        return std::nullopt;
    }
}

// Failed writes are skipped: the next item still goes in.
template <class F>
void ignoringFailure(F&& write) {
    try {
        write();
    } catch (...) {
    }
}

} // namespace

SyncEngine::SyncEngine(Executor executor) : strand_(asio::make_strand(std::move(executor))) {}

void SyncEngine::start(std::shared_ptr<ZunoClient> client, std::shared_ptr<LocalDatabase> db) {
    std::lock_guard lock(mutex_);
    // Two bootstraps over one database would only repeat each other's work.
    if (bootstrapTask_) bootstrapTask_->cancel();
    if (eventTask_) eventTask_->cancel();

    SyncEngineTask bootstrapTask(strand_);
    SyncEngineTask eventTask(strand_);
    auto bootstrapRun = std::make_shared<Run>(Run{shared_from_this(), client, db, bootstrapTask});
    auto eventRun = std::make_shared<Run>(Run{shared_from_this(), std::move(client), std::move(db), eventTask});
    // The bootstrap checks its flag between pages only, so a page in flight completes.
    bootstrapTask.launch(bootstrap(std::move(bootstrapRun)), false);
    eventTask.launch(drainEvents(std::move(eventRun)), true);
    bootstrapTask_ = std::move(bootstrapTask);
    eventTask_ = std::move(eventTask);
}

void SyncEngine::stop() {
    std::lock_guard lock(mutex_);
    if (bootstrapTask_) bootstrapTask_->cancel();
    if (eventTask_) eventTask_->cancel();
}

std::optional<SyncEngineTask> SyncEngine::bootstrapTask() const {
    std::lock_guard lock(mutex_);
    return bootstrapTask_;
}

std::optional<SyncEngineTask> SyncEngine::eventTask() const {
    std::lock_guard lock(mutex_);
    return eventTask_;
}

Task<void> SyncEngine::bootstrap(std::shared_ptr<Run> run) {
    co_await syncConversations(run);
    co_await syncFriends(run);
    co_await backfillHistory(run);
}

Task<void> SyncEngine::syncConversations(std::shared_ptr<Run> run) {
    std::vector<ConvSummary> summaries;
    try {
        summaries = co_await run->client->listConversations();
    } catch (...) {
        co_return;
    }
    auto& db = *run->db;
    std::vector<std::int64_t> written;
    written.reserve(summaries.size());
    for (const auto& s : summaries) {
        ignoringFailure([&] {
            db.upsertConversation(conversationRow(s));
            written.push_back(s.conversationID);
        });
        // Lifts a cursor below the cleared point to it, so cleared messages are not fetched;
        // cursor writes keep the larger value.
        const auto cursor = cursorOf(db, s.conversationID);
        if (cursor && *cursor < s.lastMessageSeq) {
            ignoringFailure([&] { db.updateSyncCursor(s.conversationID, s.clearedUntilSeq); });
        }
    }
    // The conversation store follows the read model by what each change names.
    if (!written.empty()) db.postReadModelChangeAfterCommit(std::move(written), {});
}

Task<void> SyncEngine::syncFriends(std::shared_ptr<Run> run) {
    std::vector<FriendSummary> friends;
    try {
        friends = co_await run->client->listFriends();
    } catch (...) {
        co_return;
    }
    auto& db = *run->db;
    for (const auto& f : friends) {
        ignoringFailure([&] { db.upsertUser(userRow(f)); });
        ignoringFailure([&] { db.upsertFriendship(friendshipRow(f)); });
    }
}

Task<void> SyncEngine::backfillHistory(std::shared_ptr<Run> run) {
    std::vector<DBConversation> rows;
    try {
        rows = run->db->conversations(false);
    } catch (...) {
        co_return;
    }
    auto queue = std::make_shared<BackfillQueue>();
    for (const auto& row : rows) {
        const auto cursor = cursorOf(*run->db, row.conversationId);
        if (cursor && *cursor < row.lastMessageSeq) queue->conversationIDs.push_back(row.conversationId);
    }
    if (queue->conversationIDs.empty()) co_return;

    // Each worker takes the next conversation when its last one has finished, so a further
    // conversation starts only when one in progress has ended.
    const std::size_t workers = std::min(maxConcurrentBackfills, queue->conversationIDs.size());
    queue->workersLeft = workers;
    const auto strand = run->engine->strand_;
    for (std::size_t i = 0; i < workers; ++i) {
        asio::co_spawn(strand, backfillWorker(run, queue), asio::detached);
    }
    auto done = queue->done;
    co_await done.wait();
}

Task<void> SyncEngine::backfillWorker(std::shared_ptr<Run> run, std::shared_ptr<BackfillQueue> queue) {
    while (queue->next < queue->conversationIDs.size()) {
        const std::int64_t conversationID = queue->conversationIDs[queue->next++];
        try {
            co_await backfillConversation(run, conversationID);
        } catch (...) {
            // Nothing leaves the engine; the other conversations go on.
        }
    }
    if (--queue->workersLeft == 0) queue->done.fulfil(true);
}

// Pages from the newest message down (bound 0, then the lowest seq of each page) until a page
// reaches the stored cursor or the history ends. The cursor says "everything up to here is
// stored", so it moves only once the whole range above it has been stored: a backfill that
// fails, is cancelled half-way or could not write a message leaves it, and the next run fetches
// the range again.
Task<void> SyncEngine::backfillConversation(std::shared_ptr<Run> run, std::int64_t conversationID) {
    auto& db = *run->db;
    const auto storedCursor = cursorOf(db, conversationID);
    if (!storedCursor) co_return;
    const std::int64_t cursor = *storedCursor;
    std::int64_t highest = cursor;
    std::int64_t bound = 0;
    bool whole = true;
    for (;;) {
        std::vector<PulledMessage> page;
        try {
            page = co_await run->client->pullHistory(conversationID, bound, historyPageLimit);
        } catch (...) {
            co_return;
        }
        if (page.empty()) break;

        std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
        std::vector<std::int64_t> stored;
        for (const auto& m : page) {
            lowest = std::min(lowest, m.seq);
            // At or below the cursor the conversation is already stored, or was cleared.
            if (m.seq <= cursor) continue;
            Bytes nonce;
            OpenedBody opened = co_await run->client->openBody(conversationID, m.payload, std::move(nonce));
            // A body that opened is a sealed one: which message carried it first is kept, so a
            // copy of it under another id is known for what it is; one that did not open where a
            // key is held is kept as not sealed.
            if (opened.seal == OpenedBody::Seal::opened)
                ignoringFailure([&] { db.noteMessageSeal(m.messageID, conversationID, opened.sealDigest); });
            if (opened.seal != OpenedBody::Seal::noKey)
                ignoringFailure([&] { db.noteUnopenedBody(m.messageID, conversationID, opened.seal == OpenedBody::Seal::notOpened); });
            std::optional<std::string> text = MessageDisplayText::storageDecodedText(opened.bytes, m.msgType, {});
            try {
                db.upsertMessage(messageRow(conversationID, m, std::move(text)));
                stored.push_back(m.messageID);
            } catch (...) {
                // Skipped; the range above the cursor is no longer whole.
                whole = false;
            }
            highest = std::max(highest, m.seq);
        }
        if (!stored.empty()) db.postReadModelChangeAfterCommit({conversationID}, std::move(stored));

        const bool shortPage = page.size() < static_cast<std::size_t>(historyPageLimit);
        // Reached: no seq lies between the cursor and this page's lowest (nor below seq 1).
        if (shortPage || lowest <= std::max<std::int64_t>(cursor, 0) + 1) break;
        if (run->task.isCancelled()) co_return;
        // A server that does not page below the last bound would repeat itself for ever.
        if (bound > 0 && lowest >= bound) co_return;
        bound = lowest;
    }
    if (whole && highest > cursor) ignoringFailure([&] { db.updateSyncCursor(conversationID, highest); });
}

Task<void> SyncEngine::drainEvents(std::shared_ptr<Run> run) {
    // A new subscriber first gets the replayed recent events; all are read and dropped.
    BinlogEventStream events = run->client->events();
    while (!run->task.isCancelled()) {
        auto event = co_await events.next();
        if (!event) break;
    }
}

} // namespace zuno
