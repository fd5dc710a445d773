/*
 * Encrypts and hashes a body on a background task, announces it to the server, sends it in
 * consecutive slices and finalizes the upload. The announcement's reply supplies both the upload
 * ID that later calls carry and the slice size, so the order is fixed. An error at any step leaves
 * the coroutine as an exception, and finalizing is then never reached.
 */
#include "core/Messaging/ChunkedUploader.hpp"

#include <algorithm>

#include "core/Crypto/ChaChaBlobCrypto.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/Api/MediaRecords.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/Background.hpp"
#include "platform/crypto/Sha256.hpp"

namespace zuno {

namespace {

struct SealedBody {
    Bytes bytes;
    Bytes hash;
};

} // namespace

Task<ChunkedUploader::Outcome> ChunkedUploader::upload(Bytes plaintext, std::int64_t conversationID, std::int32_t kind,
                                                       std::string mimeHint, Bytes strippedThumb, MediaProgress progress,
                                                       std::optional<Bytes> contentKey) {
    // This strong reference lives in the coroutine frame, keeping the client alive across every
    // suspension below.
    const std::shared_ptr<ZunoClient> client = client_.lock();
    if (!client) throw ZunoError::network("client deallocated");

    Bytes key = contentKey ? std::move(*contentKey) : ChaChaBlobCrypto::generateContentKey();

    // Sealing and hashing a whole body is blocking work; the pool task owns its inputs.
    auto input = std::make_shared<const Bytes>(std::move(plaintext));
    // The key is copied, not moved, because the original is returned to the caller at the end.
    auto sealKey = std::make_shared<const Bytes>(key);
    auto pending = runInBackground([input, sealKey] {
        SealedBody body;
        body.bytes = ChaChaBlobCrypto::encrypt(*input, *sealKey);
        // The digest covers the sealed bytes, the same ones that are sent, not the plaintext.
        const auto digest = crypto::sha256(body.bytes);
        body.hash.assign(digest.begin(), digest.end());
        return body;
    });
    SealedBody sealed = co_await std::move(pending);
    // Drops this frame's hold on the plaintext so it need not occupy memory during the network
    // calls.
    input.reset();

    const auto total = static_cast<std::int64_t>(sealed.bytes.size());
    // Rounds up: 524289 sealed bytes give 1048576 / 524288 = 2 parts.
    const auto partsExpected =
        static_cast<std::int32_t>(std::max<std::int64_t>(1, (total + estimatePartSize - 1) / estimatePartSize));

    const MediaUploadInitResult init =
        co_await client->mediaInit(conversationID, kind, total, mimeHint, std::move(sealed.hash), partsExpected);
    const std::int64_t step = std::max<std::int64_t>(1, init.partSize);
    const std::int64_t partsNeeded = std::max<std::int64_t>(1, (total + step - 1) / step);
    if (partsNeeded > maxParts_)
        throw ZunoError::payload("ChunkedUploader: server part size " + std::to_string(init.partSize) + " needs " +
                                 std::to_string(partsNeeded) + " parts, more than " + std::to_string(maxParts_));

    // Parts go one at a time, numbered here; the server's next index is not used. An empty body
    // (sealing never gives one) would still go out as one empty final part.
    std::int64_t offset = 0;
    std::int32_t partIndex = 0;
    do {
        // With total 1000000 and step 300000, the ends are 300000, 600000, 900000 and 1000000;
        // only the fourth part has eof set.
        const std::int64_t end = std::min(offset + step, total);
        Bytes part(sealed.bytes.begin() + offset, sealed.bytes.begin() + end);
        const bool eof = end == total;
        (void)co_await client->mediaChunk(init.uploadID, partIndex, std::move(part), eof);
        ++partIndex;
        if (progress) progress(total == 0 ? 1.0 : static_cast<double>(end) / static_cast<double>(total));
        offset = end;
    } while (offset < total);

    // The thumbnail is passed without a move here because the result below still needs it.
    const MediaUploadFinalizeResult finalized = co_await client->mediaFinalize(init.uploadID, strippedThumb);
    co_return Outcome{ChunkedUploadResult{finalized.objectRef, finalized.contentKeyHandle, std::move(strippedThumb)},
                      std::move(key)};
}

} // namespace zuno
