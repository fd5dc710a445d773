/*
 * Runs one Apple sign-in through the OIDC client and returns the identity token. Settings and
 * presenter are checked before the client starts, and the token is checked before it is handed on.
 */
#include "app/Onboarding/AppleSignInManager.hpp"

#include "app/Onboarding/IdentityProviderSettings.hpp"
#include "app/Onboarding/OidcSignInError.hpp"
#include "platform/foundation/Utf8.hpp"
#include "platform/ui/WebAuthentication.hpp"

namespace zuno {

// what() passes on this view's data() as a C string, so every text returned here must be
// null-terminated and outlive the error, as string literals do.
std::string_view ZunoAppleSignInError::errorDescription() const noexcept {
    switch (case_) {
    case cancelled: return "Apple 登录已取消。";
    case missingToken: return "Apple 登录未返回有效凭证，请重试。";
    case notConfigured: return "Apple 登录暂未配置。";
    case noPresentationAnchor: return "无法获取当前窗口。";
    }
    return "";
}

AppleSignInManager::AppleSignInManager() = default;

Task<std::string> AppleSignInManager::signIn() {
    // Each request is built afresh from the settings.
    client_.configuration = IdentityProviderSettings::apple();
    if (!IdentityProviderSettings::isComplete(*client_.configuration))
        throw ZunoAppleSignInError(ZunoAppleSignInError::notConfigured);
    auto presenter = ui::webAuthenticationPresenter();
    if (!presenter) throw ZunoAppleSignInError(ZunoAppleSignInError::noPresentationAnchor);

    std::optional<std::string> idToken;
    try {
        idToken = co_await client_.signIn(*presenter);
    } catch (const OidcSignInError& e) {
        // Only a cancellation is translated; the bare throw below passes other client errors on
        // with their type and code unchanged.
        if (e.code() == OidcSignInError::cancelled) throw ZunoAppleSignInError(ZunoAppleSignInError::cancelled);
        throw;
    } catch (const ui::WebAuthenticationUnavailable&) {
        throw ZunoAppleSignInError(ZunoAppleSignInError::noPresentationAnchor);
    }
    // An absent, empty or non-UTF-8 token counts as missing.
    if (!idToken || idToken->empty() || !isValidUtf8(*idToken))
        throw ZunoAppleSignInError(ZunoAppleSignInError::missingToken);
    co_return *idToken;
}

} // namespace zuno
