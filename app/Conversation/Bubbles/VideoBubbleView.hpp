#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/Conversation/ChatMessage.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationServing;

// The content of a video message: a poster with a play symbol and the clip's length. A tap
// plays the local copy at once, or downloads and decrypts the video into the user's video
// cache first, then opens the player full screen.
class VideoBubbleView : public ui::Component {
public:
    struct Input {
        ChatMessage message;
        std::shared_ptr<ConversationServing> zunoClient{};
        std::optional<std::int64_t> userID{};
    };

    static constexpr double posterWidth = 200;
    static constexpr double posterHeight = 150;

    static ui::View make(Input input);

    explicit VideoBubbleView(Input input) : in_(std::move(input)) {}
    void configure(Input input) { in_ = std::move(input); }
    ui::View body() override;

    Task<void> handleTap();
    bool isDownloading() const { return *isDownloading_; }
    bool showsPlayer() const { return *showPlayer_; }
    const std::optional<std::filesystem::path>& playerURL() const { return *playerURL_; }

private:
    ui::View poster() const;

    Input in_;
    ui::State<bool> showPlayer_{false};
    ui::State<std::optional<std::filesystem::path>> playerURL_{};
    ui::State<bool> isDownloading_{false};
};

} // namespace zuno
