// User search, profiles, moment covers, friend settings, devices and the profile update.
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Network/Api/SocialCodec.hpp"
#include "core/Network/Api/TypedCall.hpp"
#include "core/Network/ZunoClient.hpp"

namespace zuno {

// The mode is passed on as a plain number; nothing here limits its values.
Task<std::vector<UserSearchResult>> ZunoClient::searchUsers(std::string query, std::int32_t mode) {
    auto response = co_await api::typedCall(*this, "user", "search", api::encodeSearchUsersReq(query, mode), "user.search");
    co_return api::decodeUserList(response.data);
}

// Gives the same record type as a search hit, but through a decoder for a single user instead of a
// list.
Task<UserSearchResult> ZunoClient::userProfile(std::int64_t userID) {
    auto response = co_await api::typedCall(*this, "user", "profile", BinlogCodec::encodeInt64(userID), "user.profile");
    co_return api::decodeUserProfile(response.data);
}

Task<MomentCoverResult> ZunoClient::momentCover(std::int64_t userID) {
    auto response = co_await api::typedCall(*this, "user", "moment_cover_get", BinlogCodec::encodeInt64(userID),
                                            "user.moment_cover_get");
    co_return api::decodeMomentCover(response.data);
}

// File id and address are both sent, with no check here that either is set.
Task<void> ZunoClient::updateMomentCover(std::int64_t mediaFileID, std::string url) {
    co_await api::typedCall(*this, "user", "moment_cover_set", api::encodeUpdateMomentCoverReq(mediaFileID, url),
                            "user.moment_cover_set");
}

Task<FriendSettings> ZunoClient::getFriendSettings() {
    auto response = co_await api::typedCall(*this, "user", "settings_get", Bytes(), "user.settings_get");
    co_return api::decodeFriendSettings(response.data);
}

// Takes a whole settings record, not a change to one. To alter one field, start from what
// getFriendSettings returned.
Task<void> ZunoClient::updateFriendSettings(FriendSettings settings) {
    co_await api::typedCall(*this, "user", "settings_update", api::encodeFriendSettings(settings),
                            "user.settings_update");
}

// All three texts go out together and none is optional, so a caller must pass the present value of
// a field it means to keep. Being of one type, they depend on their order.
Task<void> ZunoClient::updateMe(std::string nickname, std::string avatarURL, std::string bio) {
    co_await api::typedCall(*this, "user", "update_me", api::encodeUpdateMeReq(nickname, avatarURL, bio),
                            "user.update_me");
}

} // namespace zuno
