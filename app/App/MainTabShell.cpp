/*
 * Builds the main tab view, with the router holding the selected tab and each tab's content made
 * on demand through a child factory. Messages, contacts and profile share one conversation store
 * created with the shell, so they work on the same chats. The session is picked up from the
 * environment while drawing.
 */
#include "app/App/MainTabShell.hpp"

#include "app/App/ContactsScreen.hpp"
#include "app/App/ShellPlaceholders.hpp"
#include "app/App/ZunoSession.hpp"
#include "app/Me/ProfileScreen.hpp"
#include "app/Moments/MomentsScreen.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/List/ConversationListView.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "app/VideoFeed/VideoFeedScreen.hpp"

namespace zuno {

using namespace ui;

// The bar's hiding and its background are driven by the same flag in opposite senses: hidden true
// gives a visibility of "0", false gives "1".
View zunoNavigationChrome(const View& content, bool hidden) {
    return content.navigationBarHidden(hidden)
        .mod(Mod("toolbarBackground", {{"placement", "navigationBar"}}, {ZunoTheme::background()}))
        .mod(Mod("toolbarBackgroundVisibility", {{"placement", "navigationBar"}, {"visible", hidden ? "0" : "1"}}))
        .mod(Mod("toolbarColorScheme", {{"placement", "navigationBar"}, {"scheme", "dark"}}))
        .tint(ZunoTheme::primary());
}

MainTabShell::MainTabShell(std::shared_ptr<AppRouter> router)
    : router_(std::move(router)), conversationStore_(std::make_shared<ConversationStore>()) {
    observe(*router_);
}

std::string MainTabShell::icon(AppRouter::Tab tab) {
    switch (tab) {
    case AppRouter::Tab::messages: return "message";
    case AppRouter::Tab::video: return "play.rectangle";
    case AppRouter::Tab::moments: return "circle.grid.2x2";
    case AppRouter::Tab::contacts: return "person.2";
    case AppRouter::Tab::me: return "person";
    }
    // Reached only by a value outside the listed tabs, which then gets an empty icon name.
    return {};
}

View MainTabShell::tabContent(AppRouter::Tab tab) {
    switch (tab) {
    case AppRouter::Tab::messages:
        // The conversation list brings its own stack and bars.
        return child<ConversationListView>([store = conversationStore_] { return std::make_shared<ConversationListView>(store); });
    case AppRouter::Tab::contacts: {
        auto store = conversationStore_;
        return zunoNavigationChrome(
            child<ContactsScreen>([store] { return std::make_shared<ContactsScreen>(store); }));
    }
    case AppRouter::Tab::video:
        // Full-bleed pages under the tab bar; the screen has no navigation bar.
        return child<VideoFeedScreen>([] { return std::make_shared<VideoFeedScreen>(); }).tabBarHidden(false);
    case AppRouter::Tab::moments:
        // The page owns the tab's one store and its own navigation stack.
        return zunoNavigationChrome(child<MomentsScreen>([] { return std::make_shared<MomentsScreen>(); })).tabBarHidden(false);
    case AppRouter::Tab::me: {
        auto store = conversationStore_;
        // The second closure gives an already built ProfileScreen the shell's store, matching what
        // the first passes to a new one.
        return zunoNavigationChrome(child<ProfileScreen>([store] { return std::make_shared<ProfileScreen>(store); },
                                                         [store](ProfileScreen& screen) { screen.setConversationStore(store); }));
    }
    }
    return EmptyView();
}

View MainTabShell::body() {
    // The environment is read here rather than in the constructor, and the comparison keeps each
    // redraw from observing the same session again. A different session is observed when it
    // appears.
    if (auto session = environmentObject<ZunoSession>(); session && session != observedSession_) {
        observedSession_ = session;
        observe(*session);
    }
    auto router = router_;
    // Selection lives in the router alone: a tap writes it there and the tab view reads it back,
    // so a switch made elsewhere through the router shows up too.
    Binding<AppRouter::Tab> selection([router] { return router->selectedTab.get(); },
                                      [router](AppRouter::Tab tab) { router->selectedTab = tab; });
    std::vector<std::pair<AppRouter::Tab, Tab>> tabs;
    // Tabs follow the order of allTabs, and each content view takes its identity from the tab's
    // raw value instead of its position.
    for (auto tab : AppRouter::allTabs)
        tabs.push_back({tab, Tab{std::string(AppRouter::title(tab)), icon(tab), tabContent(tab).id(std::string(AppRouter::rawValue(tab)))}});
    return TabView(selection, std::move(tabs)).accessibilityIdentifier("MainTabView");
}

} // namespace zuno
