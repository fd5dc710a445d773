/*
 * Runs a Google sign-in over the shared OIDC client and returns the ID token. The constructor
 * installs the provider settings on that client, and signIn later reads them back from there, so a
 * manager has to be constructed before the settings take effect. Cancellation and an unavailable
 * browser window become this class's own errors.
 */
#include "app/Onboarding/GoogleSignInManager.hpp"

#include "app/Onboarding/IdentityProviderSettings.hpp"
#include "app/Onboarding/OidcSignInClient.hpp"
#include "app/Onboarding/OidcSignInError.hpp"

namespace zuno {

// The texts must stay null-terminated literals, because what() returns their data() directly.
std::string_view ZunoGoogleSignInError::errorDescription() const noexcept {
    switch (case_) {
    case noRootViewController: return "无法获取当前视图控制器。";
    case missingToken: return "Google 登录未返回有效凭证，请重试。";
    case cancelled: return "Google 登录已取消。";
    case notConfigured: return "Google 登录暂未配置。";
    }
    return "";
}

GoogleSignInManager::GoogleSignInManager() {
    OidcSignInClient::sharedGoogle().configuration = IdentityProviderSettings::google();
}

// Reads the settings afresh, so it can differ from the client id installed on the shared client.
std::string GoogleSignInManager::clientID() { return IdentityProviderSettings::google().clientID; }

std::shared_ptr<ui::WebAuthenticationPresenter> GoogleSignInManager::rootViewController() const {
    return ui::webAuthenticationPresenter();
}

Task<std::string> GoogleSignInManager::signIn() {
    auto& client = OidcSignInClient::sharedGoogle();
    // What is installed counts, not what the settings say now.
    const auto installed = client.configuration.value_or(OidcProviderConfiguration{});
    // With nothing installed, the empty configuration from value_or fails this test too and ends
    // as notConfigured.
    if (!IdentityProviderSettings::isComplete(installed))
        throw ZunoGoogleSignInError(ZunoGoogleSignInError::notConfigured);
    auto presenter = rootViewController();
    if (!presenter) throw ZunoGoogleSignInError(ZunoGoogleSignInError::noRootViewController);

    std::optional<std::string> idToken;
    try {
        idToken = co_await client.signIn(*presenter);
    } catch (const OidcSignInError& e) {
        // Other client errors go on unchanged through the bare throw.
        if (e.code() == OidcSignInError::cancelled) throw ZunoGoogleSignInError(ZunoGoogleSignInError::cancelled);
        throw;
    } catch (const ui::WebAuthenticationUnavailable&) {
        throw ZunoGoogleSignInError(ZunoGoogleSignInError::noRootViewController);
    }
    if (!idToken) throw ZunoGoogleSignInError(ZunoGoogleSignInError::missingToken);
    co_return *idToken;
}

} // namespace zuno
