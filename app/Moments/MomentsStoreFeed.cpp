/*
 * Fills the shared moments list from the server and keeps it current. A page load fetches
 * summaries, loads author names, merges the posts into the list by id, then fetches likers and
 * comments and finally image previews for that page. Feed and own posts have separate cursors but
 * share the one list. Every co_await lets other code change that list, so positions are checked or
 * looked up again by post id before results are written. Page errors go to feedError, while
 * failures in the later steps are logged and leave the posts as they were.
 */
#include <boost/asio/experimental/awaitable_operators.hpp>

#include <exception>
#include <fstream>
#include <iterator>

#include "app/Components/LocalizedError.hpp"
#include "app/Moments/MomentsDebugDescription.hpp"
#include "app/Moments/MomentsStore.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno::moments {

namespace {

std::optional<Bytes> readWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // An unopenable file gives nullopt, whereas an empty file gives empty Bytes, which the caller
    // treats as a success.
    if (!in) return std::nullopt;
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// A media path for the log without its query, which may be a presigned credential.
std::string pathForLog(const std::string& path) { return escapeForLog(std::string_view(path).substr(0, path.find('?'))); }

} // namespace

// Builds a post from list data alone. Comments, liker names and previews stay at their defaults
// until the hydrate methods fill them.
Moment MomentsStore::momentFromSummary(const MomentSummary& summary, std::string author, bool isMine) {
    Moment m;
    m.id = summary.momentID;
    m.authorID = summary.authorID;
    m.author = std::move(author);
    m.text = summary.text;
    for (const auto& item : summary.mediaItems) {
        MomentMedia media;
        // The id is built from the post and the position, so item 1 of post 42 is "42-1" on every
        // load. The merge in loadPage relies on this to see that media is unchanged.
        media.id = std::to_string(item.momentID) + "-" + std::to_string(item.sortOrder);
        // Type 2 is video and any other value is taken as an image; publish writes the same 2 and
        // 1.
        media.kind = item.mediaType == 2 ? MomentMediaKind::video : MomentMediaKind::image;
        media.mediaFileID = item.mediaFileID;
        media.remotePath = item.url;
        m.media.push_back(std::move(media));
    }
    // The list tells who may see a post only when the server appends it; otherwise none is claimed.
    m.visibility = summary.visibility ? std::optional(momentVisibilityFromZunoCore(*summary.visibility)) : std::nullopt;
    m.allowedViewerIDs = std::set<std::int64_t>(summary.includeUserIDs.begin(), summary.includeUserIDs.end());
    m.deniedViewerIDs = std::set<std::int64_t>(summary.excludeUserIDs.begin(), summary.excludeUserIDs.end());
    m.likes = summary.likeCount;
    m.isMine = isMine;
    m.createdAt = summary.createdAt;
    return m;
}

Task<void> MomentsStore::loadFeed(bool reset) { co_await loadPage(false, reset); }
Task<void> MomentsStore::loadMine(bool reset) { co_await loadPage(true, reset); }

// Loads the next page for one of the two cursors. A reset empties the list before anything is
// fetched, so a failed reset leaves it empty with feedError set.
Task<void> MomentsStore::loadPage(bool mine, bool reset) {
    auto self = shared_from_this();
    // Both references point at members, which self keeps alive while the coroutine is suspended.
    auto& cursor = mine ? mineCursor : feedCursor;
    bool& hasMore = mine ? mineHasMore_ : feedHasMore_;
    if (reset) {
        moments = std::vector<Moment>{};
        cursor = std::int64_t{0};
        hasMore = true;
    }
    feedError = std::nullopt;
    auto service = momentService_;
    if (!service) {
        feedError = std::string("moment_client_unavailable");
        co_return;
    }
    // Past the last page the server would start over from the newest post.
    if (!hasMore) co_return;
    MomentFeedPage page;
    std::exception_ptr failure;
    try {
        // Two awaits in one conditional expression miscompile with GCC 12.
        if (mine)
            page = co_await service->listMine(cursor.get(), pageLimit);
        else
            page = co_await service->listFeed(cursor.get(), pageLimit);
    } catch (...) {
        failure = std::current_exception();
    }
    // The cursor has not moved yet, so calling again asks for the same page.
    if (failure) {
        feedError = localizedDescription(failure);
        co_return;
    }
    std::set<std::int64_t> authors;
    for (const auto& s : page.first) authors.insert(s.authorID);
    // Profiles come first because displayName is called inside the modify callback below, which is
    // a plain lambda and cannot await.
    co_await loadUserProfiles(authors);

    std::vector<std::int64_t> pageIDs;
    moments.modify([&](std::vector<Moment>& list) {
        for (const auto& summary : page.first) {
            // Shown when no name is known: author 7 becomes "用户7", and the user's own posts in the
            // own-posts list become "我".
            const std::string fallback =
                mine && isCurrentUser(summary.authorID) ? std::string("我") : "用户" + std::to_string(summary.authorID);
            Moment fresh = momentFromSummary(summary, displayName(summary.authorID, fallback), isCurrentUser(summary.authorID));
            // Only a post's author is told whom it names: one the server gave anyone else names them.
            if (!fresh.isMine && fresh.visibility == MomentVisibility::partialAllow && fresh.allowedViewerIDs.empty() &&
                currentUserID_ > 0)
                fresh.allowedViewerIDs.insert(currentUserID_);
            // Taken before fresh may be moved into the list.
            pageIDs.push_back(fresh.id);
            // Matching by id keeps a post from appearing twice, for instance one that publish
            // already put at the front or one that two pages overlap on. New posts go to the end,
            // in server order.
            auto it = std::find_if(list.begin(), list.end(), [&](const Moment& m) { return m.id == fresh.id; });
            if (it == list.end()) {
                list.push_back(std::move(fresh));
                continue;
            }
            // Listed already: refresh what the summary carries, keep what hydration filled in.
            it->authorID = fresh.authorID;
            it->author = fresh.author;
            it->text = fresh.text;
            it->likes = fresh.likes;
            it->createdAt = fresh.createdAt;
            // A list that does not tell the visibility leaves the one known here (a post made here).
            if (fresh.visibility) {
                it->visibility = fresh.visibility;
                it->allowedViewerIDs = std::move(fresh.allowedViewerIDs);
                it->deniedViewerIDs = std::move(fresh.deniedViewerIDs);
            }
            // Replacing the media would drop previews already downloaded, so it happens only when
            // ids, file ids or the number of items differ. A post made here still carries its
            // draft's media ids; where these differ from the "42-1" form, the server's entries
            // take over.
            const bool sameMedia = std::equal(it->media.begin(), it->media.end(), fresh.media.begin(), fresh.media.end(),
                                              [](const MomentMedia& a, const MomentMedia& b) {
                                                  return a.id == b.id && a.mediaFileID == b.mediaFileID;
                                              });
            if (!sameMedia) it->media = std::move(fresh.media);
        }
    });
    cursor = page.second;
    // A next cursor of 0 marks the last page. It must not be requested, as 0 is also the starting
    // cursor.
    if (page.first.empty() || page.second == 0) hasMore = false;
    co_await hydrateMomentInteractions(pageIDs);
    co_await hydrateRemoteImagePreviews(std::set<std::int64_t>(pageIDs.begin(), pageIDs.end()));
}

Task<void> MomentsStore::refreshInteractions(std::int64_t momentID) { co_await hydrateMomentInteractions(momentID); }

// Compares the newest feed page with the posts shown and reloads likers and comments only where a
// count differs. It does nothing while another refresh runs, and posts beyond that first page are
// not checked.
Task<void> MomentsStore::refreshInteractions() {
    auto self = shared_from_this();
    auto service = momentService_;
    if (!service || refreshing_ || moments->empty()) co_return;
    refreshing_ = true;
    // Clears the flag on every way out, an exception included; otherwise one failure would block
    // later refreshes. It is declared after self, so it is destroyed first, while the store is
    // still alive.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{refreshing_};
    MomentFeedPage page;
    std::exception_ptr failure;
    try {
        page = co_await service->listFeed(0, pageLimit);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logLine("[MomentsSocial] refresh failed error=" + escapeForLog(debugDescription(failure)));
        co_return;
    }
    // Only posts already shown are brought up to date; the counts tell which ones moved.
    std::vector<std::int64_t> moved;
    for (const auto& summary : page.first) {
        const auto index = indexOf(summary.momentID);
        if (!index) continue;
        // This reference is valid only because the loop does not await.
        const Moment& m = (*moments)[*index];
        // With 3 likes on both sides but 1 comment held against 2 reported, the post is reloaded;
        // if both counts match, it is left alone.
        if (m.likes != summary.likeCount || static_cast<std::int64_t>(m.comments.size()) != summary.commentCount)
            moved.push_back(summary.momentID);
    }
    co_await hydrateMomentInteractions(moved);
}

// Takes the set by value so that the coroutine owns it across its awaits. Ids below 1 and profiles
// already held are skipped, and the rest load one after another.
Task<void> MomentsStore::loadUserProfiles(std::set<std::int64_t> userIDs) {
    for (auto id : userIDs) {
        if (id < 1 || userProfilesByID->contains(id)) continue;
        co_await loadUserProfile(id);
    }
}

Task<void> MomentsStore::hydrateMomentInteractions(std::vector<std::int64_t> momentIDs) {
    for (auto id : momentIDs) co_await hydrateMomentInteractions(id);
}

// Replaces one post's likers and comments with the server's current lists. A post that is not in
// the list, before or after the calls, is ignored.
Task<void> MomentsStore::hydrateMomentInteractions(std::int64_t momentID) {
    using namespace asio::experimental::awaitable_operators;
    auto self = shared_from_this();
    auto service = momentService_;
    if (!service) co_return;
    const auto cachedIndex = indexOf(momentID);
    if (!cachedIndex) co_return;
    std::vector<std::int64_t> likers;
    std::vector<MomentCommentSummary> comments;
    std::exception_ptr failure;
    try {
        // The && operator runs both requests at once and throws if either fails, so likers and
        // comments are replaced together or not at all.
        std::tie(likers, comments) =
            co_await (service->listMomentLikers(momentID) && service->listMomentComments(momentID));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logLine("[MomentsSocial] hydrate failed momentID=" + std::to_string(momentID) +
                " cachedIndex=" + std::to_string(*cachedIndex) + " error=" + escapeForLog(debugDescription(failure)));
        co_return;
    }
    std::set<std::int64_t> people(likers.begin(), likers.end());
    for (const auto& c : comments) people.insert(c.authorID);
    co_await loadUserProfiles(people);

    // The post may have moved or gone during the awaits, so cachedIndex serves only the log.
    // Nothing below awaits, so this index holds.
    const auto index = indexOf(momentID);
    if (!index) co_return;
    // The signed-in user's id never comes from other users' data: likers name other people too.
    const auto nameOf = [this](std::int64_t userID) {
        return displayName(userID, isCurrentUser(userID) ? std::string("我") : "用户" + std::to_string(userID));
    };
    moments.modify([&](std::vector<Moment>& list) {
        Moment& m = list[*index];
        m.likedBy.clear();
        for (auto id : likers) m.likedBy.push_back(nameOf(id));
        const bool likedByMe = currentUserID_ >= 1 && std::find(likers.begin(), likers.end(), currentUserID_) != likers.end();
        // On the user's own post, a like under the author's id counts as well as one under
        // currentUserID_.
        const bool likedByAuthor = m.isMine && m.authorID >= 1 &&
                                   std::find(likers.begin(), likers.end(), m.authorID) != likers.end();
        m.isLiked = likedByMe || likedByAuthor;
        // The likers the server lists now are the likes, an empty list included (the last one taken back).
        m.likes = static_cast<std::int64_t>(likers.size());
        m.comments.clear();
        for (const auto& c : comments)
            m.comments.push_back(MomentComment{c.commentID, commentKind(c.commentType), nameOf(c.authorID), c.text,
                                               std::nullopt, c.createdAt});
    });
}

// Downloads missing image previews one at a time and stores the bytes in the list. The loops use
// positions, not iterators, since a change to the list during a download would invalidate
// iterators.
Task<void> MomentsStore::hydrateRemoteImagePreviews(std::set<std::int64_t> momentIDs) {
    auto self = shared_from_this();
    auto downloader = mediaDownloader_;
    if (!downloader) co_return;
    // Fixed at the start, so posts appended during the downloads do not prolong this run.
    const std::size_t postCount = moments->size();
    for (std::size_t p = 0; p < postCount; ++p) {
        if (p >= moments->size()) break;
        if (!momentIDs.contains((*moments)[p].id)) continue;
        const std::int64_t momentID = (*moments)[p].id;
        const std::size_t mediaCount = (*moments)[p].media.size();
        for (std::size_t k = 0; k < mediaCount; ++k) {
            // The list may have shifted while a download ran: read it afresh, never past an end.
            if (p >= moments->size() || (*moments)[p].id != momentID || k >= (*moments)[p].media.size()) break;
            // A copy, because a reference into the list could dangle after the download's await.
            const MomentMedia item = (*moments)[p].media[k];
            // Videos, items without a file id and images that already have bytes are skipped, so
            // repeated calls fetch only what is still missing.
            if (item.kind != MomentMediaKind::image || item.localPreviewData || item.mediaFileID == 0) continue;
            const auto address = mediaRemoteURL(item.remotePath);
            if (!address) {
                logLine("[MomentsMediaHydrate] skip mediaFileID=" + std::to_string(item.mediaFileID) +
                        " momentID=" + std::to_string(momentID) + " emptyOrInvalidRemotePath=" + pathForLog(item.remotePath));
                continue;
            }
            std::optional<Bytes> bytes;
            try {
                // The address is handed over here; process is then given only the file id.
                downloader->enqueue(item.mediaFileID, momentID, *address, MediaDownloadPriority::visibleThumbnail);
                const auto file = co_await downloader->process(item.mediaFileID);
                bytes = readWholeFile(file);
            } catch (...) {
                // One failed download must not end the loop: it leaves bytes empty, is logged
                // below, and the next item follows.
                bytes.reset();
            }
            bool written = false;
            if (bytes) {
                // Post and media are both found again, by post id and file id, because either may
                // have been moved or replaced meanwhile.
                if (auto index = indexOf(momentID)) {
                    auto& media = (*moments)[*index].media;
                    auto it = std::find_if(media.begin(), media.end(),
                                           [&](const MomentMedia& m) { return m.mediaFileID == item.mediaFileID; });
                    if (it != media.end()) {
                        const auto pos = static_cast<std::size_t>(it - media.begin());
                        // Read before the bytes are moved into the list, for the log line.
                        const auto size = bytes->size();
                        moments.modify([&](std::vector<Moment>& list) {
                            list[*index].media[pos].localPreviewData = std::move(*bytes);
                        });
                        written = true;
                        logLine("[MomentsMediaHydrate] image ready mediaFileID=" + std::to_string(item.mediaFileID) +
                                " momentID=" + std::to_string(momentID) + " bytes=" + std::to_string(size));
                    }
                }
            }
            if (!written)
                logLine("[MomentsMediaHydrate] image failed mediaFileID=" + std::to_string(item.mediaFileID) +
                        " momentID=" + std::to_string(momentID) + " remotePath=" + pathForLog(item.remotePath));
        }
    }
}

} // namespace zuno::moments
