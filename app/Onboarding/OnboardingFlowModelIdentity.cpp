#include <optional>

#include "app/App/ZunoSession.hpp"
#include "app/Onboarding/IdentityRegistration.hpp"
#include "app/Onboarding/OnboardingFlowModel.hpp"
#include "app/Onboarding/OnboardingFlowModelBusy.hpp"
#include "app/Onboarding/OnboardingRules.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

Task<void> OnboardingFlowModel::confirmPassphraseNext(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    if (!onboarding::sameText(confirmPassphrase.get(), passphrase.get())) {
        passphrase = "";
        confirmPassphrase = "";
        passphraseConfirmed = false;
        step = Step::createPassphrase;
        fail("passphrase_mismatch");
        co_return;
    }
    if (session->currentUserID.get() <= 0) {
        fail("session_missing");
        co_return;
    }
    // An account's identity is never replaced: the session check sends it to unlock.
    if (stepAfterSignIn(*session) == Step::complete) {
        clearErrors();
        step = Step::complete;
        co_return;
    }
    BusySection busy(*this);
    const auto userID = session->currentUserID.get();

    // Nothing is stored on the device before the server has the identity.
    std::optional<IdentityRegistration> registration;
    try {
        const auto seed = co_await E2ECrypto::deriveSeed(passphrase.get(), userID);
        registration = co_await registerIdentity(*session, userID, seed);
    } catch (...) {
    }
    if (!registration) {
        fail("identity_init_failed");
        co_return;
    }
    if (*registration == IdentityRegistration::keyNotStored) {
        fail("keychain_save_failed");
        co_return;
    }
    if (*registration == IdentityRegistration::kept) {
        passphraseConfirmed = true;
        localSeedInitialized = true;
    }
    co_await saveNickname(*session);
    // Another identity of the account is unlocked: the session check after the hand-over routes there.
    step = Step::complete;
}

Task<void> OnboardingFlowModel::saveNickname(ZunoSession& session) {
    auto self = shared_from_this();
    const std::string name(unicode::trimmed(nickname.get()));
    if (name.empty()) co_return;
    // The name people see in requests and chat titles is the server's; a failed save leaves the
    // account nameless until the profile is edited, and does not hold sign-up up.
    try {
        if (auto auth = session.auth()) {
            co_await auth->updateMe(name, "", "");
            co_return;
        }
    } catch (const std::exception&) {
    }
    try {
        if (auto client = session.zuno.get()) co_await client->updateMe(name, "", "");
    } catch (const std::exception&) {
    }
}

} // namespace zuno
