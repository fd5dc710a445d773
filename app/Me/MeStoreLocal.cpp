// The identity reset, the switches kept on this device, device sign-out and cache clearing.
#include <algorithm>
#include <exception>

#include "app/App/ZunoSession.hpp"
#include "app/Me/FriendQRCode.hpp"
#include "app/Me/MeStorage.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "platform/crypto/SecureRandom.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

void MeStore::showResetIrreversibleNotice() { resetState = IdentityResetState::irreversibleNoticeShown(); }

void MeStore::requestSecondResetConfirmation(const std::string& typedText) {
    if (resetState->kind != IdentityResetState::Case::irreversibleNoticeShown) {
        resetState = IdentityResetState::blocked("missing_irreversible_notice");
    } else if (typedText != resetConfirmationWord) {
        resetState = IdentityResetState::blocked("confirmation_text_mismatch");
    } else {
        resetState = IdentityResetState::secondConfirmationRequired();
    }
}

Task<void> MeStore::completeIdentityReset(bool confirmAgain, std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    if (resetState->kind != IdentityResetState::Case::secondConfirmationRequired || !confirmAgain) {
        resetState = IdentityResetState::blocked("missing_second_confirmation");
        co_return;
    }
    const std::int64_t userID = session->currentUserID.get() > 0 ? session->currentUserID.get() : profile->userID;
    if (userID <= 0 || !session->tokens.get()) {
        resetState = IdentityResetState::blocked("identity_reset_requires_login");
        co_return;
    }
    // A fresh identity replaces this device's; the old keys are kept until the server has
    // taken the new public key, so a refusal loses nothing.
    const Bytes seed = crypto::randomBytes(E2ECrypto::keySize);
    const auto pair = E2ECrypto::deriveIdentityKeyPair(seed);
    const Bytes check = E2ECrypto::seedCheck(seed);
    bool accepted = true;
    try {
        auto auth = session->auth();
        co_await auth->initializeIdentity(pair.pub, check);
    } catch (const std::exception& e) {
        logLine("[MeStore] identity reset refused: " + escapeForLog(e.what()));
        accepted = false;
    }
    if (!accepted) {
        resetState = IdentityResetState::blocked("identity_reset_failed");
        co_return;
    }
    IdentityKeychain::deletePrivateKey(userID);
    const bool stored = IdentityKeychain::savePrivateKey(pair.priv, userID) && IdentityKeychain::saveSeedCheck(check, userID);
    if (!stored) {
        resetState = IdentityResetState::blocked("identity_reset_failed");
        co_return;
    }
    profile.modify([](MeProfile& p) { p.identityInitialized = true; });
    resetState = IdentityResetState::completed();
}

void MeStore::toggleNotification(const std::string& key) {
    bool value = false;
    notificationSettings.modify([&](auto& m) {
        value = !(m.contains(key) && m.at(key));
        m[key] = value;
    });
    persistSwitch("notifications", key, value);
}

void MeStore::togglePrivacy(const std::string& key) {
    // The friend-request switches are the server's: they change through
    // updateFriendRequestSettings only, never as a local flip that reaches nobody.
    if (key == "allowFriendRequestByZunoID" || key == "allowFriendRequestByQR") return;
    bool value = false;
    privacySettings.modify([&](auto& m) {
        value = !(m.contains(key) && m.at(key));
        m[key] = value;
    });
    persistSwitch("privacy", key, value);
}

void MeStore::revokeMiniApp(const std::string& name) {
    authorizedMiniApps.modify([&](auto& list) { std::erase(list, name); });
}

Task<void> MeStore::removeTrustedDevice(std::string deviceID, std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    const auto number = parseDecimalInt64(deviceID);
    auto client = session->zuno.get();
    if (!number || !client) {
        lastError = std::string("device_revoke_client_unavailable");
        co_return;
    }
    bool revoked = true;
    try {
        co_await client->revokeDevice(*number);
    } catch (const std::exception&) {
        revoked = false;
    }
    if (!revoked) {
        lastError = std::string("device_revoke_failed");
        co_return;
    }
    devices.modify([&](auto& list) {
        std::erase_if(list, [&](const TrustedDevice& d) { return d.id == deviceID && !d.current; });
    });
    lastError = std::nullopt;
}

void MeStore::clearStorage() {
    // Only the app's own cache and temporary places; the documents (data root) stay.
    const auto dirs = me_storage::appDirectories();
    me_storage::clearDirectoryContents(dirs.caches);
    me_storage::clearDirectoryContents(dirs.temporary);
    loadStorageStats();
}

} // namespace zuno
