#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/App/AppRouter.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "app/Conversation/List/ConversationListDestination.hpp"
#include "app/Conversation/List/NewChatFlow.hpp"
#include "app/Search/SearchModels.hpp"
#include "platform/async/Promise.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/Derived.hpp"

namespace zuno {

class ConversationStore;
class GlobalSearchStore;
class ZunoSession;

struct ConversationListOptions {
    // Connecting and syncing stay unannounced this long after the first appearance.
    std::chrono::steady_clock::duration connectionGrace = std::chrono::seconds(3);
    // A refresh waits for the session's client this often, this many times.
    std::chrono::steady_clock::duration clientPollInterval = std::chrono::milliseconds(100);
    int clientPollAttempts = 100;
    // While the add-friend sheet shows, its friend list is read again this often: a request the
    // other person accepts meanwhile shows them as a friend without reopening the sheet.
    std::chrono::steady_clock::duration friendRefreshInterval = std::chrono::seconds(5);
    // The rows' time labels are read again this often while the list shows.
    std::chrono::steady_clock::duration timeLabelTick = std::chrono::seconds(10);
};

// The root of the messages tab: the header with the connection pill and the new-chat menu, the
// search bar a downward drag opens, the conversation rows with their swipe actions and menus,
// pull-to-refresh with the mini-program shelf, and the navigation stack the chats open on.
// Loads the store from the local database and the server the first time it is shown.
class ConversationOrder;
class ConversationRowParts;

class ConversationListView : public ui::Component {
public:
    using Options = ConversationListOptions;

    explicit ConversationListView(std::shared_ptr<ConversationStore> store, Options options = {});
    ConversationListView(std::shared_ptr<ConversationStore> store, std::shared_ptr<GlobalSearchStore> searchStore,
                         Options options);
    ui::View body() override;

    // Loads the server's list into the store, waiting for the session's client first. Refreshes
    // that overlap reach the server in the order they started, so an older answer never lands
    // after a newer one.
    Task<void> refreshConversations(std::string reason);

    bool shouldShowConnectionStatus() const;
    // The conversation ids on the navigation path.
    std::vector<std::int64_t> navigationPath() const;
    const std::optional<NewChatFlow>& newChatFlow() const { return *newChatFlow_; }
    const std::optional<MessageJumpTarget>& jumpTarget() const { return *jumpTarget_; }
    bool showsMiniProgramShelf() const { return *showsMiniProgramShelf_; }
    bool showsSearch() const { return *showsSearch_; }
    bool initialConnectionGraceElapsed() const { return *initialConnectionGraceElapsed_; }
    const std::shared_ptr<GlobalSearchStore>& searchStore() const { return searchStore_; }

private:
    friend class ConversationListRoot;
    std::shared_ptr<ZunoSession> session() const;
    std::shared_ptr<AppRouter> router() const;
    void observeEnvironment();

    // Lifecycle.
    Task<void> bootstrap();
    void handleRoute(const std::optional<AppRouter::Route>& route);
    void spawnRefresh(std::string reason);
    void loadCachedConversations();

    // Layout.
    void openSearch();
    ui::View searchBar();
    ui::View conversationList();
    // The tab's own level, drawn by its own component (ConversationListRoot).
    ui::View listRoot();
    ui::View conversationRow(const ConversationSummary& conversation, Date now, ConversationRowParts& parts);
    ui::View rowActionButton(std::int64_t conversationID, int kind, const std::string& label, const std::string& symbol,
                             bool tinted);
    ui::View destination(const ConversationListDestination& d);
    ui::View deleteConfirmation(const ui::View& content);
    void open(NewChatFlow flow) { newChatFlow_ = std::optional<NewChatFlow>(flow); }
    void push(std::int64_t conversationID);
    std::vector<std::pair<std::int64_t, bool>> chatsOnPath() const;
    // The conversation's row as it is now, not heard by the drawing view.
    const ConversationSummary* rowAsOfNow(std::int64_t conversationID) const;

    std::shared_ptr<ConversationStore> store_;
    Options options_;
    // The rows in list order, kept beside the store.
    std::shared_ptr<ConversationOrder> order_;
    ui::State<std::optional<NewChatFlow>> newChatFlow_;
    ui::State<std::vector<ConversationListDestination>> navigationPath_;
    // The chats on the path and whether each still has its row: heard apart from the rest of
    // the store, whose every message rewrites the rows.
    ui::Derived<std::vector<std::pair<std::int64_t, bool>>> pathChats_;
    ui::State<bool> showsMiniProgramShelf_{false};
    bool didBootstrap_ = false;
    ui::State<std::string> searchText_{std::string()};
    ui::State<bool> showsSearch_{false};
    ui::FocusState<bool> searchFocused_;
    ui::State<std::optional<MessageJumpTarget>> jumpTarget_;
    ui::State<bool> initialConnectionGraceElapsed_{false};
    ui::State<std::optional<ConversationSummary>> pendingConversationDelete_;
    std::shared_ptr<GlobalSearchStore> searchStore_;
    // Counts the ticks of the time labels; the rows read it, the list's body does not.
    std::shared_ptr<ui::State<std::uint64_t>> timeLabelTicks_ = std::make_shared<ui::State<std::uint64_t>>(0);

    std::shared_ptr<ZunoSession> observedSession_;
    // The session database the rows are bound to.
    std::shared_ptr<void> boundDB_;
    std::shared_ptr<AppRouter> observedRouter_;
    // The latest refresh; the next one reaches the server only after it.
    std::shared_ptr<Promise<bool>> lastRefresh_;
};

} // namespace zuno
