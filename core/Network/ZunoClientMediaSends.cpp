// Photo, album, voice and video sends: the media goes up through the chunked uploader or the
// media pipeline, and the message that refers to it leaves through sendText.
#include <algorithm>
#include <array>

#include "core/Crypto/ChaChaBlobCrypto.hpp"
#include "core/Media/MediaFileHandle.hpp"
#include "core/Messaging/ChunkedUploader.hpp"
#include "core/Messaging/MediaPipeline.hpp"
#include "core/Messaging/PhotoTiers.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Network/Api/MediaPayloadCodec.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/Background.hpp"

namespace zuno {

namespace {

// Gathers the file in pieces of at most 64 KiB: 150,000 bytes arrive as 65,536, 65,536 and 18,928
// when each read fills the buffer. An empty file gives empty bytes. The reading blocks, so
// sendVoice runs it in the background.
Bytes readWholeFile(const std::filesystem::path& path) {
    MediaFileReader reader(path);
    Bytes out;
    std::array<std::uint8_t, 64 * 1024> buffer{};
    for (;;) {
        const std::size_t n = reader.read(buffer);
        // Only a read of zero bytes ends the loop; a short read is appended and reading goes on.
        if (n == 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

// The message that refers to uploaded media, under the row's client id when it has one, so a
// send repeated after a restart is answered with the stored message.
SendDraft mediaDraft(const std::string& clientMsgID, std::int64_t conversationID, Bytes payload, std::int32_t type) {
    // The text is empty on both paths, since the content is in the payload.
    if (clientMsgID.empty()) return SendDraft::make(conversationID, "", std::nullopt, std::nullopt, std::move(payload), type);
    return SendDraft(clientMsgID, conversationID, "", std::nullopt, std::nullopt, std::move(payload), type);
}

} // namespace

// Tells the senders whether a picture may be shown to the server beside its upload. The local
// marks are asked first, so a chat known to be sealed needs no key lookup. False comes only from a
// lookup that finished and found no key.
Task<bool> ZunoClient::sendsMediaSealed(std::int64_t conversationID) {
    // A chat whose sends go sealed or not at all.
    if ((ledger_ && ledger_->sealedConversation(conversationID)) || peerlessDirect_.contains(conversationID)) co_return true;
    try {
        co_return (co_await sessionKeyOf(conversationID)).has_value();
    } catch (const std::exception&) {
        // A withheld key, or one that could not be looked up: the picture stays off the server.
        co_return true;
    }
}

// Builds the size tiers in the background, uploads them one after another, then sends one message
// that names them all. A failed upload leaves by exception before sendText, so no message refers
// to a photo that is only partly uploaded.
Task<SendResult> ZunoClient::sendPhoto(PhotoUploadRequest request, std::function<void(double)> progress) {
    // Shared ownership lets the background job hold the picked bytes itself, without a second copy
    // and without reaching into this coroutine's frame.
    auto source = std::make_shared<const Bytes>(std::move(request.pickerSourceData));
    auto pending = runInBackground([source] { return buildPhotoTiers(*source); });
    PhotoTiers photo = co_await std::move(pending);
    if (!photo.decoded) throw ZunoError::payload("decode source image");
    // Also keeps the tier count, the divisor in the progress below, from being zero.
    if (photo.tiers.empty()) throw ZunoError::payload("PhotoSizeBuilder produced no tiers");

    // In a sealed chat the thumbnail travels only inside the sealed message.
    const bool sealed = co_await sendsMediaSealed(request.conversationID);
    ChunkedUploader uploader(weak_from_this());
    // One key serves every tier, because the payload carries just this one; a tier uploaded under
    // another key could not be opened from the message.
    const Bytes key = ChaChaBlobCrypto::generateContentKey();

    const std::size_t n = photo.tiers.size();
    std::vector<std::pair<PhotoSizeOutput, ChunkedUploadResult>> uploaded;
    uploaded.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        MediaProgress tierProgress;
        if (progress) {
            // Maps a tier's own fraction onto the whole photo: with 4 tiers, the third (i = 2) at
            // 0.5 reports 2.5 / 4 = 0.625. The reference to progress holds because this frame
            // stays alive while it awaits the upload.
            tierProgress = [&progress, i, n](double f) {
                progress(std::min(1.0, std::max(0.0, (static_cast<double>(i) + f) / static_cast<double>(n))));
            };
        }
        // A copy, because the tier itself is moved into uploaded afterwards and still has to hold
        // its data for the payload encoder.
        Bytes jpeg = photo.tiers[i].data;
        std::string mime = "image/jpeg";
        Bytes thumb = sealed ? Bytes{} : photo.strippedThumb;
        std::optional<Bytes> tierKey = key;
        auto outcome = co_await uploader.upload(std::move(jpeg), request.conversationID, 2, std::move(mime),
                                                std::move(thumb), std::move(tierProgress), std::move(tierKey));
        uploaded.emplace_back(std::move(photo.tiers[i]), std::move(outcome.result));
    }

    // The payload gets the thumbnail whether the chat is sealed or not; only the upload above
    // leaves it out.
    Bytes payload = api::encodePhotoMediaPayload(2, uploaded, key, photo.strippedThumb);
    SendDraft draft = mediaDraft(request.clientMsgID, request.conversationID, std::move(payload), 2);
    co_return co_await sendText(std::move(draft));
}

// Here the pipeline is told once whether the chat is sealed, where sendPhoto decides on the
// thumbnail for each upload. The photos go up in list order, and that order is kept in the
// payload.
Task<SendResult> ZunoClient::sendPhotoAlbum(PhotoAlbumUploadRequest request, std::function<void(double)> progress) {
    const bool sealed = co_await sendsMediaSealed(request.conversationID);
    MediaPipeline pipeline(weak_from_this(), sealed ? MediaPipeline::ChatSealing::sealed : MediaPipeline::ChatSealing::unsealed);
    const Bytes sharedKey = ChaChaBlobCrypto::generateContentKey();

    const std::size_t n = request.imageDataList.size();
    std::vector<MediaPipelineResult> items;
    items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        MediaProgress photoProgress;
        if (progress) {
            // The second of 4 photos at half way reports 1.5 / 4 = 0.375. There is no clamp as in
            // sendPhoto, so the result stays within 0 and 1 only while f does.
            photoProgress = [&progress, i, n](double f) {
                progress((static_cast<double>(i) + f) / static_cast<double>(n));
            };
        }
        // A fresh copy for each photo, since the call takes it by move and sharedKey is needed
        // again for the payload.
        std::optional<Bytes> key = sharedKey;
        auto result = co_await pipeline.processPhoto(std::move(request.imageDataList[i]), request.conversationID,
                                                     std::move(key), std::move(photoProgress));
        items.push_back(std::move(result));
    }

    Bytes payload = api::encodeAlbumMediaPayload(items, sharedKey);
    SendDraft draft = mediaDraft(request.clientMsgID, request.conversationID, std::move(payload), 3);
    co_return co_await sendText(std::move(draft));
}

// Does not ask sendsMediaSealed: a clip has no thumbnail to hold back, and it is uploaded with a
// content key in either case.
Task<SendResult> ZunoClient::sendVoice(std::filesystem::path fileURL, std::int32_t durationMs, std::int64_t conversationID,
                                      std::string clientMsgID) {
    auto pending = runInBackground([fileURL] { return readWholeFile(fileURL); });
    Bytes clip = co_await std::move(pending);
    // Has to be taken before the clip is moved into the upload; the payload states this length.
    const auto fileSize = static_cast<std::int64_t>(clip.size());

    Bytes key = ChaChaBlobCrypto::generateContentKey();
    ChunkedUploader uploader(weak_from_this());
    std::string mime = "audio/m4a";
    std::optional<Bytes> uploadKey = key;
    Bytes noThumbnail;
    MediaProgress noProgress;
    auto outcome = co_await uploader.upload(std::move(clip), conversationID, 4, std::move(mime), std::move(noThumbnail),
                                            std::move(noProgress), std::move(uploadKey));

    Bytes payload = api::encodeVoiceMediaPayload(outcome.result.objectRef, key, durationMs, fileSize);
    SendDraft draft = mediaDraft(clientMsgID, conversationID, std::move(payload), 4);
    co_return co_await sendText(std::move(draft));
}

// No key is made here: the payload is encoded from the pipeline's result alone. With a single item
// there is nothing to scale, so the progress callback is handed on as it is.
Task<SendResult> ZunoClient::sendVideo(VideoUploadRequest request, std::function<void(double)> progress) {
    const bool sealed = co_await sendsMediaSealed(request.conversationID);
    MediaPipeline pipeline(weak_from_this(), sealed ? MediaPipeline::ChatSealing::sealed : MediaPipeline::ChatSealing::unsealed);
    MediaPipelineResult result =
        co_await pipeline.processVideo(std::move(request.videoURL), request.conversationID, std::move(progress));

    Bytes payload = api::encodeVideoMediaPayload(result);
    SendDraft draft = mediaDraft(request.clientMsgID, request.conversationID, std::move(payload), 5);
    co_return co_await sendText(std::move(draft));
}

} // namespace zuno
