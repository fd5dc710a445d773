#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/Conversation/Bubbles/PlaybackCoordinator.hpp"
#include "app/Conversation/ChatMessage.hpp"
#include "platform/playback/AudioPlayback.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationServing;

// The content of a voice message: a play/stop button, a waveform symbol and the preview text.
// The first play downloads and decrypts the clip into the user's voice cache; later plays use
// that file. One clip plays at a time; a clip that cannot be played returns the bubble to idle
// and leaves no cache file behind.
class VoiceBubbleView : public ui::Component {
public:
    struct Input {
        ChatMessage message;
        std::shared_ptr<ConversationServing> zunoClient{};
        std::optional<std::int64_t> userID{};  // whose cache the clip goes to
    };

    static ui::View make(Input input);

    explicit VoiceBubbleView(Input input);
    void configure(Input input) { in_ = std::move(input); }
    ui::View body() override;

    void startPlay();
    void stopPlay();
    bool isPlaying() const { return *isPlaying_; }
    bool isLoading() const { return *isLoading_; }

    // The decrypted clip of a stored object for a user.
    static std::filesystem::path voiceCacheURL(std::optional<std::int64_t> userID, const std::string& objectRef);

private:
    static Task<void> load(std::shared_ptr<VoiceBubbleView> self, std::filesystem::path file, std::string objectRef, Bytes key);
    void playStep(const std::filesystem::path& file);

    Input in_;
    ui::State<std::shared_ptr<playback::AudioPlayer>> player_{};
    ui::State<bool> isPlaying_{false};
    ui::State<bool> isLoading_{false};
    std::shared_ptr<PlaybackCoordinator> coordinator_ = std::make_shared<PlaybackCoordinator>();
};

} // namespace zuno
