/*
 * Turns a camera capture into a media item with a fresh id: a video keeps its file path, a photo
 * carries its bytes.
 */
#include "app/Conversation/LocalFlows/SystemCameraPicker.hpp"

#include <fstream>
#include <iterator>

#include "app/Conversation/ChatMessage.hpp"
#include "platform/media/Image.hpp"

namespace zuno {

PickedChatMedia SystemCameraPicker::pickedMedia(const std::string& mediaType, const std::filesystem::path& file) {
    const bool video = mediaType == "public.movie";
    PickedChatMedia item{.id = "camera-" + newClientRequestID(),
                         .title = video ? "刚拍摄的视频" : "刚拍摄的照片",
                         .subtitle = video ? "系统相机 \u00B7 视频" : "系统相机 \u00B7 照片",
                         .kind = video ? PickedChatMediaKind::video : PickedChatMediaKind::photo,
                         .mimeHint = "image/jpeg"};
    // The movie is not read or copied, so the item depends on that file staying in place.
    if (video) {
        if (!file.empty()) item.videoLocalURL = file;
        return item;
    }
    std::ifstream in(file, std::ios::binary);
    const Bytes raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Encoding again as JPEG makes the bytes match mimeHint. If decoding fails, data stays empty.
    if (auto image = media::decodeImage(raw)) item.data = media::encodeJpeg(*image, 0.9);
    return item;
}

} // namespace zuno
