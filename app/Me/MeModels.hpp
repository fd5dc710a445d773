#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.hpp"

namespace zuno {

// The signed-in user's profile.
struct MeProfile {
    std::int64_t userID = 0;
    std::string nickname;
    std::string zunoID;  // the public handle, carried in the personal QR code
    std::string email;
    std::string avatarURL;
    std::string avatarSymbol = "heart.fill";
    std::string bio;
    bool identityInitialized = false;
    bool operator==(const MeProfile&) const = default;
};

// One friend (also an entry of the block list). The handle is never empty.
struct FriendProfile {
    std::int64_t id = 0;
    std::string nickname;
    std::string zunoID;
    std::string avatarURL;
    std::string remark;
    std::vector<std::string> tags;

    FriendProfile() = default;
    // An empty handle becomes "zuno_" and the id.
    FriendProfile(std::int64_t id, std::string nickname, std::string zunoID, std::string avatarURL, std::string remark,
                  std::vector<std::string> tags = {});
    bool operator==(const FriendProfile&) const = default;
};

// One incoming friend request; `source` 1 is by search, 2 by QR code; `status` 0 is pending.
struct FriendRelationshipRequest {
    std::int64_t id = 0;
    std::int64_t requesterID = 0;
    std::string nickname;
    std::string avatarURL;
    std::string hello;
    std::int32_t source = 0;
    Date createdAt;
    std::int32_t status = 0;
    bool operator==(const FriendRelationshipRequest&) const = default;
};

// The friend a delete, block or unblock confirmation is about; identified by the user id.
struct FriendDeleteConfirmation {
    std::int64_t friendID = 0;
    std::string nickname;
    std::int64_t id() const { return friendID; }
    bool operator==(const FriendDeleteConfirmation&) const = default;
};

// One device signed in to the account, as the devices page lists it.
struct TrustedDevice {
    std::string id;
    std::string name;
    std::string platform;
    std::string lastActive;
    std::string region;
    bool current = false;
    // What `lastActive` says when it says how long ago: the screen reads it again as time passes.
    std::optional<Date> lastActiveAt{};
    bool operator==(const TrustedDevice&) const = default;
};

// The user a scanned friend code points to, waiting for confirmation.
struct FriendRequestPreview {
    std::int64_t userID = 0;
    std::string nickname;
    std::string zunoID;
    bool operator==(const FriendRequestPreview&) const = default;
};

// Where the identity reset stands; `blocked` carries the code of the refused step.
struct IdentityResetState {
    enum class Case { idle, irreversibleNoticeShown, secondConfirmationRequired, completed, blocked };
    Case kind = Case::idle;
    std::string code;  // blocked only

    static IdentityResetState idle() { return {}; }
    static IdentityResetState irreversibleNoticeShown() { return {Case::irreversibleNoticeShown, {}}; }
    static IdentityResetState secondConfirmationRequired() { return {Case::secondConfirmationRequired, {}}; }
    static IdentityResetState completed() { return {Case::completed, {}}; }
    static IdentityResetState blocked(std::string code) { return {Case::blocked, std::move(code)}; }
    bool operator==(const IdentityResetState&) const = default;
};

// The places the Me tab navigates to.
enum class MeDestination {
    profile, friends, myQRCode, scanQRCode, tags, devices, privacy, notifications, encryption, accountSecurity,
    securityCenter, storage, favorites, files, blacklist, authorizedMiniApps, systemPermissions, appearance, settings,
    developerOptions, search,
};
inline constexpr std::array<MeDestination, 21> allMeDestinations = {
    MeDestination::profile,        MeDestination::friends,          MeDestination::myQRCode,
    MeDestination::scanQRCode,     MeDestination::tags,             MeDestination::devices,
    MeDestination::privacy,        MeDestination::notifications,    MeDestination::encryption,
    MeDestination::accountSecurity, MeDestination::securityCenter,  MeDestination::storage,
    MeDestination::favorites,      MeDestination::files,            MeDestination::blacklist,
    MeDestination::authorizedMiniApps, MeDestination::systemPermissions, MeDestination::appearance,
    MeDestination::settings,       MeDestination::developerOptions, MeDestination::search,
};
std::string_view rawValue(MeDestination destination);
// Exact, case-sensitive.
std::optional<MeDestination> meDestinationFromRawValue(std::string_view raw);

// The profile-changed notification and its user-info keys.
inline constexpr const char* zunoProfileDidChange = "Zunora.ProfileDidChange";
namespace ZunoProfileNotificationKey {
inline constexpr const char* userID = "userID";
inline constexpr const char* nickname = "nickname";
inline constexpr const char* avatarURL = "avatarURL";
} // namespace ZunoProfileNotificationKey

} // namespace zuno
