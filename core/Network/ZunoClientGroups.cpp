// Group membership calls.
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Network/Api/SocialCodec.hpp"
#include "core/Network/Api/TypedCall.hpp"
#include "core/Network/ZunoClient.hpp"

namespace zuno {

// Creates and deletes groups and handles their membership, one typed call per operation, keeping
// no group state in the client. Creation sends the name and the first members together and returns
// the single integer in the reply.
Task<std::int64_t> ZunoClient::createGroup(std::string name, std::vector<std::int64_t> memberUserIDs) {
    auto response = co_await api::typedCall(*this, "group", "create", api::encodeCreateGroupReq(name, memberUserIDs),
                                            "group.create");
    co_return api::decodeSingleInt64(response.data);
}

// Adds one user per call; several additions are separate requests, so some may succeed while
// others fail.
Task<void> ZunoClient::addGroupMember(std::int64_t groupID, std::int64_t userID) {
    co_await api::typedCall(*this, "group", "add_member", api::encodeAddGroupMemberReq(groupID, userID),
                            "group.add_member");
}

// Asks for the whole group by its ID alone, without paging.
Task<std::vector<GroupMemberSummary>> ZunoClient::listGroupMembers(std::int64_t groupID) {
    auto response = co_await api::typedCall(*this, "group", "members", BinlogCodec::encodeInt64(groupID), "group.members");
    co_return api::decodeGroupMembers(response.data);
}

Task<void> ZunoClient::deleteGroup(std::int64_t groupID) {
    co_await api::typedCall(*this, "group", "delete", BinlogCodec::encodeInt64(groupID), "group.delete");
}

// Only the group is named in the body, whereas addGroupMember also passes a user ID.
Task<void> ZunoClient::leaveGroup(std::int64_t groupID) {
    co_await api::typedCall(*this, "group", "leave", BinlogCodec::encodeInt64(groupID), "group.leave");
}

} // namespace zuno
