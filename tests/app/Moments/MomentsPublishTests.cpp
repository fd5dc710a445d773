/*
 * Drives MomentsStore from an edited draft to a published post, with a fake uploader and a fake
 * publisher recording what they are given. Adding media fills both the draft and a list of upload
 * rows; publishing checks the draft, uploads in turn the items that have no server reference yet,
 * sends the post, puts it at the front of the list and clears the draft. A failure at any of these
 * steps must leave the draft usable, with the state telling whether it is blocking or retryable.
 * The tests also check how long plaintext copies live on disk and which details reach the screen
 * or the log.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/Me/MeStorage.hpp"
#include "app/Moments/MomentsStore.hpp"
#include "tests/app/Moments/MomentsFakes.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno::moments {
namespace {

using zuno::test::runTask;

// Has preview bytes but no file and no content type, so the store must write the bytes to a file
// of its own before uploading, and must pick extension and type from the kind.
MomentMedia picked(std::string id, MomentMediaKind kind = MomentMediaKind::image) {
    MomentMedia m;
    m.id = std::move(id);
    m.kind = kind;
    m.localPreviewData = Bytes{'p', 'i', 'x'};
    return m;
}

// Already carries a file id, an envelope and a header version, as an uploaded item does, so
// publishing can use it without the uploader.
MomentMedia formal(std::string id, std::int64_t fileID) {
    MomentMedia m;
    m.id = std::move(id);
    m.mediaFileID = fileID;
    m.momentEnvelope = {7};
    m.headerVersion = 1;
    return m;
}

// The two fakes are declared before the store because members are initialised in declaration order
// and the store's initialiser passes them on. The signed-in user is 7.
struct PublishHarness {
    std::shared_ptr<fakes::FakePublisher> publisher = std::make_shared<fakes::FakePublisher>();
    std::shared_ptr<fakes::FakeUploader> uploader = std::make_shared<fakes::FakeUploader>();
    std::shared_ptr<MomentsStore> store =
        std::make_shared<MomentsStore>(nullptr, publisher, nullptr, uploader, 7);

    // Gives the new post, or nothing when the publish was refused or failed; the reason is then in
    // publishError and publishState.
    std::optional<Moment> publish(bool force = false) {
        auto result = runTask(store->publish(force));
        // Upload reports are handed to the main executor; let them land.
        runUntilIdle();
        return result;
    }
};

// Upload rows are kept apart from the draft media, so their order and number are checked on their
// own.
std::vector<std::string> rowIDs(const MomentsStore& store) {
    std::vector<std::string> out;
    for (const auto& r : store.uploadQueueItems.get()) out.push_back(r.id);
    return out;
}

TEST(MomentsDraft, AddingMediaStopsAtNineAndPutsOneRowPerItem) {
    zuno::test::LogCapture log;
    PublishHarness h;
    // Stands for a publish that failed earlier. Adding media clears the message but leaves the
    // state as it was, and both are checked below.
    h.store->publishError = std::string("old");
    h.store->publishState = std::string("failed_blocking");
    for (int i = 1; i <= 9; ++i) h.store->addDraftMedia(picked("m" + std::to_string(i)));
    EXPECT_EQ(h.store->publishError.get(), std::nullopt);
    EXPECT_EQ(h.store->publishState.get(), "failed_blocking");
    // Taken before the tenth item, so an unchanged count shows that it was dropped without even a
    // log line.
    const auto lines = log.lines().size();
    h.store->addDraftMedia(picked("m10"));
    EXPECT_EQ(h.store->draftMedia->size(), 9u);
    EXPECT_EQ(h.store->uploadQueueItems->size(), 9u);
    EXPECT_EQ(log.lines().size(), lines);
    EXPECT_TRUE(log.contains("[MomentsPublish] draft media added localID=m9 kind=image hasPreview=true hasFileURL=false "
                             "formal=false draftMediaCount=9"));
}

TEST(MomentsDraft, RowsAreReplacedInPlaceAndFormalItemsStartReady) {
    PublishHarness h;
    h.store->addDraftMedia(picked("a"));
    h.store->addDraftMedia(formal("b", 42));
    // Uses the id "a" again. The draft keeps both items, three in all, but rows are keyed by id,
    // so the first row is replaced where it stands and now shows a video.
    h.store->addDraftMedia(picked("a", MomentMediaKind::video));
    EXPECT_EQ(h.store->draftMedia->size(), 3u);
    EXPECT_EQ(rowIDs(*h.store), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(h.store->uploadQueueItems.get()[0].kind, MomentMediaKind::video);
    // A formal item has nothing left to upload, so its row starts as ready with its own file id,
    // 42.
    EXPECT_EQ(h.store->uploadQueueItems.get()[1].state, MediaUploadState::ready(42));
    EXPECT_EQ(h.store->uploadQueueItems.get()[1].title(), "上传完成");
}

TEST(MomentsDraft, BeginCompositionClearsRowsUnlessPosting) {
    zuno::test::LogCapture log;
    PublishHarness h;
    h.store->addDraftMedia(picked("a"));
    h.store->publishError = std::string("x");
    // While a publish runs, the rows show its progress, so starting a new composition must leave
    // them alone. The same call after a failure clears them.
    h.store->publishState = std::string("posting");
    h.store->beginDraftComposition();
    EXPECT_EQ(h.store->uploadQueueItems->size(), 1u);
    EXPECT_FALSE(log.contains("begin draft composition"));
    h.store->publishState = std::string("failed_retryable");
    h.store->beginDraftComposition();
    EXPECT_TRUE(h.store->uploadQueueItems->empty());
    EXPECT_EQ(h.store->publishError.get(), std::nullopt);
    // Opening the composer clears rows and message only; the media picked before a failed publish
    // stay for another attempt, and the state keeps its value.
    EXPECT_EQ(h.store->draftMedia->size(), 1u);
    EXPECT_EQ(h.store->publishState.get(), "failed_retryable");
}

TEST(MomentsDraft, ExtensionAndContentTypeRules) {
    // An empty optional means that the item does not know its file or type, which differs from a
    // type that is present but blank. The last two fields are the expected extension, without its
    // dot, and the expected content type.
    struct Case {
        const char* name;
        MomentMediaKind kind;
        std::optional<std::filesystem::path> file;
        std::optional<std::string> mime;
        const char* ext;
        const char* type;
    };
    using K = MomentMediaKind;
    // The extension is taken from the file name if it has one, with its case kept, then from a
    // small table of types, then from the kind. A given content type is passed on as it is, even
    // when empty or unknown: "video/x-matroska" falls back to the extension mp4 but keeps its own
    // type. Without one, the type comes out as in the rows marked nullopt.
    const Case cases[] = {
        {"upper-case file extension", K::image, "/x/IMG.JPG", std::nullopt, "JPG", "image/jpeg"},
        {"file without extension, quicktime", K::video, "/x/clip", "video/quicktime", "mov", "video/quicktime"},
        {"png by type", K::image, std::nullopt, "image/png", "png", "image/png"},
        {"heic by type", K::image, std::nullopt, "image/heic", "heic", "image/heic"},
        {"webp by type", K::image, std::nullopt, "image/webp", "webp", "image/webp"},
        {"mp4 by type", K::video, std::nullopt, "video/mp4", "mp4", "video/mp4"},
        {"jpeg is not in the table", K::image, std::nullopt, "image/jpeg", "jpg", "image/jpeg"},
        {"unknown video type keeps its type", K::video, std::nullopt, "video/x-matroska", "mp4", "video/x-matroska"},
        {"nothing known, image", K::image, std::nullopt, std::nullopt, "jpg", "image/jpeg"},
        {"nothing known, video", K::video, std::nullopt, std::nullopt, "mp4", "video/mp4"},
        {"empty type passes on", K::image, std::nullopt, "", "jpg", ""},
        {"type compared case-sensitively", K::image, std::nullopt, "IMAGE/PNG", "jpg", "IMAGE/PNG"},
    };
    for (const auto& c : cases) {
        MomentMedia m;
        m.kind = c.kind;
        m.localFileURL = c.file;
        m.mimeType = c.mime;
        EXPECT_EQ(MomentsStore::fileExtension(m), c.ext) << c.name;
        EXPECT_EQ(MomentsStore::uploadContentType(m), c.type) << c.name;
    }
}

TEST(MomentsDraft, UploadSourcesArePrivateAndMissingBytesFail) {
    PublishHarness h;
    MomentMedia own;
    // An item with its own file is uploaded from there; the path comes back unchanged and no copy
    // is made.
    own.localFileURL = "/somewhere/own.png";
    EXPECT_EQ(h.store->materializeUploadSource(own), std::filesystem::path("/somewhere/own.png"));

    const auto file = h.store->materializeUploadSource(picked("a"));
    EXPECT_EQ(file.parent_path(), h.store->draftDirectory());
    // The item names no type, so the extension follows from its kind, as in the table test above.
    EXPECT_EQ(file.extension(), ".jpg");
    // The name is generated, 36 characters long, and not taken from the media id "a", so an odd id
    // cannot shape the path.
    EXPECT_EQ(file.stem().string().size(), 36u);
    // The copy is unencrypted user media, so only its owner may read or write it. Masking with all
    // compares the exact set of bits: any group or other permission fails the test.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Beside the account's data, away from the shared temporary directory and the caches.
    EXPECT_TRUE(paths::isInside(paths::dataRoot(), h.store->draftDirectory()));
    EXPECT_EQ(std::filesystem::status(h.store->draftDirectory()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // Has neither a file nor bytes. The entries are counted before and after, because the failed
    // attempt must not leave an empty file behind; the count is taken after the copy above was
    // written, so that copy does not disturb it.
    MomentMedia empty;
    const auto before = std::distance(std::filesystem::directory_iterator(h.store->draftDirectory()), {});
    EXPECT_THROW(h.store->materializeUploadSource(empty), std::system_error);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(h.store->draftDirectory()), {}), before);
}

TEST(MomentsDraft, DraftFilesAreRemovedOnResetAndSurviveStorageClearing) {
    PublishHarness h;
    const auto kept = h.store->draftDirectory() / "copy.mp4";
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the store uses the file.
    std::ofstream(kept) << "movie";
    MomentMedia item;
    item.id = "v";
    item.kind = MomentMediaKind::video;
    item.localFileURL = kept;
    h.store->addDraftMedia(item);
    // The store counts the file as in use as long as a draft item points to it; the reset below
    // ends that.
    EXPECT_TRUE(h.store->isDraftFileInUse(kept));

    const auto dirs = me_storage::appDirectories();
    // Empties the two directories that a user may clear from storage settings. The draft's file
    // has to survive this, since a video still waiting to be posted may have no other copy.
    me_storage::clearDirectoryContents(dirs.caches);
    me_storage::clearDirectoryContents(dirs.temporary);
    EXPECT_TRUE(std::filesystem::exists(kept));

    // Dropping the draft also deletes its file from the draft directory, so abandoned media do not
    // pile up there.
    h.store->resetDraft();
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_FALSE(h.store->isDraftFileInUse(kept));
}

TEST(MomentsPublish, ChecksRunInOrderAndFailWithoutUploading) {
    // The flags choose what is wrong with the draft or the store: media adds one item, force asks
    // for the upload failure, and publisher set to false removes the publisher before publishing.
    struct Case {
        const char* name;
        MomentVisibility visibility;
        std::string text;
        bool media;
        bool force;
        bool publisher;
        const char* state;
        const char* error;
        const char* logged;
    };
    // The first case breaks several rules at once, with no viewers, no content and a forced
    // failure, and the viewer check has to be the one that answers. Text made of blanks counts as
    // empty in the second. The forced failure is the one retryable result here; the others need a
    // change first.
    const Case cases[] = {
        {"partial without viewers wins over empty content", MomentVisibility::partialAllow, "", false, true, true,
         "failed_blocking", "请选择可见范围联系人", "failed_blocking: 请选择可见范围联系人"},
        {"blank text, no media", MomentVisibility::friends, " \n\t ", false, false, true, "failed_blocking",
         "请输入文字或添加媒体后再发布", "failed_blocking: 请输入文字或添加媒体后再发布"},
        {"forced failure", MomentVisibility::friends, "hi", true, true, true, "failed_retryable",
         "强制媒体上传失败：forceUploadFailure=true", "failed_retryable: 强制媒体上传失败：forceUploadFailure=true"},
        {"no publisher", MomentVisibility::friends, "hi", false, false, false, "failed_blocking",
         "朋友圈运行时不可用：moment_runtime_unavailable", "failed_blocking: 朋友圈运行时不可用：moment_runtime_unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zuno::test::LogCapture log;
        PublishHarness h;
        if (!c.publisher) h.store->setMomentPublisher(nullptr);
        h.store->draftVisibility = c.visibility;
        h.store->draftText = c.text;
        if (c.media) h.store->addDraftMedia(picked("a"));
        // Records each state on the way. The final value alone would not show whether the store
        // had briefly entered "posting" before the check failed.
        std::vector<std::string> states;
        auto sub = h.store->publishState.subscribe([&](const std::string& s) { states.push_back(s); });
        EXPECT_EQ(h.publish(c.force), std::nullopt);
        EXPECT_EQ(h.store->publishState.get(), c.state);
        EXPECT_EQ(h.store->publishError.get(), std::optional<std::string>(c.error));
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_TRUE(h.uploader->calls.empty());
        EXPECT_TRUE(h.publisher->calls.empty());
        EXPECT_EQ(std::count(states.begin(), states.end(), "posting"), 0);
        EXPECT_EQ(h.store->draftText.get(), c.text);  // the draft stays for another attempt
    }
}

TEST(MomentsPublish, UploadsEachItemThenPostsAndResetsTheDraft) {
    zuno::test::LogCapture log;
    PublishHarness h;
    // The name is trimmed when it is cached, and the new post shows "Ann" where a user without a
    // cached name would appear as "我".
    h.store->updateCachedUserProfile(7, "  Ann \n", "");
    h.store->draftText = std::string("  hello  ");
    // Text and location keep their blanks when sent, while a topic made of blanks alone becomes no
    // topic at all.
    h.store->draftLocation = std::string("  Park ");
    h.store->draftTopic = std::string("   ");
    h.store->draftVisibility = MomentVisibility::partialDeny;
    // With partialDeny the chosen viewers must travel in the exclude list and leave include empty.
    // The user's own id, 7, is passed along like the other one.
    h.store->selectedViewerIDs = std::set<std::int64_t>{9, 7};
    h.store->addDraftMedia(picked("a"));
    h.store->addDraftMedia(formal("b", 42));
    h.store->addDraftMedia(picked("c", MomentMediaKind::video));

    const auto posted = h.publish();
    ASSERT_TRUE(posted);
    // Three items give two uploads, because "b" already has its reference. Call 0 is therefore the
    // picture "a" and call 1 the video "c".
    ASSERT_EQ(h.uploader->calls.size(), 2u);
    EXPECT_EQ(h.uploader->calls[0].fileType, 1);
    EXPECT_EQ(h.uploader->calls[1].fileType, 2);
    EXPECT_EQ(h.uploader->calls[0].scope, 3);
    EXPECT_EQ(h.uploader->calls[1].contentType, "video/mp4");
    EXPECT_EQ(h.uploader->calls[1].fileExt, "mp4");
    EXPECT_TRUE(h.uploader->calls[0].clientRequestID.starts_with("moment-"));
    // The prefix "moment-" has 7 characters and a generated part of 36 follows. Each upload gets a
    // different id, so the two requests cannot be taken for one another.
    EXPECT_EQ(h.uploader->calls[0].clientRequestID.size(), 7u + 36u);
    EXPECT_NE(h.uploader->calls[0].clientRequestID, h.uploader->calls[1].clientRequestID);
    // The fake notes existence and content during the call, since the file is deleted afterwards
    // and could not be read here any more.
    EXPECT_TRUE(h.uploader->calls[0].sourceExisted);
    EXPECT_EQ(h.uploader->calls[0].sourceBytes, (Bytes{'p', 'i', 'x'}));
    // The plaintext copy is gone once its upload ended.
    EXPECT_FALSE(std::filesystem::exists(h.uploader->calls[0].url));

    ASSERT_EQ(h.publisher->calls.size(), 1u);
    const auto& call = h.publisher->calls[0];
    EXPECT_EQ(call.text, "  hello  ");
    EXPECT_EQ(call.visibility, zuno::MomentVisibility::partialDeny);
    EXPECT_TRUE(call.include.empty());
    // Compared as a set, so the order in which the excluded ids are sent is left open.
    EXPECT_EQ(std::set<std::int64_t>(call.exclude.begin(), call.exclude.end()), (std::set<std::int64_t>{7, 9}));
    ASSERT_EQ(call.media.size(), 3u);
    // The order counts from 1 and follows the draft, with formal and uploaded items in one
    // sequence, so "b" keeps its place between the two uploads.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(call.media[i].sortOrder, static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(call.media[1].mediaFileID, 42);  // already formal, not uploaded again
    EXPECT_EQ(call.media[2].mediaType, 2);
    // These bytes come from the upload's answer; a formal item carries {7}. Each item must be
    // posted with the envelope that belongs to it.
    EXPECT_EQ(call.media[0].momentEnvelope, (Bytes{1, 2, 3}));

    // The id and the creation time are not in the draft and have to be taken from the publisher's
    // answer, while the other fields come from what was sent.
    EXPECT_EQ(posted->id, 501);
    EXPECT_EQ(posted->author, "Ann");
    EXPECT_EQ(posted->deniedViewerIDs, (std::set<std::int64_t>{7, 9}));
    EXPECT_EQ(posted->location, std::optional<std::string>("  Park "));
    EXPECT_EQ(posted->topic, std::nullopt);
    EXPECT_TRUE(posted->isMine);
    EXPECT_EQ(posted->createdAt, Date(2000));
    // The new post is put first in the list without another feed load.
    EXPECT_EQ(h.store->moments.get().front(), *posted);
    EXPECT_EQ(h.store->publishState.get(), "posted");
    EXPECT_EQ(h.store->draftText.get(), "");
    EXPECT_TRUE(h.store->draftMedia->empty());
    EXPECT_EQ(h.store->draftVisibility.get(), MomentVisibility::friends);
    // The rows outlive the draft: draftMedia is already empty, but the finished uploads stay
    // visible until the next composition begins.
    ASSERT_EQ(h.store->uploadQueueItems->size(), 3u);
    for (const auto& row : h.store->uploadQueueItems.get()) EXPECT_EQ(row.title(), "上传完成") << row.id;
    EXPECT_TRUE(log.contains("[MomentsPublish] state posted momentID=501"));
    EXPECT_FALSE(log.contains("hello"));  // no post text in the log
}

TEST(MomentsPublish, TheLocalPostIsBuiltFromTheDraftThatWasSent) {
    PublishHarness h;
    h.store->draftText = std::string("sent text");
    h.store->draftLocation = std::string("here");
    h.publisher = std::make_shared<fakes::FakePublisher>();
    // The draft changes while the post is on its way.
    class EditingPublisher : public fakes::FakePublisher {
    public:
        // Weak, because the store is given this publisher: a strong pointer back could keep both
        // alive after the test.
        std::weak_ptr<MomentsStore> store;
        Task<PostMomentResult> publish(std::string text, std::vector<MomentMediaItem> media, zuno::MomentVisibility v,
                                       std::vector<std::int64_t> in, std::vector<std::int64_t> ex, std::vector<std::int64_t> a,
                                       std::vector<std::int64_t> b) override {
            // Runs after the store has handed over its arguments and before it gets an answer,
            // which is when a user could still be typing.
            if (auto s = store.lock()) {
                s->draftText = std::string("edited meanwhile");
                s->draftLocation = std::string("elsewhere");
            }
            co_return co_await fakes::FakePublisher::publish(text, media, v, in, ex, a, b);
        }
    };
    auto editing = std::make_shared<EditingPublisher>();
    editing->store = h.store;
    h.store->setMomentPublisher(editing);
    const auto posted = h.publish();
    ASSERT_TRUE(posted);
    // The publisher got its text as an argument, so this shows what was sent. The local post must
    // match it, or the author would see words and a place that the server never received.
    EXPECT_EQ(editing->calls[0].text, "sent text");
    EXPECT_EQ(posted->text, "sent text");
    EXPECT_EQ(posted->location, std::optional<std::string>("here"));
}

TEST(MomentsPublish, ASecondPublishWhilePostingIsRefused) {
    PublishHarness h;
    h.store->draftText = std::string("once");
    h.store->addDraftMedia(picked("a"));
    // The upload waits until the test lets it go.
    class GatedUploader : public fakes::FakeUploader {
    public:
        // Opened by the test once the second publish has been refused.
        bool open = false;
        // Each round of the waiting loop posts itself to the main executor and gives way, so the
        // test's other work goes on while the upload is held. The call is recorded by the base
        // class after the gate opens.
        Task<MediaUploadResult> enqueue(std::filesystem::path url, std::int32_t t, std::int32_t s, std::string c,
                                        std::string e, std::string id, MediaUploadStateListener l) override {
            while (!open) co_await asio::post(mainExecutor(), asio::use_awaitable);
            co_return co_await fakes::FakeUploader::enqueue(url, t, s, c, e, id, l);
        }
    };
    auto gated = std::make_shared<GatedUploader>();
    h.store->setMediaUploader(gated);
    // The outer optional tells whether the publish has ended, the inner one whether it gave a
    // post; one level could not tell "still running" from "failed".
    std::optional<std::optional<Moment>> first;
    // Started without waiting. runTask would wait for the end of a publish that cannot finish
    // while the gate is closed.
    asio::co_spawn(mainExecutor(), h.store->publish(), [&](std::exception_ptr, std::optional<Moment> m) { first = m; });
    // The time limit keeps a store that never reaches "posting" from hanging the test; the
    // assertion below then reports it.
    runUntil([&] { return h.store->publishState.get() == "posting"; }, std::chrono::seconds(5));
    ASSERT_EQ(h.store->publishState.get(), "posting");
    // The gate is still closed, so this call can return only if it is refused before uploading. It
    // must also leave the state of the running publish alone.
    EXPECT_EQ(runTask(h.store->publish()), std::nullopt);
    EXPECT_EQ(h.store->publishState.get(), "posting");
    gated->open = true;
    runUntil([&] { return first.has_value(); }, std::chrono::seconds(5));
    ASSERT_TRUE(first && *first);
    // One post and one upload in total: the refused call was not queued to run later.
    EXPECT_EQ(h.publisher->calls.size(), 1u);
    EXPECT_EQ(gated->calls.size(), 1u);
}

TEST(MomentsPublish, AFailedUploadBlocksAndLaterItemsWait) {
    zuno::test::LogCapture log;
    PublishHarness h;
    // The fake counts calls from 1, so the second upload, item "b", is the one refused.
    h.uploader->failAt = {2};
    h.store->draftText = std::string("x");
    for (const char* id : {"a", "b", "c"}) h.store->addDraftMedia(picked(id));
    EXPECT_EQ(h.publish(), std::nullopt);
    EXPECT_EQ(h.store->publishState.get(), "failed_blocking");
    ASSERT_TRUE(h.store->publishError.get());
    EXPECT_EQ(*h.store->publishError.get(), "媒体上传失败：ZunoError.network(upload refused)");
    EXPECT_TRUE(log.contains("media upload failed localID=b error=ZunoError.network(upload refused)"));
    const auto& rows = h.store->uploadQueueItems.get();
    EXPECT_EQ(rows[0].title(), "上传完成");
    EXPECT_TRUE(rows[1].state.is<MediaUploadState::FailedPermanent>());
    // The row shows the same text as the sheet, so the user can see which item stopped the
    // publish.
    EXPECT_EQ(rows[1].detail, *h.store->publishError.get());
    // Uploads run one after another and stop at the first failure, so "c" was not started and its
    // row still says picked.
    EXPECT_EQ(rows[2].state, MediaUploadState::picked());
    EXPECT_EQ(h.uploader->calls.size(), 2u);
    EXPECT_TRUE(h.publisher->calls.empty());
    EXPECT_FALSE(std::filesystem::exists(h.uploader->calls[1].url));  // removed on failure too
    EXPECT_EQ(h.store->draftMedia->size(), 3u);

    h.uploader->failAt.clear();
    ASSERT_TRUE(h.publish());  // the retry uploads the first item again
    // Two calls from the failed attempt and three from the retry make 5. The finished upload of
    // "a" is not kept in the draft, so it is sent again.
    EXPECT_EQ(h.uploader->calls.size(), 5u);
}

TEST(MomentsPublish, MediaStepFailuresNameTheirCause) {
    // The two flags make the uploader absent or its answer incomplete, and the item can itself be
    // the cause. The error is the text shown to the user, and logged is a part of the log line
    // that has to name the same cause.
    struct Case {
        const char* name;
        bool uploader;
        bool noEnvelope;
        MomentMedia item;
        const char* error;
        const char* logged;
    };
    // Has no file and no bytes, so preparing the upload source throws system_error 2, which has to
    // appear inside the media error and not escape from publish.
    MomentMedia nothing;
    nothing.id = "n";
    const Case cases[] = {
        {"no uploader", false, false, picked("a"), "媒体上传队列不可用：MomentPublishError.mediaUploaderUnavailable",
         "detail=MomentPublishError.mediaUploaderUnavailable"},
        {"no bytes", true, false, nothing,
         "无法读取所选媒体原文件：MomentPublishError.mediaSourceUnavailable(system_error(2, No such file or directory))",
         "detail=MomentPublishError.mediaSourceUnavailable(system_error("},
        {"no envelope", true, true, picked("a"), "媒体上传结果缺少正式引用：MomentPublishError.invalidUploadResult",
         "detail=MomentPublishError.invalidUploadResult"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zuno::test::LogCapture log;
        PublishHarness h;
        if (!c.uploader) h.store->setMediaUploader(nullptr);
        h.uploader->answerWithoutEnvelope = c.noEnvelope;
        h.store->addDraftMedia(c.item);
        EXPECT_EQ(h.publish(), std::nullopt);
        EXPECT_EQ(h.store->publishState.get(), "failed_blocking");
        ASSERT_TRUE(h.store->publishError.get());
        EXPECT_EQ(*h.store->publishError.get(), c.error);
        EXPECT_TRUE(log.contains(c.logged));
    }
    // Without an uploader a text-only draft and an all-formal draft still post.
    PublishHarness h;
    h.store->setMediaUploader(nullptr);
    // The item already has its reference, so the missing uploader is not needed and must not block
    // the post.
    h.store->addDraftMedia(formal("f", 3));
    EXPECT_TRUE(h.publish());
}

TEST(MomentsPublish, ARefusedPostIsRetryableAndARetryPostsOnce) {
    zuno::test::LogCapture log;
    PublishHarness h;
    h.store->draftText = std::string("secret words");
    // The refusal comes from the publisher after the checks have passed, so the same draft may be
    // sent again unchanged and the state is retryable, not blocking.
    h.publisher->failure = ZunoError::payload("moment.mediaNotReady");
    EXPECT_EQ(h.publish(), std::nullopt);
    EXPECT_EQ(h.store->publishState.get(), "failed_retryable");
    EXPECT_EQ(h.store->publishError.get(), std::optional<std::string>("发布到服务端失败：ZunoError.payload(moment.mediaNotReady)"));
    EXPECT_TRUE(log.contains("failed_retryable: 发布到服务端失败：ZunoError.payload(moment.mediaNotReady)"));
    EXPECT_FALSE(log.contains("secret words"));  // no post text in the log
    EXPECT_EQ(h.store->draftText.get(), "secret words");
    h.publisher->failure.reset();
    EXPECT_TRUE(h.publish());
    // The fake counts the refused call too, which makes 2. The list holds one post, so the failed
    // attempt left no local copy behind.
    EXPECT_EQ(h.publisher->calls.size(), 2u);
    EXPECT_EQ(h.store->moments->size(), 1u);
}

// The sheet and the upload row name the failure without a path or a server's reply; the log keeps
// the whole of it.
TEST(MomentsPublish, FailureTextsLeaveTheirPrivatePartsToTheLog) {
    zuno::test::LogCapture log;
    PublishHarness h;
    h.store->draftText = std::string("x");
    h.store->addDraftMedia(picked("a"));
    h.uploader->failAt = {1};
    h.uploader->failure = ZunoError::payload("cannot read /home/ann/.cache/zunora/drafts/a.jpg");
    EXPECT_EQ(h.publish(), std::nullopt);
    // The shown text is cut where the path begins and ends in an ellipsis, so the kind of error
    // stays readable. The log line checked below keeps the full path for diagnosis.
    EXPECT_EQ(h.store->publishError.get(), std::optional<std::string>("媒体上传失败：ZunoError.payload(cannot read …)"));
    EXPECT_EQ(h.store->uploadQueueItems->front().detail, *h.store->publishError.get());
    EXPECT_TRUE(log.contains("error=ZunoError.payload(cannot read /home/ann/.cache/zunora/drafts/a.jpg)"));

    h.uploader->failAt.clear();
    // The reply of a server can be a whole web page. The sheet keeps the status, 502, and drops
    // the body, while the log holds both. The upload works this time, so the publish gets as far
    // as the publisher.
    h.publisher->failure = ZunoError::server(502, "<html><h1>502 Bad Gateway</h1> upstream said no</html>");
    EXPECT_EQ(h.publish(), std::nullopt);
    EXPECT_EQ(h.store->publishError.get(), std::optional<std::string>("发布到服务端失败：ZunoError.server(502)"));
    EXPECT_TRUE(log.contains("detail=ZunoError.server(502, <html><h1>502 Bad Gateway</h1> upstream said no</html>)"));
}

TEST(MomentsPublish, FriendsDraftDropsLeftoverViewersAndNineMediaAutomation) {
    PublishHarness h;
    h.store->draftText = std::string("x");
    // Left from an earlier partial choice. The draft's visibility is friends, so viewer 4 must
    // appear neither in the request nor in the local post.
    h.store->selectedViewerIDs = std::set<std::int64_t>{4};
    ASSERT_TRUE(h.publish());
    EXPECT_TRUE(h.publisher->calls[0].include.empty() && h.publisher->calls[0].exclude.empty());
    EXPECT_TRUE(h.store->moments.get()[0].allowedViewerIDs.empty());
    EXPECT_EQ(h.store->moments.get()[0].author, "我");

    PublishHarness nine;
    EXPECT_EQ(runTask(nine.store->publishNineMediaAutomationDurationSeconds()), 1.0);
    // This publish does not go through the harness, so the upload reports handed to the main
    // executor are run here before anything is read.
    runUntilIdle();
    EXPECT_EQ(nine.store->draftText.get(), "9 张图自动化");
    const auto& media = nine.store->draftMedia.get();
    ASSERT_EQ(media.size(), 9u);
    for (std::size_t i = 0; i < media.size(); ++i) {
        EXPECT_EQ(media[i].id, "m" + std::to_string(i + 1));
        // Indexes 1 and 5 are the items "m2" and "m6"; these two are videos and the other seven
        // are images.
        EXPECT_EQ(media[i].kind, (i == 1 || i == 5) ? MomentMediaKind::video : MomentMediaKind::image);
        EXPECT_EQ(media[i].duration, std::optional<std::string>("0:10"));
    }
    // Its items carry no bytes: nothing can be uploaded, so the publish fails and says why.
    EXPECT_EQ(nine.store->publishState.get(), "failed_blocking");
    EXPECT_TRUE(nine.uploader->calls.empty());
    EXPECT_TRUE(nine.publisher->calls.empty());
}

} // namespace
} // namespace zuno::moments
