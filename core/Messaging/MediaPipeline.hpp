#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/Messaging/ChunkedUploader.hpp"
#include "core/Network/Api/MediaPipelineRecords.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

class ZunoClient;

// Prepares a picked photo or video for a chat message: makes the renditions the message refers
// to, uploads them under one content key and returns what the message payload needs. Holds the
// client weakly; create one per send. Runs on the caller's executor (the client's); decoding and
// encoding go to the background pool.
class MediaPipeline {
public:
    // Whether the chat's messages leave sealed. In a sealed chat an upload's finalize call carries
    // no thumbnail: the picture travels only inside the sealed message.
    enum class ChatSealing { unsealed, sealed };

    MediaPipeline(std::weak_ptr<ZunoClient> client, ChatSealing sealing) : client_(std::move(client)), sealing_(sealing) {}

    // Every size tier of the photo, uploaded as kind 2 "image/jpeg" under `contentKey` (a new key
    // when absent). Progress covers all tiers, an equal share each.
    Task<MediaPipelineResult> processPhoto(Bytes imageData, std::int64_t conversationID,
                                           std::optional<Bytes> contentKey = std::nullopt, MediaProgress progress = {});

    // The video exported to MP4, uploaded as kind 5 "video/mp4" under a new content key.
    Task<MediaPipelineResult> processVideo(std::filesystem::path videoURL, std::int64_t conversationID,
                                           MediaProgress progress = {});

private:
    // The client for one call; throws network "client deallocated" when it is gone.
    std::shared_ptr<ZunoClient> strongClient() const;
    // What the finalize calls carry for a thumbnail.
    Bytes serverThumbnail(const Bytes& thumbnail) const;

    std::weak_ptr<ZunoClient> client_;
    ChatSealing sealing_;
};

} // namespace zuno
