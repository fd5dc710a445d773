// Two people on the development server's world through the real client: sessions wired to the
// server, the Me screens driven by identifier. Bella signs up in the run; Alice is an account of
// the world; Carol comes in later.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/Components/ZunoQRCodeImageRenderer.hpp"
#include "app/Me/BlacklistScreen.hpp"
#include "app/Me/FriendListScreen.hpp"
#include "app/Me/MyQRCodeScreen.hpp"
#include "app/Me/ProfileScreen.hpp"
#include "app/Me/ScanQRCodeScreen.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/media/Image.hpp"
#include "platform/net/HttpClient.hpp"
#include "tests/app/MeViews/MeViewsFixture.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace std::chrono_literals;

namespace {

// Runs one long story through the real client screens, with a fake world behind them that the test
// also reads and changes directly. Each person is a Me value that ties a session, a profile screen
// and a test host together: open mounts it and waits until it has loaded, and home brings it back
// to the root between stages. Several people are mounted at once, and what one does reaches
// another only through the server and a reload of the other's store. The stages depend on their
// order, since each starts from the friendships, open pages and sessions that the stage before
// left.
class TwoPeople : public me_test::MeViewsFixture {
protected:
    // Each call makes its own temp directory, so equal names do not collide. The stream is a
    // temporary that closes at the end of its statement, so the bytes are on disk before the path
    // goes to the photo picker.
    std::string write(const std::string& name, const Bytes& bytes) {
        const auto path = paths::makeTempDirectory() / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // One person's Me tab, loaded.
    struct Me {
        std::shared_ptr<ZunoSession> session;
        std::shared_ptr<ProfileScreen> root = std::make_shared<ProfileScreen>(nullptr);
        // Declared last and so destroyed first, before the screen and the session it was mounted
        // with.
        std::unique_ptr<TestHost> t;
    };
    Me open(TwoPeople& f, std::shared_ptr<ZunoSession> session) {
        Me me;
        me.session = std::move(session);
        me.t = f.mountTall(me.root, me.session);
        // The storage text reads "统计中" until the first load has counted it, so a different text is
        // the sign that the tab is loaded. EXPECT is used because ASSERT needs a function that
        // returns void.
        EXPECT_TRUE(waitFor(*me.t, [&] { return *me.root->meStore()->storageState != "统计中"; }));
        return me;
    }
    // Pops pages until the navigation path is empty; with an empty path it only settles. A failed
    // ASSERT here leaves this helper and not the calling test.
    static void home(Me& me) {
        while (!me.root->navigationPath().empty()) ASSERT_TRUE(me.t->goBack());
        me.t->settle();
    }
};

TEST_F(TwoPeople, ACodeReadFromAPictureEndsInFriendsWhoBlockRenameAndSignOutDevices) {
    // Bella signs up in this run and names herself.
    auto bellaSession = test::signedOutSession(w);
    test::runTask(bellaSession->registerWithUsername("bella", "mountain-2024"));
    ASSERT_GT(bellaSession->currentUserID.get(), 0);
    // Row identifiers are built from this id, as in "Friend-" plus the number, so it is kept for
    // the stages below.
    const auto bella = bellaSession->currentUserID.get();
    auto b = open(*this, bellaSession);
    ASSERT_TRUE(b.t->tap(Query::byId("ProfileCard")));
    ASSERT_TRUE(b.t->type(Query::byId("EditProfileNickname"), "Bella"));
    ASSERT_TRUE(b.t->tap(Query::byId("EditProfileSave")));
    ASSERT_TRUE(waitFor(*b.t, [&] { return Haptics::played() > 0; }));
    // Moves the view clock on so that the editor can close after the save. Bella's host is the one
    // mounted last at this point, so its own advance is enough.
    b.t->advance(180ms);
    ASSERT_TRUE(waitFor(*b.t, [&] { return b.root->navigationPath().empty(); }));

    // A shows her code; B reads it from a picture of it and sends a request.
    auto a = open(*this, test::signIn(w, alice));
    ASSERT_TRUE(a.t->tap(Query::byId("MeRow-myQRCode")));
    ASSERT_TRUE(a.t->exists(Query::byId("MyQRCodeScreen")));
    // Taken from the store behind the screen; the picture that Bella reads is rendered from this
    // text and is not a copy of the mounted view.
    const auto payload = a.root->meStore()->myQRCodePayload();
    ASSERT_FALSE(a.t->findAll(Query::byKind(Kind::image)).empty());
    home(a);
    const auto picture = write("alice-code.png", *ZunoQRCodeImageRenderer::image(payload));
    ASSERT_TRUE(b.t->tap(Query::byId("MeRow-scanQRCode")));
    ASSERT_TRUE(b.t->tap(Query::byText("相册")));
    // Completes the picker with a file path as its result, so decoding the code and looking up the
    // user run as they would for a chosen photo.
    ASSERT_TRUE(b.t->completePiece("photoPicker", {picture}));
    ASSERT_TRUE(waitFor(*b.t, [&] { return b.t->exists(Query::byId("ScanFoundUser")); }));
    EXPECT_EQ(textOf(*b.t, "ScanFoundUser"), "Alice | @alice | 添加好友");
    ASSERT_TRUE(b.t->tap(Query::byId("ScanAddFriend")));
    ASSERT_TRUE(waitFor(*b.t, [&] { return textIfShown(*b.t, "ScanMessage") == "已处理 | 好友申请已发送"; }));
    home(b);

    // A's root reads "1 新"; she accepts on the requests screen; both lists show the other.
    home(a);
    // Alice is already at her root, so going home alone would change nothing. Opening another page
    // and coming back makes the tab appear again, which reloads it and brings up the badge.
    ASSERT_TRUE(a.t->tap(Query::byId("MeRow-tags")));
    home(a);
    ASSERT_TRUE(waitFor(*a.t, [&] { return a.t->exists(Query::byId("MeRowBadge-friends")); }));
    EXPECT_EQ(a.t->valueOf(Query::byId("MeRowBadge-friends")), "1 新");
    ASSERT_TRUE(a.t->tap(Query::byId("MeRow-friends")));
    ASSERT_TRUE(a.t->tap(Query::byId("FriendListNewFriends")));
    // Read from the world because the screen's identifiers carry the request id. It is the first
    // incoming request, and at(0) throws if none arrived.
    const auto request = w.world.incomingRequests(alice).at(0);
    ASSERT_TRUE(waitFor(*a.t, [&] { return a.t->exists(Query::byId("FriendRequest-" + std::to_string(request.id))); }));
    EXPECT_EQ(textsIn(a.t->get(Query::byId("FriendRequest-" + std::to_string(request.id)))).at(2), "通过二维码添加");
    ASSERT_TRUE(a.t->tap(Query::byId("FriendRequestAccept-" + std::to_string(request.id))));
    ASSERT_TRUE(waitFor(*a.t, [&] { return a.t->exists(Query::byId("FriendActionMessage")); }));
    // One step back only: the friend list stays open on Alice's side, and the block further down
    // swipes a row on it.
    ASSERT_TRUE(a.t->goBack());
    ASSERT_TRUE(waitFor(*a.t, [&] { return a.t->exists(Query::byId("Friend-" + std::to_string(bella))); }));
    // B's tab loads her friends again when it comes back into view.
    ASSERT_TRUE(b.t->tap(Query::byId("MeRow-tags")));
    home(b);
    ASSERT_TRUE(waitFor(*b.t, [&] { return b.root->meStore()->friends->size() == 1; }));
    ASSERT_TRUE(b.t->tap(Query::byId("MeRow-friends")));
    EXPECT_TRUE(b.t->exists(Query::byId("Friend-" + std::to_string(alice))));
    home(b);

    // B turns QR requests off: Carol's request from B's code is refused.
    ASSERT_TRUE(b.t->tap(Query::byId("MeRow-privacy")));
    // Toggles only after the page has asked the server for the settings, so the switch is not
    // changed ahead of that call.
    ASSERT_TRUE(waitFor(*b.t, [&] { return calls("user", "settings_get") >= 1; }));
    ASSERT_TRUE(b.t->toggle(Query::byId("PrivacyAllowByQR")));
    ASSERT_TRUE(waitFor(*b.t, [&] { return b.t->valueOf(Query::byId("PrivacyAllowByQR")) == "off"; }));
    home(b);
    // Carol's host is now the last one mounted, which matters for the view clock later on.
    auto c = open(*this, test::signIn(w, carol));
    ASSERT_TRUE(c.t->tap(Query::byId("MeRow-scanQRCode")));
    ASSERT_TRUE(c.t->tap(Query::byText("相册")));
    ASSERT_TRUE(c.t->completePiece("photoPicker", {write("bella-code.png", *ZunoQRCodeImageRenderer::image(b.root->meStore()->myQRCodePayload()))}));
    ASSERT_TRUE(waitFor(*c.t, [&] { return c.t->exists(Query::byId("ScanFoundUser")); }));
    ASSERT_TRUE(c.t->tap(Query::byId("ScanAddFriend")));
    // The code still leads to Bella's profile; only the request is refused. The failed wait prints
    // the message that was shown instead.
    ASSERT_TRUE(waitFor(*c.t, [&] { return textIfShown(*c.t, "ScanMessage") == "无法添加 | friend.request.not_allowed"; })) << textIfShown(*c.t, "ScanMessage");
    // Checks the server's side too, so a refusal that appears only on the screen would not pass.
    EXPECT_TRUE(w.world.incomingRequests(bella).empty());

    // A blocks B from her friend list; B shows in her block list; A unblocks her.
    ASSERT_TRUE(a.t->swipeAction(Query::byId("Friend-" + std::to_string(bella)), "拉黑"));
    EXPECT_EQ(a.t->alertTitle(), "加入黑名单");
    ASSERT_TRUE(a.t->alertButton("拉黑 Bella"));
    ASSERT_TRUE(waitFor(*a.t, [&] { return !a.t->exists(Query::byId("Friend-" + std::to_string(bella))); }));
    home(a);
    ASSERT_TRUE(a.t->tap(Query::byId("MeRow-privacy")));
    ASSERT_TRUE(a.t->tap(Query::byId("PrivacyBlacklist")));
    ASSERT_TRUE(waitFor(*a.t, [&] { return a.t->exists(Query::byId("Blocked-" + std::to_string(bella))); }));
    ASSERT_TRUE(a.t->tap(Query::byId("Unblock-" + std::to_string(bella))));
    ASSERT_TRUE(a.t->alertButton("移除 Bella"));
    ASSERT_TRUE(waitFor(*a.t, [&] { return a.t->exists(Query::byText("暂无黑名单")); }));
    EXPECT_FALSE(w.world.isBlocked(alice, bella));
    home(a);

    // A saves a new name, bio and cropped avatar; B's friend list shows the name and the avatar
    // served back.
    w.world.makeFriends(alice, bella);
    ASSERT_TRUE(a.t->tap(Query::byId("ProfileCard")));
    ASSERT_TRUE(a.t->type(Query::byId("EditProfileNickname"), "Alice 爬山"));
    ASSERT_TRUE(a.t->type(Query::byId("EditProfileBio"), "周末在山里"));
    ASSERT_TRUE(a.t->tap(Query::byId("EditProfileAvatarRow")));
    // 300 by 200 pixels at four bytes each, so 240,000 bytes of one value. The picture is wider
    // than it is high, which leaves the crop something to cut.
    media::Image photo{300, 200, Bytes(300 * 200 * 4, 180)};
    ASSERT_TRUE(a.t->completePiece("photoPicker", {write("alice.jpg", *media::encodeJpeg(photo, 0.9))}));
    ASSERT_TRUE(waitFor(*a.t, [&] { return a.t->exists(Query::byId("AvatarCropSheet")); }));
    ASSERT_TRUE(a.t->pinch(Query::byId("AvatarCropPhoto"), 2));
    ASSERT_TRUE(a.t->drag(Query::byId("AvatarCropPhoto"), DragValue{0, 0, -60, 20}));
    ASSERT_TRUE(a.t->tap(Query::byId("AvatarCropDone")));
    // The avatar address appears after the crop is confirmed and before Save is tapped, so saving
    // has to wait for it.
    ASSERT_TRUE(waitFor(*a.t, [&] { return !a.root->meStore()->profile->avatarURL.empty(); }));
    // Bella's save has already played a haptic, so a bare check for more than zero could pass
    // before Alice's save did anything.
    const int haptics = Haptics::played();
    ASSERT_TRUE(a.t->tap(Query::byId("EditProfileSave")));
    ASSERT_TRUE(waitFor(*a.t, [&] { return Haptics::played() > haptics; }));
    // The view clock is that of the host mounted last.
    c.t->advance(180ms);
    ASSERT_TRUE(waitFor(*a.t, [&] { return a.root->navigationPath().empty(); }));
    const auto avatar = a.root->meStore()->profile->avatarURL;
    EXPECT_EQ(textOf(*a.t, "ProfileCard"), "Alice 爬山 | @alice | 周末在山里");

    // Loads Bella's friends to the end before the list opens, so the row is built from Alice's new
    // name and avatar.
    test::runTask(b.root->meStore()->loadFriends(bellaSession));
    ASSERT_TRUE(b.t->tap(Query::byId("MeRow-friends")));
    const auto row = Query::byId("Friend-" + std::to_string(alice));
    ASSERT_TRUE(waitFor(*b.t, [&] { return b.t->exists(row); }));
    EXPECT_EQ(textsIn(b.t->get(row)).at(1), "Alice 爬山");
    bool shown = false;
    // Looks through the images of the whole screen, since the address alone tells which one is
    // Alice's.
    for (auto* n : b.t->findAll(Query::byKind(Kind::asyncImage))) shown = shown || n->more().url == avatar;
    EXPECT_TRUE(shown) << "B's row loads A's avatar from " << avatar;
    // Fetches the address outside either session, which shows that it leads to a picture that
    // decodes and not merely that the texts match.
    HttpRequest get;
    get.url = avatar;
    const auto served = test::runTask(performHttp(get));
    ASSERT_EQ(served.status, 200);
    EXPECT_TRUE(media::decodeImage(served.body)) << "the avatar comes back as a picture";
    home(b);

    // A is signed in twice: the devices page lists both, and signing the other out ends that
    // session at its next call.
    auto second = test::signIn(w, alice);
    home(a);
    ASSERT_TRUE(a.t->tap(Query::byId("MeRow-tags")));
    home(a);
    // The trip to another page reloads the device list; two entries mean that the second sign-in
    // is in it.
    ASSERT_TRUE(waitFor(*a.t, [&] { return a.root->meStore()->devices->size() == 2; }));
    ASSERT_TRUE(a.t->tap(Query::byId("MeRow-devices")));
    // The second entry is taken as the other device, and the check on current stops the test
    // before it could sign out Alice's own session.
    const auto other = a.root->meStore()->devices->at(1);
    ASSERT_FALSE(other.current);
    ASSERT_TRUE(a.t->swipeAction(Query::byId("Device-" + other.id), "退出"));
    ASSERT_TRUE(waitFor(*a.t, [&] { return !a.t->exists(Query::byId("Device-" + other.id)); }));
    // Stays false if the call succeeds or fails with another kind of ZunoError, so only an
    // authentication error counts as refused.
    bool refused = false;
    try {
        test::runTask(second->zuno.get()->listFriends());
    } catch (const ZunoError& e) {
        refused = e.is<ZunoError::Auth>();
    }
    EXPECT_TRUE(refused) << "the signed-out session is refused, its refresh included";
    EXPECT_EQ(w.world.devicesOf(alice).size(), 1u);
}

} // namespace
