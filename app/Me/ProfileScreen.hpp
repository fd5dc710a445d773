#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Me/MePage.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;
class GlobalSearchStore;
class MeStore;
class SettingsStore;
class ZunoSession;

// The Me tab: the top bar, the user's card and the rows that lead to every Me page, each with
// its live summary, on the tab's navigation stack. It owns the one Me store every Me page
// shares, and the search store the search page gets; each time it comes into view it loads the
// account and refreshes the friend requests.
class ProfileScreen : public ui::Component {
public:
    explicit ProfileScreen(std::shared_ptr<ConversationStore> conversationStore);
    ui::View body() override;
    // The latest construction's conversation store, present or not.
    void setConversationStore(std::shared_ptr<ConversationStore> store);

    const std::shared_ptr<MeStore>& meStore() const { return meStore_; }
    const std::shared_ptr<GlobalSearchStore>& searchStore() const { return searchStore_; }
    const std::vector<MePage>& navigationPath() const { return path_.get(); }

private:
    ui::View list();
    ui::View meNavigationRow(MeDestination destination, const std::string& icon, const std::string& title,
                             const std::string& subtitle, const std::optional<std::string>& badge);
    ui::View destination(const MePage& page);
    std::shared_ptr<ZunoSession> session() const;
    Task<void> loadAccount();
    void bindSearchDatabase();

    std::shared_ptr<ConversationStore> conversationStore_;
    std::shared_ptr<MeStore> meStore_;
    std::shared_ptr<GlobalSearchStore> searchStore_;
    std::shared_ptr<SettingsStore> settingsStore_;
    ui::State<std::vector<MePage>> path_;
    std::shared_ptr<ZunoSession> observedSession_;
    const void* boundDatabase_ = nullptr;
};

} // namespace zuno
