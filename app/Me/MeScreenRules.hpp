#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/Me/MeModels.hpp"

namespace zuno::me {

// The Me tab root's live summaries.
// "已加载" once the device list holds a device; none before.
std::optional<std::string> accountSecurityBadge(const std::vector<TrustedDevice>& devices);
// "<n> 新" while requests wait; none otherwise.
std::optional<std::string> friendBadge(int pendingRequests);
// The name of the first device marked current; "本机" when none is.
std::string currentDeviceName(const std::vector<TrustedDevice>& devices);
std::string devicesSubtitle(std::size_t deviceCount);
std::string identitySubtitle(bool identityInitialized);
std::string friendsSubtitle(std::size_t friendCount);

// The profile editor.
// Enabled while the trimmed nickname has 1 to 32 characters and the bio as typed at most 140.
bool canSaveProfile(const std::string& nickname, const std::string& bio);
std::string saveButtonTitle(bool isSaving, bool saveSucceeded);
// "<n>/140", counted as typed; over the limit it shows in the warning colour.
std::string bioCounterText(const std::string& bio);
bool bioIsOverLimit(const std::string& bio);
// The saved nickname, or "我" when it is empty.
std::string displayNickname(const MeProfile& profile);

// An avatar address as written, trimmed; none when empty, not an address, or not http(s).
std::optional<std::string> avatarAddress(const std::string& text);
// The letter tile's text: the first user-perceived character of the name, unchanged.
std::string letterTileText(const std::string& name);

// The friend list: friends whose nickname contains the query ignoring case (none trimmed),
// in the store's order; every friend for an empty query.
std::vector<FriendProfile> filteredFriends(const std::vector<FriendProfile>& friends, const std::string& query);
// The nickname, or "用户 <id>" when it is empty.
std::string friendDisplayName(const FriendProfile& friendProfile);

// The requests screen.
std::string requestSourceText(std::int32_t source);
std::vector<FriendRelationshipRequest> pendingRequests(const std::vector<FriendRelationshipRequest>& requests);
// The requests already answered (any status but 0), in the store's order, and how each ended as
// the server's status says: 1 accepted, 2 rejected, anything else only handled.
std::vector<FriendRelationshipRequest> handledRequests(const std::vector<FriendRelationshipRequest>& requests);
std::string requestOutcomeText(std::int32_t status);

// The tags the friends carry, each once, in plain string order, with the number of friends
// that carry it.
std::vector<std::pair<std::string, int>> tagCounts(const std::vector<FriendProfile>& friends);

// The notification switches' titles; another key is its own title.
std::string notificationTitle(const std::string& key);

// The identity page's state line: the case's name; blocked with its code in quotes.
std::string resetStateText(const IdentityResetState& state);

} // namespace zuno::me
