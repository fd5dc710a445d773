// A photo, an album and a video sent into a chat: where the chat is sealed, the server's finalize
// calls carry no thumbnail, and the peer still sees each one from inside the sealed message; where
// the chat has no keys, the finalize calls carry the thumbnails the peer sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/foundation/Paths.hpp"
#include "platform/media/Image.hpp"
#include "tests/app/Security/TrustWorldFixture.hpp"
#include "tests/support/GeneratedVideo.hpp"

namespace zuno {
namespace {

using namespace convtest;

Bytes picture(int width, int height, std::uint8_t tint) {
    media::Image image{width, height, Bytes(static_cast<std::size_t>(width * height * 4), tint)};
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return *media::encodeJpeg(image, 0.9);
}

class MediaThumbnails : public ::testing::Test, public TrustWorldFixture {
protected:
    void SetUp() override {
        alice = w.addUser("alice", "Alice");
        bob = w.addUser("bob", "Bob");
        carol = w.addUser("carol", "Carol");
        w.world.makeFriends(alice, bob);
        w.world.makeFriends(alice, carol);
        // Carol has no identity yet: a chat with her has no key and goes unsealed.
        for (auto [user, seed] : {std::pair{alice, 0xA1}, {bob, 0xB2}}) giveIdentity(user, Bytes(32, seed));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::int64_t alice = 0, bob = 0, carol = 0;
    std::filesystem::path dir = paths::makeTempDirectory();
};

// The thumbnails a received row of the chat shows before anything is fetched.
std::vector<Bytes> shownThumbnails(const ChatMessage& m) {
    std::vector<Bytes> out;
    if (m.photoStrippedThumb) out.push_back(*m.photoStrippedThumb);
    if (m.albumPhotos)
        for (const auto& photo : *m.albumPhotos) out.push_back(photo.strippedThumb);
    return out;
}

TEST_F(MediaThumbnails, ASealedChatGivesTheServerNoPictureAndThePeerStillSeesIt) {
    struct Case {
        const char* name;
        std::int64_t* peer;
        const char* peerName;
        bool sealed;
    };
    const Case cases[] = {{"sealed chat", &bob, "Bob", true}, {"chat without keys", &carol, "Carol", false}};
    const auto video = dir / "clip.mp4";
    test::writeGeneratedVideo(video);

    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Device& a = start(alice);
        const std::int64_t chat = run(a.store->createDirectChatOnServerOrThrow(participant(*tc.peer, tc.peerName))).id;
        open(a, chat);
        EXPECT_EQ(run(a.session->zuno.get()->holdsSessionKey(chat)), tc.sealed);

        run(a.store->sendPhotoReal(chat, picture(64, 48, 40), "image/jpeg"));
        run(a.store->sendPhotoAlbumReal(chat, {picture(40, 30, 120), picture(30, 40, 220)}, false));
        run(a.store->sendVideoReal(chat, video));
        waitFor([&] { return w.world.conversation(chat)->messages.size() == 3; }, "the three messages on the server");

        // The peer's rows show a thumbnail for the photo, each album photo and the video.
        Device& peer = start(*tc.peer);
        open(peer, chat);
        std::vector<Bytes> shown;
        std::size_t media = 0;
        for (const auto& m : peer.store->visibleMessages(chat)) {
            if (m.kind != MessageKind::photo && m.kind != MessageKind::photoAlbum && m.kind != MessageKind::video) continue;
            ++media;
            EXPECT_EQ(m.owner, MessageOwner::other);
            for (auto& thumb : shownThumbnails(m)) {
                EXPECT_FALSE(thumb.empty()) << m.snapshotSignature();
                shown.push_back(std::move(thumb));
            }
        }
        EXPECT_EQ(media, 3u);
        EXPECT_EQ(shown.size(), 5u) << "the album shows its first photo's and each photo's own";

        // Every tier of every photo and the video went up; what each finalize call carried.
        const auto finalized = w.world.finalizedThumbnails(chat);
        ASSERT_GE(finalized.size(), 3u);
        for (const auto& thumb : finalized) {
            if (tc.sealed) {
                EXPECT_TRUE(thumb.empty()) << "a thumbnail of " << thumb.size() << " bytes reached the server";
            } else {
                EXPECT_FALSE(thumb.empty());
                EXPECT_NE(std::find(shown.begin(), shown.end(), thumb), shown.end()) << "not a thumbnail the peer sees";
            }
        }
        // In the sealed chat no request of any kind gave the server a thumbnail in the clear.
        for (const auto& thumb : shown) EXPECT_EQ(reachedServer(thumb), !tc.sealed);
    }
}

} // namespace
} // namespace zuno
