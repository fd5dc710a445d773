/*
 * Holds the messages tab together: the navigation stack, the search bar, the new-chat sheet and
 * the reactions to routes and to the session's client. body() builds the stack with
 * ConversationListRoot as its base; that component calls back into listRoot(), while destination()
 * makes the pages above it. The state shared by these steps is navigationPath_, which taps and
 * routes write and which body() prunes when a conversation disappears. Reads of the store are kept
 * apart on purpose: the stack hears only of chats on the path, the root of the rest.
 */
#include "app/Conversation/List/ConversationListView.hpp"

#include <algorithm>

#include "app/App/ZunoSession.hpp"
#include "app/Conversation/Chat/ChatScreen.hpp"
#include "app/Conversation/Chat/ChatScreenBackdrop.hpp"
#include "app/Conversation/List/ConversationListRoot.hpp"
#include "app/Conversation/List/ConversationOrder.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/ConversationTitles.hpp"
#include "app/Conversation/List/ChatConnectionBanner.hpp"
#include "app/Conversation/List/ConversationEmptyActions.hpp"
#include "app/Conversation/List/ConversationListRules.hpp"
#include "app/Conversation/List/ConversationListTopBar.hpp"
#include "app/Conversation/List/MiniProgramPullShelf.hpp"
#include "app/Conversation/List/NewChatSheet.hpp"
#include "app/MiniProgram/MiniDiscoveryScreen.hpp"
#include "app/Search/GlobalSearchStore.hpp"
#include "app/Search/GlobalSearchViews.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/ProcessInfo.hpp"

namespace zuno {

using namespace ui;

ConversationListView::ConversationListView(std::shared_ptr<ConversationStore> store, Options options)
    : ConversationListView(std::move(store), std::make_shared<GlobalSearchStore>(), options) {}

// store must not be null, as it is dereferenced here. order_ and pathChats_ are built from the
// member store_, since the parameter has been moved from, so store_ has to be declared before both
// of them.
ConversationListView::ConversationListView(std::shared_ptr<ConversationStore> store,
                                           std::shared_ptr<GlobalSearchStore> searchStore, Options options)
    : store_(std::move(store)), options_(options), order_(std::make_shared<ConversationOrder>(store_)),
      pathChats_(*store_, [this] { return chatsOnPath(); }), searchStore_(std::move(searchStore)) {
    // The body hears of the store only whether the chats on the path keep their rows
    // (pathChats_); the list's own level (ConversationListRoot) observes the rest.
    // A message hit is titled as its conversation's row is: a direct chat by the peer's name.
    searchStore_->setConversationTitles(conversationTitles(store_));
}

// The session and the router come from the environment and may be absent; the callers test for
// null before using them.
std::shared_ptr<ZunoSession> ConversationListView::session() const { return environmentObject<ZunoSession>(); }
std::shared_ptr<AppRouter> ConversationListView::router() const { return environmentObject<AppRouter>(); }

// Runs at each drawing of the body, because the environment can supply another session or router
// later. The last object seen is remembered, so observe() is called when the object changes and
// not at each drawing.
void ConversationListView::observeEnvironment() {
    if (auto s = session(); s && s != observedSession_) {
        observedSession_ = s;
        observe(*s);
    }
    if (auto r = router(); r && r != observedRouter_) {
        observedRouter_ = r;
        observe(*r);
    }
}

// The conversation ids on the path, from the bottom page up. Mini-program pages are left out: chat
// 7, mini programs, chat 9 gives 7, 9.
std::vector<std::int64_t> ConversationListView::navigationPath() const {
    std::vector<std::int64_t> ids;
    for (const auto& d : *navigationPath_)
        if (!d.miniDiscovery) ids.push_back(d.conversationID);
    return ids;
}

// Pairs each chat on the path with whether its conversation still exists; this is the value
// pathChats_ watches. With chats 7 and 9 open, losing 9 turns (9, true) into (9, false), a change
// the body hears, while a new message in 7 leaves the value equal.
std::vector<std::pair<std::int64_t, bool>> ConversationListView::chatsOnPath() const {
    std::vector<std::pair<std::int64_t, bool>> chats;
    // peek() is used here where the other readers dereference the state, in keeping with the
    // unheard lookup of the rows.
    for (const auto& d : navigationPath_.peek())
        if (!d.miniDiscovery) chats.emplace_back(d.conversationID, rowAsOfNow(d.conversationID) != nullptr);
    return chats;
}

// Looks a conversation up without making the caller an observer of the store; null means it is not
// there. The pointer refers to the store's own row, so use it at once and do not keep it.
const ConversationSummary* ConversationListView::rowAsOfNow(std::int64_t conversationID) const {
    return unheard([&] { return store_->conversation(conversationID); });
}

// Adds the chat on top of what is already open, whereas handleRoute() replaces the whole path.
void ConversationListView::push(std::int64_t conversationID) {
    navigationPath_.modify([&](auto& path) { path.push_back(ConversationListDestination::chat(conversationID)); });
}

// Acts on a route from outside, called both when the stack appears and when the route changes. A
// chat route replaces the path with that one page, so going back leads to the list. The route is
// cleared once used; otherwise the next appearance would open the same chat again.
void ConversationListView::handleRoute(const std::optional<AppRouter::Route>& route) {
    auto r = router();
    // An empty route asks for nothing, and without a router there would be none to clear.
    if (!route || !r) return;
    if (auto chat = std::get_if<AppRouter::ChatRoute>(&*route)) {
        navigationPath_ = std::vector<ConversationListDestination>{ConversationListDestination::chat(chat->conversationID)};
        r->clearRoute();
    } else if (auto at = std::get_if<AppRouter::ChatAtMessageRoute>(&*route)) {
        // The target is set before the path so that it is in place when destination() makes the
        // chat. It is dropped when the chat disappears, so a later visit does not jump to the
        // message again.
        jumpTarget_ = std::optional<MessageJumpTarget>(MessageJumpTarget{at->conversationID, at->messageID, at->messageID, true});
        navigationPath_ = std::vector<ConversationListDestination>{ConversationListDestination::chat(at->conversationID)};
        r->clearRoute();
    }
#if defined(ZUNO_TEST_HOOKS)
    // Test builds open the mini-program home for it, which launches the development server's
    // program of that id.
    else if (const auto* mini = std::get_if<AppRouter::MiniRoute>(&*route)) {
        navigationPath_ = std::vector<ConversationListDestination>{ConversationListDestination::miniPrograms(mini->appID)};
        r->clearRoute();
    }
#endif
    // Otherwise a mini-program route stays pending for the mini-program screens.
}

void ConversationListView::openSearch() {
    // The field takes the keyboard as it comes.
    searchFocused_.set(true);
    withAnimation(Animation::spring(0.3, 0.85), [&] { showsSearch_ = true; });
}

// Builds the search field with its cancel button. Each edit goes through the binding below, which
// stores the text for the field and for listRoot() and passes it to the search store at the same
// time.
View ConversationListView::searchBar() {
    auto self = std::static_pointer_cast<ConversationListView>(shared_from_this());
    auto search = searchStore_;
    Binding<std::string> text([self] { return *self->searchText_; },
                              [self, search](std::string v) {
                                  self->searchText_ = v;
                                  search->search(v);
                              });
    return HStack(StackOptions{.spacing = 8},
                  {SystemImage("magnifyingglass").foregroundColor(ZunoTheme::textSecondary()),
                   TextField("搜索", text)
                       .textFieldStyle("plain")
                       .submitLabel("search")
                       .focused(searchFocused_.binding(), true)
                       .accessibilityIdentifier("ConversationSearchField"),
                   Button("取消",
                          [self] {
                              // The text has to go as well as the bar: if 你好 were left, the next
                              // opening would satisfy showsSearchResults() at once and cover the
                              // list before anything was typed.
                              self->searchText_ = std::string();
                              // The focus is released before the bar leaves, the reverse of
                              // openSearch(), which asks for it before the bar comes.
                              self->searchFocused_.set(std::nullopt);
                              withAnimation(Animation::spring(0.3, 0.85), [&] { self->showsSearch_ = false; });
                          })
                       .foregroundColor(ZunoTheme::primary())
                       .accessibilityIdentifier("ConversationSearchCancel")})
        .padding(Edges::horizontal, 14)
        .padding(Edges::vertical, 8)
        .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
        .transition(Transition::fade().combined(Transition::move(Transition::Edge::top)));
}

// Makes the page for one entry of the path: the mini-program home or a chat.
View ConversationListView::destination(const ConversationListDestination& d) {
    if (d.miniDiscovery) {
        std::optional<AppRouter::Route> route;
        // The route is rebuilt from the app id kept in the path entry, since the router's own
        // route has been cleared by then. An entry without an id opens the plain home.
        if (d.miniRouteAppID) route = AppRouter::Route(AppRouter::MiniRoute{*d.miniRouteAppID});
        // The id tells a home opened by a route from a plain one, and one app's route from
        // another's, so a screen made for one is not reused for the other with the wrong route.
        return Group({child<MiniDiscoveryScreen>([route] {
                          auto screen = std::make_shared<MiniDiscoveryScreen>(route);
#if defined(ZUNO_TEST_HOOKS)
                          screen->setLaunch(MiniDiscoveryScreen::developmentServerLaunch());
#endif
                          return screen;
                      }).id(d.miniRouteAppID ? "mini-discovery-route-" + *d.miniRouteAppID : std::string("mini-discovery"))});
    }
    // The chat keeps the row it was made with; whether the row is there is heard in pathChats_.
    const auto* row = rowAsOfNow(d.conversationID);
    // The empty page is brief: the missing row also makes openChatGone true in body(), which takes
    // the entry off the path.
    if (!row) return EmptyView();
    auto self = std::static_pointer_cast<ConversationListView>(shared_from_this());
    // The chat keeps its own state for as long as the same conversation stays on the path.
    return Group({ChatScreen::make(*row, store_, *jumpTarget_)
                      .navigationBarBackButtonHidden()
                      .navigationBarHidden()
                      .tabBarHidden()
                      .onDisappear([self] { self->jumpTarget_ = std::nullopt; })});
}

// The content of the stack's base page. ConversationListRoot::body() calls it, so what is read of
// the store here redraws that component and not the navigation stack.
View ConversationListView::listRoot() {
    auto self = std::static_pointer_cast<ConversationListView>(shared_from_this());
    Children content{ConversationListTopBar{store_->connectionState(), shouldShowConnectionStatus(),
                                            [self](NewChatFlow f) { self->open(f); }}
                         .body()};
    if (*showsSearch_) content.push_back(searchBar());
    // An open bar alone does not replace the list: with no text or a single character the
    // conversations stay below the bar, and the results take their place from the second character
    // on.
    if (conversationList::showsSearchResults(*showsSearch_, *searchText_)) {
        auto search = searchStore_;
        content.push_back(child<GlobalSearchScreen>([search] { return std::make_shared<GlobalSearchScreen>(search, GlobalSearchScreen::Field::host); })
                              .transition(Transition::fade()));
    } else {
        content.push_back(conversationList());
    }

    // The sheet's builder needs the store and the interval, both copied into it, and so does not
    // hold the list.
    auto store = store_;
    // The tab bar is hidden while any page lies above the list, mini-program pages included. The
    // task may start again when the list reappears; bootstrap() returns at once after its first
    // run.
    View root = VStack(StackOptions{.spacing = 0}, std::move(content))
                    .navigationBarHidden()
                    .tabBarHidden(!navigationPath_->empty())
                    .background(ZunoraFloatingBackground().ignoresSafeArea())
                    .sheet(newChatFlow_.binding(), [](NewChatFlow f) { return std::string(newChatFlowRawValue(f)); },
                           [store, every = options_.friendRefreshInterval](NewChatFlow f) {
                               return NewChatSheet::make(f, store, every);
                           })
                    .accessibilityIdentifier("ConversationListScreen")
                    .task([self]() -> Task<void> { co_await self->bootstrap(); });
    return root;
}

// Builds the navigation stack and attaches what must work whichever page is on top: the delete
// alert, the routes, the client's arrival and the pruning of the path.
View ConversationListView::body() {
    // Comes first, so that the session and router read below are already observed in this same
    // drawing.
    observeEnvironment();
    auto self = std::static_pointer_cast<ConversationListView>(shared_from_this());
    auto s = session();
    auto r = router();
    // The client is reduced to present or absent, so the hook below runs when one arrives or goes
    // and not when one is exchanged for another.
    const bool hasClient = s && s->zuno.get() != nullptr;
    const auto route = r ? r->route.get() : std::optional<AppRouter::Route>();
    View root = child<ConversationListRoot>([self] { return std::make_shared<ConversationListRoot>(self); });
    // A chat on the path whose conversation has gone (a group dissolved, or left on another
    // device) would stand as an empty page: the path lets it go, so the list shows again.
    // A new message rewrites the rows: the body hears only whether the chats on the path keep
    // theirs, and looks them up as they are now.
    (void)*pathChats_;
    // Mini-program pages have no conversation and never count as gone.
    auto gone = [self](const ConversationListDestination& d) { return !d.miniDiscovery && !self->rowAsOfNow(d.conversationID); };
    // Any depth counts, not just the top page: with chats 7 and 9 open, losing 7 is noticed as
    // well.
    const bool openChatGone = std::any_of(navigationPath_->begin(), navigationPath_->end(), gone);
    // The route and client hooks sit on the stack, so they act while a chat is open too.
    return deleteConfirmation(NavigationStack(navigationPath_.binding(), root,
                                              [self](const ConversationListDestination& d) { return self->destination(d); })
                                  .tint(ZunoTheme::primary())
                                  .onAppear([self] {
                                      // A route set before the list was on screen is acted on now.
                                      if (auto r = self->router()) self->handleRoute(r->route.get());
                                  })
                                  .onChange(hasClient,
                                            [self](bool, bool now) {
                                                // Losing the client needs no work here; only its
                                                // arrival does.
                                                if (!now) return;
                                                // bootstrap() may have run before the session had
                                                // opened its database and found nothing to bind, so
                                                // the cache is tried again. If that database is
                                                // already bound, the call does nothing.
                                                self->loadCachedConversations();
                                                // The first refresh may have stopped waiting for a
                                                // client by now, so a new one is started. If the
                                                // first is still under way, this one lets it finish
                                                // before it asks the server.
                                                self->spawnRefresh("session ready");
                                            })
                                  .onChange(route, [self](const std::optional<AppRouter::Route>&,
                                                          const std::optional<AppRouter::Route>& now) { self->handleRoute(now); })
                                  .onChange(openChatGone, [self, gone](bool, bool now) {
                                      // The change back to false is the result of the pruning
                                      // itself and asks for nothing more.
                                      if (!now) return;
                                      // The path is edited in a copy and written back whole, so
                                      // the stack sees one change however many pages go. If 9 is
                                      // gone from 7, 9, the path becomes 7 and that chat stays
                                      // open; if no page is left, the list shows.
                                      auto path = *self->navigationPath_;
                                      std::erase_if(path, gone);
                                      self->navigationPath_ = std::move(path);
                                  }));
}

} // namespace zuno
