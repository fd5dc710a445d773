#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Network/Api/MediaPipelineRecords.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

class ZunoClient;

// A fraction of the work done, 0 to 1.
using MediaProgress = std::function<void(double)>;

// Seals one media body under a content key (ChaCha20-Poly1305, combined form) and uploads the
// sealed bytes over the client's media calls, one part after another. Holds the client weakly;
// create one per send. It keeps no state between calls, so its operations run on the caller's
// executor, which must be the client's; the progress callback is called there too.
class ChunkedUploader {
public:
    // The part size the expected part count assumes (the server's own size is known only later).
    static constexpr std::int64_t estimatePartSize = 524288;

    struct Outcome {
        ChunkedUploadResult result;
        // The key actually used: the given one or a new random 256-bit key.
        Bytes contentKey;
    };

    // The most parts one upload sends. A server part size of 0 or less counts as 1 byte, and a
    // body needing more parts than this fails before its first part instead of trickling out.
    static constexpr std::int64_t defaultMaxParts = 10000;

    explicit ChunkedUploader(std::weak_ptr<ZunoClient> client, std::int64_t maxParts = defaultMaxParts)
        : client_(std::move(client)), maxParts_(maxParts) {}

    Task<Outcome> upload(Bytes plaintext, std::int64_t conversationID, std::int32_t kind, std::string mimeHint,
                         Bytes strippedThumb, MediaProgress progress = {}, std::optional<Bytes> contentKey = std::nullopt);

private:
    std::weak_ptr<ZunoClient> client_;
    std::int64_t maxParts_;
};

} // namespace zuno
