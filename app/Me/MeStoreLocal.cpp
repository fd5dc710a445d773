// The identity reset, the switches kept on this device, device sign-out and cache clearing.
#include <algorithm>
#include <exception>

#include "app/App/ZunoSession.hpp"
#include "app/Me/FriendQRCode.hpp"
#include "app/Me/MeStorage.hpp"
#include "app/Me/MeStore.hpp"
#include "platform/async/Background.hpp"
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

void MeStore::completeIdentityReset(bool confirmAgain) {
    if (resetState->kind != IdentityResetState::Case::secondConfirmationRequired || !confirmAgain) {
        resetState = IdentityResetState::blocked("missing_second_confirmation");
        return;
    }
    // No server call can replace an account's identity, and this device's keys must not be
    // replaced on their own: the last step says so and changes nothing.
    resetState = IdentityResetState::blocked(std::string(identityResetUnavailable));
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

Task<void> MeStore::clearStorage() {
    auto self = shared_from_this();
    // Only the app's own cache and temporary places; the documents (data root) stay.
    auto clear = [dirs = me_storage::appDirectories()] {
        me_storage::clearDirectoryContents(dirs.caches);
        me_storage::clearDirectoryContents(dirs.temporary);
    };
    co_await runInBackground(std::move(clear));
    co_await loadStorageStats();
}

} // namespace zuno
