#pragma once
#include <filesystem>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/Conversation/LocalFlows/PickedChatMedia.hpp"

namespace zuno::albumFlow {

inline constexpr std::size_t maxSelected = 9;

// The selected ids in picked order: the numbers on the tiles and the order things are sent in.
std::vector<std::string> selectedOrder(const std::vector<PickedChatMedia>& picked, const std::set<std::string>& selected);

// A tap on a tile: deselects a selected one, selects another while fewer than nine are selected.
std::set<std::string> toggled(std::set<std::string> selected, const std::string& id);

// The send button's label: "发送", or "发送(n)" with every selected item counted.
std::string sendLabel(std::size_t selectedCount);

// What one tap on send does, with the selected media only. The first selected video (in picked
// order) goes out alone, once its file is ready; else one photo, or the photos as one album.
struct SendVideo {
    std::filesystem::path file;
    bool operator==(const SendVideo&) const = default;
};
struct VideoNotReady {
    bool operator==(const VideoNotReady&) const = default;
};
struct SendPhoto {
    Bytes data;
    std::string mimeHint;
    bool operator==(const SendPhoto&) const = default;
};
struct SendAlbum {
    std::vector<Bytes> photos;
    bool preserveOriginal = false;
    bool operator==(const SendAlbum&) const = default;
};
struct NoImageData {
    bool operator==(const NoImageData&) const = default;
};
using SendPlan = std::variant<SendVideo, VideoNotReady, SendPhoto, SendAlbum, NoImageData>;

SendPlan planSend(const std::vector<PickedChatMedia>& picked, const std::set<std::string>& selected, bool includeOriginal);

} // namespace zuno::albumFlow
