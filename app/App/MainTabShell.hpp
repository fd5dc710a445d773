#pragma once
#include <memory>
#include <string>

#include "app/App/AppRouter.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// The signed-in user's root: five tabs in one tab view whose selection is the router's, and the
// one conversation store that the messages, contacts and Me tabs share for the life of the shell.
class MainTabShell : public ui::Component {
public:
    explicit MainTabShell(std::shared_ptr<AppRouter> router);
    ui::View body() override;

    const std::shared_ptr<ConversationStore>& conversationStore() const { return conversationStore_; }

    static std::string icon(AppRouter::Tab tab);

private:
    ui::View tabContent(AppRouter::Tab tab);

    std::shared_ptr<AppRouter> router_;
    std::shared_ptr<ConversationStore> conversationStore_;
    std::shared_ptr<class ZunoSession> observedSession_;
};

// The navigation-bar look every stack of the shell shares: the bar shown (or hidden) on the
// theme's background in the dark scheme, and the theme's tint.
ui::View zunoNavigationChrome(const ui::View& content, bool hidden = false);

} // namespace zuno
