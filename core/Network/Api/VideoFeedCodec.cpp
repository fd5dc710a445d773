#include "core/Network/Api/VideoFeedCodec.hpp"

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Network/Api/ApiDecoding.hpp"
#include "platform/foundation/Utf8.hpp"

namespace zuno::api {

Bytes encodeVideoFeedReq(std::int64_t cursor, std::int32_t limit) {
    Bytes out;
    BinlogCodec::appendInt64(out, cursor);
    BinlogCodec::appendInt32(out, limit);
    return out;
}

std::int64_t stableVideoID(std::string_view text, std::int64_t index) {
    std::uint64_t h = 14695981039346656037ULL;
    for (unsigned char b : text) {
        h ^= b;
        h *= 1099511628211ULL;
    }
    h &= 0x7FFFFFFFFFFFFFFFULL;
    // Wraps rather than overflowing when the hash lies within `index` of the top.
    return static_cast<std::int64_t>(h + static_cast<std::uint64_t>(index));
}

namespace {

// Skips a list whose every read may fail: a failure only ends the skipping.
void skipOptionalList(BinlogReader& reader) {
    std::int64_t count = 0;
    try {
        count = reader.readVarint();
    } catch (const BinlogError&) {
        return;
    }
    for (std::int64_t i = 0; i < count && !reader.isAtEnd(); ++i) {
        try {
            (void)reader.readBytesView();
        } catch (const BinlogError&) {
            return;
        }
    }
}

} // namespace

VideoFeedPage decodeVideoFeedResp(ByteView data) {
    BinlogReader reader(data);
    VideoFeedPage page;
    // A negative count is malformed; it reads as an empty list.
    const std::uint64_t count = readCount(reader);
    for (std::uint64_t i = 0; i < count; ++i) {
        const ByteView entry = reader.readBytesView();
        if (entry.empty() || !isValidUtf8(entry)) continue;
        std::string text(entry.begin(), entry.end());
        const std::int64_t id = stableVideoID(text, static_cast<std::int64_t>(i));
        page.first.push_back({id, std::move(text)});
    }
    skipOptionalList(reader);
    skipOptionalList(reader);
    try {
        page.second = reader.readVarint();
    } catch (const BinlogError&) {
        page.second = 0;
    }
    return page;
}

} // namespace zuno::api
