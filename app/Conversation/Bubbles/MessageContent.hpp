#pragma once
#include <optional>
#include <string>

#include "app/Conversation/ChatMessage.hpp"

namespace zuno {

// What fills a bubble between its reply line and its status line, decided by the message's
// kind and the data it carries.
struct MessageContent {
    enum class View { photo, unavailableMedia, album, voice, video, sticker, document, richCard, location, text };
    View view = View::text;
    // Rich cards, the unavailable card and the location card: symbol, title and subtitle.
    std::string icon{}, title{}, subtitle{};
    // The formatted text or the sticker's caption.
    std::string text{};
    // A tap hides the keyboard and opens the media full screen, under this accessibility label.
    bool opensMedia = false;
    std::string accessibilityLabel{};

    bool operator==(const MessageContent&) const = default;
};

// Any rendition list (even an empty one), thumbnail or local copy, or a photo being sent.
bool hasPhotoSource(const ChatMessage& message);
// Local album photos present and not empty.
bool hasAlbumData(const ChatMessage& message);
// The photos of a received album, which the store can fetch.
bool hasReceivedAlbumPhotos(const ChatMessage& message);

// The content for a message; `hasStore` tells whether the bubble was given a conversation store.
MessageContent messageContent(const ChatMessage& message, bool hasStore);

// The maps address a location card opens, or none when a coordinate is missing.
std::optional<std::string> locationMapsAddress(const ChatMessage& message);

} // namespace zuno
