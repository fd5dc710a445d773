#include <optional>

#include "app/App/ZunoSession.hpp"
#include "app/Onboarding/IdentityRegistration.hpp"
#include "app/Onboarding/OnboardingFlowModel.hpp"
#include "app/Onboarding/OnboardingFlowModelBusy.hpp"
#include "app/Onboarding/OnboardingRules.hpp"
#include "core/Crypto/E2ECrypto.hpp"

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
    // Another identity of the account is unlocked: the session check after the hand-over routes there.
    step = Step::complete;
}

} // namespace zuno
