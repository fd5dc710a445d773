#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/Network/Api/SocialRecords.hpp"
#include "platform/foundation/Bytes.hpp"

// Payloads of the "friend", "user", "group", "device" and "tag" calls. Reply decoders pass
// reader errors on as BinlogError.
namespace zuno::api {

// friend
Bytes encodeFriendRequestReq(std::int64_t targetUserID, std::string_view hello, std::int32_t source);
Bytes encodeSetRemarkReq(std::int64_t userID, std::string_view remark);
std::vector<FriendSummary> decodeFriendSummaries(ByteView data);
std::vector<FriendRequestSummary> decodeFriendRequests(ByteView data);
FriendRequestResult decodeFriendRequestResult(ByteView data);

// user
Bytes encodeSearchUsersReq(std::string_view query, std::int32_t mode);
std::vector<UserSearchResult> decodeUserList(ByteView data);
// The first user of a user list; ZunoError.server(404, "user_not_found") when it lists none.
UserSearchResult decodeUserProfile(ByteView data);
Bytes encodeUpdateMomentCoverReq(std::int64_t mediaFileID, std::string_view url);
MomentCoverResult decodeMomentCover(ByteView data);
Bytes encodeFriendSettings(const FriendSettings& settings);
FriendSettings decodeFriendSettings(ByteView data);
Bytes encodeUpdateMeReq(std::string_view nickname, std::string_view avatarURL, std::string_view bio);

// group
Bytes encodeCreateGroupReq(std::string_view name, const std::vector<std::int64_t>& memberUserIDs);
Bytes encodeAddGroupMemberReq(std::int64_t groupID, std::int64_t userID);
std::vector<GroupMemberSummary> decodeGroupMembers(ByteView data);

// device
Bytes encodeRegisterDeviceReq(std::string_view pushToken, std::int32_t platform);
std::vector<DeviceSummary> decodeDeviceList(ByteView data);

// tag: "create" and "rename" share one layout, the id of a tag not yet created being 0.
Bytes encodeTagReq(std::int64_t tagID, std::string_view name, std::int32_t sortOrder);
Bytes encodeTagFriendReq(std::int64_t tagID, std::int64_t friendID);
std::vector<TagSummary> decodeTagListResp(ByteView data);

// A reply that is one Int64 varint (group and tag creation, among others).
std::int64_t decodeSingleInt64(ByteView data);

} // namespace zuno::api
