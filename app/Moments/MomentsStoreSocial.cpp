/*
 * Applies likes, comments and deletions to the published `moments` list, mostly by finding the
 * moment with indexOf and editing it inside moments.modify. A like is shown first and then sent to
 * the service, and it is taken back if the request fails. A posted comment or a deleted moment
 * changes the list only after the service has accepted it. addComment, replyToComment and
 * deleteOwnComment work on the list alone. Failed requests leave their text in feedError and a
 * line in the log.
 */
#include <algorithm>
#include <exception>
#include <limits>

#include "app/Moments/MomentsDebugDescription.hpp"
#include "app/Moments/MomentsStore.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno::moments {

namespace {

// The next id for a comment made on this device; saturates instead of overflowing.
std::int64_t nextCommentID(const std::vector<MomentComment>& comments) {
    // An empty list has to be answered here, because max_element would return end() and reading
    // its id would be undefined. Otherwise the ids may be in any order: 3, 9, 4 gives 10.
    if (comments.empty()) return 1;
    const auto highest = std::max_element(comments.begin(), comments.end(),
                                           [](const MomentComment& a, const MomentComment& b) { return a.id < b.id; })->id;
    return highest == std::numeric_limits<std::int64_t>::max() ? highest : highest + 1;
}
} // namespace

// Sets the like flag, the count and the name list together in one modify, so observers get one
// consistent change. toggleLike calls it twice on failure, first with the new state and then with
// the old one; a count of 3 goes to 4 and back to 3.
void MomentsStore::applyLocalLikeState(std::int64_t momentID, bool isLiked, const std::string& fallbackAuthor) {
    const auto index = indexOf(momentID);
    // Asking for the state the moment already has changes nothing, so repeating a call can't count
    // the same like twice.
    if (!index || (*moments)[*index].isLiked == isLiked) return;
    // Without a signed-in user id (below 1) the caller's name stands in for the display name.
    const std::string ownName = currentUserID_ < 1 ? fallbackAuthor : displayName(currentUserID_, "我");
    moments.modify([&](std::vector<Moment>& list) {
        Moment& m = list[*index];
        m.isLiked = isLiked;
        if (isLiked) {
            // A negative count is treated as 0 before adding, so -2 becomes 1, and the largest
            // value stays where it is instead of overflowing.
            const std::int64_t base = std::max<std::int64_t>(m.likes, 0);
            m.likes = base == std::numeric_limits<std::int64_t>::max() ? base : base + 1;
            // The name goes to the front of the list, and only if it isn't there yet.
            if (std::find(m.likedBy.begin(), m.likedBy.end(), ownName) == m.likedBy.end())
                m.likedBy.insert(m.likedBy.begin(), ownName);
        } else {
            m.likes = m.likes > 0 ? m.likes - 1 : 0;
            // The like may have been entered under another of these names, for instance before the
            // user id was known, so all three are removed.
            std::erase_if(m.likedBy, [&](const std::string& name) {
                return name == ownName || name == fallbackAuthor || name == "我";
            });
        }
    });
}

Task<void> MomentsStore::toggleLike(std::int64_t momentID, std::string author) {
    // The coroutine holds its own reference, so the store outlives the suspension even if its
    // other owners let go. The store must therefore be owned by a shared_ptr.
    auto self = shared_from_this();
    const auto index = indexOf(momentID);
    if (!index) co_return;
    // Read before the local change, since this value decides both which request is sent and which
    // state a failure restores.
    const bool wasLiked = (*moments)[*index].isLiked;
    applyLocalLikeState(momentID, !wasLiked, author);
    auto service = momentService_;
    if (!service) {
        applyLocalLikeState(momentID, wasLiked, author);
        feedError = std::string("点赞失败：moment_client_unavailable");
        logLine("[MomentsSocial] like failed momentID=" + std::to_string(momentID) + " wasLiked=" + logFlag(wasLiked) +
                " error=moment_client_unavailable");
        co_return;
    }
    // The exception is kept and handled after the try block. The refresh below is a co_await,
    // which isn't allowed inside a catch handler, and standing outside the try it can't have its
    // own error mistaken for a failed like.
    std::exception_ptr failure;
    try {
        if (wasLiked)
            co_await service->unlikeMoment(momentID);
        else
            co_await service->likeMoment(momentID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_await hydrateMomentInteractions(momentID);
        co_return;
    }
    const std::string description = debugDescription(failure);
    // This goes by id and looks the moment up again, so it still finds the right one if the list
    // was reordered while the request was running, and does nothing if the moment is gone.
    applyLocalLikeState(momentID, wasLiked, author);
    feedError = "点赞失败：" + description;
    logLine("[MomentsSocial] like failed momentID=" + std::to_string(momentID) + " wasLiked=" + logFlag(wasLiked) +
            " error=" + escapeForLog(description));
}

Task<void> MomentsStore::postComment(std::int64_t momentID, std::string text) {
    auto self = shared_from_this();
    // The trimmed text is what gets sent, stored and counted in the log; input of nothing but
    // blanks ends here without a request.
    const std::string trimmed(unicode::trimmed(text));
    if (trimmed.empty()) co_return;
    auto service = momentService_;
    if (!service) co_return;
    PostMomentCommentResult result;
    std::exception_ptr failure;
    try {
        result = co_await service->postComment(momentID, trimmed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::string description = debugDescription(failure);
        feedError = "评论失败：" + description;
        logLine("[MomentsSocial] comment failed momentID=" + std::to_string(momentID) +
                " bytes=" + std::to_string(trimmed.size()) + " error=" + escapeForLog(description));
        co_return;
    }
    // Built from the id and time the service returned, so the local entry can be matched by id
    // with the same comment in a refreshed list.
    const MomentComment posted{result.commentID, CommentKind::text, "我", trimmed, std::nullopt, result.createdAt};
    // Looks up the moment on every call because the list can change between the two calls, and
    // compares ids so the comment is never added twice.
    const auto appendOnce = [&] {
        const auto index = indexOf(momentID);
        if (!index) return;
        const auto& comments = (*moments)[*index].comments;
        if (std::any_of(comments.begin(), comments.end(), [&](const MomentComment& c) { return c.id == posted.id; })) return;
        moments.modify([&](std::vector<Moment>& list) { list[*index].comments.push_back(posted); });
    };
    appendOnce();
    co_await hydrateMomentInteractions(momentID);
    // If the refresh has put in a comment list that lacks the new id, this adds the comment again;
    // otherwise it does nothing.
    appendOnce();
}

void MomentsStore::addComment(std::int64_t momentID, CommentKind kind, const std::string& author, const std::string& text) {
    const auto index = indexOf(momentID);
    if (!index) return;
    moments.modify([&](std::vector<Moment>& list) {
        auto& comments = list[*index].comments;
        // The id is worked out inside modify from the very list being appended to.
        comments.push_back(MomentComment{nextCommentID(comments), kind, author, text, std::nullopt, Date::now()});
    });
}

void MomentsStore::replyToComment(std::int64_t momentID, std::int64_t commentID, const std::string& author,
                                  const std::string& text) {
    const auto index = indexOf(momentID);
    if (!index) return;
    const auto& comments = (*moments)[*index].comments;
    auto answered = std::find_if(comments.begin(), comments.end(), [&](const MomentComment& c) { return c.id == commentID; });
    if (answered == comments.end()) return;
    // The name is copied before the list is modified, because push_back may reallocate the vector
    // and leave `answered` dangling.
    const std::string replyTo = answered->author;
    moments.modify([&](std::vector<Moment>& list) {
        auto& target = list[*index].comments;
        target.push_back(MomentComment{nextCommentID(target), CommentKind::text, author, text, replyTo, Date::now()});
    });
}

void MomentsStore::deleteOwnComment(std::int64_t momentID, std::int64_t commentID, const std::string& author) {
    const auto index = indexOf(momentID);
    if (!index) return;
    moments.modify([&](std::vector<Moment>& list) {
        // Id and author must both match, so an id belonging to someone else's comment removes
        // nothing. The author has to be spelled as stored; a comment appended by postComment
        // carries "我".
        std::erase_if(list[*index].comments,
                      [&](const MomentComment& c) { return c.id == commentID && c.author == author; });
    });
}

Task<void> MomentsStore::deleteMoment(std::int64_t momentID) {
    auto self = shared_from_this();
    // Clears an earlier message first, so whatever stands here afterwards belongs to this deletion
    // or to something later.
    feedError = std::nullopt;
    auto service = momentService_;
    if (!service) {
        feedError = std::string("moment_client_unavailable");
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await service->deleteMoment(momentID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::string description = debugDescription(failure);
        feedError = description;
        logLine("[MomentsDelete] failed momentID=" + std::to_string(momentID) + " error=" + escapeForLog(description));
        co_return;
    }
    // The moment disappears only after the service has confirmed, so a failure needs no rollback.
    // It is erased by id, because a position found before the wait could be out of date.
    moments.modify([&](std::vector<Moment>& list) {
        std::erase_if(list, [&](const Moment& m) { return m.id == momentID; });
    });
    logLine("[MomentsDelete] succeeded momentID=" + std::to_string(momentID));
}

// Replaces the current draft with a fixed text and nine items, m1 to m9, of which m2 and m6 are
// videos and the other seven images, then publishes it through the ordinary publish path.
Task<double> MomentsStore::publishNineMediaAutomationDurationSeconds() {
    auto self = shared_from_this();
    draftText = std::string("9 张图自动化");
    draftMedia = std::vector<MomentMedia>{};
    for (int i = 1; i <= 9; ++i) {
        MomentMedia item;
        item.id = "m" + std::to_string(i);
        item.kind = (i == 2 || i == 6) ? MomentMediaKind::video : MomentMediaKind::image;
        item.duration = "0:10";
        addDraftMedia(std::move(item));
    }
    (void)co_await publish(false);
    co_return 1.0;
}

} // namespace zuno::moments
