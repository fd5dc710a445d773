// Friends, friend requests, blocks and remarks.
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Network/Api/SocialCodec.hpp"
#include "core/Network/Api/TypedCall.hpp"
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Network/ZunoClient.hpp"

namespace zuno {

// Turns each friend operation into one typed call to the "friend" service and decodes the reply
// where there is one to return. Nothing is cached in the client here, so after a change the caller
// has to list again to see its effect. The decode functions at the top expose the same codecs that
// the calls use.
std::vector<FriendSummary> ZunoClient::decodeFriendSummaries(ByteView data) { return api::decodeFriendSummaries(data); }
std::vector<FriendRequestSummary> ZunoClient::decodeFriendRequests(ByteView data) { return api::decodeFriendRequests(data); }
FriendRequestResult ZunoClient::decodeFriendRequestResult(ByteView data) { return api::decodeFriendRequestResult(data); }

Task<std::vector<FriendSummary>> ZunoClient::listFriends() {
    auto response = co_await api::typedCall(*this, "friend", "list", Bytes(), "friend.list");
    co_return api::decodeFriendSummaries(response.data);
}

// Returns the server's decoded result, so the caller should look at it and not take a normal
// return to mean that the friendship exists.
Task<FriendRequestResult> ZunoClient::requestFriend(std::int64_t targetUserID, std::string hello, std::int32_t source) {
    auto response = co_await api::typedCall(*this, "friend", "request",
                                            api::encodeFriendRequestReq(targetUserID, hello, source), "friend.request");
    co_return api::decodeFriendRequestResult(response.data);
}

Task<std::vector<FriendRequestSummary>> ZunoClient::listFriendRequests() {
    auto response = co_await api::typedCall(*this, "friend", "requests", Bytes(), "friend.requests");
    co_return api::decodeFriendRequests(response.data);
}

// Takes the ID of the request, not of the user who sent it; rejectFriendRequest does the same.
Task<void> ZunoClient::acceptFriendRequest(std::int64_t requestID) {
    co_await api::typedCall(*this, "friend", "accept", BinlogCodec::encodeInt64(requestID), "friend.accept");
}

Task<void> ZunoClient::rejectFriendRequest(std::int64_t requestID) {
    co_await api::typedCall(*this, "friend", "reject", BinlogCodec::encodeInt64(requestID), "friend.reject");
}

// From here the calls are keyed by user ID instead of request ID.
Task<void> ZunoClient::deleteFriend(std::int64_t userID) {
    co_await api::typedCall(*this, "friend", "delete", BinlogCodec::encodeInt64(userID), "friend.delete");
}

Task<void> ZunoClient::blockFriend(std::int64_t userID) {
    co_await api::typedCall(*this, "friend", "block", BinlogCodec::encodeInt64(userID), "friend.block");
}

Task<void> ZunoClient::unblockFriend(std::int64_t userID) {
    co_await api::typedCall(*this, "friend", "unblock", BinlogCodec::encodeInt64(userID), "friend.unblock");
}

// Blocked users arrive in the same record layout as friends, hence the shared decoder.
Task<std::vector<FriendSummary>> ZunoClient::listBlockedFriends() {
    auto response = co_await api::typedCall(*this, "friend", "blocks", Bytes(), "friend.blocks");
    co_return api::decodeFriendSummaries(response.data);
}

// The remark is encoded as given, with no trimming or length check here.
Task<void> ZunoClient::setFriendRemark(std::int64_t userID, std::string remark) {
    co_await api::typedCall(*this, "friend", "set_remark", api::encodeSetRemarkReq(userID, remark), "friend.set_remark");
}

} // namespace zuno
