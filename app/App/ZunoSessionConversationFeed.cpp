/*
 * Fills the conversation store and keeps it tied to the user's local database. The cached pass
 * needs no client: it shows the rows read at restart, then reloads from the database. The server
 * pass fetches conversations and friends, joins them with the newest stored messages and replaces
 * the list. Both go through bindLocalReadModel(), whose follower asks the session for its database
 * and user when needed. Peer key uses, reconnects and member counts find the store by weak
 * references, so none of them keeps a closed store alive.
 */
#include <map>
#include <utility>

#include "app/App/ContactsRules.hpp"
#include "app/App/ConversationFeed.hpp"
#include "app/App/ReadModelFollower.hpp"
#include "app/App/ZunoSession.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Security/E2EKeyManager.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/async/Background.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

void ZunoSession::populateCachedConversations(std::shared_ptr<ConversationStore> store) {
    // Binding comes before the database check, so a store still gets the waiting peer key uses and
    // a follower when no database is open yet.
    bindLocalReadModel(store);
    if (!localDB_) return;
    // The store takes the user's database before any client: its unsent rows show at once.
    if (!store->localDB() || store->localDB() != localDB_)
        store->attach(zuno.get(), currentUserID.get() >= 1 ? std::optional<std::int64_t>(currentUserID.get()) : std::nullopt,
                      localDB_);
    // The first rows a restart read go in at once; the whole list follows, read off the main
    // thread while the page is served.
    if (!firstConversations_.empty() && store->hasOnlySystemConversation()) store->replaceConversations(std::move(firstConversations_));
    // Rows the store did not take are dropped as well, so a later call cannot put an outdated list
    // in.
    firstConversations_.clear();
    readModelFollower_->reload([](const ReadModelFollower::Outcome& outcome) {
        if constexpr (uiTestLogging) {
            if (outcome.error)
                logLine("[UITEST] populateCachedConversations FAILED: " + escapeForLog(*outcome.error));
            else
                logLine("[UITEST] populateCachedConversations restored " + std::to_string(outcome.counts.first) +
                        " conversations and " + std::to_string(outcome.counts.second) + " messages from LocalDB");
        }
    });
}

// With no follower, or with its store already gone, the use waits in pendingPeerKeyUses_.
// bindLocalReadModel() delivers it, and clearPublishedGraph() discards it at sign-out.
void ZunoSession::notePeerKeyUse(const PeerKeyUse& use) {
    auto store = readModelFollower_ ? readModelFollower_->store().lock() : nullptr;
    if (!store) {
        pendingPeerKeyUses_.push_back(use);
        return;
    }
    store->notePeerKey(use);
}

void ZunoSession::connectionRestored() {
    if (auto store = readModelFollower_ ? readModelFollower_->store().lock() : nullptr) store->connectionRestored();
}

void ZunoSession::bindLocalReadModel(std::shared_ptr<ConversationStore> store) {
    // The exchange empties the member before the loop, so a use that arrives meanwhile goes into a
    // new list and does not disturb this one. It stands ahead of the early return, so binding the
    // same store again delivers too.
    for (auto& use : std::exchange(pendingPeerKeyUses_, {}))
        store->notePeerKey(use);
    // The store already bound keeps its follower, and a reload it has under way.
    if (readModelFollower_ && readModelFollower_->store().lock() == store) return;
    if (readModelFollower_) readModelFollower_->stop();
    // The session owns the follower, so callbacks holding it strongly would keep the session alive
    // through itself. Once the session is gone they answer with no database and user 0.
    std::weak_ptr<ZunoSession> weakSession = weak_from_this();
    readModelFollower_ = ReadModelFollower::start(
        store, ReadModelFollower::Source{.database = [weakSession]() -> std::shared_ptr<LocalDatabase> {
                                             auto session = weakSession.lock();
                                             return session ? session->localDB_ : nullptr;
                                         },
                                         .currentUserID = [weakSession]() -> std::int64_t {
                                             auto session = weakSession.lock();
                                             return session ? session->currentUserID.get() : 0;
                                         },
                                         .membershipMayHaveChanged =
                                             [weakSession, weakStore = std::weak_ptr<ConversationStore>(store)](std::vector<std::int64_t> groups) {
                                                 // One refresh of the counts covers the whole list,
                                                 // however many groups are named; members are fetched
                                                 // group by group.
                                                 if (auto session = weakSession.lock())
                                                     spawnDetached(mainExecutor(), session->refreshMemberCounts(weakStore),
                                                                   "[member counts]");
                                                 if (auto store = weakStore.lock())
                                                     for (auto id : groups)
                                                         spawnDetached(mainExecutor(), store->refreshGroupMembers(id), "[group members]");
                                             }});
}

// Runs one request at a time and folds asks together: three that arrive during a request set the
// same flag and cause one further pass, not three. Plain bools are enough because the session
// stays on the main executor.
Task<void> ZunoSession::refreshMemberCounts(std::weak_ptr<ConversationStore> weakStore) {
    if (memberCountsRefreshing_) {
        memberCountsAgain_ = true;
        co_return;
    }
    // Keeps the session alive across the wait, since the code after it writes to members.
    auto self = shared_from_this();
    memberCountsRefreshing_ = true;
    do {
        // Cleared before the request goes out, so an ask made during the wait is still seen by the
        // loop condition.
        memberCountsAgain_ = false;
        auto client = zuno.get();
        if (!client) break;
        std::vector<ConvSummary> conversations;
        try {
            conversations = co_await client->listConversations();
        } catch (const std::exception& e) {
            // The counts stay as they are until the next change or reload.
            if constexpr (uiTestLogging) logLine("[UITEST] member counts unavailable: " + escapeForLog(e.what()));
            // Leaving by break still reaches the reset of memberCountsRefreshing_ below. Returning
            // from here would leave it set, and each later refresh would end at the first check.
            break;
        }
        // Only groups enter the map; a direct chat has no count to pass on.
        std::map<std::int64_t, std::int64_t> counts;
        for (const auto& c : conversations)
            if (c.isGroup) counts[c.conversationID] = c.memberCount;
        if (auto store = weakStore.lock()) store->updateMemberCounts(counts);
    } while (memberCountsAgain_);
    memberCountsRefreshing_ = false;
}

Task<void> ZunoSession::localReadModelSettled() {
    // The local copy keeps the follower alive if a logout or a new binding replaces the member
    // during the wait. Without a follower this returns at once.
    if (auto follower = readModelFollower_) co_await follower->untilSettled();
}

Task<void> ZunoSession::populateConversations(std::shared_ptr<ConversationStore> store) {
    auto self = shared_from_this();
    auto client = zuno.get();
    if (!client) {
        if constexpr (uiTestLogging) logLine("[UITEST] populateConversations skipped: zuno is nil");
        // A database that would not open is the more exact cause, so its text is shown in
        // preference to the general "server unavailable" state.
        if (const auto& local = localDatabaseFailure.get()) store->noteConnectionFailure(*local);
        else store->setConnectionState(ChatConnectionState::serverUnavailable());
        co_return;
    }
    // Taken from the access token, not from currentUserID. It stays empty without tokens or a
    // readable claim, and the message lookups below then use 0.
    std::optional<std::int64_t> uid;
    if (const auto& t = tokens.get()) uid = userID(t->access);
    store->attach(client, uid, localDB_);
    store->setAvatarAddressResolver(
        [base = authBaseURL_](const std::string& address) { return contacts::normalizedRemoteURL(address, base); });
    bindLocalReadModel(store);
    if constexpr (uiTestLogging) logLine("[UITEST] populateConversations attached ZunoClient to store (uid=" + (uid ? std::to_string(*uid) : "nil") + ")");

    std::vector<ConvSummary> conversations;
    std::optional<std::string> failure;
    // Noted before the request, so the store learns which state of its list the server's answer
    // was asked against; rows may change during the wait.
    const auto listedAt = store->conversationsVersion();
    try {
        conversations = co_await client->listConversations();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // Without the server's list there is nothing to put in place, so the failure is reported and
    // the replacement below is never reached.
    if (failure) {
        if constexpr (uiTestLogging) logLine("[UITEST] populateConversations FAILED: " + escapeForLog(*failure));
        store->noteConnectionFailure("真实服务器会话列表拉取失败，请检查节点和账号");
        co_return;
    }
    std::vector<FriendSummary> friends;
    try {
        friends = co_await client->listFriends();
    } catch (const std::exception&) {
        // Titles and avatars from friends are missing; the list still loads.
    }

    std::vector<ChatParticipant> participants;
    std::map<std::int64_t, ChatParticipant> byUser;
    for (const auto& f : friends) {
        auto p = ConversationFeed::participant(f, authBaseURL_);
        // The map takes its copy before the next line moves p away. If an id appears twice, the
        // map keeps the first entry.
        byUser.emplace(p.id, p);
        participants.push_back(std::move(p));
    }
    store->updateDirectProfiles(participants);

    std::string titles;
    for (const auto& c : conversations) titles += (titles.empty() ? "\"" : ", \"") + escapeForLog(c.title) + "\"";
    if constexpr (uiTestLogging) logLine("[UITEST] populateConversations got " + std::to_string(conversations.size()) + " items: [" + titles + "]");

    // The newest shown stored message of each, and whether this device holds its key, read off
    // the main thread; a preview is built without them where the read fails.
    struct Stored {
        std::optional<DBMessage> latest;
        bool sealed = false;
    };
    // Sized up front, so index i is valid for every conversation even when no database is open;
    // such entries have no message and are not sealed.
    std::vector<Stored> stored(conversations.size());
    if (auto database = localDB_) {
        std::vector<std::int64_t> ids;
        ids.reserve(conversations.size());
        for (const auto& c : conversations) ids.push_back(c.conversationID);
        // The task holds its own reference to the database, so a logout that resets localDB_
        // during the read does not take it away.
        auto reading = runInBackground([database, ids = std::move(ids), me = uid.value_or(0)] {
            std::vector<Stored> found(ids.size());
            for (std::size_t i = 0; i < ids.size(); ++i) {
                // The catch sits inside the loop, so a failed read costs one conversation its
                // details and the others still get theirs.
                try {
                    found[i].latest = database->latestShownMessage(ids[i], me);
                    found[i].sealed = database->isSealedConversation(ids[i]);
                } catch (const std::exception&) {
                }
            }
            return found;
        });
        // The answer has one entry per id in the same order, which is what lets the loop below
        // pair the two lists by index.
        stored = co_await std::move(reading);
    }
    std::vector<ConversationSummary> summaries;
    summaries.reserve(conversations.size());
    for (std::size_t i = 0; i < conversations.size(); ++i)
        summaries.push_back(
            ConversationFeed::serverSummary(conversations[i], byUser, stored[i].latest, uid.value_or(0), stored[i].sealed));
    // The cached list, if it is still being read, goes in first: the server's list follows it.
    co_await localReadModelSettled();
    // Counted before the list is moved into the store, as the log line below still needs the
    // number.
    const std::size_t count = summaries.size();
    store->replaceConversationsListedAt(std::move(summaries), listedAt);
    store->setConnectionState(ChatConnectionState::online());
    // Every group's members come from the server, whoever made the group and wherever.
    spawnDetached(mainExecutor(), store->refreshAllGroupMembers(), "[group members]");
    if constexpr (uiTestLogging) logLine("[UITEST] populateConversations replaced store with " + std::to_string(count) + " conversations");
}

} // namespace zuno
