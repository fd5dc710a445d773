/*
 * Turns one level of the Me tab's stack into its view. meDestinationView visits the variant in the
 * page: a destination goes on to the switch in destinationView, while the other alternatives are
 * handled in the visitor. Component screens are given to child as a factory, and the fixed
 * information pages are returned as finished views. The factories capture stores and page data by
 * value, so they do not depend on the references passed in here staying alive.
 */
#include "app/Me/MeDestinationView.hpp"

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
#include "app/Settings/AccountSecurityView.hpp"
#include "app/Settings/SettingsViews.hpp"

namespace zuno {

using namespace ui;

namespace {

// Screen is named by the caller and Store is deduced, so Screen needs a constructor that takes
// that shared pointer. A null store is passed on unchanged.
template <class Screen, class Store>
View screenOn(std::shared_ptr<Store> store) {
    return child<Screen>([store] { return std::make_shared<Screen>(store); });
}

View destinationView(MeDestination d, const MeRootStores& s) {
    using D = MeDestination;
    // With no default case, a compiler that warns about unhandled enum values can point out a
    // destination added without a page.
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
    case D::accountSecurity: return child<AccountSecurityView>([] { return std::make_shared<AccountSecurityView>(); });
    case D::securityCenter: return SecurityCenterScreen();
    case D::storage: return screenOn<StorageManagementScreen>(s.meStore);
    case D::favorites: return screenOn<FavoritesCenterScreen>(s.conversationStore);
    case D::files: return FileCenterScreen();
    case D::blacklist: return screenOn<BlacklistScreen>(s.meStore);
    case D::authorizedMiniApps: return screenOn<AuthorizedMiniAppsScreen>(s.meStore);
    case D::systemPermissions: return SystemPermissionsScreen();
    case D::appearance: return AppearanceSettingsScreen();
    case D::settings: {
        // Without a settings store from the root, a new one is made on each call. It is made
        // outside the factory, so repeated runs of one factory share it.
        auto settings = s.settingsStore ? s.settingsStore : std::make_shared<SettingsStore>();
        return child<SettingsRootScreen>([settings, s] {
            return std::make_shared<SettingsRootScreen>(settings, s.searchStore, s.conversationStore);
        });
    }
    case D::developerOptions: return child<DeveloperOptionsScreen>([] { return std::make_shared<DeveloperOptionsScreen>(); });
    case D::search: return screenOn<GlobalSearchScreen>(s.searchStore);
    }
    // Reached only by a value outside the enum.
    return EmptyView();
}

} // namespace

View meDestinationView(const MePage& page, const MeRootStores& stores) {
    // Needs an overload for each alternative of MePage::value, or std::visit does not compile. A
    // default-made MePage holds the first alternative at zero, MeDestination::profile, and so
    // opens the profile editor.
    struct Visitor {
        const MeRootStores& stores;
        View operator()(MeDestination d) const { return destinationView(d, stores); }
        View operator()(const MeFriendRequestsPage&) const { return screenOn<FriendRequestsScreen>(stores.meStore); }
        View operator()(const SettingsDetailPage& p) const {
            auto settings = stores.settingsStore ? stores.settingsStore : std::make_shared<SettingsStore>();
            return child<SettingsDetailScreen>([p, settings, s = stores] {
                return std::make_shared<SettingsDetailScreen>(p.screen, settings, s.searchStore, s.conversationStore, p.endpointStore);
            });
        }
        View operator()(const AccountSecuritySubPage& p) const {
            // Any kind other than setUsername opens the password page, so a new kind needs its own
            // branch here.
            if (p.kind == AccountSecuritySubPage::Kind::setUsername)
                return child<SetUsernameView>([p] { return std::make_shared<SetUsernameView>(p.store, p.currentUsername); });
            return child<ChangePasswordView>([p] { return std::make_shared<ChangePasswordView>(p.store); });
        }
        View operator()(const MeRiskConfirmationPage& p) const {
            return child<RiskConfirmationScreen>([p] { return std::make_shared<RiskConfirmationScreen>(p.title, p.message); });
        }
    };
    return std::visit(Visitor{stores}, page.value);
}

} // namespace zuno
