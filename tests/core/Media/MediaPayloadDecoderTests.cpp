/*
 * Checks the decoder for the binary media payload that travels with a message, first against the
 * encoders the senders use and then against payloads bent by hand. Encoded photos, albums, voice
 * clips and documents must come back with the same references, keys and attributes. PayloadBuilder
 * writes single fields in wire order through BinlogCodec, so counts and lengths can be given
 * values the real encoders would not produce. The last tests cut payloads at successive lengths: a
 * plain payload then gives nothing, while an album keeps its head and loses its photo list.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Messaging/MediaPayloadDecoder.hpp"
#include "core/Network/Api/MediaPayloadCodec.hpp"

namespace zuno {
namespace {

using Decoded = MediaPayloadDecoder::Decoded;

// Pairs a photo size with the upload result for it. The filler content does not matter, only its
// length: tier("m", 300, ...) comes back with a byte size of 300. The text "handle" has no
// counterpart in the decoded references.
std::pair<PhotoSizeOutput, ChunkedUploadResult> tier(const char* type, std::size_t bytes, std::int32_t w, std::int32_t h,
                                                     const char* ref, const Bytes& thumb = {}) {
    return {PhotoSizeOutput{type, Bytes(bytes, 1), w, h}, ChunkedUploadResult{ref, "handle", thumb}};
}

TEST(MediaPayloadDecoder, DecodesWhatTheSendersWrite) {
    const Bytes key(32, 0x5A);
    const Bytes thumb = {0x01, 0x11, 0x11, 0xFF};

    // The leading 2 is the payload kind and returns as the first member of Decoded below.
    const Bytes photo = api::encodePhotoMediaPayload(2, {tier("m", 300, 320, 240, "obj-m"), tier("y", 900, 1280, 960, "obj-y")},
                                                     key, thumb);
    const auto p = MediaPayloadDecoder::decode(photo);
    ASSERT_TRUE(p);
    // The payload's key is expected three times: once in either size reference and once as the
    // wrapped key. The attributes stay empty because a photo has no file name, MIME type or the
    // two numbers after it.
    EXPECT_EQ(*p, (Decoded{2,
                           {PhotoSizeRef{"m", "obj-m", 320, 240, 300, key}, PhotoSizeRef{"y", "obj-y", 1280, 960, 900, key}},
                           key,
                           thumb,
                           {"", "", 0, 0}}));

    MediaPipelineResult item;
    item.pairedSizes = {tier("x", 10, 800, 600, "album-1")};
    item.strippedThumb = {0x01, 0x02};
    // Copied before its sizes and thumb are replaced, so the two photos differ in exactly those
    // fields and a mix-up of the items would show.
    MediaPipelineResult second = item;
    second.pairedSizes = {tier("x", 10, 800, 600, "album-2")};
    second.strippedThumb = {0x09};
    const auto album = MediaPayloadDecoder::decode(api::encodeAlbumMediaPayload({item, second}, key));
    ASSERT_TRUE(album);
    EXPECT_EQ(album->kind, 3);
    // An album's photos are found only in albumItems; the top-level size list stays empty.
    EXPECT_TRUE(album->sizes.empty());
    EXPECT_EQ(album->wrappedKey, key);
    // The album's own thumb is that of its first photo, {0x01, 0x02}, while the items below keep
    // one each.
    EXPECT_EQ(album->strippedThumb, item.strippedThumb);
    EXPECT_EQ(album->albumItems, (std::vector<AlbumPhotoRef>{{{PhotoSizeRef{"x", "album-1", 800, 600, 10, key}}, {0x01, 0x02}},
                                                             {{PhotoSizeRef{"x", "album-2", 800, 600, 10, key}}, {0x09}}}));
    EXPECT_TRUE(p->albumItems.empty()) << "only albums list photos";

    // The caller gives neither file name nor MIME type for a voice clip; "voice.m4a" and
    // "audio/m4a" are filled in along the way.
    const auto voice = MediaPayloadDecoder::decode(api::encodeVoiceMediaPayload("blob-9", key, 4200, 77777));
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->kind, 4);
    ASSERT_EQ(voice->sizes.size(), 1u);
    EXPECT_EQ(voice->sizes[0].type, "");
    EXPECT_EQ(voice->sizes[0].objectRef, "blob-9");
    EXPECT_EQ(voice->attributes, (Decoded::Attributes{"voice.m4a", "audio/m4a", 4200, 77777}));

    // The non-ASCII file name shows that valid UTF-8 passes through unchanged. The zero before the
    // size in the expected attributes is the number that only the voice clip fills.
    const auto doc = MediaPayloadDecoder::decode(api::encodeDocumentMediaPayload("doc-ref", key, "报告.pdf", "application/pdf", 1 << 20));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->kind, 9);
    ASSERT_EQ(doc->sizes.size(), 1u);
    EXPECT_EQ(doc->sizes[0].type, "w");
    EXPECT_EQ(doc->sizes[0].contentKey, key);
    EXPECT_EQ(doc->attributes, (Decoded::Attributes{"报告.pdf", "application/pdf", 0, 1 << 20}));
}

// Builds a payload field by field, so tests can bend single fields.
struct PayloadBuilder {
    // Grows with the calls below. They return the builder itself, so a chain can end in .out and
    // hand over the finished payload.
    Bytes out;
    PayloadBuilder& varint(std::int64_t v) {
        BinlogCodec::appendVarint(out, v);
        return *this;
    }
    PayloadBuilder& str(std::string_view s) {
        BinlogCodec::appendString(out, s);
        return *this;
    }
    PayloadBuilder& bytes(ByteView b) {
        BinlogCodec::appendBytes(out, b);
        return *this;
    }
    // Adds bytes without the length prefix that bytes() writes, which lets a test forge a prefix
    // of its own.
    PayloadBuilder& raw(ByteView b) {
        out.insert(out.end(), b.begin(), b.end());
        return *this;
    }
    // Fields 7 to 11 of a document.
    PayloadBuilder& tail() { return bytes(Bytes{7}).str("f.txt").str("text/plain").varint(12).varint(34); }
};

// The order of the builder calls is the wire order: kind, size count, then type, reference, width,
// height and byte size per entry, the key, the count of reserved entries, those entries, and the
// tail.
TEST(MediaPayloadDecoder, BendsOutOfRangeFieldsAndSkipsReservedEntries) {
    const Bytes key = {1, 2, 3};
    {
        SCOPED_TRACE("widths cut to their low 32 bits");
        // Width 2^32 + 1 keeps only its low bits and becomes 1; height 2^31 has just the top bit
        // set and becomes INT32_MIN. The byte size is a 64-bit field, so 2^40 survives whole.
        const Bytes payload = PayloadBuilder{}
                                  .varint(2)
                                  .varint(1)
                                  .str("x")
                                  .str("r")
                                  .varint((std::int64_t{1} << 32) + 1)
                                  .varint(std::int64_t{1} << 31)
                                  .varint(std::int64_t{1} << 40)
                                  .bytes(key)
                                  .varint(0)
                                  .tail()
                                  .out;
        const auto d = MediaPayloadDecoder::decode(payload);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->sizes.size(), 1u);
        EXPECT_EQ(d->sizes[0].width, 1);
        EXPECT_EQ(d->sizes[0].height, INT32_MIN);
        EXPECT_EQ(d->sizes[0].byteSize, std::int64_t{1} << 40);
    }
    {
        SCOPED_TRACE("negative size count reads no entries");
        // With -3 taken as no entries, the next field read is the key. Its intact value and the
        // right attributes prove that the reader did not lose its place.
        const auto d = MediaPayloadDecoder::decode(PayloadBuilder{}.varint(9).varint(-3).bytes(key).varint(0).tail().out);
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->sizes.empty());
        EXPECT_EQ(d->wrappedKey, key);
        EXPECT_EQ(d->attributes, (Decoded::Attributes{"f.txt", "text/plain", 12, 34}));
    }
    {
        SCOPED_TRACE("size count 2^32 + 1 reads one entry");
        // The count is cut to 32 bits before it is used, so 2^32 + 1 means 1. Exactly one entry
        // follows ("a", "b", 1, 1, 1), and the key comes directly after it.
        const auto d = MediaPayloadDecoder::decode(
            PayloadBuilder{}.varint(2).varint((std::int64_t{1} << 32) + 1).str("a").str("b").varint(1).varint(1).varint(1).bytes(key).varint(0).tail().out);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->sizes.size(), 1u);
    }
    {
        SCOPED_TRACE("two reserved entries skipped");
        // One entry of five bytes and one of none, so a skip that assumed a fixed or non-zero
        // length would misplace the thumb {7} that follows.
        const auto d = MediaPayloadDecoder::decode(
            PayloadBuilder{}.varint(9).varint(0).bytes(key).varint(2).bytes(Bytes(5, 0xEE)).bytes(Bytes{}).tail().out);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->strippedThumb, Bytes{7});
        EXPECT_EQ(d->attributes.filename, "f.txt");
    }
    {
        SCOPED_TRACE("a failed reserved entry is dropped and reading goes on after its length prefix");
        // The reserved entry claims 100 bytes; the reader keeps going right after that prefix,
        // where the real fields 7 to 11 follow.
        const auto d = MediaPayloadDecoder::decode(PayloadBuilder{}.varint(9).varint(0).bytes(key).varint(1).raw(Bytes{100}).tail().out);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->attributes, (Decoded::Attributes{"f.txt", "text/plain", 12, 34}));
    }
    {
        SCOPED_TRACE("a huge reserved count at the end of the payload ends quickly with nothing");
        // Skipping goes on after a failed entry, so more than two billion rounds would be possible
        // if the end of the data did not stop it. Nothing is returned because fields 7 to 11 never
        // come.
        EXPECT_FALSE(MediaPayloadDecoder::decode(PayloadBuilder{}.varint(9).varint(0).bytes(key).varint(INT32_MAX).out));
    }
    {
        SCOPED_TRACE("malformed UTF-8 becomes the replacement character");
        // The file name is written with bytes(), so the stray 0xFF gets into a field that is read
        // as text. The "a" stays and 0xFF turns into U+FFFD, which is EF BF BD in UTF-8.
        const auto d = MediaPayloadDecoder::decode(
            PayloadBuilder{}.varint(9).varint(0).bytes(key).varint(0).bytes(Bytes{}).bytes(Bytes{'a', 0xFF}).str("").varint(0).varint(0).out);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->attributes.filename, "a\xEF\xBF\xBD");
    }
}

// The decoder needs the fields up to 11 in full and looks at nothing beyond them.
TEST(MediaPayloadDecoder, CutPayloadsYieldNothingAndTrailingBytesAreIgnored) {
    const Bytes key(32, 3);
    const Bytes full = api::encodeDocumentMediaPayload("ref", key, "a.bin", "application/octet-stream", 5000);
    // The writer adds one trailing varint 0 after field 11.
    const Bytes head(full.begin(), full.end() - 1);
    ASSERT_TRUE(MediaPayloadDecoder::decode(head));
    // Compares the optionals, so it holds only with equal contents; the assert above rules out two
    // empty ones.
    EXPECT_EQ(MediaPayloadDecoder::decode(head), MediaPayloadDecoder::decode(full));
    Bytes extra = full;
    extra.insert(extra.end(), {0xFF, 0xFF, 0x01, 0x02});
    EXPECT_EQ(MediaPayloadDecoder::decode(extra), MediaPayloadDecoder::decode(full));
    // Stops before head.size(), the shortest length that reads, so the last cut tried misses only
    // the final byte of field 11.
    for (std::size_t n = 0; n < head.size(); ++n) {
        EXPECT_FALSE(MediaPayloadDecoder::decode(ByteView(head).first(n))) << "cut at " << n;
    }
}

// A message with an unreadable photo list still shows its head, and photos that did read are
// dropped along with the rest, so there is never a partial album.
TEST(MediaPayloadDecoder, AnAlbumWhosePhotosCannotAllBeReadKeepsItsHeadAndListsNone) {
    const Bytes key(32, 7);
    MediaPipelineResult item;
    item.pairedSizes = {tier("m", 10, 320, 240, "p-1")};
    const Bytes full = api::encodeAlbumMediaPayload({item, item}, key);
    const auto whole = MediaPayloadDecoder::decode(full);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->albumItems.size(), 2u);

    // The head ends where the first photo payload begins, after the item count.
    const Bytes head = api::encodeAlbumMediaPayload({}, key);
    // Starts with the item count itself cut off. Later cuts leave a count of 2 with no photo, part
    // of one, or one whole and part of the next; the list must be empty even when the first photo
    // is complete.
    for (std::size_t n = head.size() - 1; n < full.size(); ++n) {
        const auto cut = MediaPayloadDecoder::decode(ByteView(full).first(n));
        ASSERT_TRUE(cut) << "the head alone still reads, cut at " << n;
        EXPECT_EQ(cut->kind, 3);
        EXPECT_EQ(cut->wrappedKey, key);
        EXPECT_TRUE(cut->albumItems.empty()) << "cut at " << n;
    }

    struct Case {
        const char* what;
        Bytes payload;
    };
    Bytes foreign = head;
    // In a head without items the last byte is the count, 0, so overwriting that byte is enough to
    // announce one item.
    foreign.back() = 1; // one item follows: a voice clip instead of a photo
    const Bytes voice = api::encodeVoiceMediaPayload("v", key, 1000, 10);
    foreign.insert(foreign.end(), voice.begin(), voice.end());
    Bytes hugeCount = head;
    // Removes the one-byte count so that the larger varint can take its place.
    hugeCount.pop_back();
    BinlogCodec::appendVarint(hugeCount, INT32_MAX);
    // The voice item is itself a valid payload but of kind 4, so it is the kind that rules it out.
    // The huge count must end in an empty list as well, not in an attempt to hold that many items.
    for (const auto& c : std::vector<Case>{{"an item that is no photo", foreign}, {"a count no bytes back", hugeCount}}) {
        const auto d = MediaPayloadDecoder::decode(c.payload);
        ASSERT_TRUE(d) << c.what;
        EXPECT_TRUE(d->albumItems.empty()) << c.what;
    }
}

} // namespace
} // namespace zuno
