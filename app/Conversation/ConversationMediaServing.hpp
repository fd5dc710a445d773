#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/Network/Api/MediaSendRecords.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

class ConversationServing;
struct SendResult;

// The media sends the conversation store makes besides its photo send: albums, voice clips,
// videos and the document body upload. ZunoClient serves them; tests may script them.
class ConversationMediaServing {
public:
    virtual ~ConversationMediaServing() = default;
    virtual Task<SendResult> sendPhotoAlbum(PhotoAlbumUploadRequest request, std::function<void(double)> progress) = 0;
    // Every send carries the row's client id, so a repeated send is answered with the first one.
    virtual Task<SendResult> sendVoice(std::filesystem::path file, std::int32_t durationMs, std::int64_t conversationID,
                                       std::string clientMsgID) = 0;
    virtual Task<SendResult> sendVideo(VideoUploadRequest request, std::function<void(double)> progress) = 0;
    // Seals the body under the key, uploads it in parts and returns the stored object's reference.
    virtual Task<std::string> uploadDocumentBody(Bytes plaintext, std::int64_t conversationID, std::string mime, Bytes contentKey,
                                                 std::function<void(double)> progress) = 0;
};

// The media sends of a store's client: the client itself when it serves them, an adapter over a
// ZunoClient, else none.
std::shared_ptr<ConversationMediaServing> mediaServing(const std::shared_ptr<ConversationServing>& client);

} // namespace zuno
