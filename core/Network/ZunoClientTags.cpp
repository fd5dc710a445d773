// Friend tags.
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Network/Api/SocialCodec.hpp"
#include "core/Network/Api/TypedCall.hpp"
#include "core/Network/ZunoClient.hpp"

namespace zuno {

// Shares its request form with renameTag; 0 fills the place of the tag id, which a new tag does
// not have yet.
Task<std::int64_t> ZunoClient::createTag(std::string name, std::int32_t sortOrder) {
    auto response = co_await api::typedCall(*this, "tag", "create", api::encodeTagReq(0, name, sortOrder), "tag.create");
    co_return api::decodeSingleInt64(response.data);
}

// Name and sort order travel together, so a caller that changes only the name must pass the
// current order along with it.
Task<void> ZunoClient::renameTag(std::int64_t tagID, std::string name, std::int32_t sortOrder) {
    co_await api::typedCall(*this, "tag", "rename", api::encodeTagReq(tagID, name, sortOrder), "tag.rename");
}

Task<void> ZunoClient::deleteTag(std::int64_t tagID) {
    co_await api::typedCall(*this, "tag", "delete", BinlogCodec::encodeInt64(tagID), "tag.delete");
}

Task<std::vector<TagSummary>> ZunoClient::listTags() {
    // The call has no arguments, hence the empty body.
    auto response = co_await api::typedCall(*this, "tag", "list", Bytes(), "tag.list");
    co_return api::decodeTagListResp(response.data);
}

// Both ids are 64-bit integers, so swapping them would compile: the tag comes first, then the
// friend, here and in removeFriendFromTag.
Task<void> ZunoClient::addFriendToTag(std::int64_t tagID, std::int64_t friendID) {
    co_await api::typedCall(*this, "tag", "add_friend", api::encodeTagFriendReq(tagID, friendID), "tag.add_friend");
}

Task<void> ZunoClient::removeFriendFromTag(std::int64_t tagID, std::int64_t friendID) {
    co_await api::typedCall(*this, "tag", "remove_friend", api::encodeTagFriendReq(tagID, friendID),
                            "tag.remove_friend");
}

} // namespace zuno
