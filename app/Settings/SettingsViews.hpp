#pragma once
#include <memory>
#include <optional>
#include <string>

#include "app/Me/MeStorage.hpp"
#include "app/Settings/SettingsModels.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;
class GlobalSearchStore;
class ServerEndpointStore;

// The endpoint store of a settings screen: the remote document address may be set for a launch
// with "ZUNO_REMOTE_CONFIG_URL" (an http(s) address), as for the development server.
std::shared_ptr<ServerEndpointStore> makeSettingsEndpointStore();

// The settings list: one row per settings page, and the clear-history action of the current
// conversation with its state. Owns the endpoint store every detail page shows.
class SettingsRootScreen : public ui::Component {
public:
    SettingsRootScreen(std::shared_ptr<SettingsStore> settingsStore, std::shared_ptr<GlobalSearchStore> searchStore,
                       std::shared_ptr<ConversationStore> conversations);
    ui::View body() override;
    const std::shared_ptr<ServerEndpointStore>& endpointStore() const { return endpointStore_; }

private:
    std::shared_ptr<SettingsStore> settingsStore_;
    std::shared_ptr<GlobalSearchStore> searchStore_;
    std::shared_ptr<ConversationStore> conversations_;
    std::shared_ptr<ServerEndpointStore> endpointStore_;
    ui::State<bool> asksToClear_{false};
};

// One settings page. Facts about this device are read from it: its name, the measured caches
// and whether an identity key is set up.
class SettingsDetailScreen : public ui::Component {
public:
    SettingsDetailScreen(SettingsScreenID screen, std::shared_ptr<SettingsStore> settingsStore,
                         std::shared_ptr<GlobalSearchStore> searchStore, std::shared_ptr<ConversationStore> conversations,
                         std::shared_ptr<ServerEndpointStore> endpointStore);
    ui::View body() override;

private:
    ui::View rows();

    SettingsScreenID screen_;
    std::shared_ptr<SettingsStore> settingsStore_;
    std::shared_ptr<GlobalSearchStore> searchStore_;
    std::shared_ptr<ConversationStore> conversations_;
    std::shared_ptr<ServerEndpointStore> endpointStore_;
    ui::State<std::optional<me_storage::Figures>> figures_;
    ui::State<bool> asksToClear_{false};
};

// The developer options: the server endpoint section over an endpoint store of its own.
class DeveloperOptionsScreen : public ui::Component {
public:
    DeveloperOptionsScreen();
    ui::View body() override;
    const std::shared_ptr<ServerEndpointStore>& endpointStore() const { return endpointStore_; }

private:
    std::shared_ptr<ServerEndpointStore> endpointStore_;
};

// The title of a settings page as the list and the page show it.
std::string settingsTitle(SettingsScreenID screen);

} // namespace zuno
