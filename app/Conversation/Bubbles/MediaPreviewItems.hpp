#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/Conversation/Bubbles/PictureCache.hpp"
#include "app/Conversation/ChatMessage.hpp"

namespace zuno {

// One page of the full-screen preview.
struct NativeMediaPreviewItem {
    std::string id;
    std::int64_t messageID = 0;
    std::string title;
    Picture image;

    bool operator==(const NativeMediaPreviewItem&) const = default;
};

struct MediaPreviewPages {
    std::vector<NativeMediaPreviewItem> items;  // never empty
    int initialIndex = 0;
};

// The pages for a tapped message: a tapped album with local photos spreads into its photos
// (those that decode; a drawn placeholder when none does), starting at the first; otherwise one
// page per message of `mediaMessages` (the tapped one alone when that is empty), starting at
// the tapped message or at the first page. Every picture is decoded here, up front.
MediaPreviewPages makePreviewItems(const ChatMessage& message, const std::vector<ChatMessage>& mediaMessages);

// One message's page: its local photo, else its thumbnail, else a drawn placeholder.
NativeMediaPreviewItem previewItem(const ChatMessage& message);
NativeMediaPreviewItem placeholderItem(std::int64_t messageID, const std::string& title = "图片");
// "图片合集" for albums, "图片" otherwise.
std::string previewTitle(const ChatMessage& message);

// A 640 x 900 black picture with the grey "photo" symbol in the middle, as PNG.
Picture placeholderImage();

} // namespace zuno
