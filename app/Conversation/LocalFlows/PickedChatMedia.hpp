#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

enum class PickedChatMediaKind { photo, video };

// A photo or video picked in a chat, waiting in the pending tray or on its way out.
struct PickedChatMedia {
    std::string id{};
    std::string title{};
    std::string subtitle{};
    PickedChatMediaKind kind = PickedChatMediaKind::photo;
    std::optional<Bytes> data{};
    std::string mimeHint = "image/jpeg";
    std::optional<std::filesystem::path> videoLocalURL{};

    bool operator==(const PickedChatMedia&) const = default;
};

} // namespace zuno
