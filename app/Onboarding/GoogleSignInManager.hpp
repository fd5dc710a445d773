#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "app/Onboarding/DomainError.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Published.hpp"
#include "platform/ui/WebAuthentication.hpp"

namespace zuno {

class ZunoGoogleSignInError : public DomainError {
public:
    // The order is part of the failure codes users pass on: the code is the position.
    enum Case : long { noRootViewController = 0, missingToken = 1, cancelled = 2, notConfigured = 3 };

    explicit ZunoGoogleSignInError(Case c) : case_(c) {}
    Case value() const noexcept { return case_; }
    std::string_view domain() const noexcept override { return "Zunora.ZunoGoogleSignInError"; }
    long code() const noexcept override { return case_; }
    std::string_view errorDescription() const noexcept;
    const char* what() const noexcept override { return errorDescription().data(); }
    bool operator==(const ZunoGoogleSignInError& o) const { return case_ == o.case_; }

private:
    Case case_;
};

// Turns one interactive Google sign-in into the Google ID token, over the shared Google
// sign-in client. Keeps nothing between calls.
class GoogleSignInManager : public ObservableObject {
public:
    // Installs the configured provider (settings) on the shared client.
    GoogleSignInManager();

    // The client identifier of the app's settings; empty when none is set.
    static std::string clientID();

    // Fails with ZunoGoogleSignInError (notConfigured before anything is shown; cancelled when
    // the user declines) or with the client's own error, unchanged.
    Task<std::string> signIn();

private:
    // The browser window of the app's key window, or none.
    std::shared_ptr<ui::WebAuthenticationPresenter> rootViewController() const;
};

} // namespace zuno
