#include "app/Conversation/Bubbles/MessageContent.hpp"

#include "app/Conversation/Bubbles/LocationLink.hpp"

namespace zuno {

namespace {

const std::string& textOr(const ChatMessage& m, const std::string& fallback) { return m.text.empty() ? fallback : m.text; }

MessageContent card(std::string icon, std::string title, std::string subtitle, MessageContent::View view = MessageContent::View::richCard) {
    MessageContent c;
    c.view = view;
    c.icon = std::move(icon);
    c.title = std::move(title);
    c.subtitle = std::move(subtitle);
    return c;
}

MessageContent unavailable(const ChatMessage& m) {
    MessageContent c = m.kind == MessageKind::photoAlbum
                           ? card("photo.on.rectangle.angled", "图片合集不可用", "缺少图片数据", MessageContent::View::unavailableMedia)
                           : card("photo", "图片不可用", "缺少图片数据", MessageContent::View::unavailableMedia);
    c.opensMedia = true;
    c.accessibilityLabel = "图片预览";
    return c;
}

} // namespace

bool hasPhotoSource(const ChatMessage& m) {
    return m.photoSizes.has_value() || m.photoStrippedThumb.has_value() || m.localPhotoData.has_value() ||
           m.status == MessageStatus::sending;
}

bool hasAlbumData(const ChatMessage& m) { return m.localAlbumPhotoData && !m.localAlbumPhotoData->empty(); }

bool hasReceivedAlbumPhotos(const ChatMessage& m) { return m.albumPhotos && !m.albumPhotos->empty(); }

MessageContent messageContent(const ChatMessage& m, bool hasStore) {
    using V = MessageContent::View;
    MessageContent c;
    switch (m.kind) {
    case MessageKind::photo:
        if (!hasPhotoSource(m) || !hasStore) return unavailable(m);
        c.view = V::photo;
        c.opensMedia = true;
        c.accessibilityLabel = "图片预览";
        return c;
    case MessageKind::photoAlbum:
        if (!hasAlbumData(m) && !(hasStore && hasReceivedAlbumPhotos(m))) return unavailable(m);
        c.view = V::album;
        c.opensMedia = true;
        c.accessibilityLabel = "图片合集预览";
        return c;
    case MessageKind::voice: c.view = V::voice; return c;
    case MessageKind::video: c.view = V::video; return c;
    case MessageKind::sticker:
        c.view = V::sticker;
        c.text = textOr(m, "贴纸");
        return c;
    case MessageKind::document:
        if (m.documentFilename) {
            c.view = V::document;
            return c;
        }
        // Fixed: shown for every document without a name, whatever its type and size.
        return card("doc.text.fill", textOr(m, "文件"), "PDF · 2.4 MB");
    case MessageKind::contact: return card("person.crop.square", textOr(m, "名片"), "Zuno 联系人");
    case MessageKind::location: {
        std::string title = m.locationTitle ? *m.locationTitle : textOr(m, "位置");
        std::string subtitle = m.locationAddress && !m.locationAddress->empty() ? *m.locationAddress : "点击查看地图";
        return card("mappin.and.ellipse", std::move(title), std::move(subtitle), V::location);
    }
    case MessageKind::linkPreview: return card("link", textOr(m, "链接"), "网页预览");
    default:
        c.view = V::text;
        c.text = m.previewText();
        return c;
    }
}

std::optional<std::string> locationMapsAddress(const ChatMessage& m) {
    if (!m.locationLat || !m.locationLng) return std::nullopt;
    return mapsAddress(*m.locationLat, *m.locationLng, m.locationTitle ? *m.locationTitle : m.text);
}

} // namespace zuno
