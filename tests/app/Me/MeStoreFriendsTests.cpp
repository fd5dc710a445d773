/*
 * Takes the friend features of MeStore through a fake server: scanning a code, sending and
 * answering requests, blocking, deleting, request settings and user search. Tests act through one
 * user's store and then compare its fields with the fake world and, where it matters, with the
 * other user's store. A store does not hear of what the other side did, so that view needs a load
 * of its own. Failures are made by replacing the handler of one route, and installing the fake
 * routes again undoes that. The tests keep two results apart: lastError tells which call failed,
 * while friendActionMessage tells of an action that succeeded.
 */
#include <functional>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Components/ZunoQRCodeImageDetector.hpp"
#include "app/Components/ZunoQRCodeImageRenderer.hpp"
#include "app/Me/MeStore.hpp"
#include "core/Network/Api/SocialRecords.hpp"
#include "core/Network/ZunoClient.hpp"
#include "tests/app/SignedInSession.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"

using namespace zuno;

namespace {

// Two (or three) signed-in users, each with a Me store of their own.
class MeStoreFriends : public ::testing::Test {
protected:
    // Declared first because the ids and sessions below are created from it, in declaration order.
    fake::JoinedWorld w;
    std::int64_t alice = w.addUser("alice", "Alice");
    std::int64_t bob = w.addUser("bob", "Bob");
    std::int64_t carol = w.addUser("carol", "Carol");
    std::shared_ptr<ZunoSession> aliceSession = test::signIn(w, alice);
    std::shared_ptr<ZunoSession> bobSession = test::signIn(w, bob);
    std::shared_ptr<MeStore> aliceStore = std::make_shared<MeStore>();
    std::shared_ptr<MeStore> bobStore = std::make_shared<MeStore>();

    // The stores must know their own user before a test starts: myQRCodePayload takes no session,
    // and a request's greeting carries the sender's name.
    void SetUp() override {
        test::runTask(aliceStore->loadCurrentAccount(aliceSession));
        test::runTask(bobStore->loadCurrentAccount(bobSession));
    }
    // Keeps the order of the list, so comparing the result with a vector checks order and
    // duplicates as well as membership.
    static std::vector<std::int64_t> ids(const std::vector<FriendProfile>& list) {
        std::vector<std::int64_t> out;
        for (const auto& f : list) out.push_back(f.id);
        return out;
    }
};

TEST_F(MeStoreFriends, AFriendCodeScannedFromItsPictureEndsInAFriendshipOnBothSides) {
    const std::string payload = bobStore->myQRCodePayload();
    EXPECT_EQ(payload, "zunora://user/" + std::to_string(bob) + "?id=@bob");
    // The payload goes through a real picture and back, which shows that the scheme, the id and
    // the handle all survive the encoding.
    auto picture = ZunoQRCodeImageRenderer::image(payload);
    ASSERT_TRUE(picture);
    auto scanned = ZunoQRCodeImageDetector::detect(*picture);
    ASSERT_EQ(scanned, payload);

    auto preview = test::runTask(aliceStore->previewFriendQRCode(*scanned, aliceSession));
    ASSERT_TRUE(preview);
    EXPECT_EQ(*preview, (FriendRequestPreview{bob, "Bob", "@bob"}));
    // confirmAddFriend is given no target. It acts on this pending preview, so a preview has to
    // succeed before a confirmation can send anything.
    EXPECT_EQ(*aliceStore->pendingFriendPreview, preview);

    test::runTask(aliceStore->confirmAddFriend(aliceSession));
    EXPECT_EQ(*aliceStore->friendActionMessage, "好友申请已发送");
    EXPECT_EQ(*aliceStore->pendingFriendPreview, std::nullopt);
    auto incoming = w.world.incomingRequests(bob);
    ASSERT_EQ(incoming.size(), 1u);
    EXPECT_EQ(incoming[0].source, 2) << "a request from a scanned code says so";
    EXPECT_EQ(incoming[0].hello, "你好，我是 Alice");

    // Bob's store still shows no request at this point; the one now on the server appears only
    // through this call.
    test::runTask(bobStore->refreshFriendRequests(bobSession));
    ASSERT_EQ(bobStore->friendRequests->size(), 1u);
    EXPECT_EQ(*bobStore->pendingFriendRequestCount, 1);
    EXPECT_EQ(bobStore->friendRequests->at(0).requesterID, alice);
    EXPECT_EQ(bobStore->friendRequests->at(0).source, 2);

    // The argument is the id of the request, not of the person who sent it. Accepting also reloads
    // the requests and the friends, so the checks below need no further load.
    test::runTask(bobStore->acceptFriendRequest(bobStore->friendRequests->at(0).id, bobSession));
    EXPECT_EQ(*bobStore->friendActionMessage, "已通过好友申请");
    EXPECT_EQ(*bobStore->pendingFriendRequestCount, 0);
    EXPECT_EQ(ids(bobStore->friends.get()), std::vector<std::int64_t>{alice});
    // Alice's store is not told of Bob's answer. This load puts Bob in her list, which the
    // repeated confirmation at the end relies on.
    test::runTask(aliceStore->loadFriends(aliceSession));
    EXPECT_EQ(ids(aliceStore->friends.get()), std::vector<std::int64_t>{bob});
    EXPECT_TRUE(w.world.isFriendOf(alice, bob));

    // A second confirmation for someone already listed sends nothing and keeps the preview.
    test::runTask(aliceStore->previewFriendQRCode(payload, aliceSession));
    test::runTask(aliceStore->confirmAddFriend(aliceSession));
    EXPECT_EQ(*aliceStore->lastError, "friend_already_exists");
    EXPECT_TRUE(aliceStore->pendingFriendPreview->has_value());
}

TEST_F(MeStoreFriends, ARejectedRequestLeavesBothSidesStrangers) {
    auto carolSession = test::signIn(w, carol);
    auto carolStore = std::make_shared<MeStore>();
    test::runTask(carolStore->loadCurrentAccount(carolSession));
    test::runTask(carolStore->previewFriendQRCode(bobStore->myQRCodePayload(), carolSession));
    test::runTask(carolStore->confirmAddFriend(carolSession));
    // A second open request lets the count fall from 2 to 1, which shows that the rejection
    // touches Carol's request alone.
    w.world.requestFriend(alice, bob, "hi", 1);

    test::runTask(bobStore->refreshFriendRequests(bobSession));
    ASSERT_EQ(*bobStore->pendingFriendRequestCount, 2);
    // Taken as a copy because rejecting reloads the list, and a reference into the old one could
    // dangle when the id is used again below.
    const auto fromCarol = bobStore->friendRequests->at(0);
    ASSERT_EQ(fromCarol.requesterID, carol);
    test::runTask(bobStore->rejectFriendRequest(fromCarol.id, bobSession));
    EXPECT_EQ(*bobStore->friendActionMessage, "已拒绝好友申请");
    EXPECT_EQ(bobStore->friendRequests->size(), 2u) << "every request the server returns is kept";
    // The list and the count differ on purpose: the rejected request is still listed, but only
    // Alice's is still waiting for an answer.
    EXPECT_EQ(*bobStore->pendingFriendRequestCount, 1);
    EXPECT_TRUE(bobStore->friends->empty());
    EXPECT_FALSE(w.world.isFriendOf(bob, carol));
    test::runTask(carolStore->loadFriends(carolSession));
    EXPECT_TRUE(carolStore->friends->empty());

    // Answering it again fails on the server; the list and the message stay.
    test::runTask(bobStore->acceptFriendRequest(fromCarol.id, bobSession));
    EXPECT_TRUE(bobStore->lastError->has_value()) << "the server's refusal is kept";
    EXPECT_EQ(*bobStore->friendActionMessage, "已拒绝好友申请");
}

TEST_F(MeStoreFriends, BlockUnblockAndDeleteReachTheServer) {
    w.world.makeFriends(bob, alice);
    w.world.makeFriends(bob, carol);
    test::runTask(bobStore->loadFriends(bobSession));
    ASSERT_EQ(bobStore->friends->size(), 2u);

    // Blocking moves Alice from the friends to the blocked list of this store, with no load call
    // by the test in between.
    test::runTask(bobStore->blockFriend(alice, bobSession));
    EXPECT_TRUE(w.world.isBlocked(bob, alice));
    EXPECT_EQ(ids(bobStore->blockedFriends.get()), std::vector<std::int64_t>{alice});
    EXPECT_EQ(ids(bobStore->friends.get()), std::vector<std::int64_t>{carol});
    test::runTask(bobStore->blockFriend(alice, bobSession));
    EXPECT_EQ(bobStore->blockedFriends->size(), 1u) << "no second entry";

    // The first blocked list followed from the store's own action; this one comes from the server,
    // and the two must agree.
    test::runTask(bobStore->loadBlockedFriends(bobSession));
    EXPECT_EQ(ids(bobStore->blockedFriends.get()), std::vector<std::int64_t>{alice});
    test::runTask(bobStore->unblockFriend(alice, bobSession));
    EXPECT_FALSE(w.world.isBlocked(bob, alice));
    EXPECT_TRUE(bobStore->blockedFriends->empty()) << "reloaded from the server";

    test::runTask(bobStore->deleteFriend(carol, bobSession));
    EXPECT_FALSE(w.world.isFriendOf(bob, carol));
    EXPECT_TRUE(bobStore->friends->empty());
    // Carol is no longer a friend after the first delete, so the server refuses the second one.
    test::runTask(bobStore->deleteFriend(carol, bobSession));
    EXPECT_TRUE(bobStore->lastError->has_value()) << "a refused call is reported";
}

TEST_F(MeStoreFriends, FriendRequestSettingsChangeOnlyOnTheServersAnswer) {
    // The first flag is for requests by id and the second for requests by QR code, so this call
    // turns off only the former.
    test::runTask(bobStore->updateFriendRequestSettings(bobSession, false, true));
    EXPECT_FALSE(bobStore->privacySettings->at("allowFriendRequestByZunoID"));
    EXPECT_TRUE(bobStore->privacySettings->at("allowFriendRequestByQR"));
    EXPECT_FALSE(bobStore->privacySettings->at("searchByPhone"));
    EXPECT_FALSE(w.world.user(bob)->allowByID);

    // A new store has no memory of the update, so the false it shows after loading must have come
    // from the server.
    auto fresh = std::make_shared<MeStore>();
    test::runTask(fresh->loadFriendSettings(bobSession));
    EXPECT_FALSE(fresh->privacySettings->at("allowFriendRequestByZunoID"));

    w.server.handle("user", "settings_update", [](const test::FakeRequest&) { return test::FakeReply::status(500); });
    // Asks for the exact opposite of the current pair. Had the store changed either switch before
    // the answer came, one of the two checks below would fail.
    test::runTask(bobStore->updateFriendRequestSettings(bobSession, true, false));
    EXPECT_FALSE(bobStore->privacySettings->at("allowFriendRequestByZunoID"));
    EXPECT_TRUE(bobStore->privacySettings->at("allowFriendRequestByQR"));
    EXPECT_NE(*bobStore->lastError, std::nullopt);
}

TEST_F(MeStoreFriends, AUserWhoTurnedQRRequestsOffRefusesAScannedCodesRequest) {
    // Requests by id stay allowed, so the refusal below can only come from the request being
    // marked as scanned.
    test::runTask(bobStore->updateFriendRequestSettings(bobSession, true, false));
    auto carolSession = test::signIn(w, carol);
    auto carolStore = std::make_shared<MeStore>();
    test::runTask(carolStore->loadCurrentAccount(carolSession));
    // The setting does not stop the preview: Bob is still found and shown, and the refusal comes
    // only when the request is sent.
    ASSERT_TRUE(test::runTask(carolStore->previewFriendQRCode(bobStore->myQRCodePayload(), carolSession)));
    test::runTask(carolStore->confirmAddFriend(carolSession));
    EXPECT_EQ(*carolStore->lastError, "friend.request.not_allowed");
    EXPECT_EQ(*carolStore->friendActionMessage, std::nullopt);
    EXPECT_TRUE(carolStore->pendingFriendPreview->has_value()) << "the preview stays for another try";
    EXPECT_TRUE(w.world.incomingRequests(bob).empty());

    // Turned on again, the same code's request goes through.
    test::runTask(bobStore->updateFriendRequestSettings(bobSession, true, true));
    // No new scan is needed, because the refused attempt left the pending preview in place.
    test::runTask(carolStore->confirmAddFriend(carolSession));
    EXPECT_EQ(*carolStore->friendActionMessage, "好友申请已发送");
    EXPECT_EQ(w.world.incomingRequests(bob).size(), 1u);
}

TEST_F(MeStoreFriends, ARefusedCallReportsItsOwnFailureAndAFailedLoadShowsNothingOld) {
    w.world.makeFriends(bob, alice);
    test::runTask(bobStore->loadFriends(bobSession));
    test::runTask(bobStore->blockFriend(alice, bobSession));
    // Puts a row in the store alone, so that the failing request load has something visible to
    // empty.
    bobStore->applyFriendRequestsForTesting({{1, "x", "@x"}});
    ASSERT_EQ(bobStore->blockedFriends->size(), 1u);

    struct Case {
        const char* method;
        // Holds a callable instead of a started task, so the store is called only after the route
        // has been replaced and the error cleared.
        std::function<Task<void>()> run;
    };
    const std::vector<Case> table = {
        {"requests", [&] { return bobStore->refreshFriendRequests(bobSession); }},
        {"accept", [&] { return bobStore->acceptFriendRequest(1, bobSession); }},
        {"reject", [&] { return bobStore->rejectFriendRequest(1, bobSession); }},
        {"blocks", [&] { return bobStore->loadBlockedFriends(bobSession); }},
        {"unblock", [&] { return bobStore->unblockFriend(alice, bobSession); }},
        {"delete", [&] { return bobStore->deleteFriend(alice, bobSession); }},
        {"block", [&] { return bobStore->blockFriend(carol, bobSession); }},
    };
    for (const auto& c : table) {
        // Replaced routes stay broken for the later rows. Since "requests" fails from the first
        // row on, an accept that went on to reload after its own refusal would end with
        // "friend.requests.internal" and not the expected "friend.accept.internal".
        w.server.handle("friend", c.method, [](const test::FakeRequest&) { return test::FakeReply::status(500); });
        // Without this, a call that reported nothing would leave the previous row's error
        // standing.
        bobStore->lastError = std::nullopt;
        test::runTask(c.run());
        // The server's own failure kind, not the one of an earlier call.
        EXPECT_EQ(*bobStore->lastError, std::optional<std::string>(std::string("friend.") + c.method + ".internal")) << c.method;
    }
    // The failed loads emptied what they had shown; the refused changes changed nothing.
    EXPECT_TRUE(bobStore->friendRequests->empty());
    EXPECT_EQ(*bobStore->pendingFriendRequestCount, 0);
    EXPECT_TRUE(bobStore->blockedFriends->empty());
    // The empty blocked list above is only what the store shows after a failed load; on the server
    // Alice is still blocked, as the unblock was refused.
    EXPECT_TRUE(w.world.isBlocked(bob, alice));
    EXPECT_FALSE(w.world.isBlocked(bob, carol));
}

TEST_F(MeStoreFriends, AFailedReloadAfterASuccessfulActionKeepsItsError) {
    // Breaks one route of the friend module and leaves the others working, so an action can
    // succeed while the reload after it fails.
    const auto failing = [&](const char* action) {
        w.server.handle("friend", action, [](const test::FakeRequest&) { return test::FakeReply::status(500); });
    };
    struct Case {
        const char* name;
        const char* failingReload;
        std::function<void()> setUp;
        std::function<Task<void>()> run;
        // What the successful action leaves behind; empty for unblocking, which sets no message.
        std::optional<std::string> message;
    };
    // Accepting is listed twice because it is followed by two reloads, and a failure of either
    // must be reported. The request id is looked up inside run, after setUp has created the
    // request, and back() picks the newest.
    const std::vector<Case> table = {
        {"accept, then the requests", "requests", [&] { w.world.requestFriend(alice, bob, "hi", 1); },
         [&] { return bobStore->acceptFriendRequest(w.world.incomingRequests(bob).back().id, bobSession); }, "已通过好友申请"},
        {"accept, then the friends", "list", [&] { w.world.requestFriend(carol, bob, "hi", 1); },
         [&] { return bobStore->acceptFriendRequest(w.world.incomingRequests(bob).back().id, bobSession); }, "已通过好友申请"},
        {"reject, then the requests", "requests", [&] { w.world.requestFriend(w.addUser("dan", "Dan"), bob, "hi", 1); },
         [&] { return bobStore->rejectFriendRequest(w.world.incomingRequests(bob).back().id, bobSession); }, "已拒绝好友申请"},
        {"unblock, then the blocks", "blocks", [&] { w.world.block(bob, alice); },
         [&] { return bobStore->unblockFriend(alice, bobSession); }, std::nullopt},
    };
    for (const auto& c : table) {
        // Restores the route that the previous row broke. The world itself is not reset, so the
        // friendships made by earlier rows are still there for the checks after the loop.
        fake::installFakeApiRoutes(w.server, w.world);
        c.setUp();
        failing(c.failingReload);
        // Cleared so that a message from the row before cannot pass for this one's; the unblock
        // row expects none.
        bobStore->friendActionMessage = std::nullopt;
        test::runTask(c.run());
        EXPECT_EQ(*bobStore->lastError, std::optional<std::string>(std::string("friend.") + c.failingReload + ".internal")) << c.name;
        EXPECT_EQ(*bobStore->friendActionMessage, c.message) << c.name << ": the action itself succeeded";
    }
    EXPECT_TRUE(w.world.isFriendOf(alice, bob));
    EXPECT_TRUE(w.world.isFriendOf(carol, bob));
    EXPECT_FALSE(w.world.isBlocked(bob, alice));
}

TEST_F(MeStoreFriends, ScannedTextsThatAreNoUsableFriendCodeAreRefused) {
    struct Case {
        std::string scanned;
        std::string code;
    };
    // The first text is no friend link at all. The second has the right form but no user id in its
    // path, and the id=5 in its query is not taken instead.
    const std::vector<Case> table = {
        {"https://example.test", "invalid_qr_code"},
        {"zunora://user/?id=5", "invalid_friend_target"},
        {aliceStore->myQRCodePayload(), "invalid_friend_target"},  // one's own code
    };
    for (const auto& c : table) {
        auto preview = test::runTask(aliceStore->previewFriendQRCode(c.scanned, aliceSession));
        EXPECT_EQ(preview, std::nullopt) << c.scanned;
        EXPECT_EQ(*aliceStore->lastError, c.code) << c.scanned;
    }
    // This code is well formed, so the refusal concerns a user who does not exist and not the text
    // itself.
    auto unknown = test::runTask(aliceStore->previewFriendQRCode("zunora://user/999999", aliceSession));
    EXPECT_EQ(unknown, std::nullopt);
    ASSERT_TRUE(aliceStore->lastError->has_value());
    // The reported error must not repeat the id that was scanned.
    EXPECT_EQ(aliceStore->lastError->value().find("999999"), std::string::npos);

    // None of the refused scans may leave a pending preview, so there is nothing to confirm.
    test::runTask(aliceStore->confirmAddFriend(aliceSession));
    EXPECT_EQ(*aliceStore->lastError, "missing_friend_preview");
    // This variant takes no session, so even a well-formed code ends with the service being
    // unavailable.
    EXPECT_EQ(aliceStore->previewFriendQRCodeForValidation("zunora://user/5"), std::nullopt);
    EXPECT_EQ(*aliceStore->lastError, "friend_service_unavailable");
}

TEST_F(MeStoreFriends, WithoutAClientNothingIsSentAndTheLoadsEmpty) {
    auto signedOut = test::signedOutSession(w);
    bobStore->applyFriendRequestsForTesting({{1, "x", "@x"}, {2, "y", "@y"}});
    EXPECT_EQ(*bobStore->pendingFriendRequestCount, 2);
    test::runTask(bobStore->refreshFriendRequests(signedOut));
    EXPECT_TRUE(bobStore->friendRequests->empty());
    EXPECT_EQ(*bobStore->pendingFriendRequestCount, 0);
    EXPECT_EQ(*bobStore->lastError, "friend_service_unavailable");
    // Counted after the fixture's own traffic, so the comparison at the end covers just the two
    // calls below.
    const auto before = w.server.received().size();
    test::runTask(bobStore->blockFriend(alice, signedOut));
    // The payload is a valid code of another user, which leaves the missing client as the reason
    // for the refusal.
    test::runTask(bobStore->previewFriendQRCode(aliceStore->myQRCodePayload(), signedOut));
    EXPECT_EQ(*bobStore->lastError, "friend_service_unavailable");
    EXPECT_EQ(w.server.received().size(), before);
}

} // namespace

// The add-friend search finds a person by every form the app shows or a person knows them by.
TEST_F(MeStoreFriends, AUserIsFoundByNameIdShownIdAndEMail) {
    // The search is called on the client itself, without a store in between.
    auto client = aliceSession->zuno.get();
    ASSERT_TRUE(client);
    struct Case {
        std::string query;
        std::vector<std::int64_t> found;
    };
    // Part of a name is enough, and e-mail addresses match in either case. The shown id has to be
    // complete and exact: for id 7, "user_7" finds the user, while "user_", "user_7x" and
    // "user_-7" find nobody.
    const Case cases[] = {
        {"bob", {bob}},
        {"Car", {carol}},
        {std::to_string(bob), {bob}},
        {"user_" + std::to_string(carol), {carol}},
        {"bob@example.test", {bob}},
        {"BOB@Example.TEST", {bob}},
        {"nobody@example.test", {}},
        {"user_", {}},
        {"user_" + std::to_string(bob) + "x", {}},
        {"user_-" + std::to_string(bob), {}},
        {"alice@example.test", {}},  // oneself is never a candidate
    };
    for (const auto& c : cases) {
        std::vector<std::int64_t> ids;
        for (const auto& u : test::runTask(client->searchUsers(c.query, 0))) ids.push_back(u.userID);
        // Comparing whole vectors also catches a user who is returned twice.
        EXPECT_EQ(ids, c.found) << c.query;
    }
}
