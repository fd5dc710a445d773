#pragma once
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Moments/MomentPublishError.hpp"
#include "app/Moments/MomentUploadQueueItem.hpp"
#include "app/Moments/MomentUserProfile.hpp"
#include "app/Moments/MomentsModels.hpp"
#include "app/Moments/MomentsServices.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Published.hpp"

namespace zuno {
class ZunoClient;
class ZunoRuntime;
} // namespace zuno

namespace zuno::moments {

class MomentsAccountServing;

// The state behind the moments screens: loaded posts of the feed and the own album, the post
// being composed with its upload rows, the publish state, paging cursors, covers and author
// profiles. Main executor only; it keeps nothing on disk and observes nothing. Build it with
// std::make_shared: asynchronous operations keep it alive while they run.
class MomentsStore : public ObservableObject, public std::enable_shared_from_this<MomentsStore> {
public:
    static constexpr std::int32_t pageLimit = 20;
    static constexpr std::size_t maxDraftMedia = 9;

    explicit MomentsStore(std::shared_ptr<ZunoClient> zunoClient = nullptr,
                          std::shared_ptr<MomentsRuntimePublishing> momentPublisher = nullptr,
                          std::shared_ptr<MomentsServing> momentService = nullptr,
                          std::shared_ptr<MomentMediaUploading> mediaUploader = nullptr, std::int64_t currentUserID = 0,
                          std::optional<std::vector<Moment>> moments = std::nullopt);
    ~MomentsStore() override;

    Published<std::vector<Moment>> moments{this};
    Published<std::string> draftText{this};
    Published<std::vector<MomentMedia>> draftMedia{this};
    Published<MomentVisibility> draftVisibility{this, MomentVisibility::friends};
    Published<std::set<std::int64_t>> selectedViewerIDs{this};
    Published<std::string> draftLocation{this};
    Published<std::string> draftTopic{this};
    // "draft", "posting", "posted", "failed_retryable" or "failed_blocking".
    Published<std::string> publishState{this, "draft"};
    Published<std::optional<std::string>> publishError{this};
    Published<std::vector<MomentUploadQueueItem>> uploadQueueItems{this};
    Published<std::int64_t> feedCursor{this, 0};
    Published<std::int64_t> mineCursor{this, 0};
    Published<std::optional<std::string>> feedError{this};
    Published<std::string> momentCoverURL{this};
    Published<std::int64_t> momentCoverMediaFileID{this, 0};
    Published<std::optional<Bytes>> momentCoverPreviewData{this};
    // "idle", "uploading", "ready" or "failed".
    Published<std::string> momentCoverState{this, "idle"};
    Published<std::optional<std::string>> momentCoverError{this};
    Published<std::map<std::int64_t, Bytes>> momentCoverPreviewDataByUserID{this};
    Published<std::map<std::int64_t, MomentUserProfile>> userProfilesByID{this};
    // The signed-in user's friends a partial visibility can name, in the server's order; none
    // until the first load.
    Published<std::optional<std::vector<MomentUserProfile>>> viewerFriends{this};

    // Ten fixed posts that nothing shows.
    static const std::vector<Moment>& sampleMoments();

    // Wiring: each replaces only its own dependency; none is refused.
    void setZunoClient(std::shared_ptr<ZunoClient> client);
    void setZunoRuntime(std::shared_ptr<ZunoRuntime> runtime);
    void setCurrentUserID(std::int64_t userID);
    void setMediaUploader(std::shared_ptr<MomentMediaUploading> uploader);
    void setMediaDownloader(std::shared_ptr<MomentMediaDownloading> downloader, std::optional<std::string> mediaBaseURL);
    // Seams for tests and other servers; setZunoClient replaces both.
    void setMomentService(std::shared_ptr<MomentsServing> service) { momentService_ = std::move(service); }
    void setAccountService(std::shared_ptr<MomentsAccountServing> service);
    void setMomentPublisher(std::shared_ptr<MomentsRuntimePublishing> publisher) { momentPublisher_ = std::move(publisher); }
    std::int64_t currentUserID() const { return currentUserID_; }
    const std::optional<std::string>& mediaBaseURL() const { return mediaBaseURL_; }

    // The posts a viewer sees, in list order; the own album shows every own post.
    std::vector<Moment> visibleMoments(std::int64_t viewerID, bool isSelfArchive) const;
    // False when a partial visibility has no chosen viewer.
    bool validateVisibility() const;

    // Draft media and upload rows.
    void addDraftMedia(MomentMedia media);
    void recordDraftMediaError(const std::string& message);
    void beginDraftComposition();
    // Removes the draft's private files and puts the draft back to its start.
    void resetDraft();
    // Where a draft item's private plaintext copies are written; removed with the store.
    const std::filesystem::path& draftDirectory();
    // True while a draft item or a running upload uses `file`.
    bool isDraftFileInUse(const std::filesystem::path& file) const;

    // Publish: the new post, or none on failure. A second publish while one is posting is refused.
    Task<std::optional<Moment>> publish(bool forceUploadFailure = false);
    std::string displayName(std::int64_t userID, const std::string& fallback) const;

    // Feed and own album, 20 posts a page, hydrated with authors, likers, comments and previews.
    Task<void> loadFeed(bool reset);
    Task<void> loadMine(bool reset);
    // Brings the loaded posts' likes and comments up to what the server holds now: one look at the
    // feed's newest page, then the likers and comments of each loaded post whose counts moved.
    // A refresh asked for while one runs is dropped.
    Task<void> refreshInteractions();
    // The likers and comments of one post as the server holds them now.
    Task<void> refreshInteractions(std::int64_t momentID);
    // False once a page came back empty or with a next cursor of 0.
    bool feedHasMore() const { return feedHasMore_; }
    bool mineHasMore() const { return mineHasMore_; }

    // Likes, comments, deletion and lookups.
    Task<void> toggleLike(std::int64_t momentID, std::string author = "我");
    Task<void> postComment(std::int64_t momentID, std::string text);
    void addComment(std::int64_t momentID, CommentKind kind, const std::string& author, const std::string& text);
    void replyToComment(std::int64_t momentID, std::int64_t commentID, const std::string& author, const std::string& text);
    void deleteOwnComment(std::int64_t momentID, std::int64_t commentID, const std::string& author);
    Task<void> deleteMoment(std::int64_t momentID);
    std::optional<Moment> moment(std::int64_t id) const;
    std::vector<Moment> momentsBy(const std::string& author) const;
    std::vector<Moment> momentsByAuthorID(std::int64_t authorID) const;
    static VideoPlaybackState videoPlaybackState(int httpStatus) noexcept {
        return httpStatus == 200 ? VideoPlaybackState::ready : VideoPlaybackState::locked;
    }
    Task<double> publishNineMediaAutomationDurationSeconds();

    // Cover and author profiles.
    Task<void> loadMomentCover(std::int64_t userID);
    std::optional<Bytes> momentCoverPreviewDataFor(std::int64_t userID) const;
    Task<void> setMomentCoverImage(Bytes data, std::string contentType, std::string fileExt);
    void setMomentCoverSelectionError(const std::string& message);
    Task<void> loadUserProfile(std::int64_t userID);
    void updateCachedUserProfile(std::int64_t userID, const std::string& nickname, const std::string& avatarURL);
    // The friend list, for the viewer picker; a failure keeps the list it had.
    Task<void> loadViewerFriends();
    std::optional<std::string> avatarURL(std::int64_t userID) const;
    // An absolute http or https address for a server path, resolved against the media base.
    std::optional<std::string> mediaRemoteURL(const std::string& path) const;

    // Pure rules, exposed for tests.
    static std::string fileExtension(const MomentMedia& media);
    static std::string uploadContentType(const MomentMedia& media);
    static CommentKind commentKind(std::int32_t commentType) noexcept;
    static zuno::MomentVisibility momentVisibilityForZunoCore(MomentVisibility visibility) noexcept;
    static MomentVisibility momentVisibilityFromZunoCore(zuno::MomentVisibility visibility) noexcept;
    static std::string httpBodySnippet(const Bytes& body);
    static Moment momentFromSummary(const MomentSummary& summary, std::string author, bool isMine);

    // Exposed for tests of the upload sources.
    std::filesystem::path materializeUploadSource(const MomentMedia& media);

private:
    void updateUploadQueueItem(const std::string& id, MomentMediaKind kind, MediaUploadState state,
                               std::string detail = "");
    // `message` is what the compose screen shows; `detail`, the cause, goes only to the log.
    void failPublish(const std::string& state, const std::string& message, const std::string& detail = "");
    Task<std::vector<MomentMedia>> prepareFormalDraftMedia();
    std::string publishFailureMessage(std::exception_ptr error) const;
    void removeDraftFiles(const std::vector<MomentMedia>& items);

    Task<void> loadPage(bool mine, bool reset);
    bool isCurrentUser(std::int64_t authorID) const { return currentUserID_ > 0 && currentUserID_ == authorID; }
    Task<void> loadUserProfiles(std::set<std::int64_t> userIDs);
    Task<void> hydrateMomentInteractions(std::vector<std::int64_t> momentIDs);
    Task<void> hydrateMomentInteractions(std::int64_t momentID);
    Task<void> hydrateRemoteImagePreviews(std::set<std::int64_t> momentIDs);
    void applyLocalLikeState(std::int64_t momentID, bool isLiked, const std::string& fallbackAuthor);
    Task<void> hydrateMomentCoverPreview(std::string url, std::int64_t userID);
    void applyKnownProfile(std::int64_t userID);
    std::optional<std::size_t> indexOf(std::int64_t id) const;

    std::shared_ptr<ZunoClient> zunoClient_;
    std::shared_ptr<MomentsAccountServing> accountService_;
    std::shared_ptr<MomentsRuntimePublishing> momentPublisher_;
    std::shared_ptr<MomentsServing> momentService_;
    std::shared_ptr<MomentMediaUploading> mediaUploader_;
    std::shared_ptr<MomentMediaDownloading> mediaDownloader_;
    std::optional<std::string> mediaBaseURL_;
    std::int64_t currentUserID_ = 0;

    bool refreshing_ = false;
    bool feedHasMore_ = true;
    bool mineHasMore_ = true;
    std::filesystem::path draftDirectory_;
    // Plaintext files a running upload reads; kept out of storage clearing.
    std::multiset<std::filesystem::path> filesInUpload_;
};

} // namespace zuno::moments
