#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Date.hpp"

namespace zuno {

// One friend, or one blocked user.
struct FriendSummary {
    std::int64_t userID = 0;
    std::string nickname;
    std::string avatarURL;
    std::int32_t onlineStatus = 0;
    std::int64_t friendshipID = 0;
    std::string remark;
    std::int32_t status = 0;
    Date acceptedAt;
    bool operator==(const FriendSummary&) const = default;
};

// The server's answer to a friend request; `kind` is one of "created", "already_pending",
// "already_friend", "reverse_pending", "blocked" (passed on unchanged).
struct FriendRequestResult {
    std::int64_t requestID = 0;
    std::string kind;
    bool operator==(const FriendRequestResult&) const = default;
};

// One incoming friend request.
struct FriendRequestSummary {
    std::int64_t requestID = 0;
    std::int64_t requesterID = 0;
    std::string nickname;
    std::string avatarURL;
    std::string hello;
    std::int32_t source = 0;
    Date createdAt;
    std::int32_t status = 0;
    std::int64_t id() const { return requestID; }
    bool operator==(const FriendRequestSummary&) const = default;
};

// One user found by a search, or one user's profile.
struct UserSearchResult {
    std::int64_t userID = 0;
    std::string username;
    std::string nickname;
    std::string avatarURL;
    std::int32_t mutualFriendCount = 0;
    bool isFriend = false;
    bool operator==(const UserSearchResult&) const = default;
};

struct MomentCoverResult {
    std::int64_t userID = 0;
    std::int64_t mediaFileID = 0;
    std::string url;
    bool operator==(const MomentCoverResult&) const = default;
};

// Who may send the signed-in user friend requests.
struct FriendSettings {
    bool allowFriendRequestByZunoID = false;
    bool allowFriendRequestByQR = false;
    bool operator==(const FriendSettings&) const = default;
};

// One member of a group as the server lists it; the server knows the owner, nothing else of roles.
struct GroupMemberSummary {
    std::int64_t userID = 0;
    std::string nickname;
    std::string avatarURL;
    bool isOwner = false;
    bool operator==(const GroupMemberSummary&) const = default;
};

// One device signed in to the account.
struct DeviceSummary {
    std::int64_t deviceID = 0;
    std::int32_t platform = 0;
    std::string appVersion;
    std::string deviceName;
    std::optional<Date> lastSeenAt;
    std::optional<Date> lastLoginAt;
    bool isCurrent = false;
    bool operator==(const DeviceSummary&) const = default;
};

// One friend tag.
struct TagSummary {
    std::int64_t tagID = 0;
    std::string name;
    std::int32_t sortOrder = 0;
    bool operator==(const TagSummary&) const = default;
};

// One video of the short-video feed; `id` is derived from the address and its position.
struct VideoFeedItem {
    std::int64_t id = 0;
    std::string playlistURL;
    bool operator==(const VideoFeedItem&) const = default;
};

// A page of the video feed and the cursor of the next one.
using VideoFeedPage = std::pair<std::vector<VideoFeedItem>, std::int64_t>;

} // namespace zuno
