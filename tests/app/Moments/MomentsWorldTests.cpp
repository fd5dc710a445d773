// The moments store of three users through the real client, runtime and media queues against
// the fake server's world.
#include <gtest/gtest.h>

#include <fstream>

#include "app/App/ZunoSession.hpp"
#include "app/Moments/MomentDetailScreen.hpp"
#include "app/Moments/MomentsSessionWiring.hpp"
#include "app/Moments/MomentsStore.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/crypto/X25519.hpp"
#include "platform/media/Image.hpp"
#include "platform/media/PngEncoder.hpp"
#include "tests/app/SignedInSession.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"
#include "tests/support/fake/JoinedWorld.hpp"

namespace zuno::moments {
namespace {

using zuno::test::runTask;

// Fills the 6 by 4 picture with 24 pixels of four bytes each. The shade goes into the red channel,
// so pictures of different shades give different bytes and a mix-up between them shows.
Bytes picture(std::uint8_t shade) {
    media::Image image{6, 4, {}};
    for (int i = 0; i < 24; ++i) image.rgba.insert(image.rgba.end(), {shade, 40, 90, 255});
    return *media::encodePng(image);
}

// The picture travels as bytes in memory and has no localFileURL; the video and the vanished file
// in the tests below take the file path instead.
MomentMedia pickedPicture(std::string id, Bytes bytes) {
    MomentMedia m;
    m.id = std::move(id);
    m.localPreviewData = std::move(bytes);
    m.mimeType = "image/png";
    return m;
}

// The store exists from construction, but session stays null until SetUp signs the person in, so
// nothing may go through it before then.
struct Person {
    std::int64_t id = 0;
    std::shared_ptr<ZunoSession> session;
    std::shared_ptr<MomentsStore> store = std::make_shared<MomentsStore>();
};

class MomentsWorld : public ::testing::Test {
protected:
    // Declared before the people, so it is destroyed after them: their sessions are signed in
    // against this world and must not outlive it.
    fake::JoinedWorld w;
    Person ann, bob, cy;

    void SetUp() override {
        ann.id = w.addUser("ann", "Ann");
        bob.id = w.addUser("bob", "Bob");
        cy.id = w.addUser("cy", "Cy");
        w.world.makeFriends(ann.id, bob.id);
        w.world.makeFriends(ann.id, cy.id);
        for (Person* p : {&ann, &bob, &cy}) {
            // Each user's key is stored under their own id before signIn runs. A failed save ends
            // SetUp, and gtest then skips the test body.
            ASSERT_TRUE(IdentityKeychain::savePrivateKey(crypto::x25519GenerateKeyPair().privateKey, p->id));
            p->session = zuno::test::signIn(w, p->id);
            wireMomentsStore(*p->store, *p->session);
            runTask(p->store->loadUserProfile(p->id));
        }
    }

    // Sets text, visibility and viewers afresh on each call, so an earlier post's viewers do not
    // leak into the next one. Draft media is left alone: whatever a test added with addDraftMedia
    // goes out with this post. An empty result means that nothing was posted.
    std::optional<Moment> publish(Person& p, std::string text, MomentVisibility v, std::set<std::int64_t> viewers = {}) {
        p.store->draftText = std::move(text);
        p.store->draftVisibility = v;
        p.store->selectedViewerIDs = std::move(viewers);
        auto posted = runTask(p.store->publish(), std::chrono::seconds(30));
        runUntilIdle();
        return posted;
    }

    // Keeps the store's own order, which the tests expect to be newest first.
    static std::vector<std::string> texts(const MomentsStore& store) {
        std::vector<std::string> out;
        for (const auto& m : store.moments.get()) out.push_back(m.text);
        return out;
    }
};

TEST_F(MomentsWorld, APostWithPicturesAndAVideoReachesAFriendHydrated) {
    const Bytes first = picture(10);
    const Bytes second = picture(200);
    ann.store->addDraftMedia(pickedPicture("p1", first));
    ann.store->addDraftMedia(pickedPicture("p2", second));
    const auto video = ann.store->draftDirectory() / "clip.mp4";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // publish reads the file.
    std::ofstream(video, std::ios::binary) << "not really a movie, but bytes to carry";
    MomentMedia clip;
    clip.id = "v1";
    clip.kind = MomentMediaKind::video;
    clip.localFileURL = video;
    ann.store->addDraftMedia(clip);

    // Must exist before publish, because the progress lines checked below are logged while the
    // upload runs.
    zuno::test::LogCapture log;
    const auto posted = publish(ann, "周末", MomentVisibility::friends);
    ASSERT_TRUE(posted) << ann.store->publishError.get().value_or("");
    ASSERT_EQ(posted->media.size(), 3u);
    for (const auto& m : posted->media) EXPECT_TRUE(m.hasFormalMediaReference()) << m.id;
    // Rows keep the draft media's id, which is how the video is told apart as v1. The log text
    // stops after "uploading(1" without a closing bracket, so it matches however the full fraction
    // is printed, while a part such as 0.1 does not match.
    for (const auto& row : ann.store->uploadQueueItems.get()) {
        // A video is accepted for processing; pictures are ready at once.
        EXPECT_TRUE(row.state.is<MediaUploadState::Ready>() || (row.id == "v1" && row.state.is<MediaUploadState::Processing>()))
            << row.id << " " << row.state.description();
        // Each row showed its upload at 100% on the way.
        EXPECT_TRUE(log.contains("[MomentsUploadQueue] localID=" + row.id + " kind=" + std::string(rawValue(row.kind)) +
                                 " state=uploading(1"))
            << row.id;
    }
    EXPECT_FALSE(std::filesystem::exists(video));  // the draft's copy went with the draft
    runTask(ann.store->postComment(posted->id, "海边"));

    // Nothing but loadFeed runs before the picture bytes are compared, so the load itself must
    // fetch them and keep the order of the draft. For the video just the kind is checked.
    runTask(bob.store->loadFeed(true), std::chrono::seconds(30));
    const auto seen = bob.store->moment(posted->id);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->author, "Ann");
    ASSERT_EQ(seen->media.size(), 3u);
    EXPECT_EQ(seen->media[0].localPreviewData, std::optional<Bytes>(first));
    EXPECT_EQ(seen->media[1].localPreviewData, std::optional<Bytes>(second));
    EXPECT_EQ(seen->media[2].kind, MomentMediaKind::video);

    ASSERT_EQ(seen->comments.size(), 1u);
    EXPECT_EQ(seen->comments[0].author, "Ann");

    runTask(bob.store->toggleLike(posted->id));
    runTask(bob.store->postComment(posted->id, "好看"));
    // An answer is a comment whose text names the one answered, as the thread page sends it.
    runTask(bob.store->postComment(posted->id, momentReplyText(seen->comments[0].author, "下次带上我")));
    // Read from Bob's store with no reload since toggleLike, so the store must have updated its
    // own copy.
    EXPECT_TRUE(bob.store->moment(posted->id)->isLiked);

    runTask(ann.store->loadMine(true), std::chrono::seconds(30));
    const auto mine = ann.store->moment(posted->id);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->likedBy, std::vector<std::string>{"Bob"});
    // Ann's own comment comes first, then Bob's two in the order he sent them.
    ASSERT_EQ(mine->comments.size(), 3u);
    EXPECT_EQ(mine->comments[1].author, "Bob");
    EXPECT_EQ(mine->comments[1].text, "好看");
    EXPECT_EQ(mine->comments[2].author, "Bob");
    EXPECT_EQ(mine->comments[2].text, "回复 Ann：下次带上我");

    // Only the author deletes.
    runTask(bob.store->deleteMoment(posted->id));
    // A refused delete sets feedError and must leave the moment in Bob's list, not drop it ahead
    // of the server's answer.
    EXPECT_TRUE(bob.store->feedError.get());
    EXPECT_TRUE(bob.store->moment(posted->id));
    runTask(ann.store->deleteMoment(posted->id));
    EXPECT_EQ(ann.store->feedError.get(), std::nullopt);
    runTask(bob.store->loadFeed(true), std::chrono::seconds(30));
    EXPECT_FALSE(bob.store->moment(posted->id));
}

// One post of each visibility. The private one reaches neither friend, the denied one skips Bob,
// the allowed one skips Cy, and the last reaches both; Ann, the author, still gets all four. The
// expected lists run newest first, so "friends", posted last, leads both.
TEST_F(MomentsWorld, VisibilityIsEnforcedOnTheFeed) {
    ASSERT_TRUE(publish(ann, "only me", MomentVisibility::private_));
    ASSERT_TRUE(publish(ann, "not bob", MomentVisibility::partialDeny, {bob.id}));
    ASSERT_TRUE(publish(ann, "just bob", MomentVisibility::partialAllow, {bob.id}));
    ASSERT_TRUE(publish(ann, "friends", MomentVisibility::friends));
    runTask(bob.store->loadFeed(true), std::chrono::seconds(30));
    runTask(cy.store->loadFeed(true), std::chrono::seconds(30));
    EXPECT_EQ(texts(*bob.store), (std::vector<std::string>{"friends", "just bob"}));
    EXPECT_EQ(texts(*cy.store), (std::vector<std::string>{"friends", "not bob"}));
    runTask(ann.store->loadMine(true), std::chrono::seconds(30));
    EXPECT_EQ(ann.store->moments->size(), 4u);
}

// Ann is a friend of Bob and of Cy; Bob and Cy are not friends. A partial post reaches only the
// author's friends it names, and a partial-deny post is hidden from the friends it names only.
TEST_F(MomentsWorld, APartialPostReachesOnlyTheFriendsItNames) {
    ASSERT_TRUE(publish(ann, "for bob", MomentVisibility::partialAllow, {bob.id}));
    ASSERT_TRUE(publish(ann, "not for bob", MomentVisibility::partialDeny, {bob.id}));
    // Bob names a stranger (Cy) beside his friend: the stranger never gets it.
    ASSERT_TRUE(publish(bob, "for ann and cy", MomentVisibility::partialAllow, {ann.id, cy.id}));
    runTask(ann.store->loadFeed(true), std::chrono::seconds(30));
    runTask(bob.store->loadFeed(true), std::chrono::seconds(30));
    runTask(cy.store->loadFeed(true), std::chrono::seconds(30));
    // A feed holds the user's own posts beside those of friends. Bob posted last, so his post
    // heads both his list and Ann's; Cy gets just the post that denies Bob.
    EXPECT_EQ(texts(*ann.store), (std::vector<std::string>{"for ann and cy", "not for bob", "for bob"}));
    EXPECT_EQ(texts(*bob.store), (std::vector<std::string>{"for ann and cy", "for bob"}));
    EXPECT_EQ(texts(*cy.store), std::vector<std::string>{"not for bob"});
    // Asked by id, the post stays out of the stranger's reach too.
    const auto bobs = bob.store->moments->front().id;
    // Bob's newest post is "for ann and cy", so its id names Cy as a viewer and the refusal must
    // come from the missing friendship. The calls go to Cy's client directly, since his store
    // never received the post.
    EXPECT_THROW(runTask(cy.session->zuno.get()->listMomentComments(bobs)), ZunoError);
    EXPECT_THROW(runTask(cy.session->zuno.get()->likeMoment(bobs)), ZunoError);
}

// Who may see a post comes with every reload of the feed: a friend reads it, and the author also
// gets the viewers they chose, in both lists.
TEST_F(MomentsWorld, AReloadedFeedTellsWhoMaySeeEachPost) {
    const auto named = publish(ann, "for bob", MomentVisibility::partialAllow, {bob.id});
    const auto hidden = publish(ann, "not for bob", MomentVisibility::partialDeny, {bob.id});
    const auto open = publish(ann, "friends", MomentVisibility::friends);
    ASSERT_TRUE(named && hidden && open);

    runTask(bob.store->loadFeed(true), std::chrono::seconds(30));
    const auto seen = bob.store->moment(named->id);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->visibility, MomentVisibility::partialAllow);
    EXPECT_EQ(seen->allowedViewerIDs, std::set<std::int64_t>{bob.id}) << "only the author is told whom a post names";
    EXPECT_EQ(bob.store->moment(open->id)->visibility, MomentVisibility::friends);
    // What the server gave Bob is what his feed shows.
    std::vector<std::string> shown;
    // This is the client's view for Bob's id over the moments already loaded. It must not drop
    // "for bob", which names him as a viewer.
    for (const auto& m : bob.store->visibleMoments(bob.id, false)) shown.push_back(m.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"friends", "for bob"}));

    // The feed is loaded first and the author's own list second, into the same store, so the
    // second pass also shows that loadMine keeps the viewer sets. The flag in each message names
    // the pass that failed.
    for (const bool mine : {false, true}) {
        if (mine) runTask(ann.store->loadMine(true), std::chrono::seconds(30));
        else runTask(ann.store->loadFeed(true), std::chrono::seconds(30));
        const auto own = ann.store->moment(named->id);
        ASSERT_TRUE(own) << mine;
        EXPECT_EQ(own->visibility, MomentVisibility::partialAllow) << mine;
        EXPECT_EQ(own->allowedViewerIDs, std::set<std::int64_t>{bob.id}) << mine;
        EXPECT_EQ(ann.store->moment(hidden->id)->visibility, MomentVisibility::partialDeny) << mine;
        EXPECT_EQ(ann.store->moment(hidden->id)->deniedViewerIDs, std::set<std::int64_t>{bob.id}) << mine;
        EXPECT_EQ(ann.store->moment(open->id)->visibility, MomentVisibility::friends) << mine;
    }
}

TEST_F(MomentsWorld, TheCoverShowsInAFriendsViewOfTheAlbum) {
    const Bytes cover = picture(99);
    runTask(ann.store->setMomentCoverImage(cover, "image/png", "png"), std::chrono::seconds(30));
    ASSERT_EQ(ann.store->momentCoverState.get(), "ready") << ann.store->momentCoverError.get().value_or("");
    runTask(bob.store->loadMomentCover(ann.id), std::chrono::seconds(30));
    // The bytes must come back exactly as they were set, so this route may not re-encode the
    // picture.
    EXPECT_EQ(bob.store->momentCoverPreviewDataFor(ann.id), std::optional<Bytes>(cover));
    EXPECT_EQ(bob.store->momentCoverPreviewData.get(), std::nullopt);  // Bob's own cover is untouched
}

TEST_F(MomentsWorld, AFailedUploadPostsNothingAndARefusedPostIsRetriedOnce) {
    MomentMedia missing;
    missing.id = "gone";
    // No file is ever written at this path, so the upload has nothing to read. That gives
    // "failed_blocking", in contrast to the "failed_retryable" of a server refusal below.
    missing.localFileURL = ann.store->draftDirectory() / "vanished.jpg";
    ann.store->addDraftMedia(missing);
    EXPECT_FALSE(publish(ann, "x", MomentVisibility::friends));
    EXPECT_EQ(ann.store->publishState.get(), "failed_blocking");
    runTask(ann.store->loadMine(true), std::chrono::seconds(30));
    EXPECT_TRUE(ann.store->moments->empty());

    // publish here does not touch draft media, so without this reset the vanished picture would
    // still be in the draft and the next post would fail on it rather than on the server.
    ann.store->resetDraft();
    // The server refuses one post, then takes posts again as usual.
    w.server.handle("feed", "post_moment", [](const zuno::test::FakeRequest&) { return zuno::test::FakeReply::status(503); });
    EXPECT_FALSE(publish(ann, "retry me", MomentVisibility::friends));
    EXPECT_EQ(ann.store->publishState.get(), "failed_retryable");
    // Installing the routes again puts the normal post_moment handler back over the one that
    // answers 503.
    fake::installMomentRoutes(w.server, w.world);
    ASSERT_TRUE(publish(ann, "retry me", MomentVisibility::friends));
    runTask(ann.store->loadMine(true), std::chrono::seconds(30));
    // A single entry shows that the refused attempt left no post behind and the retry added just
    // one.
    EXPECT_EQ(texts(*ann.store), std::vector<std::string>{"retry me"});
}

} // namespace
} // namespace zuno::moments
