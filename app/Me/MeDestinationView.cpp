#include "app/Me/MeDestinationView.hpp"

#include "app/App/ShellPlaceholders.hpp"
#include "app/Me/BlacklistScreen.hpp"
#include "app/Me/DevicesScreen.hpp"
#include "app/Me/EditProfileScreen.hpp"
#include "app/Me/EncryptionIdentityScreen.hpp"
#include "app/Me/FriendListScreen.hpp"
#include "app/Me/FriendRequestsScreen.hpp"
#include "app/Me/InformationScreens.hpp"
#include "app/Me/MiniAppsFavoritesScreens.hpp"
#include "app/Me/MyQRCodeScreen.hpp"
#include "app/Me/NotificationStorageScreens.hpp"
#include "app/Me/PrivacySettingsScreen.hpp"
#include "app/Me/ScanQRCodeScreen.hpp"
#include "app/Me/SecurityCenterScreens.hpp"
#include "app/Me/TagManagementScreen.hpp"
#include "app/Search/GlobalSearchViews.hpp"

namespace zuno {

using namespace ui;

namespace {

template <class Screen, class Store>
View screenOn(std::shared_ptr<Store> store) {
    return child<Screen>([store] { return std::make_shared<Screen>(store); });
}

// The settings pages that come with the settings screens; each stands under its page's
// identifier and title meanwhile.
View settingsPage(const std::string& identifier, const std::string& title) {
    return TabPlaceholder(identifier, title).navigationTitle(title);
}

View destinationView(MeDestination d, const MeRootStores& s) {
    using D = MeDestination;
    switch (d) {
    case D::profile: return screenOn<EditProfileScreen>(s.meStore);
    case D::friends: return screenOn<FriendListScreen>(s.meStore);
    case D::myQRCode: return screenOn<MyQRCodeScreen>(s.meStore);
    case D::scanQRCode: return screenOn<ScanQRCodeScreen>(s.meStore);
    case D::tags: return screenOn<TagManagementScreen>(s.meStore);
    case D::devices: return screenOn<DevicesScreen>(s.meStore);
    case D::privacy: return screenOn<PrivacySettingsScreen>(s.meStore);
    case D::notifications: return screenOn<NotificationSettingsScreen>(s.meStore);
    case D::encryption: return screenOn<EncryptionIdentityScreen>(s.meStore);
    case D::accountSecurity: return settingsPage("AccountSecurityView", "账号安全");
    case D::securityCenter: return SecurityCenterScreen();
    case D::storage: return screenOn<StorageManagementScreen>(s.meStore);
    case D::favorites: return screenOn<FavoritesCenterScreen>(s.conversationStore);
    case D::files: return FileCenterScreen();
    case D::blacklist: return screenOn<BlacklistScreen>(s.meStore);
    case D::authorizedMiniApps: return screenOn<AuthorizedMiniAppsScreen>(s.meStore);
    case D::systemPermissions: return SystemPermissionsScreen();
    case D::appearance: return AppearanceSettingsScreen();
    case D::settings: return settingsPage("SettingsRootScreen", "设置");
    case D::developerOptions: return settingsPage("DeveloperOptionsScreen", "开发者选项");
    case D::search: return screenOn<GlobalSearchScreen>(s.searchStore);
    }
    return EmptyView();
}

} // namespace

View meDestinationView(const MePage& page, const MeRootStores& stores) {
    struct Visitor {
        const MeRootStores& stores;
        View operator()(MeDestination d) const { return destinationView(d, stores); }
        View operator()(const MeFriendRequestsPage&) const { return screenOn<FriendRequestsScreen>(stores.meStore); }
        View operator()(const MeRiskConfirmationPage& p) const {
            return child<RiskConfirmationScreen>([p] { return std::make_shared<RiskConfirmationScreen>(p.title, p.message); });
        }
    };
    return std::visit(Visitor{stores}, page.value);
}

} // namespace zuno
