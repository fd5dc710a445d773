/*
 * Ties the life of one video player to the time the sheet is shown. The first body has no player
 * and draws plain black; when that black appears, the player is made for the stored path and put
 * into the state, from which a later body draws the platform's view. The close button only tells
 * the owner through the dismiss action; pausing and releasing wait until the sheet disappears.
 */
#include "app/Conversation/Bubbles/VideoPlayerSheet.hpp"

namespace zuno {

using namespace ui;

View VideoPlayerSheet::make(std::filesystem::path videoURL, std::function<void()> onDismiss) {
    return child<VideoPlayerSheet>([videoURL, onDismiss] { return std::make_shared<VideoPlayerSheet>(videoURL, onDismiss); },
                                   [videoURL, onDismiss](VideoPlayerSheet& s) { s.configure(videoURL, onDismiss); });
}

View VideoPlayerSheet::body() {
    auto self = std::static_pointer_cast<VideoPlayerSheet>(shared_from_this());
    View video = *player_ ? PlatformPieceView("videoPlayer", {{"src", (*player_)->viewSource()}}, {}, {})
                                .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
                                .ignoresSafeArea()
                                .accessibilityIdentifier("VideoPlayerView")
                          : ColorView(Color::black()).ignoresSafeArea().onAppear([self] {
                                self->player_ = playback::defaultVideoOutput()->makePlayer(self->videoURL_);
                            });
    // This clear layer is in the stack with or without a player, so it disappears only with the
    // sheet. The black view leaves once the player is there, so the same clean-up placed on it
    // would drop the player just made.
    View keeper = ColorView(Color::clear()).allowsHitTesting(false).onDisappear([self] {
        if (auto p = *self->player_) p->pause();
        self->player_ = nullptr;
    });
    View close = Button(SystemImage("xmark.circle.fill").font(Font::system(28)).foregroundColor(Color::whiteColor().opacity(0.8)),
                        [this] {
                            if (onDismiss_) onDismiss_();
                        })
                     .buttonStyle("plain")
                     .padding()
                     // Above the page's video element, which paints over later siblings otherwise.
                     .zIndex(1)
                     .accessibilityIdentifier("VideoPlayerClose")
                     .accessibilityLabel("关闭");
    return ZStack(StackOptions{.alignment = Alignment::topTrailing}, {video, keeper, close})
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
        .background(Color::black())
        .ignoresSafeArea();
}

} // namespace zuno
