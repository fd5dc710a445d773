#pragma once
#include <memory>
#include <string>

#include "app/App/AppRouter.hpp"
#include "app/App/ZunoSession.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

// The app's only window content: one screen per entry state, the boot sequence that restores
// the session and picks the first real screen, and the return to sign-in when the tokens go.
class RootShellView : public ui::Component {
public:
    RootShellView(std::shared_ptr<AppRouter> router, std::shared_ptr<ZunoSession> session);

    ui::View body() override;
    // An address opened from outside: the app's own links go to the router.
    void openURL(const std::string& url);

    // The boot task of the splash screen.
    Task<void> boot();

private:
    Task<void> maybeBootstrapUITest();
#ifdef ZUNO_TEST_HOOKS
    Task<void> ensureUITestIdentity(std::string email, std::string passphrase);
#endif
    void tokensPresenceChanged(bool hasNoTokens);

    std::shared_ptr<AppRouter> router_;
    std::shared_ptr<ZunoSession> session_;
};

} // namespace zuno
