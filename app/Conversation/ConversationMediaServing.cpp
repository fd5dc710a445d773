/*
 * Gives a conversation client its media sending side. The factory at the end picks the
 * implementation by runtime type, and the adapter passes albums, voice clips and videos straight
 * to ZunoClient while it runs document uploads through a ChunkedUploader. Failures in any of these
 * calls reach the awaiting caller, as nothing here catches them.
 */
#include "app/Conversation/ConversationMediaServing.hpp"

#include "core/Messaging/ChunkedUploader.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/ZunoClient.hpp"

namespace zuno {

namespace {

class ZunoClientMediaServing final : public ConversationMediaServing {
public:
    explicit ZunoClientMediaServing(std::shared_ptr<ZunoClient> client) : client_(std::move(client)) {}

    Task<SendResult> sendPhotoAlbum(PhotoAlbumUploadRequest request, std::function<void(double)> progress) override {
        co_return co_await client_->sendPhotoAlbum(std::move(request), std::move(progress));
    }
    Task<SendResult> sendVoice(std::filesystem::path file, std::int32_t durationMs, std::int64_t conversationID,
                               std::string clientMsgID) override {
        co_return co_await client_->sendVoice(std::move(file), durationMs, conversationID, std::move(clientMsgID));
    }
    Task<SendResult> sendVideo(VideoUploadRequest request, std::function<void(double)> progress) override {
        co_return co_await client_->sendVideo(std::move(request), std::move(progress));
    }
    Task<std::string> uploadDocumentBody(Bytes plaintext, std::int64_t conversationID, std::string mime, Bytes contentKey,
                                         std::function<void(double)> progress) override {
        // The uploader lives in this coroutine's frame, so it stays valid until the awaited upload
        // ends. The caller's key is passed on, and only the object reference is kept from the
        // outcome.
        ChunkedUploader uploader(client_);
        Bytes noThumbnail;
        auto outcome = co_await uploader.upload(std::move(plaintext), conversationID, 9, std::move(mime),
                                                std::move(noThumbnail), std::move(progress),
                                                std::optional<Bytes>(std::move(contentKey)));
        co_return outcome.result.objectRef;
    }

private:
    std::shared_ptr<ZunoClient> client_;
};

} // namespace

std::shared_ptr<ConversationMediaServing> mediaServing(const std::shared_ptr<ConversationServing>& client) {
    if (!client) return nullptr;
    // Asked first, so a client that implements the interface itself is used as it is, never
    // wrapped. Both results share ownership of the client.
    if (auto own = std::dynamic_pointer_cast<ConversationMediaServing>(client)) return own;
    if (auto zuno = std::dynamic_pointer_cast<ZunoClient>(client)) return std::make_shared<ZunoClientMediaServing>(std::move(zuno));
    return nullptr;
}

} // namespace zuno
