// Two people on the fake world, each with a signed-in session and the store the app feeds from
// it: every rich kind goes from Alice's store through the real client and server to Bob's,
// who opens what arrived.
#include <gtest/gtest.h>

#include <fstream>

#include "app/App/ZunoSession.hpp"
#include "app/Conversation/Bubbles/DecryptedMediaCache.hpp"
#include "app/Conversation/Bubbles/ChatMediaFetcher.hpp"
#include "app/Conversation/Bubbles/ReceivedAlbumBubble.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/media/Image.hpp"
#include "platform/media/VideoFrame.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Conversation/Store/StoreWorldFixture.hpp"
#include "tests/app/RichSends/FakeMicrophone.hpp"
#include "tests/support/GeneratedVideo.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"

namespace zuno {
namespace {

using namespace convtest;
using namespace std::chrono_literals;

// Builds a JPEG whose blue is the same everywhere and equals the tint, so a test can tell one
// picture from another after lossy coding. Red grows by 4 a column and green by 5 a row. At 64x48
// they end at 63 * 4 = 252 and 47 * 5 = 235, within a byte; wider than 64 or taller than 52 they
// would wrap round.
Bytes picture(int width, int height, std::uint8_t tint) {
    media::Image image{width, height, Bytes(static_cast<std::size_t>(width * height * 4))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = &image.rgba[static_cast<std::size_t>((y * width + x) * 4)];
            p[0] = static_cast<std::uint8_t>(x * 4), p[1] = static_cast<std::uint8_t>(y * 5), p[2] = tint, p[3] = 255;
        }
    return *media::encodeJpeg(image, 0.9);
}

// Gives each test a fresh fake world with Alice and Bob as friends, both signed in, and one direct
// chat open on both sides. The tests send from one store and look for the result in the other, so
// nothing is handed over except through the server.
class RichSendWorld : public ::testing::Test, public StoreWorldFixture {
protected:
    void SetUp() override {
        alice = w.addUser("alice", "Alice");
        bob = w.addUser("bob", "Bob");
        w.world.makeFriends(alice, bob);
        a = signIn(alice);
        b = signIn(bob);
        // Alice creates the chat on the server and its id is kept for both people, since the two
        // stores name the chat by the same number.
        conv = run(a.store->createDirectChatOnServerOrThrow(participant(bob, "Bob"))).id;
        ASSERT_GT(conv, 0);
        // Both have the chat open.
        a.store->openConversation(conv);
        b.store->openConversation(conv);
    }
    // Signs out only the fixture's own two devices. A test that adds a third has to sign it out
    // itself.
    void TearDown() override { signOut({&a, &b}); }

    // Runs the event loop until the condition holds, for at most 20 seconds. A timeout is a fatal
    // failure, but the assertion returns only from this helper and the calling test goes on, so
    // callers still check what they waited for.
    static void waitFor(const std::function<bool()>& condition, const char* what) {
        ASSERT_TRUE(runUntil(condition, 20s)) << "timed out waiting for " << what;
    }

    // The newest row of a kind in the chat, or none.
    static const ChatMessage* newest(const ConversationStore& store, std::int64_t conversation, MessageKind kind) {
        // Newest means the highest id, not the last place in the list. Rows deleted locally are
        // passed over. The result points into the store's own list, so use it before the store
        // changes or copy what you need.
        const ChatMessage* found = nullptr;
        for (const auto& m : store.messages())
            if (m.conversationID == conversation && m.kind == kind && !m.locallyDeleted && (!found || m.id > found->id)) found = &m;
        return found;
    }

    // Waits until Alice's row of the kind carries a server id, then until Bob has that message.
    ChatMessage delivered(MessageKind kind, const char* what) {
        std::int64_t serverID = 0;
        waitFor([&] {
            auto* row = newest(*a.store, conv, kind);
            // A positive id marks the server's number, and a failed row does not count. The id is
            // copied out because the row may be replaced while the loop runs on.
            if (row && row->id > 0 && row->status != MessageStatus::failed) serverID = row->id;
            return serverID > 0;
        }, what);
        // A timeout above does not stop this function, so it has to be caught here. Each row Alice
        // does have is reported first, then the throw ends the test, because a function that
        // returns a value cannot use a fatal assertion.
        if (serverID <= 0) {
            for (const auto& m : a.store->visibleMessages(conv)) ADD_FAILURE() << "Alice has " << m.snapshotSignature() << " id " << m.id;
            throw std::runtime_error("not sent");
        }
        // The server's copy may reach Alice's read model before her send task hears the answer.
        waitFor([&] { return a.store->syncSummary().pendingOutgoingCount == 0 && a.store->uploadProgress().empty(); }, what);
        // Filled in by the wait's condition, so the row checked below is the one found in the last
        // pass. It points into Bob's store. The function returns a copy, which callers can keep
        // while later sends change that store.
        const ChatMessage* received = nullptr;
        waitFor([&] { return (received = findMessage(*b.store, serverID)) != nullptr; }, what);
        if (!received) throw std::runtime_error("not received");
        EXPECT_EQ(received->owner, MessageOwner::other);
        return *received;
    }

    // Downloads and decrypts an object as Bob would, with a fetcher built for this one call on his
    // client. The reference and key must come from the message he received, so equal bytes also
    // prove that the message carried the right key.
    Bytes open(const std::string& objectRef, const Bytes& key) {
        auto fetcher = makeChatMediaFetcher(b.session->zuno.get());
        return run(fetcher->fetch(objectRef, key));
    }

    // Counts the blob downloads the server has seen so far, from every client. Compare two
    // readings rather than expecting a fixed total.
    std::size_t blobReads() const { return w.server.receivedCount("media", "get_blob"); }

    // Writes the bytes unchanged and returns the path. The stream is a temporary that closes at
    // the end of its statement, so the file is complete before anyone is given its path.
    std::filesystem::path writeFile(const std::string& name, const Bytes& body) {
        auto file = dir / name;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
        return file;
    }

    // Each test gets its own directory, because a new fixture object is built for each one. The
    // files that are sent and those written back for checking both go here.
    std::filesystem::path dir = paths::makeTempDirectory();
    std::int64_t alice = 0, bob = 0, conv = 0;
    Device a, b;
};

TEST_F(RichSendWorld, EveryKindReachesThePeerWhoOpensWhatWasSent) {
    // Stays in place for the whole test, since the clip and the recorded file's path are read from
    // it after the send.
    test::MicrophoneOverride mic;
    mic.mic->clip = Bytes{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'M', '4', 'A', ' ', 1, 2, 3};

    // Voice: recorded, sent, and the clip Bob opens is the clip Alice recorded.
    a.store->startVoiceRecording();
    ASSERT_TRUE(a.store->voiceState().is<VoiceRecorderState::Recording>());
    // Moves the recording on by two seconds without waiting. That gives the 0:02 preview and the
    // 2000 ms duration checked below.
    a.store->tickVoiceRecording(2);
    // The path is copied before sending, so the check further down can show that the file is gone.
    const auto recording = mic.mic->files.at(0);
    a.store->sendVoiceRecording(conv, a.store->currentVoiceRecordingSeconds());
    EXPECT_TRUE(a.store->voiceState().is<VoiceRecorderState::Idle>());
    auto voice = delivered(MessageKind::voice, "the voice clip");
    EXPECT_EQ(voice.previewText(), "[语音] 0:02");
    EXPECT_EQ(voice.voiceDurationMs, 2000);
    ASSERT_TRUE(voice.voiceObjectRef && voice.voiceContentKey);
    EXPECT_EQ(open(*voice.voiceObjectRef, *voice.voiceContentKey), mic.mic->clip);
    EXPECT_FALSE(std::filesystem::exists(recording)) << "the sent clip's file is gone";

    // Photo: progress reaches the row while it uploads; Bob opens a picture of the same size.
    const Bytes photo = picture(64, 48, 30);
    std::vector<double> progress;
    // The progress entry is gone once the upload is done, so the fractions have to be gathered
    // while it runs. The subscription is held in a variable to keep it alive through the send.
    auto watch = a.store->subscribe([&] {
        for (const auto& [id, fraction] : a.store->uploadProgress()) progress.push_back(fraction);
    });
    run(a.store->sendPhotoReal(conv, photo, "image/jpeg"));
    auto received = delivered(MessageKind::photo, "the photo");
    EXPECT_EQ(received.previewText(), "[图片]");
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](double f) { return f > 0; })) << "no progress reached the row";
    EXPECT_TRUE(a.store->uploadProgress().empty());
    auto opened = run(b.store->fetchPhoto(received.id, "x"));
    ASSERT_TRUE(opened);
    // The picture is decoded and compared by size, not byte by byte, so this check does not depend
    // on the exact JPEG bytes.
    auto image = media::decodeImage(*opened);
    ASSERT_TRUE(image);
    EXPECT_EQ(std::pair(image->width, image->height), std::pair(64, 48));

    // Album of three: one message, whose three photos Bob opens in album order.
    const std::vector<std::uint8_t> tints{20, 130, 240};
    // The three pictures differ only in their blue value, so a swapped or repeated photo shows up
    // even though all have the same size.
    run(a.store->sendPhotoAlbumReal(conv, {picture(40, 30, tints[0]), picture(40, 30, tints[1]), picture(40, 30, tints[2])}, false));
    auto album = delivered(MessageKind::photoAlbum, "the album");
    EXPECT_EQ(album.previewText(), "[图片]");
    ASSERT_TRUE(album.albumPhotos);
    ASSERT_EQ(album.albumPhotos->size(), 3u);
    std::vector<Bytes> albumTiles;
    for (std::size_t i = 0; i < tints.size(); ++i) {
        auto opened = run(b.store->fetchAlbumPhoto(album.id, i, "m"));
        ASSERT_TRUE(opened) << "album photo " << i;
        auto image = media::decodeImage(*opened);
        ASSERT_TRUE(image);
        EXPECT_EQ(std::pair(image->width, image->height), std::pair(40, 30));
        // Reads the blue byte of the pixel at column 20, row 15, the middle of a 40x30 picture:
        // (15 * 40 + 20) * 4 + 2 = 2482.
        const auto blue = image->rgba[static_cast<std::size_t>((15 * 40 + 20) * 4 + 2)];
        // The tolerance of 12 leaves room for JPEG loss. The tints 20, 130 and 240 lie 110 apart,
        // so one photo cannot pass for another.
        EXPECT_NEAR(blue, tints[i], 12) << "album photo " << i << " is another photo";
        albumTiles.push_back(std::move(*opened));
    }
    // Valid indexes are 0 to 2, so 3 is the first one outside. The fetch must answer with no
    // picture.
    EXPECT_FALSE(run(b.store->fetchAlbumPhoto(album.id, 3, "m"))) << "past the album's end";
    // Bob's bubble draws the three photos it fetched.
    ui::TestHost bubble(std::make_shared<ReceivedAlbumBubble>(album, b.store));
    std::vector<Bytes> drawn;
    // The bubble loads its photos while the loop runs, so the list is rebuilt on every pass. The
    // wait ends only when the drawn bytes equal the fetched tiles in number, order and content.
    ASSERT_TRUE(bubble.runUntil([&] {
        drawn.clear();
        for (auto* n : bubble.findAll(ui::Query::byKind(ui::Kind::image)))
            if (n->more().imageBytes) drawn.push_back(*n->more().imageBytes);
        return drawn == albumTiles;
    }, 20s)) << bubble.dump();

    // Video: Bob opens a playable video of the size Alice picked.
    const auto videoFile = dir / "clip.mp4";
    test::writeGeneratedVideo(videoFile);
    run(a.store->sendVideoReal(conv, videoFile));
    auto video = delivered(MessageKind::video, "the video");
    EXPECT_EQ(video.previewText(), "[视频]");
    ASSERT_TRUE(video.videoObjectRef && video.videoContentKey);
    // The decrypted bytes go back to disk because the video asset is opened from a path. Reading a
    // first frame shows that they still form a video that decodes.
    const auto videoBack = writeFile("back.mp4", open(*video.videoObjectRef, *video.videoContentKey));
    const auto frame = media::copyFirstVideoFrame(media::VideoAsset(videoBack), true);
    EXPECT_EQ(std::pair(frame.width, frame.height), std::pair(64, 48));

    // Document: the bytes Bob opens are the file's.
    const Bytes report{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 0, 1, 2, 255};
    // The capital extension is deliberate: the type must still come out as application/pdf. The
    // bytes include 0 and 255, so handling the body as text would show up in the comparison below.
    a.store->sendDocument(conv, writeFile("report.PDF", report));
    // Checked on Alice's side straight after the call, without running the loop, so the row and
    // its type must exist before any upload is done.
    EXPECT_EQ(newest(*a.store, conv, MessageKind::document)->documentMime, "application/pdf");
    auto document = delivered(MessageKind::document, "the document");
    EXPECT_EQ(document.documentFilename, "report.PDF");
    EXPECT_EQ(document.documentMime, "application/pdf");
    EXPECT_EQ(document.documentByteSize, static_cast<std::int64_t>(report.size()));
    ASSERT_TRUE(document.documentObjectRef && document.documentContentKey);
    EXPECT_EQ(open(*document.documentObjectRef, *document.documentContentKey), report);

    // Location.
    a.store->sendLocation(31.2304, 121.4737, "人民广场", "上海市黄浦区", conv);
    auto location = delivered(MessageKind::location, "the location");
    EXPECT_EQ(location.previewText(), "[位置]");
    EXPECT_EQ(location.text, "人民广场");
    EXPECT_EQ(location.locationAddress, "上海市黄浦区");
    // Coordinates are compared within a millionth of a degree, about a tenth of a metre, to allow
    // for rounding on the way.
    EXPECT_NEAR(*location.locationLat, 31.2304, 1e-6);
    EXPECT_NEAR(*location.locationLng, 121.4737, 1e-6);

    // With every kind delivered, Alice must have nothing pending and no row still shown as sending
    // or queued.
    EXPECT_EQ(a.store->syncSummary().pendingOutgoingCount, 0);
    for (const auto& m : a.store->messages())
        EXPECT_TRUE(m.status != MessageStatus::sending && m.status != MessageStatus::queued) << m.snapshotSignature() << " " << m.id;
}

// Bob forwards the voice clip and the photo he received into a group: Carol opens the same bytes.
TEST_F(RichSendWorld, ReceivedVoiceAndPhotoForwardedIntoAGroupArriveWithTheirBytes) {
    // The clip ends in other bytes than the one in the test above. Carol's copy is compared with
    // this clip at the end, so the override has to last until then.
    test::MicrophoneOverride mic;
    mic.mic->clip = Bytes{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'M', '4', 'A', ' ', 9, 8, 7};
    a.store->startVoiceRecording();
    a.store->tickVoiceRecording(3);
    a.store->sendVoiceRecording(conv, a.store->currentVoiceRecordingSeconds());
    const auto voice = delivered(MessageKind::voice, "the voice clip");
    run(a.store->sendPhotoReal(conv, picture(64, 48, 90), "image/jpeg"));
    const auto photo = delivered(MessageKind::photo, "the photo");
    // Bob's bytes are kept as the reference for Carol's copy. The result stays optional, so the
    // last comparison also fails if Carol gets no picture.
    const auto photoBytes = run(b.store->fetchPhoto(photo.id, "x"));
    ASSERT_TRUE(photoBytes);

    const auto carol = w.addUser("carol", "Carol");
    Device c{test::signIn(w, carol), makeStore()};
    // TearDown knows nothing of Carol's device, so this guard signs it out, also when an assertion
    // returns early. It is declared after the device and is therefore destroyed first, while the
    // session still exists.
    struct SignOutAtEnd {
        Device& d;
        ~SignOutAtEnd() { d.session->logout(); }
    } signOut{c};
    // Loads Carol's cached list and then the server's, both before the group exists. The group can
    // therefore only appear in her store through a later update.
    c.session->populateCachedConversations(c.store);
    run(c.session->populateConversations(c.store));
    // Bob creates the group, so only the other two members are listed.
    const auto group = run(b.store->createGroupOnServer(
        "转发", {ChatParticipant{alice, "Alice", "user_" + std::to_string(alice)}, ChatParticipant{carol, "Carol", "user_" + std::to_string(carol)}}));
    ASSERT_TRUE(group);
    // Carol can open the group only once it is in her list, and that happens some time after Bob's
    // call returns.
    waitFor([&] { return findConversation(*c.store, group->id) != nullptr; }, "the group in Carol's list");
    c.store->openConversation(group->id);

    // The rows forwarded are Bob's received copies, not Alice's originals, so this covers sending
    // on media that someone else uploaded.
    b.store->forwardMessage(voice, group->id);
    b.store->forwardMessage(photo, group->id);
    // Waits until Carol's newest row of the kind in the group comes from someone else. After a
    // timeout the result may be null, so each caller asserts on it before use.
    auto arrived = [&](MessageKind kind) -> const ChatMessage* {
        const ChatMessage* found = nullptr;
        waitFor([&] {
            found = newest(*c.store, group->id, kind);
            return found && found->owner == MessageOwner::other;
        }, "a forward in Carol's copy of the group");
        return found;
    };
    const auto* voiceCopy = arrived(MessageKind::voice);
    ASSERT_TRUE(voiceCopy && voiceCopy->voiceObjectRef && voiceCopy->voiceContentKey);
    EXPECT_EQ(voiceCopy->voiceDurationMs, voice.voiceDurationMs);
    auto carolFetcher = makeChatMediaFetcher(c.session->zuno.get());
    EXPECT_EQ(run(carolFetcher->fetch(*voiceCopy->voiceObjectRef, *voiceCopy->voiceContentKey)), mic.mic->clip);
    const auto* photoCopy = arrived(MessageKind::photo);
    ASSERT_TRUE(photoCopy);
    // The id is copied because the fetch runs the event loop, and the row behind the pointer may
    // change meanwhile.
    const auto photoCopyID = photoCopy->id;
    EXPECT_EQ(run(c.store->fetchPhoto(photoCopyID, "x")), photoBytes);
    // Each went once.
    std::size_t copies = 0;
    // Each match adds one. Exactly two means that neither forward was sent twice.
    for (const auto& m : c.store->messages()) copies += m.conversationID == group->id && (m.kind == MessageKind::voice || m.kind == MessageKind::photo);
    EXPECT_EQ(copies, 2u);
}

TEST_F(RichSendWorld, AFailedUploadLeavesARetryableRowAndTheRetryReallyUploads) {
    // The server refuses to complete uploads for a while.
    w.server.handle("media", "upload_finalize", [](const test::FakeRequest&) { return test::FakeReply::status(503); });
    const Bytes notes{'n', 'o', 't', 'e', 's'};
    a.store->sendDocument(conv, writeFile("notes.txt", notes));
    // This is the id of Alice's row, taken while it is still being sent. The failed row must keep
    // it, because the retry below finds the row by the same id.
    const auto id = newest(*a.store, conv, MessageKind::document)->id;
    waitFor([&] { return findMessage(*a.store, id) && findMessage(*a.store, id)->status == MessageStatus::failed; }, "the failure");
    // The failure must reach the connection state as well as the row, with a text that says a file
    // could not be sent.
    auto* failed = std::get_if<ChatConnectionState::SyncFailed>(&a.store->connectionState().value);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->text.starts_with("文件发送失败：")) << failed->text;
    // The message must not be posted before its upload is complete, otherwise Bob would get a
    // document he cannot open.
    EXPECT_TRUE(w.world.conversation(conv)->messages.empty()) << "nothing was sent";

    // Installs the normal media routes again, which replaces the failing finalize handler.
    fake::installMediaRoutes(w.server, w.world);
    // Clears the failed state left by the first attempt, so the retry starts as if online.
    a.store->setConnectionState(ChatConnectionState::online());
    ASSERT_TRUE(a.store->retry(id));
    auto document = delivered(MessageKind::document, "the retried document");
    ASSERT_TRUE(document.documentObjectRef && document.documentContentKey);
    // Bob gets the original bytes, so the retry really uploaded the content and did not just mark
    // the row as sent.
    EXPECT_EQ(open(*document.documentObjectRef, *document.documentContentKey), notes);
    EXPECT_EQ(w.world.conversation(conv)->messages.size(), 1u);
}

TEST_F(RichSendWorld, ASecondOpenOfAPhotoReadsNothingFromTheServer) {
    run(a.store->sendPhotoReal(conv, picture(32, 32, 90), "image/png"));
    auto received = delivered(MessageKind::photo, "the photo");

    // Taken after delivery, so any reads made while the message arrived do not count. The first
    // open must add exactly one.
    const auto before = blobReads();
    auto first = run(b.store->fetchPhoto(received.id, "x"));
    ASSERT_TRUE(first);
    EXPECT_EQ(blobReads(), before + 1);
    EXPECT_EQ(run(b.store->fetchPhoto(received.id, "x")), first);
    EXPECT_EQ(blobReads(), before + 1) << "the second open went to the server";

    // A new store (the next launch) is served from the disk cache.
    auto later = makeStore();
    // The new store gets Bob's rows and account but has opened no photo itself. Since the read
    // count stays the same, its picture must come from disk.
    later->replaceReadModel(b.store->conversations(), b.store->messages());
    later->attach(b.session->zuno.get(), b.session->currentUserID.get());
    EXPECT_EQ(run(later->fetchPhoto(received.id, "x")), first);
    EXPECT_EQ(blobReads(), before + 1);
    // The cached file is named after the message id and the requested size, so message 7 would be
    // 7-x.jpg. It ends in .jpg although the photo was sent as image/png.
    EXPECT_TRUE(std::filesystem::exists(later->photoCacheDirectory() / (std::to_string(received.id) + "-x.jpg")));

}

TEST_F(RichSendWorld, SigningOutLeavesNoDecryptedFileOfTheAccount) {
    run(a.store->sendPhotoReal(conv, picture(32, 32, 90), "image/png"));
    auto received = delivered(MessageKind::photo, "the photo");
    ASSERT_TRUE(run(b.store->fetchPhoto(received.id, "x")));
    const std::int64_t bobID = b.session->currentUserID.get();
    // Clips Bob played are decrypted into the same account folder.
    DecryptedMediaCache::write(DecryptedMediaCache::file(bobID, "voice", "clip-ref", "m4a"), Bytes{1, 2});
    DecryptedMediaCache::write(DecryptedMediaCache::file(bobID, "video", "film-ref", "mp4"), Bytes{3, 4});

    // Lists the files under the cache root that belong to one account. Errors go into a code and
    // end the walk, so a root that no longer exists gives an empty list and not an exception.
    auto decryptedFilesOf = [](std::int64_t user) {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        const auto root = paths::cacheRoot();
        for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            const auto relative = std::filesystem::relative(it->path(), root).string();
            // Matches the account's own folder and anything whose path starts with the photo
            // cache's name. The slash after the number matters: without it, user 1 would also
            // match the folder of user 12.
            if (relative.starts_with("users/" + std::to_string(user) + "/") || relative.starts_with("ZunoraPhotoCache"))
                found.push_back(it->path());
        }
        return found;
    };
    // Without this check the test could pass simply because nothing had been cached.
    ASSERT_GE(decryptedFilesOf(bobID).size(), 3u) << "the photo and both clips were cached";

    b.session->logout();
    // Lets work queued by the sign-out finish before the files are counted.
    runUntilIdle();
    for (const auto& left : decryptedFilesOf(bobID)) ADD_FAILURE() << "left after sign-out: " << left;
}

} // namespace
} // namespace zuno
