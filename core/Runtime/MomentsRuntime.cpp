/*
 * Checks a moment's content and media, then hands it to the client as one request.
 */
#include "core/Runtime/MomentsRuntime.hpp"

#include "core/Messaging/ZunoError.hpp"
#include "core/Runtime/RuntimeClient.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

Task<PostMomentResult> MomentsRuntime::publish(std::string text, std::vector<MomentMediaItem> media,
                                               MomentVisibility visibility, std::vector<std::int64_t> includeUserIDs,
                                               std::vector<std::int64_t> excludeUserIDs,
                                               std::vector<std::int64_t> includeTagIDs,
                                               std::vector<std::int64_t> excludeTagIDs) {
    // Blank text is accepted when there is media. Both checks must run before the moves below
    // empty the arguments.
    if (unicode::isBlank(text) && media.empty()) throw ZunoError::payload("moment.emptyContent");
    // One unready item refuses the whole post: file id 7 with header version 1 still fails while
    // its envelope is empty.
    for (const auto& item : media)
        if (item.mediaFileID < 1 || item.momentEnvelope.empty() || item.headerVersion < 1)
            throw ZunoError::payload("moment.mediaNotReady");
    // Filled by position: the four id lists share one type, so a swap would compile unnoticed.
    PostMomentRequest request{std::move(text),           std::move(media),         visibility,
                              std::move(includeUserIDs), std::move(excludeUserIDs), std::move(includeTagIDs),
                              std::move(excludeTagIDs)};
    co_return co_await client_->postMoment(std::move(request));
}

} // namespace zuno
