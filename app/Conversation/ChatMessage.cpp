/*
 * Turns one message's fields into the strings that stand for it: a preview by kind, a status
 * title, doubt labels and a one-line signature. The functions only read the message and keep no
 * state of their own. The signature embeds the preview, so a change to a preview text also changes
 * signatures. A hash for photo renditions, for use as a key in hashed containers, closes the code.
 */
#include "app/Conversation/ChatMessage.hpp"

#include <string_view>

#include "core/Messaging/SendDraft.hpp"

namespace zuno {

std::string newClientRequestID() { return SendDraft::newClientMsgID(); }

std::string ChatMessage::previewText() const {
    switch (kind) {
    case MessageKind::text: return text;
    case MessageKind::photo: return "[图片]";
    // Two or more local images add a count, so three give "[图片] 3 张". With no list, an empty one
    // or a single image, the result is the plain photo tag.
    case MessageKind::photoAlbum:
        // Only the images kept on this device are counted.
        if (localAlbumPhotoData && localAlbumPhotoData->size() >= 2)
            return "[图片] " + std::to_string(localAlbumPhotoData->size()) + " 张";
        return "[图片]";
    case MessageKind::voice: return "[语音] " + text;
    case MessageKind::video: return "[视频]";
    case MessageKind::videoNote: return "[视频]";
    case MessageKind::animation: return "[动画]";
    case MessageKind::sticker: return "[贴纸]";
    case MessageKind::document: return "[文件] " + text;
    case MessageKind::contact: return "[名片] " + text;
    case MessageKind::location: return "[位置]";
    case MessageKind::venue: return "[地点] " + text;
    case MessageKind::linkPreview: return "[链接] " + text;
    case MessageKind::system: return text;
    case MessageKind::screenCaptureNotice: return "screenshot_notice:" + text;
    case MessageKind::card: return "[卡片] " + text;
    case MessageKind::burnAfterRead: return "[阅后即焚消息]";
    }
    return text;
}

std::string ChatMessage::ownPreview(std::string_view body) const {
    return (deviceLocal ? "仅本机: " : "你: ") + std::string(body);
}

// Only the three statuses tested here give way to the device-only title; any other status keeps
// its own title, even on a row of this device only.
std::string_view ChatMessage::statusTitle() const {
    const bool readsAsSent = status == MessageStatus::sent || status == MessageStatus::delivered || status == MessageStatus::read;
    return deviceLocal && readsAsSent ? "仅本机" : messageStatusDisplayTitle(status);
}

// The two checks are independent, so one message can carry both labels, in this order. The views
// point at string literals and stay valid after the message is gone.
std::vector<std::string_view> ChatMessage::doubts() const {
    std::vector<std::string_view> out;
    if (unsealed && !unreadable && kind != MessageKind::system) out.emplace_back("未加密");
    if (notFromThisDevice && owner == MessageOwner::mine) out.emplace_back("非本设备发送");
    return out;
}

// An absent burn time and one of 0 both write 0. A row with 30 seconds that is not deleted ends in
// "|burn:30|deleted:false".
std::string ChatMessage::snapshotSignature() const {
    std::string out;
    out += messageOwnerRawValue(owner);
    out += '|';
    out += messageKindRawValue(kind);
    out += '|';
    out += messageStatusRawValue(status);
    out += '|';
    out += previewText();
    out += "|burn:";
    out += std::to_string(burnAfterReadSeconds.value_or(0));
    out += "|deleted:";
    out += locallyDeleted ? "true" : "false";
    return out;
}

} // namespace zuno

std::size_t std::hash<zuno::PhotoSizeRef>::operator()(const zuno::PhotoSizeRef& r) const noexcept {
    std::size_t h = 0;
    // Each step depends on the value so far, so the order of the fields matters. The added
    // constant makes even a first field that hashes to 0 move h away from 0.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(r.type));
    mix(std::hash<std::string>{}(r.objectRef));
    mix(std::hash<std::int32_t>{}(r.width));
    mix(std::hash<std::int32_t>{}(r.height));
    mix(std::hash<std::int64_t>{}(r.byteSize));
    // Views the key's bytes as characters without copying them. The explicit length keeps zero
    // bytes inside the key part of the hash.
    mix(std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(r.contentKey.data()), r.contentKey.size())));
    return h;
}
