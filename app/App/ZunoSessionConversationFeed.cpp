#include <map>

#include "app/App/ConversationFeed.hpp"
#include "app/App/ZunoSession.hpp"
#include "app/Conversation/ConversationStore.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Storage/ReadModelNotification.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

void ZunoSession::populateCachedConversations(std::shared_ptr<ConversationStore> store) {
    bindLocalReadModel(store);
    if (!localDB_) return;
    try {
        const auto [conversations, messages] = reloadLocalReadModel(*store);
        logLine("[UITEST] populateCachedConversations restored " + std::to_string(conversations) + " conversations and " +
                std::to_string(messages) + " messages from LocalDB");
    } catch (const std::exception& e) {
        logLine("[UITEST] populateCachedConversations FAILED: " + escapeForLog(e.what()));
    }
}

void ZunoSession::bindLocalReadModel(std::shared_ptr<ConversationStore> store) {
    readModelObserver_.reset();
    std::weak_ptr<ZunoSession> weakSession = weak_from_this();
    std::weak_ptr<ConversationStore> weakStore = store;
    readModelObserver_.emplace(NotificationCenter::defaultCenter(), localReadModelDidChangeNotification,
                               [weakSession, weakStore](const Notification&) {
                                   // Every change is one full reload on the main executor, in order.
                                   asio::post(mainExecutor(), [weakSession, weakStore] {
                                       auto session = weakSession.lock();
                                       auto store = weakStore.lock();
                                       if (!session || !store) return;
                                       try {
                                           const auto [conversations, messages] = session->reloadLocalReadModel(*store);
                                           logLine("[UITEST] local read model changed: " + std::to_string(conversations) +
                                                   " conversations, " + std::to_string(messages) + " messages");
                                       } catch (const std::exception& e) {
                                           logLine("[UITEST] local read model reload FAILED: " + escapeForLog(e.what()));
                                       }
                                   });
                               });
}

std::pair<std::size_t, std::size_t> ZunoSession::reloadLocalReadModel(ConversationStore& store) {
    if (!localDB_) return {0, 0};
    return ConversationFeed::reload(*localDB_, store, currentUserID.get());
}

Task<void> ZunoSession::populateConversations(std::shared_ptr<ConversationStore> store) {
    auto self = shared_from_this();
    auto client = zuno.get();
    if (!client) {
        logLine("[UITEST] populateConversations skipped: zuno is nil");
        store->setConnectionState(ChatConnectionState::serverUnavailable());
        co_return;
    }
    std::optional<std::int64_t> uid;
    if (const auto& t = tokens.get()) uid = userID(t->access);
    store->attach(client, uid, localDB_);
    bindLocalReadModel(store);
    logLine("[UITEST] populateConversations attached ZunoClient to store (uid=" + (uid ? std::to_string(*uid) : "nil") + ")");

    std::vector<ConvSummary> conversations;
    std::optional<std::string> failure;
    try {
        conversations = co_await client->listConversations();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (failure) {
        logLine("[UITEST] populateConversations FAILED: " + escapeForLog(*failure));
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
        byUser.emplace(p.id, p);
        participants.push_back(std::move(p));
    }
    store->updateDirectProfiles(participants);

    std::string titles;
    for (const auto& c : conversations) titles += (titles.empty() ? "\"" : ", \"") + escapeForLog(c.title) + "\"";
    logLine("[UITEST] populateConversations got " + std::to_string(conversations.size()) + " items: [" + titles + "]");

    std::vector<ConversationSummary> summaries;
    summaries.reserve(conversations.size());
    for (const auto& c : conversations) {
        std::optional<DBMessage> latest;
        if (localDB_) {
            try {
                auto newest = localDB_->messages(c.conversationID, 1);
                if (!newest.empty()) latest = newest.back();
            } catch (const std::exception&) {
                // The preview is built without a stored message.
            }
        }
        summaries.push_back(ConversationFeed::serverSummary(c, byUser, latest, uid.value_or(0)));
    }
    const std::size_t count = summaries.size();
    store->replaceConversations(std::move(summaries));
    store->setConnectionState(ChatConnectionState::online());
    logLine("[UITEST] populateConversations replaced store with " + std::to_string(count) + " conversations");
}

} // namespace zuno
