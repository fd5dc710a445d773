/*
 * Connects the feed's store to its views. The appearance handler supplies the client and starts
 * the first load, and the body chooses between the empty view and the pager from the store's list.
 * Page turns reach the store through a binding, and the store's current index reaches the pager
 * through the same one. The closures hold the store by shared pointer, so it stays alive as long
 * as they do.
 */
#include "app/VideoFeed/VideoFeedScreen.hpp"

#include "app/App/ZunoSession.hpp"
#include "app/VideoFeed/NativeVideoFeedPager.hpp"
#include "app/VideoFeed/VideoCommentSheet.hpp"
#include "app/VideoFeed/VideoFeedStore.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"

namespace zuno {

using namespace ui;

namespace {

// Takes the pointer by value so the coroutine owns a share of the store while the request is
// pending, even if the screen goes away.
Task<void> firstLoad(std::shared_ptr<VideoFeedStore> store) { co_await store->loadFeed(true); }

} // namespace

View VideoDiscoveryEmptyView(const std::optional<std::string>& error, bool isLoading) {
    const Color white = Color::whiteColor();
    View icon = isLoading ? ProgressView().tint(white)
                          : SystemImage("play.rectangle.stack.fill").font(Font::system(44, "bold")).foregroundColor(white);
    // The error, or the hint without one, shows under the spinner too: the store clears an old
    // error only when a load succeeds.
    return VStack(StackOptions{.spacing = 18},
                  {icon,
                   VStack(StackOptions{.spacing = 6},
                          {Text(isLoading ? "正在加载视频" : "暂无视频").font(Font::title3().weighted("bold")).foregroundColor(white),
                           Text(error.value_or("关注朋友后，这里会优先展示他们发布的视频。"))
                               .font(Font::callout())
                               .foregroundColor(Color::white(1, 0.72))
                               .multilineTextAlignment(Alignment::center)}),
                   HStack(StackOptions{.spacing = 10}, {Label("热门", "flame.fill"), Label("关注", "person.2.fill")})
                       .font(Font::callout().weighted("semibold"))
                       .foregroundColor(white)})
        .padding(24);
}

VideoFeedScreen::VideoFeedScreen() : VideoFeedScreen(Options{}) {}

VideoFeedScreen::VideoFeedScreen(Options options)
    : options_(options), store_(std::make_shared<VideoFeedStore>()) {}

void VideoFeedScreen::appeared() {
    auto session = environmentObject<ZunoSession>();
    // Done before the load is started, which needs the client; without a session the client is
    // cleared and the load reports it as unavailable.
    store_->setZunoClient(session ? session->zuno.get() : nullptr);
    if (hasLoaded_) return;
    // Set before the load runs, not after it succeeds, so a later appearance starts no second load
    // even if the first one failed.
    hasLoaded_ = true;
    spawnDetached(mainExecutor(), firstLoad(store_), "[VideoFeed]");
}

View VideoFeedScreen::body() {
    auto store = store_;
    const auto& videos = store->videos.get();
    View content = EmptyView();
    if (videos.empty()) {
        content = VideoDiscoveryEmptyView(store->loadError.get(), store->isLoading.get());
    } else {
        // Writing goes through selectVideo rather than straight to the index, so a page turn also
        // moves the live window and restarts the playback phases.
        Binding<long> index([store] { return store->currentIndex.get(); }, [store](long i) { store->selectVideo(i); });
        // Copied so that the page closure captures the options themselves and not the screen.
        const VideoPageOptions pageOptions = options_.page;
        content = NativeVideoFeedPager::make({videos, index,
                                              [store, pageOptions](const ShortVideo& v) { return VideoPage(v, store, pageOptions); },
                                              options_.pageHeight.value_or(windowSize().height)})
                      .ignoresSafeArea();
    }
    auto self = std::static_pointer_cast<VideoFeedScreen>(shared_from_this());
    // Closing the sheet clears the request, so the next tap on a page's comments opens it again.
    Binding<bool> comments([store] { return store->commentsOpen.get(); }, [store](bool open) { store->commentsOpen = open; });
    return ZStack({ColorView(Color::black()).ignoresSafeArea(), content})
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
        .onAppear([self] { self->appeared(); })
        .sheet(comments, [] { return VideoCommentSheet(); }, {"medium", "large"})
        .accessibilityIdentifier("VideoFeedScreen");
}

} // namespace zuno
