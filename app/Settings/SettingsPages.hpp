#pragma once
#include <memory>
#include <string>

#include "app/Settings/SettingsModels.hpp"

namespace zuno {

class AccountSecurityStore;
class ServerEndpointStore;

// A settings detail page pushed from the settings list, over the list's own endpoint store.
struct SettingsDetailPage {
    SettingsScreenID screen = SettingsScreenID::accountSecurity;
    std::shared_ptr<ServerEndpointStore> endpointStore;
    bool operator==(const SettingsDetailPage&) const = default;
};

// A sub-screen of the account-security screen, over that screen's store.
struct AccountSecuritySubPage {
    enum class Kind { setUsername, changePassword };
    Kind kind = Kind::setUsername;
    std::shared_ptr<AccountSecurityStore> store;
    std::string currentUsername;
    bool operator==(const AccountSecuritySubPage&) const = default;
};

} // namespace zuno
