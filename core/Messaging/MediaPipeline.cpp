/*
 * Turns one picked photo into uploaded JPEG renditions: the tiers are built on the background
 * pool, then sent one after another through a single uploader, and each is paired with its
 * upload's result in tier order. A failure leaves as an exception, so the caller gets the whole
 * set or no result, even when some tiers are already uploaded.
 */
#include "core/Messaging/MediaPipeline.hpp"

#include "core/Crypto/ChaChaBlobCrypto.hpp"
#include "core/Messaging/PhotoTiers.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/Background.hpp"

namespace zuno {

std::shared_ptr<ZunoClient> MediaPipeline::strongClient() const {
    std::shared_ptr<ZunoClient> client = client_.lock();
    if (!client) throw ZunoError::network("client deallocated");
    return client;
}

Bytes MediaPipeline::serverThumbnail(const Bytes& thumbnail) const {
    return sealing_ == ChatSealing::sealed ? Bytes{} : thumbnail;
}

Task<MediaPipelineResult> MediaPipeline::processPhoto(Bytes imageData, std::int64_t conversationID,
                                                      std::optional<Bytes> contentKey, MediaProgress progress) {
    const std::shared_ptr<ZunoClient> client = strongClient();

    auto input = std::make_shared<const Bytes>(std::move(imageData));
    auto pending = runInBackground([input] { return buildPhotoTiers(*input); });
    PhotoTiers photo = co_await std::move(pending);
    if (!photo.decoded) throw ZunoError::payload("MediaPipeline: cannot decode image data");
    if (photo.tiers.empty()) throw ZunoError::payload("MediaPipeline: PhotoSizeBuilder produced no tiers");

    Bytes key = contentKey ? std::move(*contentKey) : ChaChaBlobCrypto::generateContentKey();
    ChunkedUploader uploader(client);

    const std::size_t n = photo.tiers.size();
    MediaPipelineResult result;
    result.pairedSizes.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        MediaProgress tierProgress;
        if (progress) {
            // With three tiers, the second one half sent reports (1 + 0.5) / 3 = 0.5. The callback
            // is captured by reference, which holds because it lives in this coroutine's frame
            // across the uploads.
            tierProgress = [&progress, i, n](double f) {
                progress((static_cast<double>(i) + f) / static_cast<double>(n));
            };
        }
        // Copied, because the upload consumes its argument while the result keeps the tier
        // together with its bytes.
        Bytes jpeg = photo.tiers[i].data;
        std::string mime = "image/jpeg";
        Bytes thumb = serverThumbnail(photo.strippedThumb);
        std::optional<Bytes> tierKey = key;
        auto uploaded = co_await uploader.upload(std::move(jpeg), conversationID, 2, std::move(mime), std::move(thumb),
                                                 std::move(tierProgress), std::move(tierKey));
        result.pairedSizes.emplace_back(std::move(photo.tiers[i]), std::move(uploaded.result));
    }

    // The first tier's size stands for the whole photo; the check for empty tiers above makes
    // front() valid here.
    result.width = result.pairedSizes.front().first.width;
    result.height = result.pairedSizes.front().first.height;
    result.contentKey = std::move(key);
    result.strippedThumb = std::move(photo.strippedThumb);
    result.byteSize = static_cast<std::int64_t>(input->size());
    result.durationMs = 0;
    co_return result;
}

} // namespace zuno
