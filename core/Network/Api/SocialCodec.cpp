/*
 * Packs request arguments into byte payloads and unpacks replies into the social records. The
 * fields carry no names or tags here, so the order of the append and read statements is the wire
 * layout: moving one shifts every field after it. Encoders append to a fresh buffer, while
 * decoders put a BinlogReader over the reply and let it advance field by field. List replies go
 * through readList with a function that reads one element. The functions keep no state between
 * calls.
 */
#include "core/Network/Api/SocialCodec.hpp"

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Network/Api/ApiDecoding.hpp"

namespace zuno::api {

Bytes encodeFriendRequestReq(std::int64_t targetUserID, std::string_view hello, std::int32_t source) {
    Bytes out;
    BinlogCodec::appendInt64(out, targetUserID);
    BinlogCodec::appendString(out, hello);
    BinlogCodec::appendInt32(out, source);
    return out;
}

Bytes encodeSetRemarkReq(std::int64_t userID, std::string_view remark) {
    Bytes out;
    BinlogCodec::appendInt64(out, userID);
    BinlogCodec::appendString(out, remark);
    return out;
}

std::vector<FriendSummary> decodeFriendSummaries(ByteView data) {
    BinlogReader reader(data);
    // The number handed to readList equals the reads one element makes, here eight; a field added
    // to or removed from an element changes both.
    return readList(reader, 8, [](BinlogReader& in) {
        FriendSummary f;
        f.userID = in.readVarint();
        f.nickname = in.readString();
        f.avatarURL = in.readString();
        f.onlineStatus = readInt32(in);
        f.friendshipID = in.readVarint();
        f.remark = in.readString();
        f.status = readInt32(in);
        f.acceptedAt = readDate(in);
        return f;
    });
}

std::vector<FriendRequestSummary> decodeFriendRequests(ByteView data) {
    BinlogReader reader(data);
    return readList(reader, 8, [](BinlogReader& in) {
        FriendRequestSummary r;
        r.requestID = in.readVarint();
        r.requesterID = in.readVarint();
        r.nickname = in.readString();
        r.avatarURL = in.readString();
        r.hello = in.readString();
        r.source = readInt32(in);
        r.createdAt = readDate(in);
        r.status = readInt32(in);
        return r;
    });
}

// Stops after two fields without checking for the end of the data, so bytes after them are
// ignored.
FriendRequestResult decodeFriendRequestResult(ByteView data) {
    BinlogReader reader(data);
    FriendRequestResult r;
    r.requestID = reader.readVarint();
    r.kind = reader.readString();
    return r;
}

Bytes encodeSearchUsersReq(std::string_view query, std::int32_t mode) {
    Bytes out;
    BinlogCodec::appendString(out, query);
    BinlogCodec::appendInt32(out, mode);
    return out;
}

namespace {
// Reads one user entry for both the search list and the profile, so a layout change here reaches
// both replies.
UserSearchResult readUser(BinlogReader& reader) {
    UserSearchResult u;
    u.userID = reader.readVarint();
    u.username = reader.readString();
    u.nickname = reader.readString();
    u.avatarURL = reader.readString();
    u.mutualFriendCount = readInt32(reader);
    u.isFriend = readFlag(reader);
    return u;
}
} // namespace

std::vector<UserSearchResult> decodeUserList(ByteView data) {
    BinlogReader reader(data);
    return readList(reader, 6, readUser);
}

UserSearchResult decodeUserProfile(ByteView data) {
    BinlogReader reader(data);
    // The profile arrives as a user list. A count of 0 throws before any field is read; with a
    // count of 3 only the first entry is read and the rest is left.
    if (readCount(reader) < 1) throw ZunoError::server(404, "user_not_found");
    return readUser(reader);
}

Bytes encodeUpdateMomentCoverReq(std::int64_t mediaFileID, std::string_view url) {
    Bytes out;
    BinlogCodec::appendInt64(out, mediaFileID);
    BinlogCodec::appendString(out, url);
    return out;
}

MomentCoverResult decodeMomentCover(ByteView data) {
    BinlogReader reader(data);
    MomentCoverResult c;
    c.userID = reader.readVarint();
    c.mediaFileID = reader.readVarint();
    c.url = reader.readString();
    return c;
}

// Writes the two flags in the order decodeFriendSettings reads them; swapping them on one side
// alone would exchange the settings without any error.
Bytes encodeFriendSettings(const FriendSettings& settings) {
    Bytes out;
    BinlogCodec::appendBool(out, settings.allowFriendRequestByZunoID);
    BinlogCodec::appendBool(out, settings.allowFriendRequestByQR);
    return out;
}

FriendSettings decodeFriendSettings(ByteView data) {
    BinlogReader reader(data);
    FriendSettings s;
    s.allowFriendRequestByZunoID = readFlag(reader);
    s.allowFriendRequestByQR = readFlag(reader);
    return s;
}

// All three strings are written on every call, an empty one too, because the receiver can tell
// them apart only by position.
Bytes encodeUpdateMeReq(std::string_view nickname, std::string_view avatarURL, std::string_view bio) {
    Bytes out;
    BinlogCodec::appendString(out, nickname);
    BinlogCodec::appendString(out, avatarURL);
    BinlogCodec::appendString(out, bio);
    return out;
}

Bytes encodeCreateGroupReq(std::string_view name, const std::vector<std::int64_t>& memberUserIDs) {
    Bytes out;
    BinlogCodec::appendString(out, name);
    // The count comes first, then two fields per member. For members 7 and 9 the payload after the
    // name is 2, 7, empty bytes, 9, empty bytes.
    BinlogCodec::appendInt32(out, static_cast<std::int32_t>(memberUserIDs.size()));
    for (std::int64_t id : memberUserIDs) {
        BinlogCodec::appendInt64(out, id);
        // Sent empty, yet still a field of the entry: without it the next member's id would be
        // read in its place.
        BinlogCodec::appendBytes(out, {});
    }
    return out;
}

Bytes encodeAddGroupMemberReq(std::int64_t groupID, std::int64_t userID) {
    Bytes out;
    BinlogCodec::appendInt64(out, groupID);
    BinlogCodec::appendInt64(out, userID);
    // The same id and empty byte field that encodeCreateGroupReq writes for each member.
    BinlogCodec::appendBytes(out, {});
    return out;
}

std::vector<GroupMemberSummary> decodeGroupMembers(ByteView data) {
    BinlogReader reader(data);
    return readList(reader, 4, [](BinlogReader& in) {
        GroupMemberSummary m;
        m.userID = in.readVarint();
        m.nickname = in.readString();
        m.avatarURL = in.readString();
        m.isOwner = readFlag(in);
        return m;
    });
}

// The wire order differs from the parameter order: platform goes first and the push token last,
// behind two empty strings that hold their positions.
Bytes encodeRegisterDeviceReq(std::string_view pushToken, std::int32_t platform) {
    Bytes out;
    BinlogCodec::appendInt32(out, platform);
    BinlogCodec::appendString(out, "");
    BinlogCodec::appendString(out, "");
    BinlogCodec::appendString(out, pushToken);
    return out;
}

std::vector<DeviceSummary> decodeDeviceList(ByteView data) {
    BinlogReader reader(data);
    return readList(reader, 7, [](BinlogReader& in) {
        DeviceSummary d;
        d.deviceID = in.readVarint();
        d.platform = readInt32(in);
        d.appVersion = in.readString();
        d.deviceName = in.readString();
        // The time is read into a local first, so the reader moves past it even when it is not
        // stored. A value of 0 or below leaves lastSeenAt empty instead of giving a date at or
        // before the epoch; lastLoginAt follows the same rule.
        const std::int64_t seen = in.readVarint();
        if (seen > 0) d.lastSeenAt = Date::fromMilliseconds(seen);
        const std::int64_t login = in.readVarint();
        if (login > 0) d.lastLoginAt = Date::fromMilliseconds(login);
        // A whole varint here, unlike the one-byte flags of other replies.
        d.isCurrent = in.readVarint() != 0;
        return d;
    });
}

// All three fields are written for a create and a rename alike; only the id tells them apart, 0
// marking a new tag.
Bytes encodeTagReq(std::int64_t tagID, std::string_view name, std::int32_t sortOrder) {
    Bytes out;
    BinlogCodec::appendInt64(out, tagID);
    BinlogCodec::appendString(out, name);
    BinlogCodec::appendInt32(out, sortOrder);
    return out;
}

Bytes encodeTagFriendReq(std::int64_t tagID, std::int64_t friendID) {
    Bytes out;
    BinlogCodec::appendInt64(out, tagID);
    BinlogCodec::appendInt64(out, friendID);
    return out;
}

std::vector<TagSummary> decodeTagListResp(ByteView data) {
    BinlogReader reader(data);
    return readList(reader, 3, [](BinlogReader& in) {
        TagSummary t;
        t.tagID = in.readVarint();
        t.name = in.readString();
        t.sortOrder = readInt32(in);
        return t;
    });
}

// Takes the first varint and ignores what follows it; an empty reply fails in the reader and does
// not yield 0.
std::int64_t decodeSingleInt64(ByteView data) {
    BinlogReader reader(data);
    return reader.readVarint();
}

} // namespace zuno::api
