/*
 * Draws a video message as a poster with a play mark and opens a full-screen player on a tap.
 * handleTap uses the message's local file if there is one; otherwise it downloads the video,
 * writes it to the media cache and plays that file. isDownloading_ swaps the play mark for a
 * spinner and blocks further taps, while playerURL_ and showPlayer_ together drive the player's
 * cover.
 */
#include "app/Conversation/Bubbles/VideoBubbleView.hpp"

#include "app/Conversation/Bubbles/ChatMediaFetcher.hpp"
#include "app/Conversation/Bubbles/DecryptedMediaCache.hpp"
#include "app/Conversation/Bubbles/MediaFormats.hpp"
#include "app/Conversation/Bubbles/PictureCache.hpp"
#include "app/Conversation/Bubbles/VideoPlayerSheet.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

using namespace ui;

View VideoBubbleView::make(Input input) {
    return child<VideoBubbleView>([input] { return std::make_shared<VideoBubbleView>(input); },
                                  [input](VideoBubbleView& v) { v.configure(input); });
}

// Local bytes come first, then the small preview, then a dark fill; bytes that do not decode count
// as missing.
View VideoBubbleView::poster() const {
    std::optional<Picture> picture;
    if (in_.message.localPhotoData) picture = decodePicture(*in_.message.localPhotoData);
    if (!picture && in_.message.photoStrippedThumb) picture = decodePicture(*in_.message.photoStrippedThumb);
    if (picture) return ImageFromBytes(picture->bytes).resizable().scaledToFill().frame(posterWidth, posterHeight).clipped();
    return ColorView(Color::black().opacity(0.85)).frame(posterWidth, posterHeight);
}

View VideoBubbleView::body() {
    auto self = std::static_pointer_cast<VideoBubbleView>(shared_from_this());
    View centre = *isDownloading_ ? ProgressView().tint(Color::whiteColor()).scaleEffect(1.4)
                                  : SystemImage("play.circle.fill")
                                        .font(Font::system(44))
                                        .foregroundColor(Color::whiteColor().opacity(0.9))
                                        .shadow(Color::black().opacity(0.33), 4);
    std::vector<View> layers{ZStack({poster(), centre})};
    const auto duration = in_.message.videoDurationMs;
    // A missing, zero or negative length shows no badge.
    if (duration && *duration > 0)
        layers.push_back(Text(formatVideoDuration(*duration))
                             .font(Font::caption2())
                             .monospacedDigit()
                             .foregroundColor(Color::whiteColor())
                             .padding(EdgeInsets{3, 5, 3, 5})
                             .background(ShapeSpec::rounded(4), Color::black().opacity(0.55))
                             .padding(6));
    auto dismiss = [self] {
        self->showPlayer_ = false;
        self->playerURL_ = std::nullopt;
    };
    return ZStack(StackOptions{.alignment = Alignment::bottomTrailing}, layers)
        .clipShape(ShapeSpec::rounded(12))
        .onTapGesture([self] { spawnDetached(mainExecutor(), self->handleTap(), "[VideoBubble]"); })
        .accessibilityIdentifier("VideoBubble-" + std::to_string(in_.message.id))
        .fullScreenCover(showPlayer_.binding(), [self, dismiss]() -> View {
            // dismiss clears the URL as well as the flag, so the cover may be built without one.
            if (!*self->playerURL_) return EmptyView();
            return VideoPlayerSheet::make(**self->playerURL_, dismiss);
        });
}

Task<void> VideoBubbleView::handleTap() {
    // The tap starts this as a detached task, so the coroutine holds the bubble until the download
    // is over.
    auto self = std::static_pointer_cast<VideoBubbleView>(shared_from_this());
    if (*isDownloading_) co_return;
    const auto& m = in_.message;
    if (m.videoLocalURL) {
        // Set before the flag, because the cover reads the URL when it is shown.
        playerURL_ = *m.videoLocalURL;
        showPlayer_ = true;
        co_return;
    }
    // A download needs the reference, the key and a client; if one is missing, the tap does
    // nothing.
    if (!m.videoObjectRef || !m.videoContentKey || !in_.zunoClient) co_return;
    isDownloading_ = true;
    // Copied before the await: m refers into in_, which configure may replace while the download
    // runs.
    std::string objectRef = *m.videoObjectRef;
    Bytes key = *m.videoContentKey;
    auto file = DecryptedMediaCache::file(in_.userID, "video", objectRef, "mp4");
    try {
        auto fetcher = makeChatMediaFetcher(in_.zunoClient);
        Bytes video = co_await fetcher->fetch(objectRef, std::move(key));
        // The file is written before its path is published, so the player is not opened ahead of
        // it.
        DecryptedMediaCache::write(file, video);
        self->playerURL_ = file;
        self->showPlayer_ = true;
    } catch (const std::exception& e) {
        // A failure is only logged; the play mark comes back and another tap tries again.
        logLine("[VideoBubble] download failed: " + escapeForLog(e.what()));
    }
    // Reached after success and after a caught failure alike, so the bubble takes taps again.
    self->isDownloading_ = false;
}

} // namespace zuno
