// Each typed call against a scripted server over loopback: the request bytes it writes under its
// route and action, the answer it reads, and the error its status check gives.
#include <gtest/gtest.h>

#include <functional>

#include "core/Binlog/BinlogError.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "tests/core/Api/ApiTestSupport.hpp"

namespace zuno {
namespace {

using namespace zuno::apitest;
using test::FakeReply;
using test::FakeRequest;

// Runs typed ZunoClient calls against a scripted FakeServer over loopback and compares the request
// bytes, the decoded answers and the errors. The rows of callCases() feed two tests, one with good
// replies and one with failing statuses, so a new row gets both checks. The other tests script the
// server by hand for malformed replies, checks made before sending, key lookup and delayed read
// marks. A handler must be set before the call that needs it, and setting one again for the same
// route and action replaces the first. The fixture connects a client before a test and closes it
// afterwards; tests that need a key provider close that client and connect another in its place.
struct CallCase {
    const char* route;
    const char* action;
    const char* statusAction;
    const char* requestHex;
    const char* replyHex;
    std::function<Task<void>(ZunoClient&)> invoke; // checks the decoded result itself
};

// Leaves open just the three values that the check in postMoment is tested on: the file id, the
// envelope and the header version. Sort order and media type stay at 1, so a refusal cannot come
// from them.
MomentMediaItem formalItem(std::int64_t fileID, Bytes envelope, std::int32_t version) {
    MomentMediaItem m;
    m.sortOrder = 1;
    m.mediaType = 1;
    m.mediaFileID = fileID;
    m.momentEnvelope = std::move(envelope);
    m.headerVersion = version;
    return m;
}

// (Initializer lists inside coroutine bodies trip GCC 12.)
std::vector<std::int64_t> oneAndTwo() { return {1, 2}; }

// The hex follows the binary codec. Numbers and list counts are zigzag varints, so 5 is 0a, 42 is
// 54 and -1 is 01. Strings and byte fields start with their plain length, so "ab" is 02 61 62.
// Spaces in the hex are for reading. The third column is the prefix of error kinds and can differ
// from the action: recall_message reports as recall, presign_url as media.presign.
std::vector<CallCase> callCases() {
    return {
        {"im", "recall_message", "recall", "0a", "", [](ZunoClient& c) -> Task<void> { co_await c.recall(5, 9); }},
        {"im", "edit_message", "edit", "0a 00", "ff ff", [](ZunoClient& c) -> Task<void> { co_await c.edit(5, 9, ""); }},
        {"conv", "list", "conv.list", "", "00",
         [](ZunoClient& c) -> Task<void> { EXPECT_TRUE((co_await c.listConversations()).empty()); }},
        {"conv", "create_dm", "conv.create_dm", "54", "0e ff",
         [](ZunoClient& c) -> Task<void> { const auto r = co_await c.createDirectConversation(42); EXPECT_EQ(r, 7); }},
        {"im", "pull_history", "im.pull_history", "12 00 64", "02 0a 14 54 d0 0f 02 01 61 00 00 00",
         [](ZunoClient& c) -> Task<void> {
             // Request: 12 00 64 is 9, 0 and 50. In the reply, count 1 is followed by id 5,
             // sequence 10, sender 42, then d0 0f, which is zigzag 2000 for 1000 milliseconds, so
             // Date(1.0).
             auto page = co_await c.pullHistory(9, 0, 50);
             // The two last reply bytes are an edit time and a reply id of 0; they decode to empty
             // optionals, not to a date at zero or message 0.
             EXPECT_EQ(page, (std::vector<PulledMessage>{{5, 10, 42, Date(1.0), 1, bytesOf("a"), false, {}, {}}}));
         }},
        {"im", "pull_around", "im.pull_around", "0a 06", "00",
         [](ZunoClient& c) -> Task<void> { EXPECT_TRUE((co_await c.pullAround(5, 3)).empty()); }},
        {"friend", "list", "friend.list", "", "00",
         [](ZunoClient& c) -> Task<void> { EXPECT_TRUE((co_await c.listFriends()).empty()); }},
        {"friend", "request", "friend.request", "54 00 02", "0a 07 63 72 65 61 74 65 64",
         [](ZunoClient& c) -> Task<void> {
             // The caller gives a target and a greeting, yet three fields leave: 54 is 42, 00 the
             // empty greeting, and the closing 02 is a 1 that the client adds itself.
             const auto r = co_await c.requestFriend(42, ""); EXPECT_EQ(r, (FriendRequestResult{5, "created"}));
         }},
        {"friend", "requests", "friend.requests", "", "01",
         [](ZunoClient& c) -> Task<void> { EXPECT_TRUE((co_await c.listFriendRequests()).empty()); }},
        {"friend", "accept", "friend.accept", "0a", "", [](ZunoClient& c) -> Task<void> { co_await c.acceptFriendRequest(5); }},
        {"friend", "reject", "friend.reject", "01", "", [](ZunoClient& c) -> Task<void> { co_await c.rejectFriendRequest(-1); }},
        {"friend", "delete", "friend.delete", "0a", "", [](ZunoClient& c) -> Task<void> { co_await c.deleteFriend(5); }},
        {"friend", "block", "friend.block", "0a", "", [](ZunoClient& c) -> Task<void> { co_await c.blockFriend(5); }},
        {"friend", "unblock", "friend.unblock", "0a", "", [](ZunoClient& c) -> Task<void> { co_await c.unblockFriend(5); }},
        {"friend", "blocks", "friend.blocks", "", "00",
         [](ZunoClient& c) -> Task<void> { EXPECT_TRUE((co_await c.listBlockedFriends()).empty()); }},
        {"friend", "set_remark", "friend.set_remark", "06 00", "", [](ZunoClient& c) -> Task<void> { co_await c.setFriendRemark(3, ""); }},
        {"user", "search", "user.search", "03 61 62 63 00", "00",
         [](ZunoClient& c) -> Task<void> { EXPECT_TRUE((co_await c.searchUsers("abc")).empty()); }},
        {"user", "profile", "user.profile", "02", "04 02 01 75 00 00 00 00 04 01 76",
         [](ZunoClient& c) -> Task<void> { EXPECT_EQ((co_await c.userProfile(1)).username, "u"); }},
        {"user", "moment_cover_get", "user.moment_cover_get", "02", "02 04 01 75",
         [](ZunoClient& c) -> Task<void> { const auto r = co_await c.momentCover(1); EXPECT_EQ(r, (MomentCoverResult{1, 2, "u"})); }},
        {"user", "moment_cover_set", "user.moment_cover_set", "04 01 75", "",
         [](ZunoClient& c) -> Task<void> { co_await c.updateMomentCover(2, "u"); }},
        {"user", "settings_get", "user.settings_get", "", "00 05",
         [](ZunoClient& c) -> Task<void> { const auto r = co_await c.getFriendSettings(); EXPECT_EQ(r, (FriendSettings{false, true})); }},
        {"user", "settings_update", "user.settings_update", "01 00", "",
         [](ZunoClient& c) -> Task<void> { FriendSettings settings{true, false};
             // The two flags differ on purpose, so a swap of their bytes would show: on and off
             // must leave as 01 00. In the row above, the reply byte 05 also shows that a flag
             // other than 0 reads as true.
             co_await c.updateFriendSettings(settings); }},
        {"user", "update_me", "user.update_me", "00 00 00", "", [](ZunoClient& c) -> Task<void> { co_await c.updateMe("", "", ""); }},
        {"device", "register", "device.register", "02 00 00 00", "", [](ZunoClient& c) -> Task<void> { co_await c.registerDevice("", 1); }},
        {"device", "list", "device.list", "", "02 0a 02 00 00 00 00 02",
         [](ZunoClient& c) -> Task<void> {
             // After count 1, id 5 and platform 1 come two empty strings and two times of 0, which
             // turn into empty optionals. The last 02 is the varint 1 and marks the current
             // device.
             const auto r = co_await c.listDevices(); EXPECT_EQ(r, (std::vector<DeviceSummary>{{5, 1, "", "", {}, {}, true}}));
         }},
        {"device", "revoke", "device.revoke", "0a", "", [](ZunoClient& c) -> Task<void> { co_await c.revokeDevice(5); }},
        {"group", "create", "group.create", "00 04 02 00 04 00", "54 ff",
         [](ZunoClient& c) -> Task<void> { const auto r = co_await c.createGroup("", oneAndTwo()); EXPECT_EQ(r, 42); }},
        {"group", "add_member", "group.add_member", "0e 06 00", "", [](ZunoClient& c) -> Task<void> { co_await c.addGroupMember(7, 3); }},
        {"group", "delete", "group.delete", "0e", "", [](ZunoClient& c) -> Task<void> { co_await c.deleteGroup(7); }},
        {"group", "leave", "group.leave", "0e", "", [](ZunoClient& c) -> Task<void> { co_await c.leaveGroup(7); }},
        {"media", "upload_chunk", "media.upload_chunk", "0a 00 02 aa bb 01", "02 01",
         [](ZunoClient& c) -> Task<void> { const auto r = co_await c.mediaChunk(5, 0, fromHex("aa bb"), true); EXPECT_EQ(r, 1); }},
        {"media", "upload_finalize", "media.upload_finalize", "0a 00", "01 72 01 68 ff",
         [](ZunoClient& c) -> Task<void> {
             // The reply holds two one-letter strings and then a stray ff, which the reader must
             // leave alone; the same trailing byte is used for create_dm and group create.
             const auto r = co_await c.mediaFinalize(5, Bytes()); EXPECT_EQ(r, (MediaUploadFinalizeResult{"r", "h"}));
         }},
        {"media", "upload_cancel", "media.upload_cancel", "0a", "00", [](ZunoClient& c) -> Task<void> { co_await c.mediaCancel(5); }},
        {"media", "get_blob", "media.get_blob", "02 61 62 00 00", "02 aa bb 05 08",
         [](ZunoClient& c) -> Task<void> {
             // The request ends in 00 00, the default range that mediaGet fills in when the caller
             // names just the file. In the reply, 05 is a flag and reads as true, and 08 is 4.
             const auto r = co_await c.mediaGet("ab"); EXPECT_EQ(r, (MediaGetResult{fromHex("aa bb"), true, 4}));
         }},
        {"media", "confirm", "media.confirm", "02 04 01 61 00", "02 08 01 75",
         [](ZunoClient& c) -> Task<void> { EXPECT_EQ((co_await c.confirmMedia(1, 2, "a", "")).status, 4); }},
        {"media", "status", "media.status", "0a", "0a 08 00 0e",
         [](ZunoClient& c) -> Task<void> { const auto r = co_await c.mediaStatus(5); EXPECT_EQ(r, (MediaStatusResult{5, 7, 4, "", ""})); }},
        {"media", "wrapping_key", "media.wrapping_key", "06 6d 6f 6d 65 6e 74", "01 6b 01 70",
         [](ZunoClient& c) -> Task<void> {
             const auto r = co_await c.mediaWrappingKey("moment"); EXPECT_EQ(r, (MediaWrappingKeyResult{"k", "p"}));
         }},
        {"media", "get_header", "media.get_header", "0e 00", "0e 02 02 00",
         [](ZunoClient& c) -> Task<void> { EXPECT_EQ((co_await c.mediaHeader(7, 0)).headerVersion, 1); }},
        {"media", "presign_url", "media.presign", "01 63 02 0a d8 04 00 00 00 00 00 00", "00 00 00 02 d0 0f",
         [](ZunoClient& c) -> Task<void> {
             // The size 300 stands sixth in the struct but travels fourth, as d8 04, ahead of the
             // content type. The six 00 bytes after it are the empty or zero fields that remain.
             MediaPresignRequest request{"c", 1, 5, "", "", 300, "", {}, 0, {}};
             auto r = co_await c.presignMedia(request);
             // The reply stops after its required part: three empty strings, id 1 and the expiry
             // of 1000 milliseconds. The fields that may follow are left at their defaults.
             EXPECT_EQ(r.id, 1);
             EXPECT_EQ(r.expiresAt, Date(1.0));
         }},
        {"tag", "create", "tag.create", "00 02 61 62 02", "0a 0c",
         [](ZunoClient& c) -> Task<void> { const auto r = co_await c.createTag("ab", 1); EXPECT_EQ(r, 5); }},
        {"tag", "rename", "tag.rename", "0a 01 78 04", "", [](ZunoClient& c) -> Task<void> { co_await c.renameTag(5, "x", 2); }},
        {"tag", "delete", "tag.delete", "0a", "", [](ZunoClient& c) -> Task<void> { co_await c.deleteTag(5); }},
        {"tag", "list", "tag.list", "", "02 02 01 74 02",
         [](ZunoClient& c) -> Task<void> { const auto r = co_await c.listTags(); EXPECT_EQ(r, (std::vector<TagSummary>{{1, "t", 1}})); }},
        {"tag", "add_friend", "tag.add_friend", "02 04", "", [](ZunoClient& c) -> Task<void> { co_await c.addFriendToTag(1, 2); }},
        {"tag", "remove_friend", "tag.remove_friend", "02 04", "",
         [](ZunoClient& c) -> Task<void> { co_await c.removeFriendFromTag(1, 2); }},
        {"video", "feed", "video.feed", "00 28", "00 00 00 0a",
         [](ZunoClient& c) -> Task<void> {
             // The reply carries three lists, here with count 0, before the cursor; 0a is
             // therefore the cursor 5 and not a count.
             auto [items, cursor] = co_await c.videoFeed(0, 20);
             EXPECT_TRUE(items.empty());
             EXPECT_EQ(cursor, 5);
         }},
        {"video", "like", "video.like", "0a", "", [](ZunoClient& c) -> Task<void> { co_await c.likeVideo(5); }},
        {"feed", "post_moment", "feed.post_moment", "02 68 69 00 02 00 00 00 00 00 00 00 00", "0a b8 17",
         [](ZunoClient& c) -> Task<void> {
             PostMomentRequest request{"hi", {}, MomentVisibility::friends, {}, {}, {}, {}};
             auto r = co_await c.postMoment(request);
             // The creation time b8 17 is zigzag 3000, which is 1500 milliseconds and so
             // Date(1.5). A value with a fraction shows that the milliseconds are not cut to whole
             // seconds.
             EXPECT_EQ(r, (PostMomentResult{5, Date(1.5)}));
         }},
        {"feed", "list_feed", "feed.list_feed", "00 28", "00 00 00",
         [](ZunoClient& c) -> Task<void> { EXPECT_EQ((co_await c.listFeed(0, 20)).second, 0); }},
        {"feed", "list_mine", "feed.list_mine", "0a 14", "00 00 00 0c",
         [](ZunoClient& c) -> Task<void> { EXPECT_EQ((co_await c.listMine(5, 10)).second, 6); }},
        {"feed", "delete_moment", "feed.delete_moment", "0a", "", [](ZunoClient& c) -> Task<void> { co_await c.deleteMoment(5); }},
        {"feed", "like_moment", "feed.like_moment", "0a", "01 02 03", [](ZunoClient& c) -> Task<void> { co_await c.likeMoment(5); }},
        {"feed", "unlike_moment", "feed.unlike_moment", "0a", "", [](ZunoClient& c) -> Task<void> { co_await c.unlikeMoment(5); }},
        {"feed", "comment", "feed.comment", "02 02 6f 6b", "02 00",
         [](ZunoClient& c) -> Task<void> { EXPECT_EQ((co_await c.postComment(1, "ok")).commentID, 1); }},
        {"feed", "list_likers", "feed.list_likers", "02", "04 02 04",
         [](ZunoClient& c) -> Task<void> {
             const auto r = co_await c.listMomentLikers(1); EXPECT_EQ(r, (std::vector<std::int64_t>{1, 2}));
         }},
        {"feed", "list_comments", "feed.list_comments", "02", "00",
         [](ZunoClient& c) -> Task<void> { EXPECT_TRUE((co_await c.listMomentComments(1)).empty()); }},
    };
}

// Gives a test its own server and connected client, so handlers and received requests do not carry
// over from one test to the next.
class ApiCallTest : public ::testing::Test {
protected:
    void SetUp() override { client = connectClient(server, "token-a"); }
    // Closes whatever client the field holds at that moment, which is why a test that swaps the
    // client must close the old one itself first.
    void TearDown() override { closeClient(client); }

    // Returns the body of the newest request with this route and action. The search runs from the
    // back because the server keeps what it has received, and a test may have made the same call
    // before.
    Bytes lastRequest(const std::string& route, const std::string& action) {
        auto all = server.received();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->envelope.route == route && it->envelope.action == action) return it->envelope.data;
        }
        // This failure does not stop the test: the caller gets empty bytes and goes on. For calls
        // whose expected request is empty, such as conv/list, this message is what tells a missing
        // request from a correct one.
        ADD_FAILURE() << "no request " << route << "/" << action;
        return {};
    }

    // Members are destroyed in reverse order, so the client reference goes first, then the server,
    // and the log capture last, still there for lines written while the others shut down.
    test::LogCapture logs;
    test::FakeServer server;
    std::shared_ptr<ZunoClient> client;
};

// The decoded answer is checked inside the row's invoke; this loop adds the check of the bytes
// that left. Rows share one client, so a call that upset the connection would also show in the
// rows after it.
TEST_F(ApiCallTest, EveryCallWritesItsRequestAndReadsItsAnswer) {
    for (const auto& c : callCases()) {
        SCOPED_TRACE(std::string(c.route) + "/" + c.action);
        const Bytes reply = fromHex(c.replyHex);
        // The reply is captured by value, since the server keeps the handler after this pass of
        // the loop has ended and its local bytes are gone.
        server.handle(c.route, c.action, [reply](const FakeRequest&) { return FakeReply::ok(reply); });
        test::runTask(c.invoke(*client));
        // The table's hex is decoded and encoded again so that its spaces drop out, and a mismatch
        // prints as hex on both sides.
        EXPECT_EQ(toHex(lastRequest(c.route, c.action)), toHex(fromHex(c.requestHex)));
    }
}

// Uses the same rows with failing statuses. The EXPECT inside a row's invoke is not reached here,
// because the awaited call throws first.
TEST_F(ApiCallTest, EveryCallNamesItsActionInStatusErrors) {
    for (const auto& c : callCases()) {
        SCOPED_TRACE(std::string(c.route) + "/" + c.action);
        server.handle(c.route, c.action, [](const FakeRequest&) { return FakeReply::status(400); });
        // The kind is built from the row's prefix, not from the action: status 400 on
        // recall_message gives recall.badRequest.
        const std::string badRequest = std::string(c.statusAction) + ".badRequest";
        EXPECT_EQ(failureOf<ZunoError>(c.invoke(*client)), ZunoError::server(400, badRequest));
        // A kind named by the answer wins over the table.
        server.handle(c.route, c.action, [](const FakeRequest&) { return FakeReply::text(500, "{\"kind\":\"x.y\"}"); });
        EXPECT_EQ(failureOf<ZunoError>(c.invoke(*client)), ZunoError::server(500, "x.y"));
    }
}

// Shows which kinds depend on the call. 404 and 413 give the same kind for the three calls, while
// 409 means tooLate for recall and edit but staleData for an ordinary call. 418 stands for a
// status without a name of its own and ends in unknown.
TEST_F(ApiCallTest, StatusTableOfRecallEditAndOrdinaryCalls) {
    struct Row {
        std::int32_t status;
        const char* recall;
        const char* edit;
        const char* list;
    };
    const Row rows[] = {
        {403, "recall.notSender", "edit.notSender", "conv.list.notSender"},
        {404, "message.notFound", "message.notFound", "message.notFound"},
        {409, "recall.tooLate", "edit.tooLate", "conv.list.staleData"},
        {413, "payload.tooLarge", "payload.tooLarge", "payload.tooLarge"},
        {418, "recall.unknown", "edit.unknown", "conv.list.unknown"},
        {503, "recall.internal", "edit.internal", "conv.list.internal"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        // The init capture copies the status into the handler, so the handler does not hold on to
        // the loop variable.
        for (auto action : {"recall_message", "edit_message"}) {
            server.handle("im", action, [s = row.status](const FakeRequest&) { return FakeReply::status(s); });
        }
        server.handle("conv", "list", [s = row.status](const FakeRequest&) { return FakeReply::status(s); });
        EXPECT_EQ(failureOf<ZunoError>(client->recall(5, 9)), ZunoError::server(row.status, row.recall));
        EXPECT_EQ(failureOf<ZunoError>(client->edit(5, 9, "x")), ZunoError::server(row.status, row.edit));
        EXPECT_EQ(failureOf<ZunoError>(client->listConversations()), ZunoError::server(row.status, row.list));
    }
    // 401 is checked through isTokenInvalid() and not by its kind, because here it is the meaning,
    // a token no longer accepted, that must come out of the error.
    server.handle("im", "recall_message", [](const FakeRequest&) { return FakeReply::status(401); });
    EXPECT_TRUE(failureOf<ZunoError>(client->recall(5, 9)).isTokenInvalid());
}

// Replies with a good status but bad bytes fail in two ways: some calls wrap the reader's error
// into a payload error naming the reply, others let the BinlogError through. Moving a call from
// one group to the other changes what its callers must catch.
TEST_F(ApiCallTest, MalformedAnswersFailAsTheirCallsSay) {
    const auto reply = [&](const char* route, const char* action, const char* hex) {
        server.handle(route, action, [data = fromHex(hex)](const FakeRequest&) { return FakeReply::ok(data); });
    };
    // Wrapped into a payload error.
    reply("im", "pull_history", "04 0a");
    // 04 0a announces two messages and ends after the first one's id 5. The whole call fails; no
    // part of the page is returned.
    EXPECT_EQ(failureOf<ZunoError>(client->pullHistory(1, 0, 50)),
              ZunoError::payload("PullHistoryResp decode: unexpectedEOF"));
    reply("media", "upload_init", "");
    EXPECT_EQ(failureOf<ZunoError>(client->mediaInit(1, 2, 3, "x", {}, 1)),
              ZunoError::payload("MediaUploadInitResp decode: unexpectedEOF"));
    // Three empty strings, then 80, a varint byte whose top bit promises another byte that never
    // comes.
    reply("media", "presign_url", "00 00 00 80");
    EXPECT_EQ(failureOf<ZunoError>(client->presignMedia({})), ZunoError::payload("MediaPresignResult decode: unexpectedEOF"));
    // A part the server did not take, told apart from a 409 status by its kind.
    reply("media", "upload_chunk", "02 00");
    // The reply 02 00 decodes well as part 1, not accepted. The client turns that into an error of
    // its own, so a caller need not look at a flag to learn that the part was refused.
    EXPECT_EQ(failureOf<ZunoError>(client->mediaChunk(5, 0, {}, true)), ZunoError::server(409, "media.chunkRejected"));
    // Passed on as the reader's error.
    for (auto [route, action] : {std::pair{"conv", "list"}, {"friend", "list"}, {"group", "create"}, {"tag", "list"},
                                 {"feed", "list_comments"}, {"video", "feed"}, {"device", "list"}}) {
        // An empty reply lacks even the leading count or id, the shortest way to run out of bytes.
        reply(route, action, "");
    }
    const auto isEOF = [](const BinlogError& e) { return e.errorCase() == BinlogError::Case::unexpectedEOF; };
    EXPECT_TRUE(isEOF(failureOf<BinlogError>(client->listConversations())));
    EXPECT_TRUE(isEOF(failureOf<BinlogError>(client->listFriends())));
    EXPECT_TRUE(isEOF(failureOf<BinlogError>(client->createGroup("g", {}))));
    EXPECT_TRUE(isEOF(failureOf<BinlogError>(client->listTags())));
    EXPECT_TRUE(isEOF(failureOf<BinlogError>(client->listMomentComments(1))));
    EXPECT_TRUE(isEOF(failureOf<BinlogError>(client->videoFeed(0, 20))));
    EXPECT_TRUE(isEOF(failureOf<BinlogError>(client->listDevices())));
    // A leading 00 means there is no such user. The status was good, so the client makes up the
    // 404 itself, and callers see a missing user as an error instead of an empty profile.
    reply("user", "profile", "00");
    EXPECT_EQ(failureOf<ZunoError>(client->userProfile(1)), ZunoError::server(404, "user_not_found"));
}

TEST_F(ApiCallTest, MomentMediaIsCheckedBeforeAnythingIsSent) {
    // The handler would accept the post, so if the check let a bad item through, the call would
    // succeed and the test would notice. It also answers the valid post at the end.
    server.handle("feed", "post_moment", [](const FakeRequest&) { return FakeReply::ok(fromHex("02 00")); });
    struct Case {
        std::vector<MomentMediaItem> media;
        const char* reason;
    };
    // The first row has a good item before the bad one, so the check must go through the whole
    // list. The second row lacks both id and header and must name the id, which fixes the order of
    // the checks. The last two show that a header needs a version other than 0 and an envelope
    // that is not empty.
    const std::vector<Case> refused = {
        {{formalItem(7, fromHex("aa"), 1), formalItem(0, fromHex("aa"), 1)}, "moment media file id required"},
        {{formalItem(0, {}, 0)}, "moment media file id required"},
        {{formalItem(7, fromHex("aa"), 0)}, "moment media header required"},
        {{formalItem(7, {}, 1)}, "moment media header required"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(failureOf<ZunoError>(client->postMoment({"", c.media, MomentVisibility::friends, {}, {}, {}, {}})),
                  ZunoError::payload(c.reason));
    }
    // Nothing at all has reached the server, which also shows that connecting does not count as a
    // received request. The count of 1 below relies on that.
    EXPECT_TRUE(server.received().empty());
    // A negative version passes; only 0 is refused.
    test::runTask(client->postMoment({"", {formalItem(7, fromHex("aa"), -1)}, MomentVisibility::public_, {}, {}, {}, {}}));
    EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(ApiCallTest, ConversationsAreRegisteredWithTheKeyProvider) {
    // The key provider is handed over when the client is connected, so the fixture's client has to
    // be replaced. TearDown closes the new one.
    closeClient(client);
    auto keys = std::make_shared<ScriptedKeys>();
    client = connectClient(server, "token-a", keys);
    // A group (group 7, no peer) and a direct conversation (peer 42), in reply order.
    Bytes list = fromHex("04 0e 01 67 00 01 04 0e 00 06 00 00 00 00 00 00 00 00"
                         "10 00 54 00 00 00 00 04 00 00 00 00 00 00 00 00");
    server.handle("conv", "list", [list](const FakeRequest&) { return FakeReply::ok(list); });
    auto convs = test::runTask(client->listConversations());
    ASSERT_EQ(convs.size(), 2u);
    // A registration holds the conversation, the peer and the group. The 0 in the list's peer or
    // group field becomes an empty optional, so conversation 7 has just a group and 8 just a peer.
    EXPECT_EQ(keys->registrations, (std::vector<ScriptedKeys::Registration>{{7, std::nullopt, 7}, {8, 42, std::nullopt}}));

    // A list that ends early registers nothing.
    keys->registrations.clear();
    // Dropping one byte cuts the last field of the second conversation while the first is still
    // complete. That nothing is registered shows that registration waits until the whole list has
    // been decoded.
    Bytes cut(list.begin(), list.end() - 1);
    server.handle("conv", "list", [cut](const FakeRequest&) { return FakeReply::ok(cut); });
    EXPECT_THROW(test::runTask(client->listConversations()), BinlogError);
    EXPECT_TRUE(keys->registrations.empty());

    // The reply carries just the new id 7. The peer 42 in the registration comes from the argument
    // of the call.
    server.handle("conv", "create_dm", [](const FakeRequest&) { return FakeReply::ok(fromHex("0e")); });
    EXPECT_EQ(test::runTask(client->createDirectConversation(42)), 7);
    EXPECT_EQ(keys->registrations, (std::vector<ScriptedKeys::Registration>{{7, 42, std::nullopt}}));
}

// A chat made elsewhere after the list was read is not known to the key provider: before a
// text of it leaves without a key, the server's list is read once, which registers it.
TEST_F(ApiCallTest, AConversationNeverHeardOfIsLookedUpInTheListOnceBeforeASend) {
    // Conversation 8 has its key from the start, but the scripted provider holds it back until the
    // conversation is registered. The first send can therefore be sealed just because the list was
    // read before it.
    auto keyMap = std::make_shared<std::map<std::int64_t, Bytes>>();
    (*keyMap)[8] = key32(3);
    auto keys = std::make_shared<ScriptedKeys>(keyMap);
    closeClient(client);
    client = connectClient(server, "token-a", keys);
    // A group (group 7, no peer) and a direct conversation (8, peer 42).
    const Bytes list = fromHex("04 0e 01 67 00 01 04 0e 00 06 00 00 00 00 00 00 00 00"
                               "10 00 54 00 00 00 00 04 00 00 00 00 00 00 00 00");
    server.handle("conv", "list", [list](const FakeRequest&) { return FakeReply::ok(list); });
    // The answer to a send: message id 1, sequence 2 and a send time of 0.
    server.handle("im", "send_message", [](const FakeRequest&) { return FakeReply::ok(fromHex("02 04 00")); });
    // Compares the action alone. That is enough here, since the test makes no other call whose
    // action is "list".
    auto requests = [&](const char* action) {
        std::vector<Bytes> out;
        for (const auto& r : server.received())
            if (r.envelope.action == action) out.push_back(r.envelope.data);
        return out;
    };
    const std::string text = "第一次见面";
    // Looks for the plain text anywhere in the request body: if the bytes are found, the message
    // was not sealed.
    auto contains = [](const Bytes& haystack, const Bytes& needle) {
        return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
    };
    // The rows build on each other and must keep their order: they share one client, and listReads
    // is a running total. The second row of a pair shows that the lookup is remembered, for a
    // conversation that was found (8) as well as for one that was not (9).
    const struct {
        const char* name;
        std::int64_t conversation;
        std::size_t listReads; // in all, after the send
        bool sealed;
    } cases[] = {
        {"listed: registered by the read, then sealed", 8, 1, true},
        {"sealed again without another read", 8, 1, true},
        {"not listed: one read, then plain", 9, 2, false},
        {"still not listed: no second read", 9, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines from earlier rows stay in the capture, so the count is taken before the send and
        // compared with the count after it.
        const auto before = logs.countStartingWith("[ZunoClient] sendText without session key");
        test::runTask(client->sendText(SendDraft(std::string("cid-") + c.name, c.conversation, text, std::nullopt, std::nullopt)));
        EXPECT_EQ(requests("list").size(), c.listReads);
        const auto sent = requests("send_message").back();
        EXPECT_EQ(contains(sent, bytesOf(text)), !c.sealed);
        EXPECT_EQ(logs.countStartingWith("[ZunoClient] sendText without session key"), before + (c.sealed ? 0 : 1));
    }
}

TEST_F(ApiCallTest, PayloadsOpenWithTheConversationKeyOrComeBackAsTheyWere) {
    auto keyMap = std::make_shared<std::map<std::int64_t, Bytes>>();
    (*keyMap)[1] = key32(7);
    auto keys = std::make_shared<ScriptedKeys>(keyMap);
    // The client has read no conversation list here, so without this the provider would hold back
    // the key of conversation 1, and the rows would fail for the wrong reason.
    keys->requireRegistration = false;
    closeClient(client);
    client = connectClient(server, "token-a", keys);

    const std::string greeting = "你好，世界";
    const Bytes sealed = E2ECrypto::aesGCMEncrypt(bytesOf(greeting), key32(7));
    // A sealed box starts with its 12-byte nonce, followed by the ciphertext and tag. Cut at that
    // point, the same box can be offered whole or with its nonce apart.
    const Bytes nonce(sealed.begin(), sealed.begin() + 12);
    const Bytes rest(sealed.begin() + 12, sealed.end());
    struct Case {
        const char* name;
        std::int64_t conv;
        Bytes payload;
        Bytes nonce;
        Bytes expected;
        const char* keptBecause; // the reason logged when the body stays as it came
    };
    // Flips one bit of the last byte. AES-GCM authenticates the box, so this must make it fail to
    // open and not yield changed text.
    const Bytes altered = [&] { Bytes b = sealed; b.back() ^= 1; return b; }();
    // A body that cannot be opened comes back byte for byte, with one log line giving the reason.
    // "hi" stands for a text sent without a key: it is shorter than a nonce, so it cannot be a
    // box, and the reader still gets it.
    const std::vector<Case> cases = {
        {"sealed box", 1, sealed, {}, bytesOf(greeting), nullptr},
        {"separate nonce", 1, rest, nonce, bytesOf(greeting), nullptr},
        {"plaintext sent without key", 1, bytesOf("hi"), {}, bytesOf("hi"), "box did not open"},
        {"altered box", 1, altered, {}, altered, "box did not open"},
        {"no key for conversation", 2, sealed, {}, sealed, "no session key"},
    };
    for (const auto& c : cases) {
        const auto before = logs.lines().size();
        EXPECT_EQ(test::runTask(client->decryptedPayloadIfNeeded(c.conv, c.payload, c.nonce)), c.expected) << c.name;
        // Just the lines added by this call are compared, and as a whole list: an opened body must
        // log nothing, and a kept one exactly one line.
        const auto all = logs.lines();
        const std::vector<std::string> added(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        std::vector<std::string> expected;
        if (c.keptBecause)
            expected.push_back("[ZunoClient] received payload kept unopened conv=" + std::to_string(c.conv) +
                               " payload_bytes=" + std::to_string(c.payload.size()) + " reason=" + c.keptBecause);
        EXPECT_EQ(added, expected) << c.name;
    }
    // Received text must not reach the log. The search is for the bare letters "hi", so a log
    // message with a word such as "this" would fail here too.
    for (const auto& line : logs.lines()) EXPECT_EQ(line.find("hi"), std::string::npos) << line;
    EXPECT_EQ(test::runTask(client->decodedTextForStorage(1, 1, sealed)), greeting);
    // With 2 as the second argument nothing is returned, even though the bytes are readable text;
    // the next line shows that a text made of blanks gives nothing either.
    EXPECT_EQ(test::runTask(client->decodedTextForStorage(1, 2, bytesOf("readable"))), std::nullopt);
    EXPECT_EQ(test::runTask(client->decodedTextForStorage(1, 1, bytesOf("   "))), std::nullopt);
    // A lookup that fails is handled like a missing key: the caller gets the sealed bytes back,
    // not an exception, and the log gives the reason.
    keys->failLookups = true;
    EXPECT_EQ(test::runTask(client->decryptedPayloadIfNeeded(1, sealed, {})), sealed);
    EXPECT_TRUE(logs.contains("reason=key lookup failed"));
}

TEST_F(ApiCallTest, ReadMarksLeaveOnceAfterTheDebounceOneCallPerConversation) {
    // The server's handler appends to marks while the test polls it, so both take this lock.
    std::mutex mutex;
    std::vector<Bytes> marks;
    server.handle("im", "mark_read", [&](const FakeRequest& r) {
        std::lock_guard lock(mutex);
        marks.push_back(r.envelope.data);
        // The first conversation's call fails; the others are still sent.
        return marks.size() == 1 ? FakeReply::status(500) : FakeReply::ok();
    });
    // Sorted, because the order in which the conversations are sent is not part of the promise;
    // the comparison below would otherwise depend on it.
    const auto sent = [&] {
        std::lock_guard lock(mutex);
        std::vector<std::string> hex;
        for (const auto& m : marks) hex.push_back(toHex(m));
        std::sort(hex.begin(), hex.end());
        return hex;
    };
    client->setMarkReadDebounce(std::chrono::milliseconds(40));
    // Marks that wait together keep the highest position, so 5 after 10 changes nothing, and -4 is
    // raised to 0.
    client->markRead(1, 10);
    client->markRead(1, 5);
    client->markRead(2, 7);
    client->markRead(3, -4);
    // The condition is never true, so this just lets time pass: 20 ms, half the debounce.
    runUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_TRUE(sent().empty()) << "sent before the debounce";
    ASSERT_TRUE(runUntil([&] { return sent().size() == 3; }, std::chrono::seconds(3)));
    // conv 1 up to 10, conv 2 up to 7, conv 3 recorded as 0.
    EXPECT_EQ(sent(), (std::vector<std::string>{"0214", "040e", "0600"}));
    // More than twice the debounce, long enough for a repeat of the failed first mark to show.
    runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(sent().size(), 3u) << "a failed mark is not sent again by itself";

    // A lower mark recorded after a flush leaves with the next flush.
    client->markRead(1, 3);
    // The highest position counts just among marks that are still waiting. Once 10 has been sent
    // it is forgotten, and 3 leaves as a new mark.
    ASSERT_TRUE(runUntil([&] { return sent().size() == 4; }, std::chrono::seconds(3)));
    // From here marks is read directly. Calling sent() under this lock would hang or worse, as it
    // locks the same std::mutex, which cannot be taken twice by one thread.
    std::lock_guard lock(mutex);
    EXPECT_EQ(toHex(marks.back()), "0206");
}

} // namespace
} // namespace zuno
