/*
 * Builds the view tree of one feed page from the entry passed in. Texts, counts and identifiers
 * come from that entry, while the gestures, the heart and the comments button call the store
 * through one shared helper. The phase is read once per build, so the locked notice changes only
 * when the page is built again.
 */
#include "app/VideoFeed/VideoPage.hpp"

#include <string>

#include "app/Moments/LockedVideoView.hpp"
#include "app/VideoFeed/VideoFeedStore.hpp"

namespace zuno {

using namespace ui;

namespace {

View actionButton(View label, std::function<void()> action) { return Button(label, std::move(action)).buttonStyle("plain"); }

} // namespace

View VideoPage(const ShortVideo& video, const std::shared_ptr<VideoFeedStore>& store, VideoPageOptions options) {
    const bool locked = store->phase.get() == VideoPlaybackPhase::failedSkip;
    // The handlers outlive this call inside the view tree, so they hold the store weakly and do
    // nothing once it is gone.
    std::weak_ptr<VideoFeedStore> weak = store;
    // Wraps a store method without arguments as a handler; the member pointer is copied into the
    // closure and called only if the lock succeeds.
    auto act = [weak](void (VideoFeedStore::*op)()) {
        return [weak, op] {
            if (auto s = weak.lock()) (s.get()->*op)();
        };
    };
    // Suffixes the identifiers so pages stay distinguishable: the heart of video 7 is
    // "VideoLike-7".
    const std::string id = std::to_string(video.id);
    const Color white = Color::whiteColor();

    View info = VStack(StackOptions{.spacing = 8, .alignment = Alignment::leading},
                       {Text("@" + video.author).font(Font::headline()),
                        Text(video.description).font(Font::body()).lineLimit(2),
                        ProgressView(0.35).tint(white)})
                    .foregroundColor(white);
    View actions =
        VStack(StackOptions{.spacing = 18},
               {actionButton(Label(std::to_string(video.likes), video.liked ? "heart.fill" : "heart"),
                             act(&VideoFeedStore::doubleTapLike))
                    .accessibilityIdentifier("VideoLike-" + id),
                actionButton(Label(std::to_string(video.comments), "bubble.right"), act(&VideoFeedStore::openComments))
                    .accessibilityIdentifier("VideoComments-" + id),
                actionButton(SystemImage("square.and.arrow.up"), [] {}).accessibilityLabel("分享"),
                actionButton(SystemImage("music.note"), [] {}).accessibilityLabel("音乐")})
            .foregroundColor(white);

    // The first Spacer pushes the row to the bottom; the one inside it drives text and actions to
    // opposite sides.
    return VStack({Spacer(), HStack(StackOptions{.alignment = Alignment::bottom}, {info, Spacer(), actions}).padding()})
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
        .overlay(locked ? LockedVideoView() : EmptyView())
        .onTapGesture(act(&VideoFeedStore::doubleTapLike), 2)
        .onLongPressGesture(act(&VideoFeedStore::longPressBegan), options.longPressSeconds, 10,
                            act(&VideoFeedStore::longPressEnded))
        .accessibilityIdentifier("VideoPage-" + id);
}

} // namespace zuno
