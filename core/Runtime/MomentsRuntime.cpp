#include "core/Runtime/MomentsRuntime.hpp"

#include "core/Messaging/ZunoError.hpp"
#include "core/Runtime/RuntimeClient.hpp"

namespace zuno {

namespace {

bool isWhitespaceOrNewline(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Trimmed of ASCII and Unicode white space and line breaks at both ends: empty?
bool isBlank(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isWhitespaceOrNewline(c)) {
            ++i;
        } else if (text.compare(i, 2, "\xC2\x85") == 0 || text.compare(i, 2, "\xC2\xA0") == 0) {
            i += 2;
        } else if (text.compare(i, 3, "\xE3\x80\x80") == 0 || text.compare(i, 3, "\xE2\x80\xA8") == 0 ||
                   text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

Task<PostMomentResult> MomentsRuntime::publish(std::string text, std::vector<MomentMediaItem> media,
                                               MomentVisibility visibility, std::vector<std::int64_t> includeUserIDs,
                                               std::vector<std::int64_t> excludeUserIDs,
                                               std::vector<std::int64_t> includeTagIDs,
                                               std::vector<std::int64_t> excludeTagIDs) {
    if (isBlank(text) && media.empty()) throw ZunoError::payload("moment.emptyContent");
    for (const auto& item : media)
        if (item.mediaFileID < 1 || item.momentEnvelope.empty() || item.headerVersion < 1)
            throw ZunoError::payload("moment.mediaNotReady");
    PostMomentRequest request{std::move(text),           std::move(media),         visibility,
                              std::move(includeUserIDs), std::move(excludeUserIDs), std::move(includeTagIDs),
                              std::move(excludeTagIDs)};
    co_return co_await client_->postMoment(std::move(request));
}

} // namespace zuno
