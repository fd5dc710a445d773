/*
 * Runs one unlock attempt as a coroutine: session and input checks, seed derivation, comparison
 * with the expected seed check, key pair derivation, then storage on the device. Each failing step
 * publishes an error code and ends the attempt, so later steps can rely on the earlier ones.
 * Success is published last, once the private key is stored.
 */
#include "app/Onboarding/UnlockIdentityModel.hpp"

#include "app/App/ZunoSession.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "core/Crypto/E2ECrypto.hpp"

namespace zuno {

namespace {

// Falls back to false when the attempt leaves, on every path.
class UnlockingFlag {
public:
    explicit UnlockingFlag(Published<bool>& flag) : flag_(flag) { flag_ = true; }
    ~UnlockingFlag() { flag_ = false; }
    UnlockingFlag(const UnlockingFlag&) = delete;
    UnlockingFlag& operator=(const UnlockingFlag&) = delete;

private:
    Published<bool>& flag_;
};

} // namespace

Task<void> UnlockIdentityModel::unlock(std::shared_ptr<ZunoSession> session) {
    // Holds the model alive across the suspension below, even if the screen that owns it goes
    // away.
    auto self = shared_from_this();
    const auto userID = session->currentUserID.get();
    if (userID <= 0) {
        errorMessage = std::string("unlock_session_missing");
        co_return;
    }
    if (passphrase.get().empty()) {
        errorMessage = std::string("passphrase_empty");
        co_return;
    }
    // Set after the two input checks, so those failures never show the busy state.
    UnlockingFlag unlocking(isUnlocking);
    errorMessage = std::nullopt;

    Bytes seed;
    bool derived = true;
    try {
        seed = co_await E2ECrypto::deriveSeed(passphrase.get(), userID);
    } catch (...) {
        derived = false;
    }
    if (!derived) {
        errorMessage = std::string("unlock_failed");
        co_return;
    }
    const auto computed = E2ECrypto::seedCheck(seed);

    // The device's copy decides when it has one, else the server's.
    Bytes expected;
    // An empty stored check counts as none, and the server's is used instead.
    if (auto stored = IdentityKeychain::loadSeedCheck(userID); stored && !stored->empty()) expected = *stored;
    else expected = session->serverSeedCheck.get();
    if (expected.empty()) {
        errorMessage = std::string("seed_check_unavailable");
        co_return;
    }
    // Only this failure clears the typed passphrase; the others leave it for another try.
    if (computed != expected) {
        errorMessage = std::string("wrong_passphrase");
        passphrase = "";
        co_return;
    }

    IdentityKeyPair pair;
    try {
        pair = E2ECrypto::deriveIdentityKeyPair(seed);
    } catch (...) {
        errorMessage = std::string("unlock_failed");
        co_return;
    }
    // Without the key on the device the unlock has not happened, whatever the passphrase.
    if (!IdentityKeychain::savePrivateKey(pair.priv, userID)) {
        errorMessage = std::string("keychain_save_failed");
        co_return;
    }
    // Saved after the key, so a failed key save leaves the device's check as it was.
    IdentityKeychain::saveSeedCheck(computed, userID);
    unlockSucceeded = true;
}

} // namespace zuno
