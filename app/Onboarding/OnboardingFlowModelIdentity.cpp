#include <chrono>
#include <exception>

#include "app/App/ZunoSession.hpp"
#include "app/Onboarding/OnboardingFlowModel.hpp"
#include "app/Onboarding/OnboardingFlowModelBusy.hpp"
#include "app/Onboarding/OnboardingRules.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "platform/foundation/UserDefaults.hpp"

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

    Bytes seed;
    IdentityKeyPair pair;
    bool derived = true;
    try {
        seed = co_await E2ECrypto::deriveSeed(passphrase.get(), userID);
        pair = E2ECrypto::deriveIdentityKeyPair(seed);
    } catch (...) {
        derived = false;
    }
    if (!derived) {
        fail("identity_init_failed");
        co_return;
    }
    const auto seedCheck = E2ECrypto::seedCheck(seed);

    // Nothing is stored on the device before the server has accepted the identity.
    bool registered = true;
    try {
        auto auth = session->auth();
        co_await auth->initializeIdentity(pair.pub, seedCheck);
    } catch (...) {
        registered = false;
    }
    if (!registered) {
        fail("identity_init_failed");
        co_return;
    }
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    session->identityInitializedAt = static_cast<std::int64_t>(now);
    session->serverSeedCheck = seedCheck;
    UserDefaults::standard().set(ZunoSession::identityInitKey, static_cast<std::int64_t>(now));

    if (!IdentityKeychain::savePrivateKey(pair.priv, userID)) {
        fail("keychain_save_failed");
        co_return;
    }
    IdentityKeychain::saveSeedCheck(seedCheck, userID);
    passphraseConfirmed = true;
    localSeedInitialized = true;
    step = Step::complete;
}

} // namespace zuno
