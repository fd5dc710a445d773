// Two clients signed in as two users on the fake server's world, over real loopback sockets.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include "core/Messaging/MessageReconciler.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "platform/async/MainExecutor.hpp"
#include "tests/core/Api/ApiTestSupport.hpp"
#include "tests/core/Api/TwoClientWorld.hpp"

namespace zuno {
namespace {

using namespace zuno::apitest;

// Both providers read one keyMap, so a key placed there serves Alice and Bob alike, while each
// keeps its own list of registrations. Only Alice's client is given the reconciler, so the events
// the tests read come from her sends, not from Bob's.
class ApiWorldTest : public ::testing::Test, public TwoClientWorld {
protected:
    void SetUp() override {
        // Has to run first, since the tokens below are made for alice and bob.
        addAliceAndBob();
        aliceKeys = std::make_shared<ScriptedKeys>(keyMap);
        bobKeys = std::make_shared<ScriptedKeys>(keyMap);
        reconciler = std::make_shared<MessageReconciler>();
        a = connectClient(server, world.tokenFor(alice), aliceKeys, reconciler);
        b = connectClient(server, world.tokenFor(bob), bobKeys);
    }
    void TearDown() override { closeClients(); }

    std::shared_ptr<ScriptedKeys> aliceKeys;
    std::shared_ptr<ScriptedKeys> bobKeys;
    std::shared_ptr<MessageReconciler> reconciler;
};

TEST_F(ApiWorldTest, SealedTextReachesThePeerWhoMarksItReadOnceThenRecallAndEdit) {
    // Taken before anything is sent, so that the sending and sent events read further down cannot
    // be missed.
    auto events = reconciler->events();
    // The key map is indexed by conversation id, so the key can be stored only once the server has
    // returned this one.
    const std::int64_t conv = test::runTask(a->createDirectConversation(bob));
    EXPECT_FALSE(conv >= 101 && conv <= 109);
    (*keyMap)[conv] = key32(9);
    // Bob learns of the conversation from his list, which registers its peer with his keys.
    auto bobList = test::runTask(b->listConversations());
    ASSERT_EQ(bobList.size(), 1u);
    EXPECT_EQ(bobList[0].peerUserID, alice);
    // Seen from Bob's side the peer is Alice. The group stays empty for a direct conversation.
    EXPECT_EQ(bobKeys->registrations, (std::vector<ScriptedKeys::Registration>{{conv, alice, std::nullopt}}));

    const std::string hello = "你好，Bob";
    const SendResult first = test::runTask(a->sendText(SendDraft::make(conv, hello, std::nullopt, std::nullopt)));
    // The server holds a sealed box, never the text.
    const auto stored = world.message(first.messageID);
    ASSERT_TRUE(stored);
    // Sealing adds 28 bytes. The greeting takes 12 bytes in UTF-8, three characters of three bytes
    // each and then Bob, so 40 bytes are expected.
    EXPECT_EQ(stored->payload.size(), 12 + hello.size() + 16);
    // A search that returns the end iterator found nothing, so the greeting's bytes do not occur
    // anywhere in the stored payload.
    EXPECT_EQ(std::search(stored->payload.begin(), stored->payload.end(), hello.begin(), hello.end()),
              stored->payload.end());

    // The reconciler saw the draft go out and come back accepted.
    auto sending = test::runTask(events.next());
    auto sent = test::runTask(events.next());
    ASSERT_TRUE(sending && sent);
    EXPECT_EQ(sending->frameType, BinlogFrameType::messageSending);
    EXPECT_EQ(sent->frameType, BinlogFrameType::messageSent);
    EXPECT_EQ(sent->messageID, first.messageID);

    // The send is logged by its length, never its text.
    EXPECT_EQ(logs.countStartingWith("[UITEST] sendText draft conv=" + std::to_string(conv) + " text=(" +
                                     std::to_string(hello.size()) + " bytes)"), 1u);
    EXPECT_FALSE(logs.contains("你好")) << "message text reached the log";

    auto page = test::runTask(b->pullHistory(conv, 0, 50));
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].senderID, alice);
    EXPECT_EQ(page[0].seq, first.seq);
    // The same payload is opened in two ways: as raw bytes here, and as text ready for storage on
    // the next line.
    EXPECT_EQ(test::runTask(b->decryptedPayloadIfNeeded(conv, page[0].payload, {})), bytesOf(hello));
    EXPECT_EQ(test::runTask(b->decodedTextForStorage(conv, page[0].msgType, page[0].payload)), hello);

    // A short debounce keeps the test quick. Both markRead calls fall inside its 50 ms and must
    // leave as a single request.
    b->setMarkReadDebounce(std::chrono::milliseconds(50));
    b->markRead(conv, page[0].seq);
    b->markRead(conv, page[0].seq);
    ASSERT_TRUE(runUntil([&] { return world.readPosition(bob, conv) == page[0].seq; }, std::chrono::seconds(3)));
    // The condition is never true, so this waits out the full 120 ms. That is more than twice the
    // debounce, long enough for a second mark_read to show up before the requests are counted.
    runUntil([] { return false; }, std::chrono::milliseconds(120));
    EXPECT_EQ(requestsOf("im", "mark_read"), 1u);
    EXPECT_EQ(test::runTask(b->listConversations())[0].unreadCount, 0);

    const SendResult second = test::runTask(a->sendText(SendDraft::make(conv, "two", std::nullopt, std::nullopt)));
    const SendResult third = test::runTask(a->reply(first.messageID, conv, "three"));
    // Bob's read position still stands at the first message, so the two sent after it count as
    // unread. This is checked before the recall below changes one of them.
    EXPECT_EQ(test::runTask(b->listConversations())[0].unreadCount, 2);
    test::runTask(a->recall(second.messageID, conv));
    test::runTask(a->edit(third.messageID, conv, "3!"));
    // Bob may neither recall nor edit Alice's messages.
    EXPECT_EQ(failureOf<ZunoError>(b->recall(third.messageID, conv)), ZunoError::server(403, "recall.notSender"));
    EXPECT_EQ(failureOf<ZunoError>(b->edit(third.messageID, conv, "no")), ZunoError::server(403, "edit.notSender"));
    // No message has this id, which gives a 404 rather than the 403 for someone else's message.
    EXPECT_EQ(failureOf<ZunoError>(a->recall(999999, conv)), ZunoError::server(404, "message.notFound"));

    page = test::runTask(b->pullHistory(conv, 0, 50));
    // A recalled message keeps its place in the history and is only flagged, so there are still
    // three entries, oldest first.
    ASSERT_EQ(page.size(), 3u);
    EXPECT_TRUE(page[1].recalled);
    EXPECT_EQ(page[2].replyToMessageID, first.messageID);
    EXPECT_TRUE(page[2].editedAt);
    // Edits travel unsealed; the storage text still reads.
    EXPECT_EQ(test::runTask(b->decodedTextForStorage(conv, 1, page[2].payload)), "3!");
    // Older pages below a sequence bound.
    auto older = test::runTask(b->pullHistory(conv, third.seq, 1));
    // The bound is exclusive and the page is filled from the newest end: below the third message
    // with a limit of 1 comes the second, not the first.
    ASSERT_EQ(older.size(), 1u);
    EXPECT_EQ(older[0].messageID, second.messageID);
    auto around = test::runTask(b->pullAround(second.messageID, 1));
    // One message on each side of the second, plus the second itself.
    EXPECT_EQ(around.size(), 3u);
}

TEST_F(ApiWorldTest, FailedSendIsReportedToTheReconcilerAndThrown) {
    auto events = reconciler->events();
    // A conversation Alice is not part of.
    const std::int64_t carol = world.addUser("carol", "Carol");
    // Bob opens this conversation with Carol, so the id is real but Alice is no member of it.
    const std::int64_t foreign = test::runTask(b->createDirectConversation(carol));
    auto draft = SendDraft::make(foreign, "x", std::nullopt, std::nullopt);
    // The failure has to come out twice: thrown to the caller here, and as an event on the
    // reconciler's stream below.
    EXPECT_EQ(failureOf<ZunoError>(a->sendText(draft)), ZunoError::server(403, ".notSender"));
    auto sending = test::runTask(events.next());
    auto failed = test::runTask(events.next());
    ASSERT_TRUE(sending && failed);
    EXPECT_EQ(failed->frameType, BinlogFrameType::messageFailed);
    // The failed event is matched by clientMsgID, which the draft carries from the start, because
    // a refused message gets no id from the server.
    EXPECT_EQ(failed->clientMsgID, draft.clientMsgID);

    // A key lookup that fails ends the send before anything is sent, and the draft does not stay in flight.
    const std::int64_t conv = test::runTask(a->createDirectConversation(bob));
    // From here sessionKey throws std::runtime_error, the type expected from the send below.
    aliceKeys->failLookups = true;
    // The refused send above has already reached the server and been counted, so later checks
    // compare with this number and not with zero.
    const auto before = requestsOf("im", "send_message");
    auto keyless = SendDraft::make(conv, "y", std::nullopt, std::nullopt);
    EXPECT_THROW(test::runTask(a->sendText(keyless)), std::runtime_error);
    EXPECT_EQ(requestsOf("im", "send_message"), before);
    (void)test::runTask(events.next());
    // The event dropped just before is the sending one for the keyless draft, so the next one must
    // report its failure.
    auto failedEarly = test::runTask(events.next());
    ASSERT_TRUE(failedEarly);
    EXPECT_EQ(failedEarly->frameType, BinlogFrameType::messageFailed);
    EXPECT_EQ(failedEarly->clientMsgID, keyless.clientMsgID);

    // A key of the wrong size fails the sealing; nothing is sent either.
    aliceKeys->failLookups = false;
    (*keyMap)[conv] = Bytes(16, 1);
    // The key is 16 bytes long where key32 makes 32. Any exception will do, since what matters is
    // that no request follows.
    EXPECT_ANY_THROW(test::runTask(a->sendText(SendDraft::make(conv, "z", std::nullopt, std::nullopt))));
    EXPECT_EQ(requestsOf("im", "send_message"), before);

    // Without any key the text goes out as it is.
    keyMap->clear();
    // Clearing the shared map makes sessionKey return nullopt, which is not an error: the client
    // sends the three bytes unsealed, and the server stores exactly those.
    auto plain = test::runTask(a->sendText(SendDraft::make(conv, "abc", std::nullopt, std::nullopt)));
    EXPECT_EQ(world.message(plain.messageID)->payload, bytesOf("abc"));
}

TEST_F(ApiWorldTest, FriendRequestAcceptRemarkAndBlock) {
    auto found = test::runTask(a->searchUsers("bob"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].userID, bob);
    EXPECT_FALSE(found[0].isFriend);

    const std::string hello = "你好，我想添加你为好友";
    auto request = test::runTask(a->requestFriend(bob, hello));
    // The answer depends on what is already open between the two: the first request creates one,
    // repeating it finds it pending, and asking from Bob's side finds Alice's in the other
    // direction. Neither repeat adds a second request, as the list of one below confirms.
    EXPECT_EQ(request.kind, "created");
    EXPECT_EQ(test::runTask(a->requestFriend(bob, hello)).kind, "already_pending");
    EXPECT_EQ(test::runTask(b->requestFriend(alice, "")).kind, "reverse_pending");

    auto incoming = test::runTask(b->listFriendRequests());
    ASSERT_EQ(incoming.size(), 1u);
    EXPECT_EQ(incoming[0].requesterID, alice);
    EXPECT_EQ(incoming[0].nickname, "Alice");
    EXPECT_EQ(incoming[0].hello, hello);
    EXPECT_EQ(incoming[0].source, 1);
    // The status is 0 while the request waits and 1 once Bob has accepted it. An accepted request
    // stays in the list.
    EXPECT_EQ(incoming[0].status, 0);
    // The one who asked cannot accept on the other's behalf. The refusal leaves the request open,
    // so Bob's accept on the next line still works.
    EXPECT_EQ(failureOf<ZunoError>(a->acceptFriendRequest(request.requestID)), ZunoError::server(403, "friend.accept.notSender"));
    test::runTask(b->acceptFriendRequest(request.requestID));
    EXPECT_EQ(test::runTask(b->listFriendRequests())[0].status, 1);

    auto aliceFriends = test::runTask(a->listFriends());
    ASSERT_EQ(aliceFriends.size(), 1u);
    EXPECT_EQ(aliceFriends[0].userID, bob);
    // One accept makes the friendship hold on both sides.
    EXPECT_EQ(test::runTask(b->listFriends())[0].userID, alice);
    EXPECT_TRUE(test::runTask(a->userProfile(bob)).isFriend);
    test::runTask(a->setFriendRemark(bob, "Bobby"));
    EXPECT_EQ(test::runTask(a->listFriends())[0].remark, "Bobby");

    // The block works against the other side: Bob blocks, and it is Alice's sending that fails.
    test::runTask(b->blockFriend(alice));
    auto blocked = test::runTask(b->listBlockedFriends());
    ASSERT_EQ(blocked.size(), 1u);
    EXPECT_EQ(blocked[0].userID, alice);
    // A blocked sender's messages are refused.
    const std::int64_t conv = test::runTask(a->createDirectConversation(bob));
    EXPECT_EQ(failureOf<ZunoError>(a->sendText(SendDraft::make(conv, "hi", std::nullopt, std::nullopt))),
              ZunoError::server(403, ".notSender"));
    test::runTask(b->unblockFriend(alice));
    EXPECT_TRUE(test::runTask(b->listBlockedFriends()).empty());
    // Deleting is mutual: Alice removes Bob, and Bob's list becomes empty as well.
    test::runTask(a->deleteFriend(bob));
    EXPECT_TRUE(test::runTask(b->listFriends()).empty());
}

TEST_F(ApiWorldTest, GroupWithBothMembers) {
    // Alice names herself among the members too. The count of 2 further down shows that she is not
    // entered twice.
    const std::int64_t group = test::runTask(a->createGroup("周末", {bob, alice}));
    auto convs = test::runTask(b->listConversations());
    ASSERT_EQ(convs.size(), 1u);
    EXPECT_TRUE(convs[0].isGroup);
    EXPECT_EQ(convs[0].groupID, group);
    EXPECT_EQ(convs[0].title, "周末");
    EXPECT_EQ(convs[0].memberCount, 2);
    // A group conversation is registered by its group id and without a peer, the reverse of a
    // direct one. The last registration is the one made by the listing above.
    EXPECT_EQ(bobKeys->registrations.back(), (ScriptedKeys::Registration{convs[0].conversationID, std::nullopt, group}));

    // This test puts no key in the map for the group, so the text does not depend on sealing to be
    // readable by Bob.
    test::runTask(a->sendText(SendDraft::make(convs[0].conversationID, "大家好", std::nullopt, std::nullopt)));
    auto page = test::runTask(b->pullHistory(convs[0].conversationID, 0, 50));
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(test::runTask(b->decodedTextForStorage(convs[0].conversationID, 1, page[0].payload)), "大家好");

    // Every member reads who is in it, in the order they joined, the maker as its owner.
    const auto members = test::runTask(b->listGroupMembers(group));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].userID, alice);
    EXPECT_TRUE(members[0].isOwner);
    EXPECT_EQ(members[1].userID, bob);
    EXPECT_FALSE(members[1].isOwner);
    EXPECT_EQ(members[1].nickname, "Bob");

    // Alice is already in the group, so adding her again is a conflict and not a question of
    // rights.
    EXPECT_EQ(failureOf<ZunoError>(b->addGroupMember(group, alice)), ZunoError::server(409, "group.add_member.staleData"));
    // Bob is a member but not the owner, and deleting takes the owner. The group survives this
    // attempt, so he can still leave it below.
    EXPECT_EQ(failureOf<ZunoError>(b->deleteGroup(group)), ZunoError::server(403, "group.delete.notSender"));
    test::runTask(b->leaveGroup(group));
    // The one who left keeps it listed as it was when they left, its history up to there.
    test::runTask(a->sendText(SendDraft::make(convs[0].conversationID, "之后的话", std::nullopt, std::nullopt)));
    const auto kept = test::runTask(b->listConversations());
    ASSERT_EQ(kept.size(), 1u);
    // Alice's later message moved the group on, yet Bob's copy still ends at the one message he
    // had read.
    EXPECT_EQ(kept[0].lastMessageSeq, page[0].seq) << "nothing written after they left";
    // Only Alice is left in the group, and Bob's kept entry shows that count.
    EXPECT_EQ(kept[0].memberCount, 1);
    EXPECT_EQ(test::runTask(b->pullHistory(convs[0].conversationID, 0, 50)).size(), 1u);
    EXPECT_EQ(failureOf<ZunoError>(b->listGroupMembers(group)), ZunoError::server(403, "group.members.notSender"))
        << "someone no longer in the group reads nobody";
    test::runTask(a->addGroupMember(group, bob));
    // Joining again brings back the same conversation instead of listing a second one beside the
    // kept entry.
    EXPECT_EQ(test::runTask(b->listConversations()).size(), 1u);
    test::runTask(a->deleteGroup(group));
    // Unlike leaving, deleting the group removes the conversation from the owner's list
    // altogether.
    EXPECT_TRUE(test::runTask(a->listConversations()).empty());
}

TEST_F(ApiWorldTest, MomentWithALikeAndAComment) {
    // The friendship is set directly in the world, as the request and accept steps have a test of
    // their own.
    world.makeFriends(alice, bob);
    auto posted = test::runTask(a->postMoment({"第一条", {}, MomentVisibility::friends, {}, {}, {}, {}}));
    // The fields are given by position. Bob stands in the second of the two lists after the
    // visibility, the one partialDeny reads as people to keep out.
    auto hidden = test::runTask(a->postMoment({"不给 Bob 看", {}, MomentVisibility::partialDeny, {}, {bob}, {}, {}}));
    auto [feed, cursor] = test::runTask(b->listFeed(0, 20));
    // Two moments were posted, but Bob gets one, because the other denies him.
    ASSERT_EQ(feed.size(), 1u);
    EXPECT_EQ(feed[0].momentID, posted.momentID);
    EXPECT_EQ(feed[0].authorID, alice);
    EXPECT_EQ(feed[0].text, "第一条");
    // One moment on a page of 20 is not a full page, so the cursor is 0 and there is nothing
    // further to fetch.
    EXPECT_EQ(cursor, 0);

    test::runTask(b->likeMoment(posted.momentID));
    auto comment = test::runTask(b->postComment(posted.momentID, "赞"));
    EXPECT_GT(comment.commentID, 0);
    EXPECT_EQ(test::runTask(a->listMomentLikers(posted.momentID)), std::vector<std::int64_t>{bob});
    auto comments = test::runTask(a->listMomentComments(posted.momentID));
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0].authorID, bob);
    EXPECT_EQ(comments[0].text, "赞");
    // Alice's own list holds both moments, the denied one included, newest first. The like and the
    // comment are therefore found at index 1.
    auto mine = test::runTask(a->listMine(0, 20)).first;
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].momentID, hidden.momentID);
    EXPECT_EQ(mine[1].likeCount, 1);
    EXPECT_EQ(mine[1].commentCount, 1);
    test::runTask(b->unlikeMoment(posted.momentID));
    EXPECT_TRUE(test::runTask(a->listMomentLikers(posted.momentID)).empty());

    // Paging: a full page returns the cursor of its oldest moment.
    auto firstPage = test::runTask(a->listMine(0, 1));
    ASSERT_EQ(firstPage.first.size(), 1u);
    // She has two moments and the page holds one, so the cursor must be something other than the 0
    // that ends a list.
    EXPECT_NE(firstPage.second, 0);

    test::runTask(a->deleteMoment(posted.momentID));
    // The feed is empty although one moment remains, since that one is still hidden from Bob.
    EXPECT_TRUE(test::runTask(b->listFeed(0, 20)).first.empty());
    EXPECT_EQ(failureOf<ZunoError>(b->likeMoment(posted.momentID)), ZunoError::server(404, "message.notFound"));
    // A second delete by the author is reported as a 409 conflict, whereas liking the deleted
    // moment gives a 404.
    EXPECT_EQ(failureOf<ZunoError>(a->deleteMoment(posted.momentID)), ZunoError::server(409, "feed.delete_moment.staleData"));
}

TEST_F(ApiWorldTest, ChunkedUploadIsFetchedByThePeer) {
    const std::int64_t conv = test::runTask(a->createDirectConversation(bob));
    Bytes body(150'000);
    // Each byte is its index times 31, cut to eight bits: index 8 gives 248, and index 9 gives
    // 279, which wraps to 23.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 31);
    Bytes digest(SHA256_DIGEST_LENGTH);
    SHA256(body.data(), body.size(), digest.data());
    auto init = test::runTask(a->mediaInit(conv, 2, static_cast<std::int64_t>(body.size()), "image/jpeg", digest, 1));
    // Has to stop the test here, because with a part size of zero the loop below would never
    // advance.
    ASSERT_GT(init.partSize, 0);
    std::int32_t index = 0;
    // The server chooses the part size. With the world's 64 KiB parts, 150,000 bytes go up as two
    // parts of 65,536 and a last one of 18,928.
    for (std::size_t offset = 0; offset < body.size(); offset += static_cast<std::size_t>(init.partSize), ++index) {
        const std::size_t end = std::min(body.size(), offset + static_cast<std::size_t>(init.partSize));
        Bytes part(body.begin() + static_cast<std::ptrdiff_t>(offset), body.begin() + static_cast<std::ptrdiff_t>(end));
        // The answer is the index of the part expected next. The end flag is true just for the
        // part that reaches the end of the body.
        EXPECT_EQ(test::runTask(a->mediaChunk(init.uploadID, index, part, end == body.size())), index + 1);
    }
    // A part sent again out of order is refused by the server.
    EXPECT_EQ(failureOf<ZunoError>(a->mediaChunk(init.uploadID, 0, {1}, true)), ZunoError::server(409, "media.chunkRejected"));
    // The upload survives the refused part: it can still be finalized, and the body Bob fetches is
    // unchanged.
    auto finalized = test::runTask(a->mediaFinalize(init.uploadID, fromHex("ff d8")));
    EXPECT_FALSE(finalized.objectRef.empty());
    auto fetched = test::runTask(b->mediaGet(finalized.objectRef));
    EXPECT_EQ(fetched.bytes, body);
    EXPECT_TRUE(fetched.eof);
    EXPECT_EQ(fetched.total, static_cast<std::int64_t>(body.size()));

    auto other = test::runTask(a->mediaInit(conv, 4, 10, "audio/m4a", digest, 1));
    test::runTask(a->mediaCancel(other.uploadID));
    // Cancelling drops the upload, so its id is unknown by the time it is finalized.
    EXPECT_EQ(failureOf<ZunoError>(a->mediaFinalize(other.uploadID, {})), ZunoError::server(404, "message.notFound"));
}

TEST_F(ApiWorldTest, PresignedUploadConfirmStatusAndHeader) {
    // The declared size of 2048 and the content hash matter later: confirming checks the size, and
    // the second request is recognised as the same content.
    MediaPresignRequest request{"moment-1", 1, 3, "image/jpeg", "jpg", 2048, std::string(64, 'a'), bytesOf("{}"), 1, {}};
    auto presigned = test::runTask(a->presignMedia(request));
    EXPECT_FALSE(presigned.instantReady);
    EXPECT_FALSE(presigned.uploadURL.empty());
    // The status is 1 until the upload is confirmed, and 4 afterwards.
    EXPECT_EQ(test::runTask(a->mediaStatus(presigned.id)).status, 1);
    // A size of 1 contradicts the declared 2048 and is refused. The record is not spoiled by this,
    // as the correct confirm that follows succeeds.
    EXPECT_EQ(failureOf<ZunoError>(a->confirmMedia(presigned.id, 1, "image/jpeg", request.contentHash)),
              ZunoError::server(409, "media.confirm.staleData"));
    auto confirmed = test::runTask(a->confirmMedia(presigned.id, 2048, "image/jpeg", request.contentHash));
    EXPECT_EQ(confirmed.status, 4);
    EXPECT_FALSE(confirmed.url.empty());
    EXPECT_EQ(confirmed.objectID, presigned.objectID);
    auto header = test::runTask(b->mediaHeader(presigned.id, 0));
    // Bob gets back the very envelope that Alice handed over when she asked for the upload
    // address.
    EXPECT_EQ(header.encryptedEnvelope, bytesOf("{}"));
    EXPECT_EQ(header.headerVersion, 1);
    // The same content again needs no upload.
    request.clientRequestID = "moment-2";
    // The caller is now Bob and the request id is new, while the content hash is the same. He is
    // given Alice's object at once.
    auto instant = test::runTask(b->presignMedia(request));
    EXPECT_TRUE(instant.instantReady);
    EXPECT_EQ(instant.objectID, presigned.objectID);
    EXPECT_EQ(test::runTask(a->mediaWrappingKey("moment")).keyID, "moment-key-1");
    EXPECT_EQ(failureOf<ZunoError>(a->presignMedia({})), ZunoError::server(400, "media.presign.badRequest"));

    // The cover is set from an uploaded file and read back by the peer.
    test::runTask(a->updateMomentCover(presigned.id, confirmed.url));
    EXPECT_EQ(test::runTask(b->momentCover(alice)), (MomentCoverResult{alice, presigned.id, confirmed.url}));
}

TEST_F(ApiWorldTest, ProfileSettingsDevicesTagsAndVideos) {
    test::runTask(a->updateMe("Ally", "https://a/1.jpg", "hi"));
    auto profile = test::runTask(b->userProfile(alice));
    EXPECT_EQ(profile.nickname, "Ally");
    EXPECT_EQ(profile.avatarURL, "https://a/1.jpg");
    EXPECT_EQ(failureOf<ZunoError>(b->userProfile(424242)), ZunoError::server(404, "user_not_found"));

    // The first flag controls whether Alice can be found by id, which is why Bob's search below
    // comes back empty.
    test::runTask(a->updateFriendSettings({false, true}));
    EXPECT_EQ(test::runTask(a->getFriendSettings()), (FriendSettings{false, true}));
    EXPECT_TRUE(test::runTask(b->searchUsers("alice")).empty()) << "not findable by id any more";

    // Every sign-in is a device; signing one out from the other ends its session.
    auto second = connectClient(server, world.tokenFor(alice), aliceKeys);
    test::runTask(a->registerDevice("0a1b", 1));
    auto devices = test::runTask(a->listDevices());
    ASSERT_EQ(devices.size(), 2u);
    // Which device is current depends on who asks. The order stays the same, so the first client
    // finds itself at index 0 and the second finds itself at index 1.
    EXPECT_TRUE(devices[0].isCurrent);
    EXPECT_EQ(devices[0].platform, 1);
    EXPECT_FALSE(devices[1].isCurrent);
    EXPECT_TRUE(devices[0].lastSeenAt);
    EXPECT_TRUE(test::runTask(second->listDevices())[1].isCurrent);
    test::runTask(a->revokeDevice(devices[1].deviceID));
    EXPECT_EQ(test::runTask(a->listDevices()).size(), 1u);
    EXPECT_TRUE(failureOf<ZunoError>(second->listDevices()).is<ZunoError::Auth>()) << "the signed-out device is refused";
    // The device is already gone, so signing it out again finds nothing.
    EXPECT_EQ(failureOf<ZunoError>(a->revokeDevice(devices[1].deviceID)), ZunoError::server(404, "message.notFound"));
    // This client is local to the test, so it has to be closed here and not in TearDown.
    closeClient(second);

    world.makeFriends(alice, bob);
    const std::int64_t tag = test::runTask(a->createTag("家人", 2));
    test::runTask(a->createTag("同事", 1));
    test::runTask(a->addFriendToTag(tag, bob));
    test::runTask(a->renameTag(tag, "家", 0));
    auto tags = test::runTask(a->listTags());
    ASSERT_EQ(tags.size(), 2u);
    // The tag began with 2 and the other one has 1. After the rename it carries 0 and is expected
    // at the front.
    EXPECT_EQ(tags[0], (TagSummary{tag, "家", 0}));
    // Tags belong to the one who made them. Bob has been put in one, yet he sees none and cannot
    // delete it.
    EXPECT_TRUE(test::runTask(b->listTags()).empty());
    EXPECT_EQ(failureOf<ZunoError>(b->deleteTag(tag)), ZunoError::server(404, "message.notFound"));
    test::runTask(a->removeFriendFromTag(tag, bob));
    test::runTask(a->deleteTag(tag));
    // The tag made second is still there, so the delete took just the one named.
    EXPECT_EQ(test::runTask(a->listTags()).size(), 1u);

    for (int i = 0; i < 3; ++i) world.addVideo("https://v/" + std::to_string(i) + ".m3u8");
    auto [page1, next] = test::runTask(b->videoFeed(0, 2));
    ASSERT_EQ(page1.size(), 2u);
    EXPECT_EQ(page1[0].playlistURL, "https://v/0.m3u8");
    // A full page returns where to go on: after two of three videos the cursor is 2. The second
    // page holds the single one left, and its cursor of 0 ends the feed.
    EXPECT_EQ(next, 2);
    auto [page2, last] = test::runTask(b->videoFeed(next, 2));
    ASSERT_EQ(page2.size(), 1u);
    EXPECT_EQ(last, 0);
    test::runTask(b->likeVideo(page1[1].id));
}

} // namespace
} // namespace zuno
