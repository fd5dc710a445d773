// Message media payloads and the moments feed payloads, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogError.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/Api/MediaPayloadCodec.hpp"
#include "core/Network/Api/MomentCodec.hpp"
#include "tests/support/JoinedBytes.hpp"

namespace zuno {
namespace {

using namespace zuno::api;

// Checks message media and moments payloads against hand-written hex, and feeds hand-built bytes
// to the matching readers. In the expected bytes an integer or list count is a zigzag varint (1 is
// 02, 1000 is d0 0f), while the length before a string or blob is a plain varint. Small builders
// make keys, photo tiers, post items and feed records, and the tests wrap them with literal
// counts. No state is shared, so the tests can run in any order. The key counts up from a0 to bf,
// so shifted or swapped bytes show in the comparison.
Bytes payloadKey() {
    Bytes k(32);
    for (int i = 0; i < 32; ++i) k[i] = static_cast<std::uint8_t>(0xA0 + i);
    return k;
}

// The key as it sits on the wire. Its length prefix 20 is a plain 32; as a zigzag integer, 32
// would be 40.
Bytes keyField() { return test::concat({fromHex("20"), payloadKey()}); }

// Pairs an image of the given length with its upload result. Only the length of the filler bytes
// and the object reference reach the expected payloads; the filler itself and "handle" do not.
std::pair<PhotoSizeOutput, ChunkedUploadResult> tier(const char* type, std::size_t bytes, int w, int h, const char* ref) {
    return {PhotoSizeOutput{type, Bytes(bytes, 0xFF), w, h}, ChunkedUploadResult{ref, "handle", {}}};
}

TEST(MediaPayloads, VoiceDocumentAndPhotoLayouts) {
    // 1000 is written twice, before the key and again near the end, right after 3500 (d8 36).
    Bytes voice = encodeVoiceMediaPayload("r1", payloadKey(), 3500, 1000);
    // 10 bytes before the key, 33 for the key with its prefix, and 27 after it make 70.
    EXPECT_EQ(voice.size(), 70u);
    EXPECT_EQ(toHex(voice), toHex(test::concat({fromHex("08 02 00 02 72 31 00 00 d0 0f"), keyField(), fromHex("00 00 09"),
                                       bytesOf("voice.m4a"), fromHex("09"), bytesOf("audio/m4a"),
                                       fromHex("d8 36 d0 0f 00")})));

    // The layout follows the voice one with a different leading kind, a "w" entry letter, and the
    // caller's file name and MIME type instead of fixed ones.
    Bytes doc = encodeDocumentMediaPayload("r1", payloadKey(), "a.pdf", "application/pdf", 1000);
    EXPECT_EQ(toHex(doc), toHex(test::concat({fromHex("12 02 01 77 02 72 31 00 00 d0 0f"), keyField(), fromHex("00 00 05"),
                                     bytesOf("a.pdf"), fromHex("0f"), bytesOf("application/pdf"),
                                     fromHex("00 d0 0f 00")})));

    // With no tiers the entry count is 00 and the key follows at once. The seven zero bytes after
    // it are still required: the second is the empty thumbnail, which becomes 01 ab in the
    // two-tier case below.
    EXPECT_EQ(toHex(encodePhotoMediaPayload(2, {}, payloadKey(), {})),
              toHex(test::concat({fromHex("04 00"), keyField(), fromHex("00 00 00 00 00 00 00")})));

    // Two tiers: each entry carries the tier's letter, its object, its size and its JPEG length.
    Bytes photo = encodePhotoMediaPayload(2, {tier("s", 3, 160, 90, "o1"), tier("m", 130, 320, 180, "o2")}, payloadKey(),
                                          fromHex("ab"));
    // In the second entry 80 05 is 320, e8 02 is 180 and 84 02 is 130. These values need two bytes
    // because zigzag doubles them, so even 90 in the first entry (b4 01) passes the one-byte limit
    // of 63.
    EXPECT_EQ(toHex(photo),
              toHex(test::concat({fromHex("04 04"), fromHex("01 73 02 6f 31 c0 02 b4 01 06"),
                         fromHex("01 6d 02 6f 32 80 05 e8 02 84 02"), keyField(), fromHex("00 01 ab 00 00 00 00 00")})));
}

TEST(MediaPayloads, AlbumVideoAndEmptyAlbum) {
    // An empty album still writes its kind, its key and the seven trailing fields; the last of
    // them is the item count, here 0.
    EXPECT_EQ(toHex(encodeAlbumMediaPayload({}, payloadKey())),
              toHex(test::concat({fromHex("06 00"), keyField(), fromHex("00 00 00 00 00 00 00")})));

    MediaPipelineResult first;
    first.pairedSizes = {tier("s", 1, 1, 1, "a")};
    first.strippedThumb = fromHex("01");
    MediaPipelineResult second;
    second.pairedSizes = {tier("s", 1, 2, 2, "b")};
    second.strippedThumb = fromHex("02");
    // Neither item sets a content key, so the key passed here is the one expected in the album
    // header and in both photos.
    Bytes album = encodeAlbumMediaPayload({first, second}, payloadKey());
    // The album's own fields (first thumbnail, item count 2), then each photo under the shared key.
    EXPECT_EQ(toHex(album),
              toHex(test::concat({fromHex("06 00"), keyField(), fromHex("00 01 01 00 00 00 00 04"),
                         encodePhotoMediaPayload(2, first.pairedSizes, payloadKey(), first.strippedThumb),
                         encodePhotoMediaPayload(2, second.pairedSizes, payloadKey(), second.strippedThumb)})));

    MediaPipelineResult video;
    // The tier has an empty letter and zero dimensions on purpose. The expected bytes 80 0a and d0
    // 05 are 640 and 360, so the dimensions must come from the result's own width and height.
    video.pairedSizes = {{PhotoSizeOutput{"", Bytes(5, 0), 0, 0}, ChunkedUploadResult{"v", "h", {}}}};
    video.contentKey = payloadKey();
    video.strippedThumb = fromHex("cc");
    video.width = 640;
    video.height = 360;
    video.byteSize = 5;
    video.durationMs = 1500;
    EXPECT_EQ(toHex(encodeVideoMediaPayload(video)),
              toHex(test::concat({fromHex("0a 02 00 01 76 80 0a d0 05 0a"), keyField(), fromHex("00 01 cc 00 09"),
                         bytesOf("video/mp4"), fromHex("b8 17 0a 00")})));
}

TEST(MediaPayloads, LocationCoordinatesTruncateTowardZero) {
    // Degrees are scaled by ten million: 31.2304 becomes 312304000, which zigzag doubles to
    // 624608000, written 80 86 eb a9 02.
    EXPECT_EQ(toHex(encodeLocationPayload(31.2304, 121.4737, "", "")),
              toHex(fromHex("16 80 86 eb a9 02 d0 a9 bb 86 09 00 00")));
    // Scaled, this is -1234567.8. Truncation gives -1234567, written 8d da 96 01; rounding or
    // flooring would give -1234568 and start with 8f.
    Bytes west = encodeLocationPayload(0, -0.12345678, "t", "a");
    EXPECT_EQ(toHex(west), toHex(fromHex("16 00 8d da 96 01 01 74 01 61")));
    // Out-of-range input saturates rather than overflowing the cast.
    EXPECT_NO_THROW(encodeLocationPayload(std::numeric_limits<double>::infinity(), NAN, "", ""));
}

// Builds a post item of media type 1. Order and type are written inline with the item, while file
// id, envelope and version travel in the lists after the visibility.
MomentMediaItem item(std::int32_t order, std::int64_t fileID, Bytes envelope, std::int32_t version) {
    MomentMediaItem m;
    m.sortOrder = order;
    m.mediaType = 1;
    m.mediaFileID = fileID;
    m.momentEnvelope = std::move(envelope);
    m.headerVersion = version;
    return m;
}

TEST(MomentPayloads, PostRequestLayoutAndVisibility) {
    PostMomentRequest hi{"hi", {}, MomentVisibility::friends, {}, {}, {}, {}};
    // After the text, item count and visibility come eight empty lists, one zero byte each: four
    // for viewers and four that run parallel to the media.
    EXPECT_EQ(toHex(encodePostMomentReq(hi)), "026869000200000000000000" "00");

    const std::pair<MomentVisibility, const char*> visibilities[] = {
        {MomentVisibility::public_, "00"}, {MomentVisibility::friends, "02"}, {MomentVisibility::private_, "04"},
        {MomentVisibility::partialAllow, "06"}, {MomentVisibility::partialDeny, "08"}};
    for (auto [v, byte] : visibilities) {
        PostMomentRequest r{"", {}, v, {}, {}, {}, {}};
        // Empty text and zero items take one byte each, so the visibility is the third byte, at
        // hex offset 4.
        EXPECT_EQ(toHex(encodePostMomentReq(r)).substr(4, 2), byte);
        EXPECT_EQ(momentVisibilityFromRaw(rawValue(v)), v);
    }
    // The raw values run from 0 to 4, so 5 and -1 are the nearest neighbours outside the range.
    EXPECT_FALSE(momentVisibilityFromRaw(5));
    EXPECT_FALSE(momentVisibilityFromRaw(-1));

    // Two items: inline fields, visibility, tag lists before user lists, then the parallel lists.
    PostMomentRequest two{"", {item(1, 7, fromHex("aa"), 1), item(2, 8, fromHex("bb cc"), 1)},
                          MomentVisibility::partialAllow, {5}, {}, {9}, {}};
    // The wire order differs from the struct order: tag 9 (12) comes before user 5 (0a), though
    // the struct lists the user first. 0e 10 are file ids 7 and 8, and the list after them stays
    // empty.
    Bytes expected = test::concat({fromHex("00 04"), fromHex("02 02 00 00 00 00 00 00"), fromHex("04 02 00 00 00 00 00 00"),
                          fromHex("06"), fromHex("02 12"), fromHex("00"), fromHex("02 0a"), fromHex("00"),
                          fromHex("04 0e 10"), fromHex("00"), fromHex("04 01 aa 02 bb cc"), fromHex("04 02 02")});
    EXPECT_EQ(toHex(encodePostMomentReq(two)), toHex(expected));
    // Reading back the hand-written bytes rather than the encoder's output keeps an error shared
    // by writer and reader from cancelling out.
    EXPECT_EQ(decodePostMomentReq(expected), two);
}

TEST(MomentPayloads, PostRequestReaderTolerances) {
    PostMomentRequest two{"x", {item(1, 7, fromHex("aa"), 1), item(2, 8, fromHex("bb"), 3)},
                          MomentVisibility::friends, {}, {}, {}, {}};
    Bytes full = encodePostMomentReq(two);

    // Ends right after the visibility: every list empty, items without file, envelope or version.
    // Text (2 bytes), count (1), two items of eight one-byte fields, visibility (1).
    const std::size_t visibilityEnd = 2 + 1 + 16 + 1;
    // Guards the offset counted by hand above. If the item layout changes, the test stops here
    // instead of cutting the payload at the wrong place.
    ASSERT_EQ(full[visibilityEnd - 1], 0x02);
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(visibilityEnd));
    auto r = decodePostMomentReq(cut);
    ASSERT_EQ(r.media.size(), 2u);
    EXPECT_EQ(r.media[0].mediaFileID, 0);
    EXPECT_TRUE(r.media[1].momentEnvelope.empty());
    EXPECT_EQ(r.media[1].headerVersion, 0);

    // A file id list of one entry for two items.
    Bytes mismatch(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(visibilityEnd));
    // Four empty viewer lists, then a file id list holding only 7. The lists are matched to items
    // by position, so a non-empty list of the wrong length is refused.
    Bytes tail = test::concat({fromHex("00 00 00 00"), fromHex("02 0e")});
    mismatch.insert(mismatch.end(), tail.begin(), tail.end());
    // Caught by hand because EXPECT_THROW checks only the type, and the exact error matters here:
    // the bytes are well formed, so this is a payload error and not a BinlogError.
    try {
        decodePostMomentReq(mismatch);
        ADD_FAILURE() << "mismatch accepted";
    } catch (const ZunoError& e) {
        EXPECT_EQ(e, ZunoError::payload("moment media field count mismatch"));
    }

    // An unknown visibility reads as friends.
    Bytes seven = fromHex("00 00 0e");
    // 0e is 7, above the highest known value.
    EXPECT_EQ(decodePostMomentReq(seven).visibility, MomentVisibility::friends);
    // One item is announced but only its first field follows. Stopping after the visibility is
    // tolerated; stopping inside an item is not.
    EXPECT_THROW(decodePostMomentReq(fromHex("00 02 02")), BinlogError);
}

// Builds one moment with its length prefix, which lets a reader find the next record whatever this
// one holds. The caller supplies the list count.
Bytes momentRecord(std::int64_t id, std::int64_t author, const std::string& text, std::int64_t createdMs) {
    Bytes r;
    BinlogCodec::appendInt64(r, id);
    BinlogCodec::appendInt64(r, author);
    BinlogCodec::appendString(r, text);
    BinlogCodec::appendInt64(r, 2);
    BinlogCodec::appendInt64(r, 1);
    BinlogCodec::appendInt64(r, createdMs);
    return BinlogCodec::encodeBytes(r);
}

// Takes the sort order as already encoded bytes, so 06 means 3. The media type is sent as 2 plus
// 2^32 to check that it is narrowed to 32 bits, and the file id can be left off the end.
Bytes mediaRecord(std::int64_t moment, Bytes sortOrder, const std::string& url, std::optional<std::int64_t> fileID) {
    Bytes r;
    BinlogCodec::appendInt64(r, moment);
    r.insert(r.end(), sortOrder.begin(), sortOrder.end());
    BinlogCodec::appendInt64(r, (std::int64_t{1} << 32) + 2);
    BinlogCodec::appendString(r, url);
    if (fileID) BinlogCodec::appendInt64(r, *fileID);
    return BinlogCodec::encodeBytes(r);
}

TEST(MomentPayloads, FeedReplyGroupsSortsAndDropsMedia) {
    // Three moments, five media records, one list entry whose contents are skipped, then cursor 0e
    // (7) and a stray byte that is ignored. The media arrive out of order, and one names moment 9,
    // which is not in the page.
    Bytes data = test::concat({fromHex("06"), momentRecord(1, 10, "a", 1500), momentRecord(2, 11, "b", 0),
                      momentRecord(1, 12, "c", 0),
                      fromHex("0a"), mediaRecord(1, fromHex("06"), "u3", 33), mediaRecord(1, fromHex("02"), "u1", std::nullopt),
                      mediaRecord(9, fromHex("02"), "orphan", 1), mediaRecord(1, fromHex("04"), "u2", 22),
                      mediaRecord(1, fromHex("02"), "u1b", 11),
                      fromHex("02 01 ee"), fromHex("0e ff")});
    auto [moments, cursor] = decodeListFeedResp(data);
    EXPECT_EQ(cursor, 7);
    ASSERT_EQ(moments.size(), 3u);
    // The repeated id appears at both positions with the later record's fields.
    EXPECT_EQ(moments[0].authorID, 12);
    EXPECT_EQ(moments[2].authorID, 12);
    EXPECT_EQ(moments[1].authorID, 11);
    EXPECT_TRUE(moments[1].mediaItems.empty());
    ASSERT_EQ(moments[0].mediaItems.size(), 4u);
    std::vector<std::string> urls;
    for (const auto& m : moments[0].mediaItems) urls.push_back(m.url);
    // u1 and u1b share sort order 1 and keep their arrival order, so the sort must be stable.
    EXPECT_EQ(urls, (std::vector<std::string>{"u1", "u1b", "u2", "u3"}));
    // u1 was built without a file id, which reads as 0.
    EXPECT_EQ(moments[0].mediaItems[0].mediaFileID, 0);
    EXPECT_EQ(moments[0].mediaItems[0].mediaType, 2);
    EXPECT_EQ(moments[0].mediaItems[3].mediaFileID, 33);

    // The bytes end before the cursor, which then reads as 0. Creation time is sent in
    // milliseconds, so 1500 becomes 1.5 seconds.
    auto first = decodeListFeedResp(test::concat({fromHex("02"), momentRecord(5, 1, "", 1500), fromHex("00 00")}));
    ASSERT_EQ(first.first.size(), 1u);
    EXPECT_EQ(first.first[0].createdAt, Date(1.5));
    EXPECT_EQ(first.second, 0);
    // 80 announces a further varint byte that never comes; an incomplete cursor also reads as 0
    // instead of failing.
    EXPECT_EQ(decodeListFeedResp(fromHex("00 00 00 80")).second, 0);
    EXPECT_TRUE(decodeListFeedResp(test::concat({fromHex("00 04"), mediaRecord(1, fromHex("02"), "x", 1),
                                        mediaRecord(1, fromHex("04"), "y", 2), fromHex("00")}))
                    .first.empty());

    // A short record fails instead of borrowing the next record's bytes.
    Bytes shortRecord = test::concat({fromHex("04 03 02 04 00"), momentRecord(2, 1, "", 0), fromHex("00 00")});
    // The first record claims three bytes: id 1, author 2 and empty text. Its remaining fields
    // must not be taken from the complete record behind it.
    EXPECT_THROW(decodeListFeedResp(shortRecord), BinlogError);
    EXPECT_THROW(decodeListFeedResp(test::concat({fromHex("00 02 03 02 02 02")})), BinlogError);
    // Only the tail is optional; the leading moment count must be there.
    EXPECT_THROW(decodeListFeedResp({}), BinlogError);
}

// What a server may append to a post's record after its creation time: the visibility, then (for
// the author) the viewers named in and out. A reader that does not know them stops before them.
TEST(MomentPayloads, FeedRecordsReadTheVisibilityAndViewersAppendedToThem) {
    // Builds a one-moment page whose record ends with the given integers. Written one by one, a
    // count followed by its values has the same bytes as an encoded list.
    auto page = [](std::vector<std::int64_t> tail) {
        Bytes r;
        for (std::int64_t v : {std::int64_t{1}, std::int64_t{10}}) BinlogCodec::appendInt64(r, v);
        BinlogCodec::appendString(r, "");
        for (std::int64_t v : {std::int64_t{0}, std::int64_t{0}, std::int64_t{1500}}) BinlogCodec::appendInt64(r, v);
        for (auto v : tail) BinlogCodec::appendInt64(r, v);
        return test::concat({fromHex("02"), BinlogCodec::encodeBytes(r), fromHex("00 00")});
    };
    struct Case {
        const char* what;
        std::vector<std::int64_t> tail;
        std::optional<MomentVisibility> visibility;
        std::vector<std::int64_t> include, exclude;
    };
    const Case cases[] = {
        {"nothing appended", {}, std::nullopt, {}, {}},
        {"the visibility alone", {3}, MomentVisibility::partialAllow, {}, {}},
        {"a visibility this reader does not know", {9}, std::nullopt, {}, {}},
        {"both lists", {3, 1, 7, 0}, MomentVisibility::partialAllow, {7}, {}},
        {"the lists of a partial-deny post", {4, 0, 2, 7, 8}, MomentVisibility::partialDeny, {}, {7, 8}},
    };
    // The creation time is checked in every case to show that the appended fields do not disturb
    // the ones before them.
    for (const auto& c : cases) {
        const auto [moments, cursor] = decodeListFeedResp(page(c.tail));
        ASSERT_EQ(moments.size(), 1u) << c.what;
        EXPECT_EQ(moments[0].createdAt, Date(1.5)) << c.what;
        EXPECT_EQ(moments[0].visibility, c.visibility) << c.what;
        EXPECT_EQ(moments[0].includeUserIDs, c.include) << c.what;
        EXPECT_EQ(moments[0].excludeUserIDs, c.exclude) << c.what;
    }
    // A list longer than what is left of its record fails rather than reading the next record.
    EXPECT_THROW(decodeListFeedResp(page({3, 5, 7})), BinlogError);
}

TEST(MomentPayloads, SmallRepliesAndLists) {
    // 0a is id 5, b8 17 is 1500 ms, and the trailing ff is ignored so that a reply can grow.
    EXPECT_EQ(decodePostMomentResp(fromHex("0a b8 17 ff")), (PostMomentResult{5, Date(1.5)}));
    EXPECT_EQ(decodePostMomentCommentResp(fromHex("02 00")), (PostMomentCommentResult{1, Date(0)}));
    EXPECT_THROW(decodePostMomentResp(fromHex("0a")), BinlogError);

    Bytes comment;
    for (auto v : {3, 1, 2}) BinlogCodec::appendInt64(comment, v);
    // The extra 2^32 must vanish when the field is narrowed to 32 bits, leaving 4.
    BinlogCodec::appendInt64(comment, (std::int64_t{1} << 32) + 4);
    BinlogCodec::appendString(comment, "ok");
    BinlogCodec::appendInt64(comment, 1000);
    comment.push_back(0x77); // ignored inside the record
    auto comments = decodeMomentCommentsResp(test::concat({fromHex("02"), BinlogCodec::encodeBytes(comment), fromHex("ff")}));
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0], (MomentCommentSummary{3, 1, 2, 4, "ok", Date(1.0)}));
    // One record of two bytes holds just two integers and ends before the other fields.
    EXPECT_THROW(decodeMomentCommentsResp(fromHex("02 02 02 02")), BinlogError);

    EXPECT_EQ(toHex(encodeInt64Array({1, -1})), "040201");
    EXPECT_EQ(toHex(encodeInt32Array({})), "00");
    // The count 04 is zigzag for 2, but the element lengths 01 and 00 are plain. An empty element
    // still takes its length byte.
    EXPECT_EQ(toHex(encodeBytesArray({fromHex("aa"), {}})), "0401aa00");
    Bytes list = fromHex("06 02 04 06 99");
    BinlogReader reader(list);
    EXPECT_EQ(readInt64Array(reader), (std::vector<std::int64_t>{1, 2, 3}));
    // The reader stops right after the third value, leaving 99 for whatever field comes next.
    EXPECT_EQ(reader.remaining(), 1u);
    // 01 is zigzag for -1; a negative count reads as an empty list.
    Bytes negative = fromHex("01");
    BinlogReader negReader(negative);
    EXPECT_TRUE(readBytesArray(negReader).empty());
    // The first five bytes are the count 2147483647, with a single byte of data behind it. The
    // read must end in a BinlogError.
    Bytes huge = fromHex("fe ff ff ff 0f 02");
    BinlogReader hugeReader(huge);
    EXPECT_THROW(readInt32Array(hugeReader), BinlogError);
}

TEST(MomentPayloads, FeedRequests) {
    // 28 is 40, the zigzag form of 20.
    EXPECT_EQ(toHex(encodeFeedPageReq(0, 20)), "0028");
    EXPECT_EQ(toHex(encodeCommentReq(1, "ok")), "02026f6b");
}

} // namespace
} // namespace zuno
