#include "app/App/ZunoSession.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/List/ConversationListView.hpp"
#include "app/Search/GlobalSearchStore.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/ui/Clock.hpp"

namespace zuno {

using namespace ui;

namespace {

// Settles a refresh's promise however the refresh ends, so the next one never waits forever.
struct SettleOnExit {
    std::shared_ptr<Promise<bool>> promise;
    ~SettleOnExit() { promise->fulfil(true); }
};

Task<void> graceTimer(std::weak_ptr<ConversationListView> weak, State<bool>* flag,
                      std::chrono::steady_clock::duration grace) {
    try {
        co_await ui::sleep(grace);
    } catch (const std::exception&) {
        // A failed sleep is ignored.
    }
    auto alive = weak.lock();
    if (!alive) co_return;
    withAnimation(Animation::easeInOut(0.2), [&] { *flag = true; });
}

} // namespace

Task<void> ConversationListView::bootstrap() {
    if (didBootstrap_) co_return;
    didBootstrap_ = true;
    auto self = std::static_pointer_cast<ConversationListView>(shared_from_this());
    // Its own task: leaving the screen does not stop it.
    spawnDetached(mainExecutor(), graceTimer(self, &initialConnectionGraceElapsed_, options_.connectionGrace),
                  "[ConversationList]");
    if (processInfo::environment("ZUNO_SAMPLE_ONLY") == "1") {
        store_->replaceConversations(store_->sampleConversations());
        if constexpr (uiTestLogging) logLine("[UITEST] ConversationListView using explicit ZUNO_SAMPLE_ONLY sample conversations");
        co_return;
    }
    loadCachedConversations();
    // The load finishes even when the list leaves the screen before the server answers.
    spawnRefresh("initial task");
}

void ConversationListView::loadCachedConversations() {
    auto s = session();
    // The session opens its database as it signs in; the list binds to it once it is there, so
    // changes that arrive later reach the rows.
    if (!s || !s->localDB() || s->localDB() == boundDB_) return;
    boundDB_ = s->localDB();
    searchStore_->rebindDB(s->localDB(), s->currentUserID.get());
    s->populateCachedConversations(store_);
}

void ConversationListView::spawnRefresh(std::string reason) {
    auto self = std::static_pointer_cast<ConversationListView>(shared_from_this());
    spawnDetached(mainExecutor(), self->refreshConversations(std::move(reason)), "[ConversationList]");
}

Task<void> ConversationListView::refreshConversations(std::string reason) {
    auto self = std::static_pointer_cast<ConversationListView>(shared_from_this());
    auto store = store_;
    auto s = session();
    auto previous = lastRefresh_;
    auto mine = std::make_shared<Promise<bool>>();
    lastRefresh_ = mine;
    SettleOnExit settle{mine};

    store->setConnectionState(ChatConnectionState::syncing());
    auto hasClient = [&s] { return s && s->zuno.get() != nullptr; };
    if constexpr (uiTestLogging) logLine("[UITEST] ConversationListView refreshConversations reason=" + escapeForLog(reason) +
            "; zuno=" + (hasClient() ? "true" : "false"));
    // A database that cannot be opened is this device's fault: no client is coming to wait for.
    auto localFailure = [&s]() -> std::optional<std::string> {
        if (!s) return std::nullopt;
        return s->localDatabaseFailure.get();
    };
    for (int attempt = 0; attempt < options_.clientPollAttempts && !hasClient() && !localFailure(); ++attempt) {
        try {
            co_await ui::sleep(options_.clientPollInterval);
        } catch (const std::exception&) {
            // A failed or cancelled sleep is ignored; the next attempt follows at once.
        }
    }
    // An older refresh still under way lands first, so its answer cannot replace this one's.
    if (previous) {
        try {
            co_await previous->wait();
        } catch (const std::exception&) {
        }
    }
    if (hasClient()) {
        co_await s->populateConversations(store);
        if constexpr (uiTestLogging) logLine("[UITEST] ConversationListView refreshConversations done; count=" + std::to_string(store->conversations().size()));
    } else if (auto local = localFailure()) {
        store->noteConnectionFailure(*local);
    } else {
        store->setConnectionState(ChatConnectionState::serverUnavailable());
        if constexpr (uiTestLogging) logLine("[UITEST] ConversationListView refreshConversations skipped: session.zuno is nil");
    }
}

} // namespace zuno
