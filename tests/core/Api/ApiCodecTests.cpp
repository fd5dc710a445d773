// Byte-for-byte tables of the request writers and reply readers of the typed server calls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/Api/MediaCodec.hpp"
#include "core/Network/Api/MessageCodec.hpp"
#include "core/Network/Api/RepairCodec.hpp"
#include "core/Network/Api/SocialCodec.hpp"
#include "core/Network/Api/VideoFeedCodec.hpp"
#include "core/Network/ZunoClient.hpp"
#include "tests/support/JoinedBytes.hpp"

namespace zuno {
namespace {

using namespace zuno::api;

// Pins the byte format of the server calls without a server: request writers are compared with hex
// tables, and reply readers are fed bytes made by hand. Two helpers keep the kinds of failure
// apart: expectEOF wants the reader's own BinlogError, expectPayloadError wants a ZunoError with
// an exact reason. Which of them a reader raises, and whether it accepts bytes after its last
// field, is part of what the tests hold fixed. The cases also cover negative counts, numbers wider
// than their field and replies that stop early.
struct EncodeCase {
    const char* name;
    std::function<Bytes()> encode;
    const char* hex;
};

// Both sides are printed as hex, so the tables may contain spaces. A mismatch does not end the
// loop, and one run shows the names of the wrong rows together.
void expectEncodings(const std::vector<EncodeCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(toHex(c.encode()), toHex(fromHex(c.hex))) << c.name;
    }
}

// The varint of 2^32 + n, to show Int32 fields keep their low 32 bits.
Bytes wide(std::int64_t n) { return BinlogCodec::encodeVarint((std::int64_t{1} << 32) + n); }

// Passes just for a BinlogError whose case is unexpectedEOF. A reader that starts to wrap its
// errors lands in the second handler and is reported as a wrong error, which keeps the two
// families apart.
template <class F>
void expectEOF(F&& f, const char* name) {
    try {
        f();
        ADD_FAILURE() << name << ": decoded without error";
    } catch (const BinlogError& e) {
        EXPECT_EQ(e.errorCase(), BinlogError::Case::unexpectedEOF) << name;
    } catch (const std::exception& e) {
        ADD_FAILURE() << name << ": wrong error " << e.what();
    }
}

// Compares the whole error, so the text of the reason is fixed as well. A BinlogError that was not
// wrapped is reported as a wrong error.
template <class F>
void expectPayloadError(F&& f, const std::string& reason, const char* name) {
    try {
        f();
        ADD_FAILURE() << name << ": decoded without error";
    } catch (const ZunoError& e) {
        EXPECT_EQ(e, ZunoError::payload(reason)) << name << ": " << e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << name << ": wrong error " << e.what();
    }
}

TEST(ApiRequestEncoding, MessageConversationAndSocialRequests) {
    // Larger numbers spread over several bytes, lowest 7 bits first: 300 is zigzag 600, written d8
    // 04. Field order can differ from argument order, as in "register device token", where the
    // platform 02 leads and the token comes last. The group request writes 00 after each member
    // id. A new tag starts with id 0, because the writer takes the id of an existing tag in the
    // same place.
    expectEncodings({
        {"recall 5", [] { return encodeRecallReq(5); }, "0a"},
        {"edit 5 to empty", [] { return encodeEditReq(5, ""); }, "0a 00"},
        {"edit 5 to hi", [] { return encodeEditReq(5, "hi"); }, "0a 02 68 69"},
        {"pull history", [] { return encodePullHistoryReq(9, 0, 50); }, "12 00 64"},
        {"pull around", [] { return encodePullAroundReq(-1, 3); }, "01 06"},
        {"mark read", [] { return encodeMarkReadReq(7, 300); }, "0e d8 04"},
        {"create dm", [] { return encodeCreateDmReq(42); }, "54"},
        {"friend request", [] { return encodeFriendRequestReq(42, "", 1); }, "54 00 02"},
        {"set remark empty", [] { return encodeSetRemarkReq(3, ""); }, "06 00"},
        {"search abc", [] { return encodeSearchUsersReq("abc", 0); }, "03 61 62 63 00"},
        {"cover set", [] { return encodeUpdateMomentCoverReq(2, "u"); }, "04 01 75"},
        {"settings on/off", [] { return encodeFriendSettings({true, false}); }, "01 00"},
        {"update me empty", [] { return encodeUpdateMeReq("", "", ""); }, "00 00 00"},
        {"create group 1,2", [] { return encodeCreateGroupReq("", {1, 2}); }, "00 04 02 00 04 00"},
        {"create group none", [] { return encodeCreateGroupReq("g", {}); }, "01 67 00"},
        {"add member", [] { return encodeAddGroupMemberReq(7, 3); }, "0e 06 00"},
        {"register device", [] { return encodeRegisterDeviceReq("", 1); }, "02 00 00 00"},
        {"register device token", [] { return encodeRegisterDeviceReq("ab", 1); }, "02 00 00 02 61 62"},
        {"create tag", [] { return encodeTagReq(0, "ab", 1); }, "00 02 61 62 02"},
        {"tag friend", [] { return encodeTagFriendReq(1, 2); }, "02 04"},
        {"video feed", [] { return encodeVideoFeedReq(0, 20); }, "00 28"},
    });
}

TEST(ApiRequestEncoding, SendMessageRequestAndReply) {
    expectEncodings({
        // conversation, type 1, body, empty nonce, parent, burn seconds, 0, client message id
        {"text", [] { return ZunoClient::encodeSendMessageReq(SendDraft("C1", 7, "hi", 5, 10), std::nullopt); },
         "0e 02 02 68 69 00 0a 14 00 02 43 31"},
        {"media kind 3", [] {
             // With a media body and kind 3, the bytes aa take the place of the text, and
             // "ignored" must not appear in the request.
             return ZunoClient::encodeSendMessageReq(SendDraft("C2", 1, "ignored", std::nullopt, std::nullopt, Bytes{0xaa}, 3),
                                                     std::nullopt);
         }, "02 06 01 aa 00 00 00 00 02 43 32"},
        {"burn saturates to Int32", [] {
             // 2^40 does not fit the field and is held at 2147483647, whose zigzag form 4294967294
             // is fe ff ff ff 0f. Keeping the low 32 bits instead would give 0, a message without
             // a burn time.
             return ZunoClient::encodeSendMessageReq(SendDraft("", 1, "", std::nullopt, std::int64_t{1} << 40), std::nullopt);
         }, "02 02 00 00 00 fe ff ff ff 0f 00 00"},
    });
    // With a session key the body is the sealed box of the same plaintext; the nonce field stays empty.
    const Bytes key(32, 0x42);
    // The sealed body is read back field by field and opened with the key, so the test does not
    // depend on the exact bytes of the box.
    const Bytes sealedReq = ZunoClient::encodeSendMessageReq(SendDraft("C1", 7, "hi", std::nullopt, std::nullopt), key);
    BinlogReader reader(sealedReq);
    EXPECT_EQ(reader.readVarint(), 7);
    EXPECT_EQ(reader.readVarint(), 1);
    EXPECT_EQ(E2ECrypto::aesGCMDecrypt(reader.readBytes(), key), bytesOf("hi"));
    // The box carries its own nonce, so the separate field is written empty but must still be
    // there, or the fields after it would shift.
    EXPECT_TRUE(reader.readBytes().empty());

    // Message id, sequence, send time in milliseconds; what follows is ignored.
    EXPECT_EQ(ZunoClient::decodeSendResp(fromHex("0a 14 d0 0f ff")), (SendResult{5, 10, Date(1.0)}));
    // Id and sequence are there but the time is not: the reply is refused as a whole and no time
    // is made up.
    expectPayloadError([] { ZunoClient::decodeSendResp(fromHex("0a 14")); }, "SendMessageResp decode: unexpectedEOF",
                       "no send time");
    expectPayloadError([] { ZunoClient::decodeSendResp({}); }, "SendMessageResp decode: unexpectedEOF", "empty");
}

TEST(ApiRequestEncoding, MediaRequests) {
    Bytes digest(32, 0x11);
    Bytes init = encodeMediaUploadInitReq(7, 2, 1000, "image/jpeg", digest, 1);
    // 4 bytes for the numbers 7, 2 and 1000, 1 + 10 for the content type, 1 + 32 for the digest
    // and 1 for the last number make 49.
    EXPECT_EQ(init.size(), 49u);
    EXPECT_EQ(toHex(init), toHex(test::concat({fromHex("0e 04 d0 0f 0a"), bytesOf("image/jpeg"), fromHex("20"), digest,
                                      fromHex("02")})));

    MediaPresignRequest presign{"c", 1, 5, "image/jpeg", "jpg", 300, "", {}, 0, {}};
    expectEncodings({
        {"chunk", [] { return encodeMediaUploadChunkReq(5, 0, fromHex("aa bb"), true); }, "0a 00 02 aa bb 01"},
        {"finalize", [] { return encodeMediaUploadFinalizeReq(5, {}); }, "0a 00"},
        {"cancel", [] { return encodeMediaUploadCancelReq(5); }, "0a"},
        {"get default range", [] { return encodeMediaGetReq("ab"); }, "02 61 62 00 00"},
        {"status", [] { return BinlogCodec::encodeInt64(5); }, "0a"},
        {"header moment 0", [] { return encodeMediaHeaderRequest(7); }, "0e 00"},
        {"wrapping key", [] { return encodeMediaWrappingKeyRequest("moment"); }, "06 6d 6f 6d 65 6e 74"},
        {"confirm", [] { return encodeMediaConfirmRequest(1, 2, "a", ""); }, "02 04 01 61 00"},
        // Size before content type; then three empty defaults.
        {"presign defaults", [&] { return encodeMediaPresignRequest(presign); },
         "01 63 02 0a d8 04 0a 69 6d 61 67 65 2f 6a 70 65 67 03 6a 70 67 00 00 00 00"},
    });
}

TEST(ApiReplyDecoding, IntakeRepairReplies) {
    // The bytes are 1, -1, 5 and 200, the last as zigzag 400 in 90 03. The name "conv" is not
    // sent; it is there to open the error texts below.
    EXPECT_EQ(toHex(encodeDiffReq("conv", 1, -1, 5, 200)), toHex(fromHex("02 01 0a 90 03")));
    // 0x80000000 is 2147483648, one more than the largest Int32. It is refused before anything is
    // written, since as an Int32 it would turn negative.
    expectPayloadError([] { encodeDiffReq("friend", 0x80000000u, 1, 0, 1); },
                       "friend.diff domain id out of range 2147483648", "domain too wide");
    // 2^63 is one past the largest Int64, so this position cannot be written as a signed number
    // either.
    expectPayloadError([] { encodeDiffReq("conv", 1, 1, 1ull << 63, 1); },
                       "conv.diff position out of range 9223372036854775808", "position too wide");

    // The schema reply splits at its first 0x00; the document keeps any later one.
    EXPECT_EQ(decodeSchemaReply(fromHex("00 7b 7d")), (SchemaReply{"", fromHex("7b 7d")}));
    EXPECT_EQ(decodeSchemaReply(fromHex("68 31 00 7b 00 7d")), (SchemaReply{"h1", fromHex("7b 00 7d")}));
    // ff is not valid UTF-8. In the hash it is replaced by U+FFFD, the bytes ef bf bd, and does
    // not make the reply fail.
    EXPECT_EQ(decodeSchemaReply(fromHex("ff 00")).hash, "\xEF\xBF\xBD");
    expectPayloadError([] { decodeSchemaReply(bytesOf("{}")); }, "system.schema missing hash separator", "no separator");

    // Builds the largest reply that is accepted, with one-byte frames. The limit is 500, and the
    // count of 501 below is refused before a frame is looked at.
    Bytes full;
    BinlogCodec::appendVarint(full, maxDiffFrames);
    for (int i = 0; i < maxDiffFrames; ++i) BinlogCodec::appendBytes(full, Bytes{static_cast<std::uint8_t>(i)});
    EXPECT_EQ(decodeDiffReply(full).size(), 500u);
    EXPECT_TRUE(decodeDiffReply(fromHex("00")).empty());
    // Two frames, aa and an empty one. The empty frame keeps its place in the result.
    EXPECT_EQ(decodeDiffReply(fromHex("04 01 aa 00")), (std::vector<Bytes>{{0xaa}, {}}));
    expectPayloadError([] { decodeDiffReply(BinlogCodec::encodeVarint(501)); }, "conv.diff returned invalid count 501",
                       "501");
    // The byte 01 is the count -1, an error here, while the list readers further down take a
    // negative count as an empty list.
    expectPayloadError([] { decodeDiffReply(fromHex("01")); }, "conv.diff returned invalid count -1", "-1");
    // Count 1 and its frame aa are complete, and one byte is left over. Unlike many readers here,
    // this one insists on reading to the end.
    expectPayloadError([] { decodeDiffReply(fromHex("02 01 aa 00")); }, "conv.diff trailing bytes", "trailing");
    // The second of two frames is missing. This comes out as the reader's own error, though a bad
    // count or leftover bytes give a payload error.
    expectEOF([] { decodeDiffReply(fromHex("04 01 aa")); }, "short");
    // A huge count with few bytes fails on the bytes, not on memory.
    expectEOF([] { decodeDiffReply(fromHex("e8 07")); }, "count 500 without frames");
}

TEST(ApiReplyDecoding, PullHistory) {
    // One message with every field set, then trailing bytes that must be ignored.
    Bytes one = fromHex("02 0a 14 54 d0 0f 02 03 61 62 63 00 e8 07 08 ff ff");
    auto list = decodePullHistoryResp(one);
    ASSERT_EQ(list.size(), 1u);
    // Read in order: id 5, sequence 10, sender 42, d0 0f for 1000 ms, type 1, three bytes of text,
    // not recalled, e8 07 for an edit at 500 ms, and 08 for the reply to message 4.
    EXPECT_EQ(list[0], (PulledMessage{5, 10, 42, Date(1.0), 1, bytesOf("abc"), false, Date(0.5), 4}));

    // Holds a check in place of an expected message, because the rows look at a few fields and
    // leave the rest open.
    struct Case {
        const char* name;
        Bytes data;
        std::function<void(const std::vector<PulledMessage>&)> check;
    };
    // Covers the values that mean "nothing": a count of 0 or below gives an empty list, and what
    // follows a negative count is not even read.
    std::vector<Case> cases = {
        {"empty list", fromHex("00"), [](auto& l) { EXPECT_TRUE(l.empty()); }},
        {"negative count ignores the rest", fromHex("01 ff ff ff"), [](auto& l) { EXPECT_TRUE(l.empty()); }},
        {"edit time 0, reply 0, recalled 2, wide type",
         test::concat({fromHex("02 02 02 02 02"), wide(1), fromHex("00 02 00 00")}),
         [](auto& l) {
             // The type is sent as 2^32 + 1 and read as 1. The recalled byte is 02, and anything
             // but 0 counts as recalled.
             ASSERT_EQ(l.size(), 1u);
             EXPECT_EQ(l[0].msgType, 1);
             EXPECT_TRUE(l[0].recalled);
             EXPECT_FALSE(l[0].editedAt);
             EXPECT_FALSE(l[0].replyToMessageID);
         }},
        {"negative edit time and reply id", fromHex("02 02 02 02 02 02 00 00 09 09"),
         [](auto& l) {
             // 09 is -5. An edit time or reply id below zero is treated like 0, as not set.
             ASSERT_EQ(l.size(), 1u);
             EXPECT_FALSE(l[0].editedAt);
             EXPECT_FALSE(l[0].replyToMessageID);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(decodePullHistoryResp(c.data));
    }

    // Three ways to run short: no bytes at all, a count of 2 with one complete message, and a text
    // that claims 5 bytes but has one.
    for (const char* hex : {"", "04 0a 14 54 d0 0f 02 03 61 62 63 01 e8 07 08", "02 0a 14 54 d0 0f 02 05 61"}) {
        expectPayloadError([&] { decodePullHistoryResp(fromHex(hex)); }, "PullHistoryResp decode: unexpectedEOF", hex);
    }
}

TEST(ApiReplyDecoding, ConversationList) {
    // Conversation 7, name "g", no peer, group flag 01, kind 2, group 7, an empty text and then 06
    // for 3 members; the rest is zero.
    Bytes group = fromHex("0e 01 67 00 01 04 0e 00 06 00 00 00 00 00 00 00 00");
    Bytes direct = test::concat({fromHex("10 00 54 00 02 00 02 68 69 04 01 61 d0 0f 06"), wide(1), fromHex("01 00 02 14")});
    auto list = decodeConvListResp(test::concat({fromHex("04"), group, direct, fromHex("ff")}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].conversationID, 7);
    EXPECT_TRUE(list[0].isGroup);
    EXPECT_EQ(list[0].displayKind, 2);
    EXPECT_EQ(list[0].groupID, 7);
    EXPECT_EQ(list[0].memberCount, 3);
    // Each field of the direct conversation differs from its neighbours where it can, so a shifted
    // field shows. The unread-style varint sent as 2^32 + 1 reads as 1, and the flag byte 02 reads
    // as true.
    EXPECT_EQ(list[1], (ConvSummary{8, "", 42, false, 1, 0, "hi", 2, "a", Date(1.0), 3, 1, true, false, true, 10}));

    EXPECT_TRUE(decodeConvListResp(fromHex("00")).empty());
    expectEOF([&] { decodeConvListResp(test::concat({fromHex("04"), group, Bytes(direct.begin(), direct.end() - 1)})); },
              "last field missing");
    expectEOF([] { decodeConvListResp({}); }, "empty");
    // The bytes after the id are not looked at, so a longer reply from the server still works.
    EXPECT_EQ(decodeCreateDmResp(fromHex("54 ff 01")), 42);
    expectEOF([] { decodeCreateDmResp({}); }, "empty dm reply");
}

TEST(ApiReplyDecoding, FriendsUsersDevicesTags) {
    // Two fields are sent as 2^32 + 1 and must both read as 1; b8 17 is 1500 milliseconds.
    auto friends = decodeFriendSummaries(test::concat({fromHex("02 06 01 61 00"), wide(1), fromHex("08 00"), wide(1),
                                              fromHex("b8 17 00")}));
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0], (FriendSummary{3, "a", "", 1, 4, "", 1, Date(1.5)}));
    EXPECT_TRUE(decodeFriendSummaries(fromHex("00")).empty());
    // 01 is the count -1 and gives an empty list, not an error. The same holds for the user,
    // device and tag lists below.
    EXPECT_TRUE(decodeFriendSummaries(fromHex("01")).empty());
    expectEOF([] { decodeFriendSummaries(fromHex("04 06 01 61 00 02 08 00 02 00")); }, "count 2 one friend");
    expectEOF([] { decodeFriendSummaries({}); }, "empty friend list");

    auto requests = decodeFriendRequests(fromHex("02 02 04 00 00 02 68 69 04 00 00"));
    ASSERT_EQ(requests.size(), 1u);
    // The time is sent as 0 and stays Date(0) here, where an edit time of 0 in a pulled message
    // would be dropped.
    EXPECT_EQ(requests[0], (FriendRequestSummary{1, 2, "", "", "hi", 2, Date(0), 0}));
    EXPECT_EQ(requests[0].id(), 1);
    EXPECT_EQ(decodeFriendRequestResult(test::concat({fromHex("0a 07"), bytesOf("created"), fromHex("99")})),
              (FriendRequestResult{5, "created"}));
    expectEOF([] { decodeFriendRequestResult(fromHex("0a")); }, "request result without kind");

    // The second to last field is sent as 2^32, whose low 32 bits are 0. A reader that tested the
    // full 64-bit value would see something other than 0.
    auto users = decodeUserList(test::concat({fromHex("02 02 01 75 00 00"), wide(0), fromHex("02")}));
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0], (UserSearchResult{1, "u", "", "", 0, true}));
    EXPECT_TRUE(decodeUserList(fromHex("01")).empty());
    EXPECT_EQ(decodeUserProfile(fromHex("04 02 01 75 00 00 00 00 ee")).userID, 1);
    // Written out by hand, since the expected error is a server error with status 404 and the
    // helper above compares payload errors. An empty reply, by contrast, is a plain unexpectedEOF.
    try {
        decodeUserProfile(fromHex("00"));
        ADD_FAILURE() << "profile of nobody decoded";
    } catch (const ZunoError& e) {
        EXPECT_EQ(e, ZunoError::server(404, "user_not_found"));
    }
    expectEOF([] { decodeUserProfile({}); }, "empty profile reply");
    EXPECT_EQ(decodeMomentCover(fromHex("02 04 01 75")), (MomentCoverResult{1, 2, "u"}));
    EXPECT_EQ(decodeFriendSettings(fromHex("00 05")), (FriendSettings{false, true}));
    expectEOF([] { decodeFriendSettings(fromHex("01")); }, "one settings byte");

    auto devices = decodeDeviceList(fromHex("02 0a 02 00 00 00 00 02"));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0], (DeviceSummary{5, 1, "", "", std::nullopt, std::nullopt, true}));
    // The flag is a whole varint: 0x01 is -1, which is not 0.
    devices = decodeDeviceList(test::concat({fromHex("02 0a"), wide(1), fromHex("00 00 09 02 01")}));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].platform, 1);
    // 09 is -5, and a time below zero counts as not set. The next field, 02, is one millisecond.
    EXPECT_FALSE(devices[0].lastSeenAt);
    EXPECT_EQ(devices[0].lastLoginAt, Date(0.001));
    EXPECT_TRUE(devices[0].isCurrent);
    EXPECT_TRUE(decodeDeviceList(fromHex("01")).empty());
    expectEOF([] { decodeDeviceList({}); }, "empty device list");

    // Id, name, avatar address, the owner flag; the second one ends early below.
    auto members = decodeGroupMembers(fromHex("04 0e 01 41 00 01 10 00 00 00"));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0], (GroupMemberSummary{7, "A", "", true}));
    EXPECT_EQ(members[1], (GroupMemberSummary{8, "", "", false}));
    expectEOF([] { decodeGroupMembers(fromHex("04 0e 01 41 00 01 10 00")); }, "a member without its owner flag");

    auto tags = decodeTagListResp(test::concat({fromHex("02 02 01 74"), wide(1)}));
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0], (TagSummary{1, "t", 1}));
    EXPECT_TRUE(decodeTagListResp(fromHex("01")).empty());
    expectEOF([] { decodeTagListResp(fromHex("04 02 01 74 02")); }, "count 2 one tag");
    EXPECT_EQ(decodeSingleInt64(fromHex("54 ff")), 42);
    expectEOF([] { decodeSingleInt64({}); }, "empty create reply");
}

TEST(ApiReplyDecoding, ChunkedMediaReplies) {
    // 80 80 40 is 64 shifted left by 14 bits, 1048576, and half of that is the part size 524288.
    // The next line sends 2^32 + 7 and gets 7.
    EXPECT_EQ(decodeMediaUploadInitResp(fromHex("0a 80 80 40")), (MediaUploadInitResult{5, 524288}));
    EXPECT_EQ(decodeMediaUploadInitResp(test::concat({fromHex("0a"), wide(7)})).partSize, 7);
    EXPECT_EQ(decodeMediaUploadChunkResp(fromHex("02 01")), (MediaUploadChunkResult{1, true}));
    // The reader reports a refused part as a plain false. Turning it into an error is left to the
    // client call.
    EXPECT_EQ(decodeMediaUploadChunkResp(fromHex("02 00")), (MediaUploadChunkResult{1, false}));
    EXPECT_EQ(decodeMediaUploadFinalizeResp(fromHex("01 72 01 68 ff ff")), (MediaUploadFinalizeResult{"r", "h"}));
    EXPECT_FALSE(decodeMediaUploadCancelResp(fromHex("00")));
    EXPECT_EQ(decodeMediaGetResp(fromHex("02 aa bb 05 08")), (MediaGetResult{fromHex("aa bb"), true, 4}));

    struct Case {
        const char* hex;
        std::function<void(const Bytes&)> decode;
        const char* reason;
    };
    // Each row stops before its last field, or before its first where the hex is empty. The reason
    // names the reply type, so the row also serves as its own label.
    for (const auto& c : std::vector<Case>{
             {"0a", [](auto& d) { decodeMediaUploadInitResp(d); }, "MediaUploadInitResp decode: unexpectedEOF"},
             {"02", [](auto& d) { decodeMediaUploadChunkResp(d); }, "MediaUploadChunkResp decode: unexpectedEOF"},
             {"01 72", [](auto& d) { decodeMediaUploadFinalizeResp(d); },
              "MediaUploadFinalizeResp decode: unexpectedEOF"},
             {"", [](auto& d) { decodeMediaUploadCancelResp(d); }, "MediaUploadCancelResp decode: unexpectedEOF"},
             {"02 aa bb 01", [](auto& d) { decodeMediaGetResp(d); }, "MediaGetResp decode: unexpectedEOF"},
         }) {
        expectPayloadError([&] { c.decode(fromHex(c.hex)); }, c.reason, c.reason);
    }
}

TEST(ApiReplyDecoding, PresignedMediaReplies) {
    // The worked example: five required fields, no tail.
    EXPECT_EQ(decodeMediaPresignResult(fromHex("00 00 00 02 d0 0f")),
              (MediaPresignResult{1, 0, "", "", "", "", false, 0, Date(1.0)}));
    // Past the expiry the fields are optional, in a fixed order: 06 is the second id 3, and 01 70
    // the string "p". The reply may end after any complete one of those shown, and the others keep
    // their defaults.
    EXPECT_EQ(decodeMediaPresignResult(fromHex("00 00 00 02 b8 17 06 01 70")),
              (MediaPresignResult{1, 3, "", "", "", "p", false, 0, Date(1.5)}));
    EXPECT_TRUE(decodeMediaPresignResult(fromHex("00 00 00 02 00 00 00 02")).instantReady);
    EXPECT_EQ(decodeMediaPresignResult(test::concat({fromHex("00 00 00 02 00 00 00 00"), wide(1), fromHex("ff")})).status, 1);

    // The second id comes last and may be missing, in which case it is 0; with 0e at the end it is
    // 7. The failure text is not in the bytes and stays empty.
    EXPECT_EQ(decodeMediaStatusResult(fromHex("02 08 01 75")), (MediaStatusResult{1, 0, 4, "u", ""}));
    EXPECT_EQ(decodeMediaStatusResult(fromHex("02 08 01 75 0e")), (MediaStatusResult{1, 7, 4, "u", ""}));
    EXPECT_EQ(decodeMediaWrappingKeyResult(fromHex("01 6b 01 70")), (MediaWrappingKeyResult{"k", "p"}));
    // The version is sent as 2^32 + 1 and reads as 1; the envelope after it is the single byte ee.
    EXPECT_EQ(decodeMediaHeaderResult(test::concat({fromHex("0e 02"), wide(1), fromHex("01 ee")})),
              (MediaHeaderResult{7, 1, 1, fromHex("ee")}));

    struct Case {
        const char* hex;
        std::function<void(const Bytes&)> decode;
        const char* reason;
    };
    for (const auto& c : std::vector<Case>{
             {"00 00 00 80", [](auto& d) { decodeMediaPresignResult(d); }, "MediaPresignResult decode: unexpectedEOF"},
             // A tail field that has begun must be complete.
             {"00 00 00 02 00 00 05 61", [](auto& d) { decodeMediaPresignResult(d); },
              "MediaPresignResult decode: unexpectedEOF"},
             {"", [](auto& d) { decodeMediaStatusResult(d); }, "MediaStatusResult decode: unexpectedEOF"},
             {"", [](auto& d) { decodeMediaWrappingKeyResult(d); }, "MediaWrappingKeyResult decode: unexpectedEOF"},
             {"0e 02 02", [](auto& d) { decodeMediaHeaderResult(d); }, "MediaHeaderResult decode: unexpectedEOF"},
             {"01 63 02", [](auto& d) { decodeMediaPresignRequest(d); }, "MediaPresignRequest decode: unexpectedEOF"},
         }) {
        expectPayloadError([&] { c.decode(fromHex(c.hex)); }, c.reason, c.reason);
    }
}

TEST(ApiReplyDecoding, PresignedMirrorCodecRoundTrips) {
    MediaPresignRequest full{"id", 2, 3, "video/mp4", "mp4", 1 << 20, "ab", fromHex("7b7d"), 1, fromHex("01")};
    EXPECT_EQ(decodeMediaPresignRequest(encodeMediaPresignRequest(full)), full);
    // A request that stops after the hash takes the three defaults.
    MediaPresignRequest plain{"c", 1, 5, "image/jpeg", "jpg", 9, "", {}, 0, {}};
    Bytes bytes = encodeMediaPresignRequest(plain);
    // The last three fields are empty or 0 and take one byte each, so cutting 3 bytes removes
    // exactly these. With a value in any of them the cut would fall inside a field.
    bytes.resize(bytes.size() - 3);
    EXPECT_EQ(decodeMediaPresignRequest(bytes), plain);

    // No field holds its default, so one that was lost on the way would make the round trip fail.
    MediaPresignResult result{9, 8, "b", "k", "https://u", "/p", true, 4, Date(12.5)};
    EXPECT_EQ(decodeMediaPresignResult(encodeMediaPresignResult(result)), result);
    MediaStatusResult status{1, 2, 4, "u", ""};
    EXPECT_EQ(decodeMediaStatusResult(encodeMediaStatusResult(status)), status);
    // failedReason never travels.
    EXPECT_EQ(encodeMediaStatusResult({1, 2, 4, "u", "boom"}), encodeMediaStatusResult(status));
    MediaHeaderResult header{1, 2, 1, fromHex("0102")};
    EXPECT_EQ(decodeMediaHeaderResult(encodeMediaHeaderResult(header)), header);
    // A date beyond the millisecond range saturates instead of overflowing.
    EXPECT_NO_THROW(encodeMediaPresignResult({1, 0, "", "", "", "", false, 0, Date(1e300)}));
}

TEST(ApiReplyDecoding, VideoFeed) {
    // An item's id is computed from its address and its position in the list, not sent by the
    // server.
    const auto id0 = stableVideoID("a", 0);
    // FNV-1a of "a" is af63dc4c8601ec8c; the top bit is cleared.
    EXPECT_EQ(id0, 0x2f63dc4c8601ec8cLL);
    EXPECT_EQ(stableVideoID("a", 1), id0 + 1);
    EXPECT_GE(stableVideoID("", 0), 0);
    // The hash plus this position goes beyond the Int64 range. The test asks just that this raises
    // no exception, not for a certain id.
    EXPECT_NO_THROW(stableVideoID("a", INT64_MAX));

    struct Case {
        const char* name;
        Bytes data;
        std::vector<VideoFeedItem> items;
        std::int64_t cursor;
    };
    // An entry that is empty or not valid UTF-8 (c3 28) is left out but still counts as a
    // position, so "a" in third place gets id0 + 2. The same address twice gives two ids. The two
    // lists after the first are stepped over to reach the cursor; if the bytes run out there, the
    // items are kept and the cursor is 0.
    const std::vector<Case> cases = {
        {"empty", fromHex("00"), {}, 0},
        {"cursor only", fromHex("00 00 00 0a"), {}, 5},
        {"ends after entries", fromHex("02 01 61"), {{id0, "a"}}, 0},
        {"empty and bad entries keep positions", fromHex("06 00 02 c3 28 01 61"), {{id0 + 2, "a"}}, 0},
        {"same address twice", fromHex("04 01 61 01 61 00 00 02"), {{id0, "a"}, {id0 + 1, "a"}}, 1},
        {"short second list", fromHex("02 01 61 04 01 ee"), {{id0, "a"}}, 0},
        {"lists skipped, trailing ignored", fromHex("02 01 61 02 01 ee 02 00 0c ff"), {{id0, "a"}}, 6},
        {"negative count", fromHex("01 00 00 0a"), {}, 5},
    };
    for (const auto& c : cases) {
        auto page = decodeVideoFeedResp(c.data);
        EXPECT_EQ(page.first, c.items) << c.name;
        EXPECT_EQ(page.second, c.cursor) << c.name;
    }
    // The leniency covers just what follows the first list. If that list itself is short, the
    // reply fails.
    expectEOF([] { decodeVideoFeedResp(fromHex("04 01 61")); }, "count 2 one entry");
    expectEOF([] { decodeVideoFeedResp({}); }, "empty feed reply");
}

} // namespace
} // namespace zuno
