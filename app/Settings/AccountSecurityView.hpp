#pragma once
#include <memory>
#include <string>

#include "platform/ui/Component.hpp"

namespace zuno {

class AccountSecurityStore;
class ZunoSession;

// The signed-in user's account and security: user name, linked sign-in methods, the e-mail and
// its verification, the password, and sign-out. It owns one store for as long as it is shown and
// hands it to its two sub-screens; it loads the account each time it comes into view.
class AccountSecurityView : public ui::Component {
public:
    AccountSecurityView();
    ui::View body() override;
    const std::shared_ptr<AccountSecurityStore>& store() const { return store_; }

private:
    std::shared_ptr<ZunoSession> session() const;
    ui::View emailSection();

    std::shared_ptr<AccountSecurityStore> store_;
};

// Sets or changes the user name in the account-security store's input; closes on success.
class SetUsernameView : public ui::Component {
public:
    SetUsernameView(std::shared_ptr<AccountSecurityStore> store, std::string currentUsername);
    ui::View body() override;

private:
    std::shared_ptr<AccountSecurityStore> store_;
    std::string currentUsername_;
};

// Sets a first password, or changes the current one when the loaded record has one; closes on success.
class ChangePasswordView : public ui::Component {
public:
    explicit ChangePasswordView(std::shared_ptr<AccountSecurityStore> store);
    ui::View body() override;

private:
    std::shared_ptr<AccountSecurityStore> store_;
};

// The account-security store's error text, shown verbatim, when there is one.
ui::View accountSecurityErrorSection(const AccountSecurityStore& store);

} // namespace zuno
