/*
 * Runs the account operations against the server and turns a successful sign-in into a wired
 * session. A sign-in result goes to completeLogin() or completeSocialLogin(), which record the
 * identity facts, save the tokens and only then wire; any other result changes nothing. The
 * remaining operations mostly forward to the account client. Each server call goes through a local
 * copy of auth_, because a logout during the wait replaces the member and the copy keeps the
 * client in use alive.
 */
#include "app/App/ZunoSession.hpp"

#include "app/Security/IdentityKeychain.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace zuno {

// An identity time above 0 means the account has an identity. With 0 or less the stored time is
// removed, so none from an earlier sign-in lingers, while the published values are set either way.
void ZunoSession::applyLoginIdentity(std::int64_t userID, std::int64_t identityAt, const Bytes& seedCheck) {
    currentUserID = userID;
    identityInitializedAt = identityAt;
    serverSeedCheck = seedCheck;
    if (identityAt > 0) {
        UserDefaults::standard().set(identityInitKey, identityAt);
        // An empty seed check is not written, so it cannot replace one already in the keychain.
        if (!seedCheck.empty()) IdentityKeychain::saveSeedCheck(seedCheck, userID);
    } else {
        UserDefaults::standard().remove(identityInitKey);
    }
}

Task<void> ZunoSession::completeLogin(LoginResult result, LoginForm form) {
    const auto* success = result.as<LoginResult::Success>();
    if (!success) co_return;
    applyLoginIdentity(success->userID, success->identityInitializedAt, success->seedCheck);
    // Form a publishes the tokens before wiring starts; form b leaves them unset here and goes
    // straight on to wire().
    if (form == LoginForm::a) tokens = success->tokens;
    // Saved before wiring, so the tokens are already stored if wire() throws.
    persistence_.save(success->tokens);
    co_await wire(success->tokens);
}

Task<void> ZunoSession::requestEmailOTP(std::string email) {
    auto client = auth_;
    co_await client->requestEmailOTP(std::move(email));
}

Task<void> ZunoSession::login(std::string verifiedEmailOTP, std::string code, DeviceContext device) {
    auto client = auth_;
    auto result = co_await client->verifyEmailOTPResult(std::move(verifiedEmailOTP), std::move(code), device);
    co_await completeLogin(std::move(result), LoginForm::a);
}

Task<void> ZunoSession::registerWithEmail(std::string email, std::string password) {
    auto client = auth_;
    auto result = co_await client->registerEmailResult(std::move(email), std::move(password));
    co_await completeLogin(std::move(result), LoginForm::a);
}

Task<void> ZunoSession::registerWithUsername(std::string username, std::string password) {
    auto client = auth_;
    auto result = co_await client->registerUsername(std::move(username), std::move(password));
    co_await completeLogin(std::move(result), LoginForm::b);
}

Task<LoginResult> ZunoSession::loginWithPassword(std::string email, std::string password) {
    auto client = auth_;
    auto result = co_await client->loginWithPassword(std::move(email), std::move(password));
    // Passed as a copy, not moved, because the caller still gets the result, including a conflict
    // it has to answer.
    co_await completeLogin(result, LoginForm::b);
    co_return result;
}

// The result comes by reference and s points into it across the wait for wire(), so the caller
// must keep it alive until this finishes. Both callers hold it in a local.
Task<void> ZunoSession::completeSocialLogin(const LoginResult& result) {
    const auto* s = result.as<LoginResult::Success>();
    if (!s) co_return; // a conflict goes back to the caller, who offers the merge
    tokens = s->tokens;
    currentUserID = s->userID;
    identityInitializedAt = s->identityInitializedAt;
    serverSeedCheck = s->seedCheck;
    UserDefaults::standard().set(identityInitKey, s->identityInitializedAt);
    if (!s->seedCheck.empty()) IdentityKeychain::saveSeedCheck(s->seedCheck, s->userID);
    persistence_.save(s->tokens);
    co_await wire(s->tokens);
}

// Shared path of the provider sign-ins, which differ only in the client method passed in. The
// device context is a named local because that method takes it by reference and it must last
// through the wait.
Task<LoginResult> ZunoSession::socialLogin(Task<LoginResult> (AuthClient::*login)(std::string, const DeviceContext&),
                                           std::string idToken) {
    auto client = auth_;
    auto device = currentDeviceContext();
    auto result = co_await ((*client).*login)(std::move(idToken), device);
    co_await completeSocialLogin(result);
    co_return result;
}

Task<LoginResult> ZunoSession::loginWithApple(std::string idToken) {
    // Not a coroutine itself: it hands back the task of socialLogin(), which owns the moved token.
    return socialLogin(&AuthClient::loginWithApple, std::move(idToken));
}

Task<LoginResult> ZunoSession::loginWithGoogle(std::string idToken) {
    return socialLogin(&AuthClient::loginWithGoogle, std::move(idToken));
}

// The merge answers as a sign-in does: the account's identity comes with it, so a merged account
// that has one is unlocked on this device, never given a second.
Task<void> ZunoSession::mergeAccount(std::string mergeToken) {
    auto client = auth_;
    auto merged = co_await client->mergeAccount(std::move(mergeToken));
    co_await completeSocialLogin(merged);
}

void ZunoSession::recordIdentity(std::int64_t initializedAt, const Bytes& seedCheck) {
    // Goes by the current user id, so it belongs after a sign-in. Tokens and wiring are untouched,
    // and a time of 0 clears the stored one as it does at login.
    applyLoginIdentity(currentUserID.get(), initializedAt, seedCheck);
}

Task<void> ZunoSession::setUsername(std::string username) {
    auto client = auth_;
    co_await client->setUsername(std::move(username));
}

Task<void> ZunoSession::setPassword(std::string password) {
    auto client = auth_;
    co_await client->setPassword(std::move(password));
}

Task<void> ZunoSession::changePassword(std::string oldPassword, std::string newPassword) {
    auto client = auth_;
    // The answer carries new tokens, which replace both the published and the saved ones. If the
    // call throws, neither is touched.
    auto fresh = co_await client->changePassword(std::move(oldPassword), std::move(newPassword));
    tokens = fresh;
    persistence_.save(fresh);
}

Task<void> ZunoSession::resetPassword(std::string email, std::string otpCode, std::string newPassword) {
    auto client = auth_;
    co_await client->resetPassword(std::move(email), std::move(otpCode), std::move(newPassword));
}

Task<void> ZunoSession::requestVerifyEmailOTP(std::string email) {
    auto client = auth_;
    co_await client->requestVerifyEmailOTP(std::move(email));
}

Task<void> ZunoSession::verifyEmail(std::string otpCode) {
    auto client = auth_;
    co_await client->verifyEmail(std::move(otpCode));
}

Task<void> ZunoSession::logoutRemote() {
    // The copy has to be taken first, since logout() replaces auth_. The local sign-out comes
    // before the server call, so this device is signed out even when that call fails.
    auto client = auth_;
    logout();
    // The kept client still carries the old bearer, so the server knows which session ends.
    co_await client->logout();
}

} // namespace zuno
