#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Network/Api/MomentRecords.hpp"
#include "platform/async/Asio.hpp"

namespace zuno {

class LocalDatabase;
class MediaRuntime;
class RuntimeClient;

// What the moments store publishes through.
class MomentsRuntimePublishing {
public:
    virtual ~MomentsRuntimePublishing() = default;
    virtual Task<PostMomentResult> publish(std::string text, std::vector<MomentMediaItem> media,
                                           MomentVisibility visibility, std::vector<std::int64_t> includeUserIDs,
                                           std::vector<std::int64_t> excludeUserIDs,
                                           std::vector<std::int64_t> includeTagIDs,
                                           std::vector<std::int64_t> excludeTagIDs) = 0;
};

// The last gate before a moment goes out: refuses a post without content and one whose media
// are not uploaded and sealed yet, then sends it through the client.
class MomentsRuntime : public MomentsRuntimePublishing {
public:
    MomentsRuntime(std::shared_ptr<RuntimeClient> client, std::shared_ptr<LocalDatabase> database,
                   std::shared_ptr<MediaRuntime> media)
        : client_(std::move(client)), database_(std::move(database)), media_(std::move(media)) {}

    // Fails with payload("moment.emptyContent") or payload("moment.mediaNotReady") before
    // sending; the client's errors pass through unchanged.
    Task<PostMomentResult> publish(std::string text, std::vector<MomentMediaItem> media, MomentVisibility visibility,
                                   std::vector<std::int64_t> includeUserIDs, std::vector<std::int64_t> excludeUserIDs,
                                   std::vector<std::int64_t> includeTagIDs,
                                   std::vector<std::int64_t> excludeTagIDs) override;

    const std::shared_ptr<MediaRuntime>& media() const { return media_; }

private:
    std::shared_ptr<RuntimeClient> client_;
    std::shared_ptr<LocalDatabase> database_;
    std::shared_ptr<MediaRuntime> media_;
};

} // namespace zuno
