#pragma once
#include <memory>
#include <string>

#include "platform/ui/Component.hpp"

namespace zuno {

class MeStore;

// A summary of the account's security on the Me store: Zuno ID and e-mail, login methods, links
// to the devices and identity pages, and account actions that do nothing yet. No Me destination
// opens it (the account-security row opens the settings' own page).
class AccountSecurityScreen : public ui::Component {
public:
    explicit AccountSecurityScreen(std::shared_ptr<MeStore> store);
    ui::View body() override;

private:
    std::shared_ptr<MeStore> store_;
    ui::State<std::string> emailCode_{""};
};

} // namespace zuno
