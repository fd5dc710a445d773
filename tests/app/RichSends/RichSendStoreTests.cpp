// The store's rich sends against a scripted server, for what the fake world cannot be made to
// show: the recorder's states, failures, cancellation, offline rows and the outbox, the caches.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "app/Conversation/Bubbles/ChatMediaFetcher.hpp"
#include "app/Conversation/Bubbles/DecryptedMediaCache.hpp"
#include "app/Conversation/ConversationMediaServing.hpp"
#include "core/Network/Api/MediaPayloadCodec.hpp"
#include "platform/media/Image.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"
#include "tests/app/RichSends/FakeMicrophone.hpp"
#include "tests/support/GeneratedVideo.hpp"

namespace zuno {
namespace {

using namespace convtest;

// The scripted server, serving the media sends as well.
class MediaServer final : public ScriptedServer, public ConversationMediaServing {
public:
    // Failures for the media calls, keyed by method name. An entry is used up by the call that
    // throws it, so a retry of the same send goes through without the test clearing anything. Text
    // sends take theirs from the base server's failures map instead.
    std::map<std::string, ZunoError> mediaFailures;
    // These lists record attempts, not successes: each media call adds its entry before it can
    // wait or fail. A send that fails once and is then retried therefore leaves two entries.
    std::vector<Bytes> voiceClips;
    std::vector<std::vector<Bytes>> albums;
    std::vector<std::filesystem::path> videos;
    std::vector<Bytes> documents;
    // While set, media sends wait for the test to let them go.
    bool hold = false;

    // The message id and seq are taken only after settle returns, so a failed or cancelled album
    // uses up neither.
    Task<SendResult> sendPhotoAlbum(PhotoAlbumUploadRequest request, std::function<void(double)> progress) override {
        albums.push_back(request.imageDataList);
        co_await settle("sendPhotoAlbum", progress);
        co_return SendResult{nextMessageID++, nextSeq++, Date(1)};
    }
    // The clip is read from disk before settle, so its bytes are on record even if the store
    // deletes the file once the send is over.
    Task<SendResult> sendVoice(std::filesystem::path file, std::int32_t, std::int64_t, std::string) override {
        std::ifstream in(file, std::ios::binary);
        voiceClips.push_back(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        co_await settle("sendVoice", nullptr);
        co_return SendResult{nextMessageID++, nextSeq++, Date(1)};
    }
    Task<SendResult> sendVideo(VideoUploadRequest request, std::function<void(double)> progress) override {
        videos.push_back(request.videoURL);
        co_await settle("sendVideo", progress);
        co_return SendResult{nextMessageID++, nextSeq++, Date(1)};
    }
    // An upload yields only a reference. The document's message follows as a separate sendText,
    // which is why a test can tell an upload that reached the server from a message that went out.
    Task<std::string> uploadDocumentBody(Bytes plaintext, std::int64_t, std::string, Bytes, std::function<void(double)> progress) override {
        documents.push_back(std::move(plaintext));
        co_await settle("uploadDocumentBody", progress);
        co_return "doc-ref";
    }

private:
    // The part every media call shares: report half progress, wait while held, then throw the
    // scripted failure if there is one. The hold comes first, so a call that is both held and
    // scripted to fail does so only after its release.
    Task<void> settle(std::string name, std::function<void(double)> progress) {
        if (progress) progress(0.5);
        while (hold) {
            // Polling with a timer on the coroutine's own executor gives control back between
            // checks, so the test's loop keeps running and can clear the hold or cancel the
            // upload.
            asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
            co_await t.async_wait(asio::use_awaitable);
        }
        if (auto it = mediaFailures.find(name); it != mediaFailures.end()) {
            // The error is copied out first, because erasing the entry destroys the one the
            // iterator points to.
            auto error = it->second;
            mediaFailures.erase(it);
            throw error;
        }
    }
};

// Gives each test an online store with one direct chat, id 7, in front of a MediaServer the test
// scripts and inspects. Tests start a send, drive the loop with run or runUntil, then read the row
// from the store and the calls from the server.
class RichSendStore : public ::testing::Test, public StoreFixture {
protected:
    void SetUp() override {
        server = std::make_shared<MediaServer>();
        store = makeStore(std::vector<ConversationSummary>{directRow(7, "Bob", 2)}, std::vector<ChatMessage>{}, server);
        store->setConnectionState(ChatConnectionState::online());
    }
    // The factory outlives the fixture, and the tests install lambdas that capture their local
    // variables by reference. Clearing it keeps a later test from calling into a finished one.
    void TearDown() override { setChatMediaFetcherFactory({}); }

    // Finds the single row of a kind without needing its id, which changes once the server accepts
    // the send. The reference points into the store's list, so callers read it at once or copy the
    // row. A second row of the kind fails the test but does not stop it; no row at all throws.
    const ChatMessage& only(MessageKind kind) {
        const ChatMessage* found = nullptr;
        for (const auto& m : store->messages())
            if (m.kind == kind) {
                EXPECT_FALSE(found) << "more than one row";
                found = &m;
            }
        if (!found) throw std::runtime_error("no row of the kind");
        return *found;
    }
    // Empty for every state other than SyncFailed, so an empty result means that no failure is
    // being shown.
    std::string connectionText() const {
        auto* failed = std::get_if<ChatConnectionState::SyncFailed>(&store->connectionState().value);
        return failed ? failed->text : "";
    }
    std::filesystem::path file(const std::string& name, const Bytes& body) {
        auto path = dir / name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before its path is handed to the store.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
        return path;
    }

    // GoogleTest builds a new fixture object for each test, so this initialiser runs once per
    // test.
    std::filesystem::path dir = paths::makeTempDirectory();
    std::shared_ptr<MediaServer> server;
    std::shared_ptr<ConversationStore> store;
};

// Walks the recorder through idle, recording, locked and cancelled, then through a start that
// fails. The level is 0 outside a recording, whatever the microphone reports.
TEST_F(RichSendStore, TheRecorderMovesThroughItsStatesAndMetersOnlyWhileRecording) {
    test::MicrophoneOverride mic;
    EXPECT_EQ(store->sampleVoiceRecordingLevel(), 0) << "idle";
    // Locking and ticking have no effect without a recording: neither call may start one or leave
    // a count of seconds behind.
    store->lockVoiceRecording();
    store->tickVoiceRecording(3);
    EXPECT_TRUE(store->voiceState().is<VoiceRecorderState::Idle>());

    store->startVoiceRecording();
    EXPECT_EQ(store->voiceState(), VoiceRecorderState::recording(0));
    struct Case {
        double power;
        double level;
    };
    // The level is clamped at both ends. Far below the range, at -90 dB, it rests on a floor of
    // 0.04 and not on 0, so a silent recording still differs from an idle recorder. Both 0 dB and
    // 6 dB give the full 1.0.
    for (auto [power, level] : {Case{-30, 0.307786}, Case{-90, 0.04}, Case{0, 1.0}, Case{6, 1.0}}) {
        mic.mic->power = power;
        EXPECT_NEAR(store->sampleVoiceRecordingLevel(), level, 1e-5) << power << " dB";
        // The meter level holds what the last sample returned, so it can be read again without
        // sampling the microphone.
        EXPECT_NEAR(store->voiceMeterLevel(), level, 1e-5);
    }
    // A tick sets the elapsed seconds and does not add to them: 4 and then 5 reads as 5, not 9.
    // Ticks go on counting after the lock.
    store->tickVoiceRecording(4);
    store->lockVoiceRecording();
    store->tickVoiceRecording(5);
    EXPECT_EQ(store->voiceState(), VoiceRecorderState::locked(5));
    EXPECT_EQ(store->currentVoiceRecordingSeconds(), 5);

    // The path is taken before the cancel so that the file can first be shown to exist; otherwise
    // its absence afterwards would prove nothing.
    const auto recording = mic.mic->files.back();
    ASSERT_TRUE(std::filesystem::exists(recording));
    store->cancelVoiceRecording();
    EXPECT_EQ(store->voiceState(), VoiceRecorderState::cancelled());
    EXPECT_FALSE(std::filesystem::exists(recording)) << "a cancelled clip is deleted";
    // The microphone still reports 6 dB from the last case, which would read as 1.0 if the
    // cancelled recorder were still metering.
    EXPECT_EQ(store->sampleVoiceRecordingLevel(), 0);
    EXPECT_TRUE(store->visibleMessages(7).empty());

    // A microphone that cannot be had leaves the recorder idle, and a send then adds nothing.
    mic.mic->available = false;
    store->startVoiceRecording();
    EXPECT_EQ(store->voiceState(), VoiceRecorderState::idle());
    store->sendVoiceRecording(7, 3);
    EXPECT_TRUE(store->visibleMessages(7).empty());
}

// Follows one clip through a failed send and a retry. The file has to outlive the failure, since
// the retry reads it again, and goes once the send has succeeded.
TEST_F(RichSendStore, AFailedVoiceSendKeepsTheClipAndARetrySendsItAgain) {
    test::MicrophoneOverride mic;
    server->mediaFailures.emplace("sendVoice", ZunoError::network("offline"));
    store->startVoiceRecording();
    const auto recording = mic.mic->files.back();
    store->sendVoiceRecording(7, 0);
    // A copy, not a reference: the checks below look at the row as it was at the moment of
    // sending, and its local id is needed for the retry.
    const auto row = only(MessageKind::voice);
    EXPECT_EQ(row.text, "0:01") << "a clip under a second counts as one";
    EXPECT_EQ(row.status, MessageStatus::sending);
    ASSERT_TRUE(runUntil([&] { return only(MessageKind::voice).status == MessageStatus::failed; }, std::chrono::seconds(5)));
    EXPECT_TRUE(std::filesystem::exists(recording)) << "the clip is kept for the retry";

    store->retry(row.id);
    ASSERT_TRUE(runUntil([&] { return only(MessageKind::voice).status == MessageStatus::sent; }, std::chrono::seconds(5)));
    // The failed attempt counts as well, so the retry's clip is the second entry. Comparing it
    // with the microphone's clip shows that the file was still whole.
    ASSERT_EQ(server->voiceClips.size(), 2u);
    EXPECT_EQ(server->voiceClips[1], mic.mic->clip);
    EXPECT_GT(only(MessageKind::voice).id, 0) << "the row takes the server's id";
    EXPECT_FALSE(std::filesystem::exists(recording));
}

// A recorder may still be writing the clip when the person lets go: the row shows at once, and
// the clip goes out only once it is complete, or the row fails when no clip came of it.
TEST_F(RichSendStore, AVoiceSendWaitsForTheRecordersClip) {
    // The two ways a pending clip can end, with the status its row must reach in each.
    struct Case {
        const char* name;
        bool clipComes;
        MessageStatus status;
    };
    for (const auto& c : {Case{"the clip comes", true, MessageStatus::sent}, Case{"no clip comes", false, MessageStatus::failed}}) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh store, because only() expects a single voice row. The server is
        // shared between the cases, so its list of clips is cleared by hand.
        store = makeStore(std::vector<ConversationSummary>{directRow(7, "Bob", 2)}, std::vector<ChatMessage>{}, server);
        store->setConnectionState(ChatConnectionState::online());
        server->voiceClips.clear();
        test::MicrophoneOverride mic;
        // With this set, finishing the recording leaves a pending result in the finishing list,
        // and the test decides when and how it completes.
        mic.mic->holdFinish = true;
        store->startVoiceRecording();
        store->sendVoiceRecording(7, 2);
        EXPECT_EQ(only(MessageKind::voice).status, MessageStatus::sending);
        ASSERT_EQ(mic.mic->finishing.size(), 1u);
        // Everything that can run is given its turn first, so an empty list means the send is
        // really waiting and has not merely been late to start.
        runUntilIdle();
        EXPECT_TRUE(server->voiceClips.empty()) << "nothing leaves before the clip is complete";

        if (c.clipComes)
            mic.mic->finishing[0].fulfil(mic.mic->files.back());
        else
            mic.mic->finishing[0].fail(std::make_exception_ptr(capture::MicrophoneError("NotAllowedError")));
        ASSERT_TRUE(runUntil([&] { return only(MessageKind::voice).status == c.status; }, std::chrono::seconds(5)));
        // When no clip comes, the row fails on the device without any voice call to the server.
        EXPECT_EQ(server->voiceClips.size(), c.clipComes ? 1u : 0u);
    }
}

// The recorder can end without being told to, even while locked. The store finds this out when it
// next samples the level: that call returns 0, puts the state back to idle, deletes the partial
// file and releases the microphone once.
TEST_F(RichSendStore, ARecorderThatStopsOnItsOwnEndsTheRecording) {
    test::MicrophoneOverride mic;
    store->startVoiceRecording();
    store->lockVoiceRecording();
    const auto recording = mic.mic->files.back();
    mic.mic->givesUp = true; // e.g. access refused once the recording had begun
    EXPECT_EQ(store->sampleVoiceRecordingLevel(), 0);
    EXPECT_EQ(store->voiceState(), VoiceRecorderState::idle());
    EXPECT_FALSE(std::filesystem::exists(recording));
    EXPECT_EQ(mic.mic->deactivations, 1);
    store->sendVoiceRecording(7, 3);
    EXPECT_TRUE(store->visibleMessages(7).empty()) << "there is nothing to send";
}

// Each kind's failure: the row fails, the connection state carries the kind's phrase, and a
// retry really sends again.
TEST_F(RichSendStore, FailedSendsShowTheirPhraseAndRetryForReal) {
    const auto video = file("clip.mp4", Bytes{1, 2, 3});
    const auto document = file("notes.txt", Bytes{'h', 'i'});
    // One kind of send: the server call to fail, the row to look for, how to start it, the phrase
    // its failure shows, and a counter of the attempts the server has seen.
    struct Case {
        const char* call;
        MessageKind kind;
        std::function<void()> send;
        const char* phrase;
        std::function<std::size_t()> sends;
    };
    const Case cases[] = {
        {"sendPhotoAlbum", MessageKind::photoAlbum, [&] { run(store->sendPhotoAlbumReal(7, {Bytes{1}, Bytes{2}}, false)); },
         "相册发送失败：", [&] { return server->albums.size(); }},
        {"sendVideo", MessageKind::video, [&] { run(store->sendVideoReal(7, video)); }, "视频发送失败：",
         [&] { return server->videos.size(); }},
        {"uploadDocumentBody", MessageKind::document, [&] { store->sendDocument(7, document); }, "文件发送失败：",
         [&] { return server->documents.size(); }},
        {"sendText", MessageKind::location, [&] { store->sendLocation(1.5, 2.5, "", "addr", 7); }, "位置发送失败，请检查网络后重试",
         [&] { return server->count("sendText"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // Clears the failure text left by the case before, so that the phrase checked below can
        // only come from this one.
        store->setConnectionState(ChatConnectionState::online());
        // A location has no upload of its own. It goes out through sendText, so its failure has to
        // be put in the base server's map.
        if (std::string(c.call) == "sendText") server->failures.emplace("sendText", ZunoError::server(500, "boom"));
        else server->mediaFailures.emplace(c.call, ZunoError::network("reset"));
        c.send();
        // Taken while the send is still in flight. A failed row keeps its local id, so the same
        // number serves for the retry.
        const std::int64_t id = only(c.kind).id;
        ASSERT_TRUE(runUntil([&] { return only(c.kind).status == MessageStatus::failed; }, std::chrono::seconds(5)));
        // Only the start of the text is compared, which leaves the store free to add details of
        // the error after the phrase.
        EXPECT_TRUE(connectionText().starts_with(c.phrase)) << connectionText();
        // A failed upload must drop its progress entry, or the row would go on looking as if it
        // were uploading.
        EXPECT_FALSE(store->uploadProgress().contains(id));
        // Counted after the failure and compared as a difference, since the number need not start
        // at zero: the document case's retry has already sent a text when the location case
        // begins.
        const auto before = c.sends();

        server->failures.clear();
        store->setConnectionState(ChatConnectionState::online());
        store->retry(id);
        ASSERT_TRUE(runUntil([&] { return only(c.kind).status == MessageStatus::sent; }, std::chrono::seconds(5)));
        EXPECT_EQ(c.sends(), before + 1) << "the retry went to the server";
    }
    EXPECT_EQ(server->documents.back(), (Bytes{'h', 'i'}));
}

// Sends made without a connection become queued rows and reach the server only when the connection
// is retried. The location is sent first and the document second, and the drafts are checked in
// that order.
TEST_F(RichSendStore, OfflineRowsWaitAndGoOutWhenTheConnectionReturns) {
    store->simulateConnectionLoss();
    store->sendLocation(10, 20, "Home", "Street 1", 7);
    store->sendDocument(7, file("a.bin", Bytes{9}));
    const auto location = only(MessageKind::location);
    EXPECT_EQ(location.status, MessageStatus::queued);
    EXPECT_EQ(location.text, "Home");
    // The chat's preview follows the newest send even though it is only queued: the document, not
    // the place before it.
    EXPECT_EQ(findConversation(*store, 7)->preview, "你: [文件] a.bin");
    EXPECT_EQ(store->syncSummary().pendingOutgoingCount, 2);
    // A queued document has no progress entry, because its upload has not begun.
    EXPECT_TRUE(store->uploadProgress().empty());
    EXPECT_EQ(server->count("sendText"), 0u);

    // Reconnecting is what empties the outbox; neither row is retried by hand.
    run(store->retryConnection());
    ASSERT_TRUE(runUntil([&] { return store->syncSummary().pendingOutgoingCount == 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(only(MessageKind::location).status, MessageStatus::sent);
    EXPECT_EQ(only(MessageKind::document).status, MessageStatus::sent);
    // Both kinds end as a message with a media payload. The document's follows its upload, so two
    // rows make two drafts.
    ASSERT_EQ(server->drafts.size(), 2u);
    EXPECT_EQ(server->drafts[0].mediaKind, 11);
    EXPECT_EQ(server->drafts[0].mediaPayload, api::encodeLocationPayload(10, 20, "Home", "Street 1"));
    EXPECT_EQ(server->drafts[1].mediaKind, 9);
}

// The hold keeps the upload waiting inside the server, so the cancel lands in the middle of it.
// The row fails as with an error, but the connection state stays quiet, since the person asked for
// this.
TEST_F(RichSendStore, ACancelledUploadFailsItsRowWithoutANotice) {
    server->hold = true;
    store->sendDocument(7, file("big.zip", Bytes(10, 1)));
    const auto id = only(MessageKind::document).id;
    // The type comes from the file's name: the body is ten bytes of 1 and no real archive.
    EXPECT_EQ(only(MessageKind::document).documentMime, "application/zip");
    // Waits until the upload has reached the server; a cancel before that would test a send that
    // had not started.
    ASSERT_TRUE(runUntil([&] { return server->documents.size() == 1; }, std::chrono::seconds(5)));
    store->cancelUpload(id);
    ASSERT_TRUE(runUntil([&] { return only(MessageKind::document).status == MessageStatus::failed; }, std::chrono::seconds(5)));
    EXPECT_EQ(connectionText(), "");
    EXPECT_EQ(server->count("sendText"), 0u) << "nothing was sent after the cancel";
}

// The still frame must be on the row while the video is uploading, so the server holds the upload
// during the checks. It must also follow the rotation stored in the video, here one quarter turn.
TEST_F(RichSendStore, AVideoRowShowsItsUprightStillFrameWhileItUploads) {
    server->hold = true;
    const auto video = dir / "portrait.mp4";
    test::writeGeneratedVideo(video, test::GeneratedVideo{.quarterTurns = 1});
    // This returns although the server is holding the upload: the call adds the row and leaves the
    // sending to run behind it.
    run(store->sendVideoReal(7, video));
    const auto row = only(MessageKind::video);
    EXPECT_EQ(row.text, "[视频上传中]");
    EXPECT_EQ(row.videoLocalURL, video);
    EXPECT_EQ(findConversation(*store, 7)->preview, "你: [视频]");
    ASSERT_TRUE(row.localPhotoData);
    auto still = media::decodeImage(*row.localPhotoData);
    ASSERT_TRUE(still);
    EXPECT_EQ(std::pair(still->width, still->height), std::pair(48, 64)) << "turned as the player shows it";
    EXPECT_TRUE(store->uploadProgress().contains(row.id));
    server->hold = false;
    ASSERT_TRUE(runUntil([&] { return only(MessageKind::video).status == MessageStatus::sent; }, std::chrono::seconds(5)));
    // The row's text is not rewritten after the upload; its status is what tells that the video
    // was sent.
    EXPECT_EQ(only(MessageKind::video).text, "[视频上传中]");

    // A file that is no video still gets its row, without a picture.
    store->simulateConnectionLoss();
    // Offline the row is queued, and its text is the plain label and not the uploading one, since
    // no upload is running.
    run(store->sendVideoReal(7, file("broken.mp4", Bytes{1, 2})));
    const auto rows = store->visibleMessages(7);
    EXPECT_EQ(rows.back().status, MessageStatus::queued);
    EXPECT_EQ(rows.back().text, "[视频]");
    EXPECT_FALSE(rows.back().localPhotoData);
}

// Covers both ways of sending a photo: one whose picture is encoded again, and one whose original
// bytes are asked for. Both are declared to the server as JPEG.
TEST_F(RichSendStore, PhotosAreReencodedAsJpegUnlessTheOriginalIsAskedFor) {
    media::Image image{4, 2, Bytes(4 * 2 * 4, 200)};
    // Decodable bytes picked as PNG go up re-encoded as JPEG, and say so.
    const Bytes png = *media::encodeJpeg(image, 0.9);
    run(store->sendPhotoReal(7, png, "image/png"));
    // Three bytes that decode to nothing. Their count of 3 at the server shows that they were
    // passed on as they were.
    run(store->sendPhotoReal(7, Bytes{'n', 'o', 't'}, "image/original"));
    ASSERT_TRUE(runUntil([&] { return server->count("sendPhoto") == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(server->calls[0].text, "image/jpeg");
    EXPECT_EQ(server->calls[1].text, "image/jpeg");
    EXPECT_EQ(server->calls[1].b, 3) << "the original's bytes go up unchanged";
    const auto rows = store->visibleMessages(7);
    ASSERT_EQ(rows.size(), 2u);
    // The row's size comes from the decoded picture, 4 by 2 pixels. The second row's bytes cannot
    // be decoded, so its size stays unset and is not zero.
    EXPECT_EQ(rows[0].photoPixelWidth, 4);
    EXPECT_EQ(rows[0].photoPixelHeight, 2);
    EXPECT_FALSE(rows[1].photoPixelWidth) << "bytes that are no picture have no size";
}

// Counts downloads to tell a cache hit from a fetch, then lets the message expire and checks that
// picture, file and row are all gone.
TEST_F(RichSendStore, ThePhotoCacheKeysBySizeAndBurnAfterReadRemovesWhatWasShown) {
    const Bytes jpeg = *media::encodeJpeg(media::Image{2, 2, Bytes(16, 90)}, 0.9);
    int downloads = 0;
    class Fetcher final : public ChatMediaFetcher {
    public:
        // The counter is held by reference, so the test's total is right however many fetchers the
        // factory is asked to make.
        Fetcher(Bytes body, int& count) : body_(std::move(body)), count_(count) {}
        Task<Bytes> fetch(std::string, Bytes) override {
            ++count_;
            co_return body_;
        }

    private:
        Bytes body_;
        int& count_;
    };
    setChatMediaFetcherFactory([&](const std::shared_ptr<ConversationServing>&) { return std::make_shared<Fetcher>(jpeg, downloads); });
    ChatMessage photo{.id = 42, .conversationID = 7, .kind = MessageKind::photo, .text = "[图片]", .burnAfterReadSeconds = 10};
    // The size letter comes from the server; nothing in it may leave the cache directory.
    photo.photoSizes = std::vector<PhotoSizeRef>{{"a/b", "ref-m", 2, 2, 10, Bytes(32, 1)}};
    store->applyReplay({photo});

    // A letter the message does not have: the first rendition, cached under its own letter.
    EXPECT_EQ(run(store->fetchPhoto(42, "x")), jpeg);
    // Three fetches cost one download. The first asks for x, falls back to a/b and files the
    // picture under that letter; the second finds it there; the third falls back again and finds
    // the same file.
    EXPECT_EQ(run(store->fetchPhoto(42, "a/b")), jpeg);
    EXPECT_EQ(run(store->fetchPhoto(42, "x")), jpeg);
    EXPECT_EQ(downloads, 1);
    // The slash in the letter becomes an underscore. Left as it is, it would name a file b.jpg
    // inside a folder 42-a.
    const auto cached = store->photoCacheDirectory() / "42-a_b.jpg";
    EXPECT_TRUE(std::filesystem::exists(cached));
    EXPECT_FALSE(std::filesystem::exists(store->photoCacheDirectory() / "42-x.jpg")) << "never filed as a size it is not";
    EXPECT_FALSE(run(store->fetchPhoto(99, "x"))) << "a message that is not loaded";

    // The ten seconds run from the reading, not from the arrival: read at 1000, the message is
    // still there at 1009.9 and gone at exactly 1010.
    store->readBurnAfterRead(42, Date(1000));
    store->expireBurnAfterRead(Date(1009.9));
    EXPECT_FALSE(findMessage(*store, 42)->locallyDeleted);
    store->expireBurnAfterRead(Date(1010));
    EXPECT_TRUE(findMessage(*store, 42)->locallyDeleted);
    EXPECT_FALSE(std::filesystem::exists(cached)) << "the cached plaintext is removed";
    // A burnt message gives no picture and causes no new download, so its plaintext cannot come
    // back to the disk through a later fetch.
    EXPECT_FALSE(run(store->fetchPhoto(42, "a/b")));
    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(store->visibleMessages(7).empty());
}

// Forwards five received messages at once: three with stored bytes, a place that has only
// coordinates, and a card that has neither. The clip's first fetch fails, which must not hold up
// the others.
TEST_F(RichSendStore, ForwardsOfReceivedMediaSendTheirBytesAgainAndRetryWhenTheFetchFails) {
    const Bytes jpeg = *media::encodeJpeg(media::Image{2, 2, Bytes(16, 90)}, 0.9);
    // Stored objects by reference; one reference fails once.
    class Fetcher final : public ChatMediaFetcher {
    public:
        Fetcher(std::map<std::string, Bytes>& bodies, std::set<std::string>& failOnce) : bodies_(bodies), failOnce_(failOnce) {}
        Task<Bytes> fetch(std::string ref, Bytes key) override {
            // erase returns 1 only while the reference is still in the set, so the first fetch
            // throws and the next one succeeds.
            if (failOnce_.erase(ref)) throw ZunoError::network("reset");
            EXPECT_EQ(key, (Bytes{9, 9}));
            // at throws for a reference that is not in the map, so a forward that asks for the
            // wrong object fails and does not pass with empty bytes.
            co_return bodies_.at(ref);
        }

    private:
        std::map<std::string, Bytes>& bodies_;
        std::set<std::string>& failOnce_;
    };
    std::map<std::string, Bytes> bodies{{"ref-x", jpeg}, {"v-ref", Bytes{1, 2, 3}}, {"d-ref", Bytes{'d', 'o', 'c'}}};
    std::set<std::string> failOnce{"v-ref"};
    setChatMediaFetcherFactory([&](const std::shared_ptr<ConversationServing>&) { return std::make_shared<Fetcher>(bodies, failOnce); });

    ChatMessage photo{.id = 40, .conversationID = 7, .kind = MessageKind::photo, .text = ""};
    photo.photoSizes = std::vector<PhotoSizeRef>{{"x", "ref-x", 2, 2, 10, Bytes{9, 9}}};
    ChatMessage voice{.id = 41, .conversationID = 7, .kind = MessageKind::voice, .text = "0:03"};
    voice.voiceObjectRef = "v-ref";
    voice.voiceContentKey = Bytes{9, 9};
    voice.voiceDurationMs = 3000;
    ChatMessage document{.id = 42, .conversationID = 7, .kind = MessageKind::document, .text = "a.pdf"};
    document.documentObjectRef = "d-ref";
    document.documentContentKey = Bytes{9, 9};
    document.documentFilename = "a.pdf";
    ChatMessage place{.id = 43, .conversationID = 7, .kind = MessageKind::location, .text = "车站"};
    place.locationLat = 35.68;
    place.locationLng = 139.76;
    ChatMessage card{.id = 44, .conversationID = 7, .kind = MessageKind::contact, .text = "小红"};
    store->applyReplay({photo, voice, document, place, card});

    // Maps each source to the local id of its copy. A sent row takes the server's id, so only the
    // entries of copies that stay unsent can be looked up later: the failed clip, 41, and the
    // card, 44.
    std::map<std::int64_t, std::int64_t> copies;
    for (std::int64_t id : {40, 41, 42, 43, 44}) copies[id] = store->forwardMessage(*findMessage(*store, id), 7).id;
    ASSERT_TRUE(runUntil([&] { return findMessage(*store, copies[41])->status == MessageStatus::failed; }, std::chrono::seconds(5)));
    ASSERT_TRUE(runUntil([&] { return server->count("sendPhoto") == 1 && server->documents.size() == 1 && server->count("sendText") == 2; },
                         std::chrono::seconds(5)))
        << server->count("sendPhoto") << " photos, " << server->documents.size() << " documents, " << server->count("sendText") << " texts (the document's and the place's messages)";
    bool photoSent = false;
    // For a sendPhoto call, b holds the number of bytes sent, which is compared with the size of
    // the stored picture.
    for (const auto& c : server->calls) photoSent = photoSent || (c.name == "sendPhoto" && c.b == static_cast<std::int64_t>(jpeg.size()));
    EXPECT_TRUE(photoSent) << "the photo's own bytes went out";
    EXPECT_EQ(server->documents.back(), (Bytes{'d', 'o', 'c'}));
    EXPECT_TRUE(server->voiceClips.empty()) << "the clip could not be fetched";

    // Only this device has the card: it stays here and never reads as sent.
    const auto* cardCopy = findMessage(*store, copies[44]);
    ASSERT_TRUE(cardCopy);
    EXPECT_TRUE(cardCopy->deviceLocal);
    EXPECT_NE(cardCopy->statusTitle(), "已发送");

    // The failed clip is fetched again by the retry and goes out.
    ASSERT_TRUE(store->retry(copies[41]));
    ASSERT_TRUE(runUntil([&] { return server->voiceClips.size() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(server->voiceClips.back(), (Bytes{1, 2, 3}));
}

// One received photo forwarded to several chats goes out once to each, whether its bytes are
// still to be fetched or already in the cache.
TEST_F(RichSendStore, APhotoForwardedToSeveralChatsGoesOnceToEach) {
    const Bytes jpeg = *media::encodeJpeg(media::Image{2, 2, Bytes(16, 90)}, 0.9);
    class Fetcher final : public ChatMediaFetcher {
    public:
        explicit Fetcher(const Bytes& body) : body_(body) {}
        Task<Bytes> fetch(std::string, Bytes) override { co_return body_; }

    private:
        const Bytes& body_;
    };
    setChatMediaFetcherFactory([&](const std::shared_ptr<ConversationServing>&) { return std::make_shared<Fetcher>(jpeg); });
    // The store is rebuilt with two more chats to forward to; chat 7 remains the one the photo
    // came from.
    store = makeStore(std::vector<ConversationSummary>{directRow(7, "Bob", 2), directRow(8, "Carol", 3), directRow(9, "Dave", 4)},
                      std::vector<ChatMessage>{}, server);
    store->setConnectionState(ChatConnectionState::online());
    store->attach(server, 501);
    // Both rounds use the same store but different message ids, 50 and 51. The first round's
    // cached picture therefore cannot answer for the second.
    for (const bool cachedFirst : {false, true}) {
        SCOPED_TRACE(cachedFirst ? "the picture was opened before" : "the picture is fetched for the forward");
        // The calls are cleared each round so that the multiset below holds this round's sends
        // alone. The rows in the store stay and add up.
        server->calls.clear();
        const std::int64_t source = cachedFirst ? 51 : 50;
        ChatMessage photo{.id = source, .conversationID = 7, .kind = MessageKind::photo, .text = ""};
        photo.photoSizes = std::vector<PhotoSizeRef>{{"x", "ref-" + std::to_string(source), 2, 2, 10, Bytes{9, 9}}};
        store->applyReplay({photo});
        if (cachedFirst) {
            ASSERT_EQ(run(store->fetchPhoto(source, "x")), jpeg);
        }
        const std::vector<std::int64_t> targets{8, 9};
        for (auto target : targets) store->forwardMessage(*findMessage(*store, source), target);
        // A sent row takes the server's id: the copies are counted in their chats (one more each round).
        const std::size_t round = cachedFirst ? 2 : 1;
        // Counts the person's own sent photos in one chat. The received original is not among
        // them, so any count above zero in chat 7 means a misplaced copy.
        auto sentIn = [&](std::int64_t conversation) {
            std::size_t n = 0;
            for (const auto& m : store->messages())
                n += m.conversationID == conversation && m.owner == MessageOwner::mine && m.kind == MessageKind::photo &&
                     m.status == MessageStatus::sent;
            return n;
        };
        ASSERT_TRUE(runUntil([&] { return sentIn(8) == round && sentIn(9) == round; }, std::chrono::seconds(5)));
        // The condition is never true, so the loop runs for the full 200 ms. Without this time a
        // second send could arrive after the counts had been checked.
        runUntil([] { return false; }, std::chrono::milliseconds(200)); // room for a stray second send
        EXPECT_EQ(sentIn(8), round);
        EXPECT_EQ(sentIn(9), round);
        // A multiset keeps duplicates: a photo sent twice to chat 8 gives 8, 8, 9, which differs
        // from the expected 8, 9. A plain set would hide it.
        std::multiset<std::int64_t> sentTo;
        for (const auto& c : server->calls) {
            if (c.name == "sendPhoto") sentTo.insert(c.a);
        }
        EXPECT_EQ(sentTo, std::multiset<std::int64_t>(targets.begin(), targets.end()));
        EXPECT_EQ(sentIn(7), 0u) << "a copy landed in the source chat";
    }
}

// Message ids repeat between accounts: each account's pictures are cached in its own folder, so
// the next account on this device is never shown the picture another one opened.
TEST_F(RichSendStore, AccountsOnOneDeviceNeverShareCachedPictures) {
    const Bytes alicePicture = *media::encodeJpeg(media::Image{2, 2, Bytes(16, 30)}, 0.9);
    const Bytes bobPicture = *media::encodeJpeg(media::Image{2, 2, Bytes(16, 220)}, 0.9);
    // If both pictures were encoded to the same bytes, the check for the second account would pass
    // even with a shared cache.
    ASSERT_NE(alicePicture, bobPicture);
    // The fetchers hold a reference to this pointer and not to a picture, so moving it changes
    // what every one of them serves from then on.
    const Bytes* serving = &alicePicture;
    class Fetcher final : public ChatMediaFetcher {
    public:
        explicit Fetcher(const Bytes*& body) : body_(body) {}
        Task<Bytes> fetch(std::string, Bytes) override { co_return *body_; }

    private:
        const Bytes*& body_;
    };
    setChatMediaFetcherFactory([&](const std::shared_ptr<ConversationServing>&) { return std::make_shared<Fetcher>(serving); });
    ChatMessage photo{.id = 42, .conversationID = 7, .kind = MessageKind::photo, .text = "[图片]"};
    photo.photoSizes = std::vector<PhotoSizeRef>{{"x", "ref", 2, 2, 10, Bytes(32, 1)}};

    // Attaching names the account, which decides the cache folder, so it comes before the first
    // picture is fetched.
    store->attach(server, 501);
    store->applyReplay({photo});
    ASSERT_EQ(run(store->fetchPhoto(42, "x")), alicePicture);
    EXPECT_TRUE(std::filesystem::exists(store->photoCacheDirectory() / "42-x.jpg"));

    // The next account, on a fresh store (the next launch), with a message of the same id.
    auto next = makeStore(std::vector<ConversationSummary>{directRow(7, "Carol", 3)}, std::vector<ChatMessage>{}, server);
    next->attach(server, 502);
    next->applyReplay({photo});
    EXPECT_NE(next->photoCacheDirectory(), store->photoCacheDirectory());
    // Message id, size letter and reference are the same as before; only the account differs. The
    // new bytes can appear only if the second store misses in its own folder and downloads.
    serving = &bobPicture;
    EXPECT_EQ(run(next->fetchPhoto(42, "x")), bobPicture) << "the other account's cached picture was shown";

    // Signing the first account out leaves none of its decrypted files.
    DecryptedMediaCache::removeUser(501);
    EXPECT_FALSE(std::filesystem::exists(DecryptedMediaCache::userDirectory(501)));
    EXPECT_TRUE(std::filesystem::exists(next->photoCacheDirectory() / "42-x.jpg")) << "only the signed-out account's files go";
    // Account folders are found by account id and not through the fixture's directory, so the test
    // removes the second one itself.
    DecryptedMediaCache::removeUser(502);
}

// Burning a message removes every decrypted copy of it, whatever its kind; other messages keep theirs.
TEST_F(RichSendStore, BurnAfterReadRemovesDecryptedClipsOfTheBurntMessageOnly) {
    // One kind of clip: the folder and extension of its decrypted file, and a function that makes
    // a message of that kind pointing at a stored object.
    struct Case {
        const char* kind;
        const char* extension;
        void (*refer)(ChatMessage&, const std::string&);
    };
    const Case cases[] = {
        {"voice", "m4a", [](ChatMessage& m, const std::string& ref) {
             m.kind = MessageKind::voice;
             m.voiceObjectRef = ref;
         }},
        {"video", "mp4", [](ChatMessage& m, const std::string& ref) {
             m.kind = MessageKind::video;
             m.videoObjectRef = ref;
         }},
    };
    store->attach(server, 503);
    // Raised before each use, so the voice pair gets 61 and 62 and the video pair 63 and 64. No
    // message replaces another in the shared store.
    std::int64_t id = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ChatMessage burnt{.id = ++id, .conversationID = 7, .text = "clip", .burnAfterReadSeconds = 5};
        // The same kind and chat as the burnt message, but without a time limit. Its file shows
        // that the removal goes by message and does not empty the folder.
        ChatMessage kept{.id = ++id, .conversationID = 7, .text = "clip"};
        c.refer(burnt, std::string("burnt-") + c.kind);
        c.refer(kept, std::string("kept-") + c.kind);
        store->applyReplay({burnt, kept});
        // The path is built from account, kind, reference and extension. The test writes the files
        // itself, so the store can find the burnt one only by working out the same path from the
        // message.
        const auto burntFile = DecryptedMediaCache::file(503, c.kind, std::string("burnt-") + c.kind, c.extension);
        const auto keptFile = DecryptedMediaCache::file(503, c.kind, std::string("kept-") + c.kind, c.extension);
        DecryptedMediaCache::write(burntFile, Bytes{1, 2, 3});
        DecryptedMediaCache::write(keptFile, Bytes{4, 5, 6});

        // Read at 2000 with five seconds to live, the clip must still be there at 2004 and be gone
        // at 2005.
        store->readBurnAfterRead(burnt.id, Date(2000));
        store->expireBurnAfterRead(Date(2004));
        EXPECT_TRUE(std::filesystem::exists(burntFile)) << "removed before its time";
        store->expireBurnAfterRead(Date(2005));
        EXPECT_FALSE(std::filesystem::exists(burntFile)) << "the burnt clip stays decrypted on disk";
        EXPECT_TRUE(std::filesystem::exists(keptFile));
    }
    DecryptedMediaCache::removeUser(503);
}

} // namespace
} // namespace zuno
