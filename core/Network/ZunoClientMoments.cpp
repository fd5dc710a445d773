// The moments feed calls.
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Network/Api/MomentCodec.hpp"
#include "core/Network/Api/TypedCall.hpp"
#include "core/Network/ZunoClient.hpp"

namespace zuno {

// Stops at the first item that falls short. The file id is looked at before the header, so an item
// lacking both is reported for its id. A moment without media passes.
void ZunoClient::validateFormalMedia(const std::vector<MomentMediaItem>& media) {
    for (const auto& item : media) {
        if (item.mediaFileID == 0) throw ZunoError::payload("moment media file id required");
        if (item.momentEnvelope.empty() || item.headerVersion == 0) throw ZunoError::payload("moment media header required");
    }
}

Task<PostMomentResult> ZunoClient::postMoment(PostMomentRequest request) {
    // Runs before the request is encoded, so a moment with an incomplete item never reaches the
    // server.
    validateFormalMedia(request.media);
    auto response = co_await api::typedCall(*this, "feed", "post_moment", api::encodePostMomentReq(request),
                                            "feed.post_moment");
    co_return api::decodePostMomentResp(response.data);
}

// Uses the same page request and the same decoder as listMine; only the method name differs. A
// change to either codec therefore touches both lists.
Task<std::pair<std::vector<MomentSummary>, std::int64_t>> ZunoClient::listFeed(std::int64_t beforeAt, std::int32_t limit) {
    auto response = co_await api::typedCall(*this, "feed", "list_feed", api::encodeFeedPageReq(beforeAt, limit),
                                            "feed.list_feed");
    co_return api::decodeListFeedResp(response.data);
}

Task<std::pair<std::vector<MomentSummary>, std::int64_t>> ZunoClient::listMine(std::int64_t beforeAt, std::int32_t limit) {
    auto response = co_await api::typedCall(*this, "feed", "list_mine", api::encodeFeedPageReq(beforeAt, limit),
                                            "feed.list_mine");
    co_return api::decodeListFeedResp(response.data);
}

// Nothing comes back for a delete, a like or an unlike: finishing without an exception is the
// caller's only sign of success.
Task<void> ZunoClient::deleteMoment(std::int64_t momentID) {
    co_await api::typedCall(*this, "feed", "delete_moment", BinlogCodec::encodeInt64(momentID), "feed.delete_moment");
}

Task<void> ZunoClient::likeMoment(std::int64_t momentID) {
    co_await api::typedCall(*this, "feed", "like_moment", BinlogCodec::encodeInt64(momentID), "feed.like_moment");
}

// A method of its own rather than a flag on likeMoment. Neither keeps local state, so the caller
// has to know which of the two applies.
Task<void> ZunoClient::unlikeMoment(std::int64_t momentID) {
    co_await api::typedCall(*this, "feed", "unlike_moment", BinlogCodec::encodeInt64(momentID), "feed.unlike_moment");
}

Task<PostMomentCommentResult> ZunoClient::postComment(std::int64_t momentID, std::string text) {
    auto response = co_await api::typedCall(*this, "feed", "comment", api::encodeCommentReq(momentID, text), "feed.comment");
    co_return api::decodePostMomentCommentResp(response.data);
}

// The reply is read as a bare array of integers, so it needs no decoder of its own. The ids are
// returned in the order of the reply, neither sorted nor freed of duplicates.
Task<std::vector<std::int64_t>> ZunoClient::listMomentLikers(std::int64_t momentID) {
    auto response = co_await api::typedCall(*this, "feed", "list_likers", BinlogCodec::encodeInt64(momentID),
                                            "feed.list_likers");
    // The response stays a named local so that its bytes outlast the reader.
    BinlogReader reader(response.data);
    co_return api::readInt64Array(reader);
}

// Unlike the feed lists, this request carries only the moment's id, with no bound or limit for
// paging.
Task<std::vector<MomentCommentSummary>> ZunoClient::listMomentComments(std::int64_t momentID) {
    auto response = co_await api::typedCall(*this, "feed", "list_comments", BinlogCodec::encodeInt64(momentID),
                                            "feed.list_comments");
    co_return api::decodeMomentCommentsResp(response.data);
}

} // namespace zuno
