/*
 * Takes a voice clip from tap to sound: a tap starts a load, which uses the cached file or fetches
 * and writes it, and then hands the path to the play step. That step makes the player, registers
 * it with the shared playback center and starts it. Loading and playing are two state flags that
 * the button reads, and every way out of a load clears the loading flag. The clip's end, a stop by
 * the user and a stop by another bubble each clear the playing flag.
 */
#include "app/Conversation/Bubbles/VoiceBubbleView.hpp"

#include <system_error>

#include "app/Conversation/Bubbles/ChatMediaFetcher.hpp"
#include "app/Conversation/Bubbles/DecryptedMediaCache.hpp"
#include "app/Conversation/Bubbles/VoicePlaybackCenter.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"

namespace zuno {

using namespace ui;

View VoiceBubbleView::make(Input input) {
    return child<VoiceBubbleView>([input] { return std::make_shared<VoiceBubbleView>(input); },
                                  [input](VoiceBubbleView& v) { v.configure(input); });
}

VoiceBubbleView::VoiceBubbleView(Input input) : in_(std::move(input)) {}

std::filesystem::path VoiceBubbleView::voiceCacheURL(std::optional<std::int64_t> userID, const std::string& objectRef) {
    return DecryptedMediaCache::file(userID, "voice", objectRef, "m4a");
}

View VoiceBubbleView::body() {
    // Loading is tested before playing, here and in the label, so a bubble that is fetching shows
    // the ellipsis whatever the other flag says.
    const std::string symbol = *isLoading_ ? "ellipsis" : *isPlaying_ ? "pause.fill" : "play.fill";
    return HStack(StackOptions{.spacing = 8},
                  {Button(SystemImage(symbol),
                          [this] {
                              if (*isPlaying_) stopPlay();
                              else startPlay();
                          })
                       .disabled(*isLoading_)
                       .accessibilityLabel(*isLoading_ ? "正在载入" : *isPlaying_ ? "暂停" : "播放")
                       .accessibilityIdentifier("VoicePlay-" + std::to_string(in_.message.id)),
                   SystemImage("waveform"), Text(in_.message.previewText())})
        .font(Font::system(17));
}

void VoiceBubbleView::stopPlay() {
    if (auto p = *player_) {
        p->stop();
        // The center compares addresses and ignores a player that is no longer current, so this
        // call cannot unregister a clip started later by another bubble.
        VoicePlaybackCenter::shared().end(p.get());
    }
    isPlaying_ = false;
}

void VoiceBubbleView::startPlay() {
    const auto& m = in_.message;
    if (!in_.zunoClient || !m.voiceObjectRef || !m.voiceContentKey) return;
    auto file = voiceCacheURL(in_.userID, *m.voiceObjectRef);
    // Set before the task is spawned: the flag disables the button, so a second tap cannot start a
    // second load of the same clip.
    isLoading_ = true;
    spawnDetached(mainExecutor(),
                  load(std::static_pointer_cast<VoiceBubbleView>(shared_from_this()), file, *m.voiceObjectRef, *m.voiceContentKey),
                  "[VoiceBubble]");
}

// Static, with its parameters by value, because the coroutine outlives the call that started it:
// the shared pointer keeps the view alive across the download, and the path, reference and key do
// not depend on the input, which may be replaced meanwhile.
Task<void> VoiceBubbleView::load(std::shared_ptr<VoiceBubbleView> self, std::filesystem::path file, std::string objectRef, Bytes key) {
    std::error_code ec;
    // With an error code the check does not throw; a path that cannot be examined counts as absent
    // and is fetched.
    if (std::filesystem::exists(file, ec)) {
        self->playStep(file);
        co_return;
    }
    try {
        auto fetcher = makeChatMediaFetcher(self->in_.zunoClient);
        if (!fetcher) throw std::runtime_error("no client");
        Bytes clip = co_await fetcher->fetch(std::move(objectRef), std::move(key));
        DecryptedMediaCache::write(file, clip);
    } catch (const std::exception&) {
        // The bubble goes back to idle; a failed fetch wrote no file, so the next tap tries again.
        self->isLoading_ = false;
        co_return;
    }
    self->playStep(file);
}

void VoiceBubbleView::playStep(const std::filesystem::path& file) {
    auto output = playback::defaultAudioOutput();
    try {
        output->setPlaybackCategory();
        output->setActive(true);
    } catch (const std::exception&) {
        // Playback is tried anyway.
    }
    std::shared_ptr<playback::AudioPlayer> player;
    try {
        player = output->makePlayer(file);
    } catch (const std::exception&) {
        player = nullptr;
    }
    auto& center = VoicePlaybackCenter::shared();
    if (player) {
        player->setDelegate(coordinator_);
        std::weak_ptr<VoiceBubbleView> weak = std::static_pointer_cast<VoiceBubbleView>(shared_from_this());
        const playback::AudioPlayer* raw = player.get();
        std::weak_ptr<playback::AudioPlayer> heard = player;
        // The coordinator belongs to the view and holds this action, so a strong pointer to the
        // view would form a cycle and keep both alive. The raw pointer serves only as an identity
        // for the center and is not dereferenced.
        coordinator_->onFinish = [weak, raw, heard, file] {
            VoicePlaybackCenter::shared().end(raw);
            // A clip that broke off while playing is not kept: the next tap fetches it anew.
            if (auto p = heard.lock(); p && p->lastPlayFailed()) {
                std::error_code ec;
                std::filesystem::remove(file, ec);
            }
            if (auto self = weak.lock()) self->isPlaying_ = false;
        };
        // Registered before play, so the previous clip is stopped before this one sounds. The
        // center has already stopped the player when this action runs, which leaves only the flag
        // to clear.
        center.begin(player, [weak] {
            if (auto self = weak.lock()) self->isPlaying_ = false;
        });
    }
    player_ = player;
    if (!player || !player->play()) {
        // A clip that cannot be played is not kept: the next tap fetches it anew.
        if (player) center.end(player.get());
        std::error_code ec;
        std::filesystem::remove(file, ec);
        isLoading_ = false;
        isPlaying_ = false;
        return;
    }
    isLoading_ = false;
    isPlaying_ = true;
}

} // namespace zuno
