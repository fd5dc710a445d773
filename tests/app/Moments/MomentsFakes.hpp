/*
 * Stands in for the servers, uploader, downloader and publisher that the moments code calls, so
 * tests run without a network. A test sets replies and failures in public fields, passes the fake
 * to the code under test, then reads the recorded calls. The methods are coroutines apart from the
 * downloader's enqueue, so their scripted errors travel through the returned Task. Whether a call
 * is recorded before or after its failure check differs between methods and decides if failed
 * calls show up in the records.
 */
#pragma once
#include <deque>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <stdexcept>

#include "app/Moments/MomentsAccountService.hpp"
#include "app/Moments/MomentsServices.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno::moments::fakes {

// Scripted server calls; each records its arguments. A set `failure` makes the call throw it.
class FakeMomentsService : public MomentsServing {
public:
    // Looked up with operator[], so a cursor without a page answers with a default MomentFeedPage
    // instead of failing. The lookup also adds that entry to the map.
    std::map<std::int64_t, MomentFeedPage> feedPages;  // by cursor
    std::map<std::int64_t, MomentFeedPage> minePages;
    std::map<std::int64_t, std::vector<std::int64_t>> likers;
    std::map<std::int64_t, std::vector<MomentCommentSummary>> comments;
    // A failure stays set after it is thrown, so later calls fail too until the test resets it.
    // listFailure covers both feed and own list, and likeFailure covers both like and unlike.
    std::optional<ZunoError> listFailure, likeFailure, commentFailure, deleteFailure, likersFailure, commentsFailure;
    std::vector<std::int64_t> feedCursors, mineCursors, liked, unliked, deleted, likerCalls;
    std::vector<std::pair<std::int64_t, std::string>> posted;
    PostMomentCommentResult commentResult{900, Date(1000)};

    Task<MomentFeedPage> listFeed(std::int64_t beforeAt, std::int32_t) override {
        // Recorded before the failure check, so feedCursors also shows requests that failed. Tests
        // can count retries with it.
        feedCursors.push_back(beforeAt);
        if (listFailure) throw *listFailure;
        co_return feedPages[beforeAt];
    }
    Task<MomentFeedPage> listMine(std::int64_t beforeAt, std::int32_t) override {
        mineCursors.push_back(beforeAt);
        if (listFailure) throw *listFailure;
        co_return minePages[beforeAt];
    }
    Task<void> deleteMoment(std::int64_t id) override {
        // Checked before recording, so deleted holds only the deletions that succeeded. Likes,
        // unlikes and posted comments follow the same order.
        if (deleteFailure) throw *deleteFailure;
        deleted.push_back(id);
        // This statement makes the function a coroutine. Without it the body would run as a plain
        // function and end without returning a Task.
        co_return;
    }
    Task<void> likeMoment(std::int64_t id) override {
        if (likeFailure) throw *likeFailure;
        liked.push_back(id);
        co_return;
    }
    Task<void> unlikeMoment(std::int64_t id) override {
        if (likeFailure) throw *likeFailure;
        unliked.push_back(id);
        co_return;
    }
    Task<PostMomentCommentResult> postComment(std::int64_t id, std::string text) override {
        if (commentFailure) throw *commentFailure;
        posted.emplace_back(id, text);
        co_return commentResult;
    }
    Task<std::vector<std::int64_t>> listMomentLikers(std::int64_t id) override {
        likerCalls.push_back(id);
        if (likersFailure) throw *likersFailure;
        co_return likers[id];
    }
    Task<std::vector<MomentCommentSummary>> listMomentComments(std::int64_t id) override {
        if (commentsFailure) throw *commentsFailure;
        co_return comments[id];
    }
};

// Records a publish call before it may throw, so a refused attempt can still be inspected. The
// last two ID lists are ignored and do not appear in Call.
class FakePublisher : public MomentsRuntimePublishing {
public:
    struct Call {
        std::string text;
        std::vector<MomentMediaItem> media;
        zuno::MomentVisibility visibility;
        std::vector<std::int64_t> include, exclude;
    };
    std::vector<Call> calls;
    std::optional<ZunoError> failure;
    PostMomentResult result{501, Date(2000)};
    Task<PostMomentResult> publish(std::string text, std::vector<MomentMediaItem> media, zuno::MomentVisibility visibility,
                                   std::vector<std::int64_t> include, std::vector<std::int64_t> exclude,
                                   std::vector<std::int64_t>, std::vector<std::int64_t>) override {
        calls.push_back({text, media, visibility, include, exclude});
        if (failure) throw *failure;
        co_return result;
    }
};

// Reports the usual steps through onState and answers with a formal reference, or fails at the
// upload whose position is in `failAt` (1-based).
class FakeUploader : public MomentMediaUploading {
public:
    struct Call {
        std::filesystem::path url;
        std::int32_t fileType, scope;
        std::string contentType, fileExt, clientRequestID;
        // Whether the source file existed, and its bytes, are captured during enqueue. A test can
        // therefore check the content even if the caller deletes the file afterwards.
        bool sourceExisted;
        Bytes sourceBytes;
    };
    std::vector<Call> calls;
    std::set<std::size_t> failAt;
    ZunoError failure = ZunoError::network("upload refused");
    bool answerWithoutEnvelope = false;
    std::int64_t nextID = 700;

    Task<MediaUploadResult> enqueue(std::filesystem::path url, std::int32_t fileType, std::int32_t scope,
                                    std::string contentType, std::string fileExt, std::string clientRequestID,
                                    MediaUploadStateListener onState) override {
        Bytes bytes;
        const bool existed = std::filesystem::exists(url);
        if (existed) {
            std::ifstream in(url, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        calls.push_back({url, fileType, scope, contentType, fileExt, clientRequestID, existed, bytes});
        onState(MediaUploadState::hashing());
        onState(MediaUploadState::uploading(1.0));
        // The call was pushed above, so calls.size() is its 1-based position: with failAt = {2}
        // the first upload passes and the second throws. The listener hears of the failure before
        // the exception leaves.
        if (failAt.contains(calls.size())) {
            onState(MediaUploadState::failedRetryable("boom"));
            throw failure;
        }
        // A failed upload uses up no ID. With failAt = {2}, three uploads give 700, an error and
        // 701.
        const std::int64_t id = nextID++;
        onState(MediaUploadState::ready(id));
        // The ID serves as both of the first two result fields and ends the path, as in "/m/700".
        // answerWithoutEnvelope leaves the bytes empty to script a reply without them.
        co_return MediaUploadResult{id, id, MediaUploadState::ready(id), "/m/" + std::to_string(id),
                                    answerWithoutEnvelope ? Bytes{} : Bytes{1, 2, 3}, 1};
    }
};

// Serves files written from `bodies` (by media file id).
class FakeDownloader : public MomentMediaDownloading {
public:
    std::map<std::int64_t, Bytes> bodies;
    std::vector<std::pair<std::int64_t, std::string>> enqueued;
    std::filesystem::path dir;
    // Runs before the lookup in process, so a test can change bodies or the store at that moment,
    // or throw to break off the download.
    std::function<void(std::int64_t)> beforeProcess;

    // Only notes the request and returns a default task. No file is written until process is
    // called for the ID.
    MediaDownloadTask enqueue(std::int64_t mediaFileID, std::int64_t, std::string remoteURL, MediaDownloadPriority) override {
        enqueued.emplace_back(mediaFileID, remoteURL);
        return {};
    }
    Task<std::filesystem::path> process(std::int64_t mediaFileID) override {
        if (beforeProcess) beforeProcess(mediaFileID);
        auto it = bodies.find(mediaFileID);
        if (it == bodies.end()) throw std::runtime_error("no such body");
        // The directory is created on the first successful lookup and then reused. Files are named
        // by ID, so processing the same ID again writes to the same path.
        if (dir.empty()) dir = paths::makeTempDirectory();
        auto file = dir / std::to_string(mediaFileID);
        paths::writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(it->second.data()), it->second.size()));
        co_return file;
    }
};

// Scripts the account calls for profiles, friends and covers, plus the upload chain from presign
// to profile update. Unknown keys behave differently: a missing profile throws, a missing cover
// gives a default result, and a missing address gives a 404 response.
class FakeAccountService : public MomentsAccountServing {
public:
    std::map<std::int64_t, UserSearchResult> profiles;
    std::map<std::int64_t, MomentCoverResult> covers;
    std::map<std::string, HttpResponse> responses; // by address
    std::vector<FriendSummary> friends;
    std::optional<ZunoError> presignFailure, confirmFailure, updateFailure, coverFailure, friendsFailure;
    // The presign and confirm replies share ID 41 and the path "/objects/41", so an upload
    // succeeds unless a test changes something. The query in the upload address lets a test check
    // that it stays out of the log.
    MediaPresignResult presign{41, 1, "b", "k", "http://127.0.0.1:9/objects/41?sig=x", "/objects/41", false, 0, Date()};
    MediaStatusResult confirmed{41, 1, 4, "/objects/41", ""};
    HttpResponse putResponse{200, {}, {}};
    std::vector<std::string> fetched;
    std::vector<std::int64_t> profileCalls;
    struct Put {
        std::string url, contentType;
        std::filesystem::path file;
        Bytes body;
    };
    std::vector<Put> puts;
    std::vector<MediaPresignRequest> presigns;
    std::vector<std::pair<std::int64_t, std::string>> updates;

    Task<UserSearchResult> userProfile(std::int64_t id) override {
        profileCalls.push_back(id);
        auto it = profiles.find(id);
        if (it == profiles.end()) throw ZunoError::server(404, "user_not_found");
        co_return it->second;
    }
    Task<std::vector<FriendSummary>> listFriends() override {
        if (friendsFailure) throw *friendsFailure;
        co_return friends;
    }
    Task<MomentCoverResult> momentCover(std::int64_t id) override {
        if (coverFailure) throw *coverFailure;
        co_return covers[id];
    }
    Task<void> updateMomentCover(std::int64_t mediaFileID, std::string url) override {
        if (updateFailure) throw *updateFailure;
        updates.emplace_back(mediaFileID, url);
        co_return;
    }
    Task<MediaPresignResult> presignMedia(MediaPresignRequest request) override {
        // Recorded before the failure check, so a refused presign is still visible. updates works
        // the other way round and holds only accepted changes.
        presigns.push_back(request);
        if (presignFailure) throw *presignFailure;
        co_return presign;
    }
    Task<MediaStatusResult> confirmMedia(std::int64_t, std::int64_t, std::string, std::string) override {
        if (confirmFailure) throw *confirmFailure;
        co_return confirmed;
    }
    Task<HttpResponse> fetch(std::string url) override {
        fetched.push_back(url);
        auto it = responses.find(url);
        // Answers with a status instead of throwing, which takes the caller through its HTTP error
        // handling and not its exception handling.
        if (it == responses.end()) co_return HttpResponse{404, {}, {}};
        co_return it->second;
    }
    Task<HttpResponse> putFile(std::string url, std::string contentType, std::filesystem::path file) override {
        std::ifstream in(file, std::ios::binary);
        // The body is read during the call because the caller may delete the file once the put
        // returns. The extra parentheses around the first argument keep this from being parsed as
        // a function declaration.
        Bytes body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        puts.push_back({url, contentType, file, body});
        // The put is recorded whatever status putResponse carries, so refused uploads can be
        // checked as well.
        co_return putResponse;
    }
};

} // namespace zuno::moments::fakes
