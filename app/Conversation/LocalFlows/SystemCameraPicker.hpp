#pragma once
#include <filesystem>
#include <string>

#include "app/Conversation/LocalFlows/PickedChatMedia.hpp"

namespace zuno {

// The system camera as the chat presents it: a platform piece named "systemCamera" with the
// option "mode" ("photo" or "video"). It completes with two items: the captured media type
// ("public.image" or "public.movie") and the capture's file, which the host wrote into the
// app's own temporary directory.
struct SystemCameraPicker {
    enum class Mode { photo, video };

    static constexpr const char* pieceName = "systemCamera";
    static std::string modeOption(Mode mode) { return mode == Mode::video ? "video" : "photo"; }
    // The picked item of a finished capture: a photo carries its picture as JPEG, a video its file.
    static PickedChatMedia pickedMedia(const std::string& mediaType, const std::filesystem::path& file);
};

} // namespace zuno
