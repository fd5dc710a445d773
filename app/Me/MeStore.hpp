#pragma once
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Me/MeModels.hpp"
#include "app/Me/MeStorage.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Published.hpp"

namespace zuno {

class ZunoSession;
struct AccountInfo;
struct FriendSummary;
struct DeviceSummary;
struct FriendRequestSummary;

// Durations and places of the Me store; tests shorten or move them.
struct MeStoreOptions {
    std::chrono::milliseconds avatarUploadTimeout{20'000};
    // Measures what the app occupies (blocking); empty: the app's own directories.
    std::function<me_storage::Figures()> measureStorage;
};

// What the signed-in user sees about themself and their circle: profile, friends, devices,
// requests, blocks, friend settings, local switches, storage figures and the identity reset.
// Main executor only. Operations never throw: failures land in `lastError` as a stable code or
// a server-supplied text. Each operation reads the session at the moment it runs.
class MeStore : public ObservableObject, public std::enable_shared_from_this<MeStore> {
public:
    static MeProfile placeholderProfile() { return MeProfile{0, "我", "", "", "", "heart.fill", "", false}; }
    static constexpr const char* resetWarningText = "重置加密身份不可逆，旧设备和历史密钥不会被自动恢复。";
    static constexpr const char* resetConfirmationWord = "RESET";
    static constexpr const char* identityResetUnavailable = "identity_reset_unavailable";
    static constexpr const char* identityResetUnavailableText = "当前版本无法重置加密身份，身份未更改";
    static constexpr std::size_t nicknameLimit = 32;
    static constexpr std::size_t bioLimit = 140;

    explicit MeStore(MeProfile profile = placeholderProfile(), std::optional<std::vector<FriendProfile>> friends = std::nullopt,
                     std::optional<std::vector<TrustedDevice>> devices = std::nullopt, MeStoreOptions options = {});

    Published<MeProfile> profile{this};
    Published<std::vector<FriendProfile>> friends{this};
    Published<std::vector<TrustedDevice>> devices{this};
    Published<std::map<std::string, bool>> privacySettings{this};
    Published<std::map<std::string, bool>> notificationSettings{this};
    Published<std::vector<FriendProfile>> blockedFriends{this};
    Published<std::vector<FriendRelationshipRequest>> friendRequests{this};
    Published<int> pendingFriendRequestCount{this, 0};
    Published<std::vector<std::string>> authorizedMiniApps{this};
    Published<std::string> storageState{this, "统计中"};
    Published<std::optional<FriendRequestPreview>> pendingFriendPreview{this};
    Published<IdentityResetState> resetState{this};
    Published<std::optional<std::string>> lastError{this};
    Published<std::optional<std::string>> friendActionMessage{this};
    Published<std::vector<std::string>> dataWarnings{this};
    Published<std::optional<std::string>> avatarUploadState{this};

    std::set<MeDestination> reachableDestinations() const;

    // Account, devices, friends, storage figures and the local-cache comparison, one after another.
    Task<void> loadCurrentAccount(std::shared_ptr<ZunoSession> session);
    Task<void> loadDevices(std::shared_ptr<ZunoSession> session);
    Task<void> loadFriends(std::shared_ptr<ZunoSession> session);
    // Measures on the background pool; `storageState` keeps its text until the figures are in.
    Task<void> loadStorageStats();
    void compareLocalContactCache(const ZunoSession& session);
    void apply(const AccountInfo& account, std::int64_t userID);
    // The signed-in account as the server has it; none when the call or its decoding failed.
    static Task<std::optional<AccountInfo>> fetchAccountInfo(std::shared_ptr<ZunoSession> session);

    // Identity reset: notice, typed confirmation, second confirmation. The identity cannot be
    // replaced, so the last step ends blocked with `identityResetUnavailable` and changes nothing.
    void showResetIrreversibleNotice();
    void requestSecondResetConfirmation(const std::string& typedText);
    void completeIdentityReset(bool confirmAgain);

    // Profile and avatar.
    Task<void> updateProfile(std::shared_ptr<ZunoSession> session, std::string nickname, std::string bio,
                             bool forceFailure = false);
    Task<void> updateAvatar(std::shared_ptr<ZunoSession> session, Bytes imageData);
    void recordProfileError(std::string code) { lastError = std::move(code); }

    // Friend requests, blocks, friend settings, removal.
    Task<void> refreshFriendRequests(std::shared_ptr<ZunoSession> session);
    Task<void> acceptFriendRequest(std::int64_t requestID, std::shared_ptr<ZunoSession> session);
    Task<void> rejectFriendRequest(std::int64_t requestID, std::shared_ptr<ZunoSession> session);
    Task<void> loadBlockedFriends(std::shared_ptr<ZunoSession> session);
    Task<void> unblockFriend(std::int64_t userID, std::shared_ptr<ZunoSession> session);
    void removeBlockedFriend(std::int64_t userID);
    Task<void> loadFriendSettings(std::shared_ptr<ZunoSession> session);
    Task<void> updateFriendRequestSettings(std::shared_ptr<ZunoSession> session, bool allowZunoID, bool allowQR);
    Task<void> deleteFriend(std::int64_t userID, std::shared_ptr<ZunoSession> session);
    Task<void> blockFriend(std::int64_t userID, std::shared_ptr<ZunoSession> session);
    void applyFriendRequestsForTesting(const std::vector<FriendRequestPreview>& previews);

    // Friend code and add-friend.
    std::string myQRCodePayload() const;
    Task<std::optional<FriendRequestPreview>> previewFriendQRCode(std::string scanned, std::shared_ptr<ZunoSession> session);
    std::optional<FriendRequestPreview> previewFriendQRCodeForValidation(const std::string& scanned);
    Task<void> confirmAddFriend(std::shared_ptr<ZunoSession> session);
    static std::string friendRequestMessage(const std::string& kind);

    // Local switches, devices and storage. The switches are kept on this device for each user.
    void toggleNotification(const std::string& key);
    void togglePrivacy(const std::string& key);
    void revokeMiniApp(const std::string& name);
    Task<void> removeTrustedDevice(std::string deviceID, std::shared_ptr<ZunoSession> session);
    Task<void> clearStorage();

    // Shared rules.
    static std::string friendErrorMessage(std::exception_ptr error, const std::string& fallback);
    static std::string profileErrorMessage(const class ZunoError& error, const std::string& fallback);
    static std::string absoluteMediaURL(const std::string& text, const std::string& baseURL);
    static FriendProfile friendProfile(const FriendSummary& summary, const std::string& baseURL);
    static TrustedDevice serverDevice(const DeviceSummary& summary);
    static TrustedDevice currentDevice();
    static std::string platformName(std::int32_t code);
    static std::string relativeDeviceTime(const std::optional<Date>& time, Date now = Date::now());
    static FriendRelationshipRequest friendRequest(const FriendRequestSummary& summary);
    // The API root: the account endpoint without its last two path components.
    static std::string apiRoot(const std::string& authBaseURL);

private:
    Task<void> saveProfile(std::shared_ptr<ZunoSession> session, std::string nickname, std::string avatarURL, std::string bio);
    Task<void> reloadProfileAfterUpdate(std::shared_ptr<ZunoSession> session);
    void postProfileDidChange();
    Task<std::string> uploadAvatarJPEG(Bytes jpeg, std::shared_ptr<ZunoSession> session);
    void persistSwitch(const std::string& group, const std::string& key, bool value);
    // Takes the switches this device keeps for the user (the defaults for no user).
    void adoptSwitchesOf(std::int64_t userID);

    MeStoreOptions options_;
    std::int64_t switchesUserID_ = 0;
};

} // namespace zuno
