/*
 * Drives the profile editor as a user would, through a test host that finds elements by id and
 * types, taps, drags and pinches. Most tests start from open(), which mounts the profile screen,
 * waits for the account and taps through to the editor; from there a save or a picked photo runs
 * through the screen's store to the fake server. The checks look at both ends, what the screen
 * shows and what the server holds. Saves and uploads finish asynchronously, so their outcome is
 * checked only after waitFor.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Me/AvatarCropSheet.hpp"
#include "app/Me/EditProfileScreen.hpp"
#include "app/Me/ProfileScreen.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/media/Image.hpp"
#include "tests/app/MeViews/MeViewsFixture.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace std::chrono_literals;

namespace {

using me_test::repeatText;

// A 400 by 300 photo: red left and right quarters, green between, as JPEG in a file.
std::filesystem::path photoFile(const std::string& name) {
    media::Image image{400, 300, Bytes(400 * 300 * 4)};
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            auto* p = image.rgba.data() + (std::size_t(y) * 400 + x) * 4;
            // The centred square of this photo is x 50 to 349, so an untouched crop would show red
            // on both sides, while the moved crop below has red only on its left.
            const bool red = x < 100 || x >= 300;
            p[0] = red ? 255 : 0, p[1] = red ? 0 : 255, p[2] = 0, p[3] = 255;
        }
    const auto path = paths::makeTempDirectory() / name;
    const auto jpeg = *media::encodeJpeg(image, 0.9);
    // Binary mode keeps newline bytes in the JPEG as they are. The stream is a temporary, so the
    // file is flushed and closed before the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    return path;
}

// The host t is declared last and so destroyed first, while the members it was mounted with still
// exist. It is empty until open() or a test mounts something.
class EditProfile : public me_test::MeViewsFixture {
protected:
    std::shared_ptr<ZunoSession> session = test::signIn(w, alice);
    std::shared_ptr<ProfileScreen> root = std::make_shared<ProfileScreen>(nullptr);
    std::unique_ptr<TestHost> t;

    // The editor opened from the Me tab's card, once the account has loaded.
    void open() {
        t = mountTall(root, session);
        // The profile alone isn't enough: the label 统计中 says that storage is still being counted,
        // and the card is tapped only once that has ended too.
        ASSERT_TRUE(waitFor(*t, [&] { return root->meStore()->profile->userID == alice && *root->meStore()->storageState != "统计中"; }));
        ASSERT_TRUE(t->tap(Query::byId("ProfileCard")));
        ASSERT_TRUE(t->exists(Query::byId("EditProfileScreen")));
    }
    bool saveEnabled() {
        // The row button's state is what gets returned; a mismatch with the toolbar button is
        // recorded without ending the test. EXPECT is needed here, as ASSERT works only in
        // functions that return void.
        const bool row = !t->get(Query::byId("EditProfileSave")).effectiveDisabled;
        EXPECT_EQ(row, !t->get(Query::byId("EditProfileToolbarSave")).effectiveDisabled) << "both save buttons agree";
        return row;
    }
};

TEST_F(EditProfile, SaveIsEnabledWithinTheLimitsOfWhatIsTyped) {
    open();
    EXPECT_EQ(t->valueOf(Query::byId("EditProfileNickname")), "Alice");
    struct Case {
        const char* name;
        std::string nickname, bio;
        bool enabled;
        std::string counter;
    };
    // Each is several code points but one visible character, so 32 of either still make a valid
    // name.
    const std::string family = "👨‍👩‍👧", accented = "e\xCC\x81";
    const std::vector<Case> table = {
        {"blank name", "  \n", "", false, "0/140"},
        {"32 emoji", repeatText(family, 32), "", true, "0/140"},
        {"33 emoji", repeatText(family, 33), "", false, "0/140"},
        {"32 combining marks in blanks", "  " + repeatText(accented, 32) + "  ", "", true, "0/140"},
        {"bio of 140", "Ann", repeatText("字", 140), true, "140/140"},
        {"bio of 141", "Ann", repeatText("字", 141), false, "141/140"},
    };
    // Typing replaces what the field held: after a bio of 140, the next case's 141 show as 141/140
    // and not as 281. Text over the limit is kept and counted, not cut off, and only saving is
    // blocked.
    for (const auto& c : table) {
        ASSERT_TRUE(t->type(Query::byId("EditProfileNickname"), c.nickname));
        ASSERT_TRUE(t->type(Query::byId("EditProfileBio"), c.bio));
        EXPECT_EQ(saveEnabled(), c.enabled) << c.name;
        EXPECT_EQ(t->valueOf(Query::byId("EditProfileBioCounter")), c.counter) << c.name;
    }
}

TEST_F(EditProfile, TheKeyboardsDoneStandsOnlyBesideTheKeyboard) {
    open();
    // The query is looked up anew at each call, so one object serves before, during and after the
    // keyboard.
    const auto done = Query::byId("EditProfileKeyboardDone");
    EXPECT_TRUE(t->exists(Query::byId("EditProfileSave")));
    EXPECT_TRUE(t->exists(Query::byId("EditProfileToolbarSave")));
    EXPECT_FALSE(t->exists(done)) << "no keyboard yet: the two saves alone";
    ASSERT_TRUE(t->type(Query::byId("EditProfileBio"), "爬山"));
    ASSERT_TRUE(t->exists(done)) << "typing brought the keyboard";
    EXPECT_EQ(t->valueOf(done), "完成");
    ASSERT_TRUE(t->tap(done));
    EXPECT_FALSE(t->exists(done));
    EXPECT_EQ(t->valueOf(Query::byId("EditProfileBio")), "爬山") << "it only hides the keyboard";
}

TEST_F(EditProfile, ASaveClosesTheEditorAfterItsPauseAndAFailureKeepsItOpen) {
    open();
    // A name padded past 32 with blanks is saved trimmed: both sides count it trimmed.
    ASSERT_TRUE(t->type(Query::byId("EditProfileNickname"), "  " + repeatText("a", 31) + "  "));
    ASSERT_TRUE(t->type(Query::byId("EditProfileBio"), " 爬山和摄影 \n"));
    ASSERT_TRUE(t->tap(Query::byId("EditProfileSave")));
    // The haptic marks the end of the save itself; the editor closes only after the pause that
    // follows.
    ASSERT_TRUE(waitFor(*t, [&] { return Haptics::played() > 0; }));
    EXPECT_EQ(Haptics::last(), "success");
    EXPECT_TRUE(t->exists(Query::byId("EditProfileScreen"))) << "open during the pause";
    EXPECT_EQ(t->valueOf(Query::byId("EditProfileToolbarSave")), "保存中");
    // The button stays disabled through the pause, so a second tap can't start another save.
    EXPECT_TRUE(t->get(Query::byId("EditProfileSave")).effectiveDisabled);
    // The pause runs on the host's clock, so the test steps it forward.
    t->advance(180ms);
    ASSERT_TRUE(waitFor(*t, [&] { return root->navigationPath().empty(); }));
    // The test typed 2 + 31 + 2 = 35 characters, and 31 arrive.
    EXPECT_EQ(w.accounts->user(alice)->nickname, repeatText("a", 31));
    EXPECT_EQ(w.accounts->user(alice)->bio, "爬山和摄影");
    EXPECT_EQ(textOf(*t, "ProfileCard"), repeatText("a", 31) + " | @alice | 爬山和摄影");

    // This answers 500 whichever route the request takes, so the store's fallback to the server
    // client fails as well.
    w.server.handle("user", "update_me", [](const test::FakeRequest&) { return test::FakeReply::status(500); });
    ASSERT_TRUE(t->tap(Query::byId("ProfileCard")));
    ASSERT_TRUE(t->type(Query::byId("EditProfileNickname"), "Ann"));
    ASSERT_TRUE(t->tap(Query::byId("EditProfileToolbarSave")));
    // The haptic count is still above zero from the first save, so this wait goes by the error
    // text instead.
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("EditProfileError")); }));
    EXPECT_EQ(t->valueOf(Query::byId("EditProfileError")), "profile_update_failed_retry_available");
    EXPECT_EQ(Haptics::last(), "error");
    EXPECT_EQ(t->valueOf(Query::byId("EditProfileToolbarSave")), "保存");
    EXPECT_EQ(t->valueOf(Query::byId("EditProfileNickname")), "Ann") << "the typed value stays";
    EXPECT_TRUE(saveEnabled());
    // The path still holds the editor, whereas the successful save had emptied it.
    EXPECT_FALSE(root->navigationPath().empty());
}

TEST_F(EditProfile, APickedPhotoIsCroppedMovedZoomedAndUploaded) {
    open();
    ASSERT_TRUE(t->tap(Query::byId("EditProfileAvatarRow")));
    ASSERT_TRUE(t->completePiece("photoPicker", {photoFile("picked.jpg").string()}));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("AvatarCropSheet")); }));
    const auto photo = Query::byId("AvatarCropPhoto");

    // Zoomed to 2 (a pinch past 4 stops at 4), then dragged right past the bound: the crop
    // square holds the photo's left edge, its red two thirds and a green third.
    ASSERT_TRUE(t->pinchChange(photo, 6));
    // Ending the pinch commits 4, so the next factor of 0.5 gives 2. Without the stop, 6 * 0.5
    // would be 3, the window only 100 photo pixels wide and all red, and the check at 480 would
    // fail.
    ASSERT_TRUE(t->pinchEnd(photo, 6));
    ASSERT_TRUE(t->pinch(photo, 0.5));
    // At zoom 2 the window is 300 / 2 = 150 photo pixels wide, and the bound puts it at x 0 to
    // 149. Red ends at 100, which is 100 * 512 / 150 = 341 in the saved picture.
    ASSERT_TRUE(t->drag(photo, DragValue{0, 0, 500, 0}));

    ASSERT_TRUE(t->tap(Query::byId("AvatarCropDone")));
    // The upload state is empty before an upload as well as after it, so the address is what shows
    // that one took place.
    ASSERT_TRUE(waitFor(*t, [&] { return !root->meStore()->profile->avatarURL.empty() && !root->meStore()->avatarUploadState->has_value(); }));
    EXPECT_FALSE(t->exists(Query::byId("AvatarCropSheet")));
    EXPECT_TRUE(t->exists(Query::byId("EditProfileScreen"))) << "the editor stays open";
    const auto url = root->meStore()->profile->avatarURL;
    EXPECT_EQ(url.rfind(w.server.baseURL() + "avatars/", 0), 0u) << url;
    // The test uploads a single picture, so the first entry is the one.
    const auto served = w.avatars->pictures.begin()->second;
    auto picture = media::decodeImage(served);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 512) << "the store re-encodes the crop at the avatar size";
    auto red = [&](int x) {
        // One row is enough, since the bands run from top to bottom; 256 is the middle one.
        const auto* p = picture->rgba.data() + (std::size_t(256) * 512 + x) * 4;
        return p[0] > 200 && p[1] < 60;
    };
    EXPECT_TRUE(red(40));
    EXPECT_TRUE(red(300));
    EXPECT_FALSE(red(480));
    EXPECT_EQ(w.accounts->user(alice)->avatarURL, url);
    EXPECT_FALSE(t->get(Query::byId("EditProfileAvatarRow")).effectiveDisabled);
}

TEST_F(EditProfile, AnUnreadablePhotoOpensNoSheetAndACancelledCropUploadsNothing) {
    open();
    const auto junk = paths::makeTempDirectory() / "junk.jpg";
    // The stream closes at the end of this statement, so the file is complete when the picker
    // hands it over.
    std::ofstream(junk) << "not a picture";
    ASSERT_TRUE(t->tap(Query::byId("EditProfileAvatarRow")));
    ASSERT_TRUE(t->completePiece("photoPicker", {junk.string()}));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("EditProfileError")); }));
    EXPECT_EQ(t->valueOf(Query::byId("EditProfileError")), "avatar_image_invalid");
    EXPECT_FALSE(t->exists(Query::byId("AvatarCropSheet")));

    const auto picked = photoFile("again.jpg").string();
    // The first round leaves by the Cancel button and the second by dismissing the sheet, and both
    // must discard the crop. Picking the same file again also shows that a cancelled pick doesn't
    // block the next one.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(t->tap(Query::byId("EditProfileAvatarRow")));
        ASSERT_TRUE(t->completePiece("photoPicker", {picked}));
        ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("AvatarCropSheet")); })) << "round " << round;
        if (round == 0) ASSERT_TRUE(t->tap(Query::byId("AvatarCropCancel")));
        else ASSERT_TRUE(t->dismissSheet());
        t->settle();
        EXPECT_FALSE(t->exists(Query::byId("AvatarCropSheet")));
    }
    // Checked at the very end, so it covers the unreadable file as well as both cancelled crops.
    EXPECT_TRUE(w.avatars->pictures.empty());
}

TEST_F(EditProfile, AnEmptySavedNicknameShowsAsMe) {
    MeProfile nameless = MeStore::placeholderProfile();
    nameless.nickname = "";
    // The store is built on the given profile and the editor is mounted by itself with no session,
    // so no loaded account can fill in a name.
    auto store = std::make_shared<MeStore>(nameless);
    t = mountTall(std::make_shared<EditProfileScreen>(store), nullptr);
    // The field and the avatar row must both fall back to 我, the word for me, so that neither
    // shows a blank.
    EXPECT_EQ(t->valueOf(Query::byId("EditProfileNickname")), "我");
    EXPECT_EQ(textsIn(t->get(Query::byId("EditProfileAvatarRow"))).at(0), "我");
}

} // namespace
