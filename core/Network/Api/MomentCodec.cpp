/*
 * Encodes and decodes the moment calls: posting, the feed and comments. Request fields are read
 * purely by position, and optional parts can be missing only from the end, which the decoders
 * detect with isAtEnd. Feed and comment replies wrap each record in a length-prefixed block, so a
 * record can grow without disturbing the next. The feed sends moments and their media as separate
 * sections, which decodeListFeedResp joins by moment id.
 */
#include "core/Network/Api/MomentCodec.hpp"

#include <algorithm>
#include <map>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Network/Api/ApiDecoding.hpp"

namespace zuno::api {

namespace {

// Count first, then the values: the form readInt64Array reads back. An empty list is still
// written, as a count of 0.
void appendInt64List(Bytes& out, const std::vector<std::int64_t>& values) {
    BinlogCodec::appendInt32(out, static_cast<std::int32_t>(values.size()));
    for (auto v : values) BinlogCodec::appendInt64(out, v);
}

} // namespace

Bytes encodeInt64Array(const std::vector<std::int64_t>& values) {
    Bytes out;
    appendInt64List(out, values);
    return out;
}

Bytes encodeInt32Array(const std::vector<std::int32_t>& values) {
    Bytes out;
    BinlogCodec::appendInt32(out, static_cast<std::int32_t>(values.size()));
    for (auto v : values) BinlogCodec::appendInt32(out, v);
    return out;
}

Bytes encodeBytesArray(const std::vector<Bytes>& values) {
    Bytes out;
    BinlogCodec::appendInt32(out, static_cast<std::int32_t>(values.size()));
    for (const auto& v : values) BinlogCodec::appendBytes(out, v);
    return out;
}

// The 1 is the least number of bytes a value can take; readInt32Array and readBytesArray pass the
// same, since an empty byte string still has its length.
std::vector<std::int64_t> readInt64Array(BinlogReader& reader) {
    return readList(reader, 1, [](BinlogReader& in) { return in.readVarint(); });
}

std::vector<std::int32_t> readInt32Array(BinlogReader& reader) {
    return readList(reader, 1, [](BinlogReader& in) { return readInt32(in); });
}

std::vector<Bytes> readBytesArray(BinlogReader& reader) {
    return readList(reader, 1, [](BinlogReader& in) { return in.readBytes(); });
}

// Writes each item's older fields together, then the later ones as parallel lists after the
// audience. That keeps the front of the layout unchanged, and decodePostMomentReq matches the
// lists to the items by index.
Bytes encodePostMomentReq(const PostMomentRequest& request) {
    Bytes out;
    BinlogCodec::appendString(out, request.text);
    BinlogCodec::appendInt32(out, static_cast<std::int32_t>(request.media.size()));
    for (const auto& item : request.media) {
        BinlogCodec::appendInt32(out, item.sortOrder);
        BinlogCodec::appendInt32(out, item.mediaType);
        BinlogCodec::appendString(out, item.url);
        BinlogCodec::appendString(out, item.coverURL);
        BinlogCodec::appendInt32(out, item.width);
        BinlogCodec::appendInt32(out, item.height);
        BinlogCodec::appendInt32(out, item.durationSecs);
        BinlogCodec::appendInt64(out, item.videoID);
    }
    BinlogCodec::appendInt32(out, rawValue(request.visibility));
    // Tags travel before users.
    appendInt64List(out, request.includeTagIDs);
    appendInt64List(out, request.excludeTagIDs);
    appendInt64List(out, request.includeUserIDs);
    appendInt64List(out, request.excludeUserIDs);
    // One count for all three parallel lists, because the decoder rejects a list whose length
    // differs from the number of media items.
    const auto count = static_cast<std::int32_t>(request.media.size());
    BinlogCodec::appendInt32(out, count);
    for (const auto& item : request.media) BinlogCodec::appendInt64(out, item.mediaFileID);
    // An empty list in the slot decodePostMomentReq reads and drops. Without it the envelopes
    // would be read in its place.
    BinlogCodec::appendInt32(out, 0);
    BinlogCodec::appendInt32(out, count);
    for (const auto& item : request.media) BinlogCodec::appendBytes(out, item.momentEnvelope);
    BinlogCodec::appendInt32(out, count);
    for (const auto& item : request.media) BinlogCodec::appendInt32(out, item.headerVersion);
    return out;
}

// Reverses encodePostMomentReq and also accepts a request that stops after the visibility or after
// any later list. What is missing keeps its default. Reader errors pass through unwrapped; only
// the length check raises a ZunoError.
PostMomentRequest decodePostMomentReq(ByteView data) {
    BinlogReader reader(data);
    PostMomentRequest r;
    r.text = reader.readString();
    const std::uint64_t n = readCount(reader);
    // Eight fields are read per item, so an item takes at least eight bytes.
    reserveForCount(r.media, n, reader, 8);
    for (std::uint64_t i = 0; i < n; ++i) {
        MomentMediaItem item;
        item.sortOrder = readInt32(reader);
        item.mediaType = readInt32(reader);
        item.url = reader.readString();
        item.coverURL = reader.readString();
        item.width = readInt32(reader);
        item.height = readInt32(reader);
        item.durationSecs = readInt32(reader);
        item.videoID = reader.readVarint();
        r.media.push_back(std::move(item));
    }
    // An unknown number becomes `friends` instead of failing the request.
    r.visibility = momentVisibilityFromRaw(readInt32(reader)).value_or(MomentVisibility::friends);

    // In wire order: included tags, excluded tags, included users, excluded users. The moves at
    // the end rely on these indexes.
    std::vector<std::int64_t> lists[4];
    for (auto& list : lists) {
        if (!reader.isAtEnd()) list = readInt64Array(reader);
    }
    // Optional, to tell a list that was not sent from one that was sent empty: the first is
    // accepted, the second must still match the number of items.
    std::optional<std::vector<std::int64_t>> fileIDs;
    std::optional<std::vector<Bytes>> envelopes;
    std::optional<std::vector<std::int32_t>> versions;
    if (!reader.isAtEnd()) fileIDs = readInt64Array(reader);
    // Read only to move past it; its values are not used.
    if (!reader.isAtEnd()) (void)readInt64Array(reader);
    if (!reader.isAtEnd()) envelopes = readBytesArray(reader);
    if (!reader.isAtEnd()) versions = readInt32Array(reader);

    // With three media items, a list of two file ids is refused, while no list at all is fine.
    // This has to come before the loop below, which indexes the lists by media position.
    const auto mismatch = [&](std::size_t size) { return size != r.media.size(); };
    if ((fileIDs && mismatch(fileIDs->size())) || (envelopes && mismatch(envelopes->size())) ||
        (versions && mismatch(versions->size()))) {
        throw ZunoError::payload("moment media field count mismatch");
    }
    for (std::size_t i = 0; i < r.media.size(); ++i) {
        if (fileIDs) r.media[i].mediaFileID = (*fileIDs)[i];
        if (envelopes) r.media[i].momentEnvelope = std::move((*envelopes)[i]);
        if (versions) r.media[i].headerVersion = (*versions)[i];
    }
    r.includeTagIDs = std::move(lists[0]);
    r.excludeTagIDs = std::move(lists[1]);
    r.includeUserIDs = std::move(lists[2]);
    r.excludeUserIDs = std::move(lists[3]);
    return r;
}

Bytes encodeFeedPageReq(std::int64_t beforeAt, std::int32_t limit) {
    Bytes out;
    BinlogCodec::appendInt64(out, beforeAt);
    BinlogCodec::appendInt32(out, limit);
    return out;
}

Bytes encodeCommentReq(std::int64_t momentID, std::string_view text) {
    Bytes out;
    BinlogCodec::appendInt64(out, momentID);
    BinlogCodec::appendString(out, text);
    return out;
}

PostMomentResult decodePostMomentResp(ByteView data) {
    BinlogReader reader(data);
    PostMomentResult r;
    r.momentID = reader.readVarint();
    r.createdAt = readDate(reader);
    return r;
}

// Reads three sections of records and a cursor, then joins media to moments. The page keeps the
// order in which the server sent the moments, which is why ids are collected in `order` besides
// the map, whose own order is by id.
MomentFeedPage decodeListFeedResp(ByteView data) {
    BinlogReader reader(data);
    std::map<std::int64_t, MomentSummary> byID;
    std::vector<std::int64_t> order;

    const std::uint64_t momentCount = readCount(reader);
    reserveForCount(order, momentCount, reader, 1);
    for (std::uint64_t i = 0; i < momentCount; ++i) {
        // Each record has its own reader, so a short record cannot borrow the next one's bytes.
        BinlogReader record(reader.readBytesView());
        MomentSummary m;
        m.momentID = record.readVarint();
        m.authorID = record.readVarint();
        m.text = record.readString();
        m.likeCount = record.readVarint();
        m.commentCount = record.readVarint();
        m.createdAt = readDate(record);
        // What a server may append after the creation time: the visibility, then the viewers.
        if (!record.isAtEnd()) m.visibility = momentVisibilityFromRaw(readInt32(record));
        // These trailing fields can only be left off from the back: a record with excluded users
        // must also carry the visibility and the included users, even if that list is empty.
        if (!record.isAtEnd()) m.includeUserIDs = readInt64Array(record);
        if (!record.isAtEnd()) m.excludeUserIDs = readInt64Array(record);
        const std::int64_t id = m.momentID;
        // If an id comes twice, the later record replaces the earlier one, but the id is still
        // added to `order` both times.
        byID[id] = std::move(m);
        order.push_back(id);
    }

    std::map<std::int64_t, std::vector<MomentMediaSummary>> mediaByMoment;
    const std::uint64_t mediaCount = readCount(reader);
    for (std::uint64_t i = 0; i < mediaCount; ++i) {
        BinlogReader record(reader.readBytesView());
        MomentMediaSummary media;
        media.momentID = record.readVarint();
        media.sortOrder = readInt32(record);
        media.mediaType = readInt32(record);
        media.url = record.readString();
        // Records that end after the url are accepted and keep the default file id.
        if (!record.isAtEnd()) media.mediaFileID = record.readVarint();
        mediaByMoment[media.momentID].push_back(std::move(media));
    }

    const std::uint64_t furtherCount = readCount(reader);
    // The third section is stepped over block by block, without looking inside, because the cursor
    // comes after it.
    for (std::uint64_t i = 0; i < furtherCount; ++i) (void)reader.readBytesView();

    std::int64_t cursor = 0;
    try {
        // A reply that ends before the cursor is still a valid page, with cursor 0. Only this read
        // is forgiven; an error in the sections above reaches the caller.
        cursor = reader.readVarint();
    } catch (const BinlogError&) {
        cursor = 0;
    }

    MomentFeedPage page;
    page.second = cursor;
    page.first.reserve(order.size());
    for (std::int64_t id : order) {
        // A copy, not a move: with the ids 7, 9, 7 the entry for 7 is needed twice, and both
        // places get the same summary and media. The lookup cannot create an entry, since each id
        // was stored before it was put in `order`.
        MomentSummary m = byID[id];
        if (auto it = mediaByMoment.find(id); it != mediaByMoment.end()) {
            m.mediaItems = it->second;
            // Items arrive in any order. Sort orders 2, 0, 1 come out as 0, 1, 2, and the stable
            // sort leaves items with equal values in the order they were sent. Media whose moment
            // is not on this page is never looked up and so drops out.
            std::stable_sort(m.mediaItems.begin(), m.mediaItems.end(),
                             [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
        }
        page.first.push_back(std::move(m));
    }
    return page;
}

PostMomentCommentResult decodePostMomentCommentResp(ByteView data) {
    BinlogReader reader(data);
    PostMomentCommentResult r;
    r.commentID = reader.readVarint();
    r.createdAt = readDate(reader);
    return r;
}

std::vector<MomentCommentSummary> decodeMomentCommentsResp(ByteView data) {
    BinlogReader reader(data);
    const std::uint64_t count = readCount(reader);
    std::vector<MomentCommentSummary> out;
    reserveForCount(out, count, reader, 1);
    for (std::uint64_t i = 0; i < count; ++i) {
        // A reader per comment: fields added at the end of a record are ignored, and a record that
        // is too short fails instead of reading into the next.
        BinlogReader record(reader.readBytesView());
        MomentCommentSummary c;
        c.commentID = record.readVarint();
        c.momentID = record.readVarint();
        c.authorID = record.readVarint();
        c.commentType = readInt32(record);
        c.text = record.readString();
        c.createdAt = readDate(record);
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace zuno::api
