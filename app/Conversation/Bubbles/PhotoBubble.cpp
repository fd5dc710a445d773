/*
 * Draws a photo message as a picture with a status veil over it, and fetches a better rendition
 * from a task attached to the view. The bubble's size comes from the message alone, so it does not
 * change when a sharper picture arrives. loadX stores the fetched picture in loadedImage_, which
 * picture prefers over all other sources on the next draw. The store supplies both the fetch and
 * the upload progress shown while sending.
 */
#include "app/Conversation/Bubbles/PhotoBubble.hpp"

#include "app/Conversation/Bubbles/BubbleStoreSeams.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View PhotoBubble::make(ChatMessage message, std::shared_ptr<ConversationStore> store) {
    return child<PhotoBubble>([message, store] { return std::make_shared<PhotoBubble>(message, store); },
                              [message, store](PhotoBubble& b) { b.configure(message, store); });
}

PhotoBubble::PhotoBubble(ChatMessage message, std::shared_ptr<ConversationStore> store)
    : message_(std::move(message)), store_(std::move(store)) {
    // Upload progress and status changes redraw the veils.
    if (store_) observe(*store_);
}

// The fetched picture and the loading flag are left as they are, so an update such as a new status
// does not start another fetch.
void PhotoBubble::configure(ChatMessage message, std::shared_ptr<ConversationStore> store) {
    message_ = std::move(message);
    store_ = std::move(store);
}

// Tries the sources from best to worst. Bytes that do not decode fall through to the next source,
// and the grey fill is what remains when none does.
View PhotoBubble::picture(PointSize frame) const {
    const std::string id = "PhotoPicture-" + std::to_string(message_.id);
    auto fitted = [&](const Picture& p) {
        // The frame's short side has a lower limit, so a very long picture does not fill it: 1000
        // x 200 in a 240 x 132 frame is drawn 240 x 48.
        PointSize s = aspectFitSize({static_cast<double>(p.size.width), static_cast<double>(p.size.height)}, frame);
        return ImageFromBytes(p.bytes).resizable().scaledToFit().frame(s.width, s.height).accessibilityIdentifier(id);
    };
    if (*loadedImage_) return fitted(**loadedImage_);
    if (message_.localPhotoData)
        if (auto p = decodePicture(*message_.localPhotoData)) return fitted(*p);
    if (message_.photoStrippedThumb)
        if (auto p = decodePicture(*message_.photoStrippedThumb)) return fitted(*p).blur(6);
    return ColorView(Color::gray().opacity(0.2)).frame(frame.width, frame.height).accessibilityIdentifier(id);
}

View PhotoBubble::statusOverlay(PointSize size) const {
    const Color white = Color::whiteColor();
    auto veil = [&](double opacity) { return ColorView(Color::black().opacity(opacity)).frame(size.width, size.height); };
    switch (message_.status) {
    case MessageStatus::sending: {
        // Stays 0 until the store has an entry for this message, so the ring starts empty.
        double progress = 0;
        if (store_) {
            auto it = store_->uploadProgress().find(message_.id);
            if (it != store_->uploadProgress().end()) progress = it->second;
        }
        // The button's action holds its own copies, so it does not depend on the bubble's members,
        // which configure may replace.
        auto store = store_;
        auto id = message_.id;
        return ZStack({veil(0.25),
                       VStack(StackOptions{.spacing = 8},
                              {ProgressView(progress).progressViewStyle("circular").tint(white).scaleEffect(1.5),
                               Button(SystemImage("xmark.circle.fill").font(Font::title()).foregroundColor(white),
                                      [store, id] {
                                          if (store) cancelUpload(*store, id);
                                      })
                                   .buttonStyle("plain")
                                   .accessibilityLabel("取消上传")})});
    }
    case MessageStatus::queued:
        return ZStack({veil(0.22),
                       Label("等待网络", "clock.badge.exclamationmark")
                           .font(Font::caption().weighted("semibold"))
                           .foregroundColor(white)
                           .padding(EdgeInsets{6, 10, 6, 10})
                           .background(Capsule().fill(Color::black().opacity(0.36)))});
    case MessageStatus::failed:
        return ZStack({veil(0.25),
                       SystemImage("exclamationmark.triangle.fill").font(Font::title()).foregroundColor(white).accessibilityLabel("发送失败")});
    default: return EmptyView();
    }
}

View PhotoBubble::body() {
    const PointSize size = photoBubbleSize(message_.photoPixelWidth, message_.photoPixelHeight,
                                           message_.photoSizes.value_or(std::vector<PhotoSizeRef>{}));
    std::vector<View> layers{picture(size)};
    if (*loading_ && !*loadedImage_) layers.push_back(ProgressView());
    // Comes after the picture and the spinner, so the veil covers both.
    layers.push_back(statusOverlay(size));
    // loadX works on a plain this; the self held by the task's closure is what ties the bubble's
    // life to it.
    auto self = std::static_pointer_cast<PhotoBubble>(shared_from_this());
    return ZStack(layers)
        .frame(size.width, size.height)
        .accessibilityIdentifier("PhotoBubble-" + std::to_string(message_.id))
        .cornerRadius(8)
        .clipped()
        .task([self] { return self->loadX(); });
}

Task<void> PhotoBubble::loadX() {
    // Nothing is awaited between this check and setting the flag, so a second call on the same
    // thread finds loading_ set and leaves.
    if (message_.localPhotoData || *loadedImage_ || *loading_ || !store_) co_return;
    loading_ = true;
    // Clears the flag on every way out, an exception from the fetch included; otherwise the
    // spinner would stay and later calls would return at once.
    struct Reset {
        ui::State<bool>& flag;
        ~Reset() { flag = false; }
    } reset{loading_};
    // Keeps the store alive across the await even if configure swaps store_.
    auto store = store_;
    auto image = co_await fetchPhoto(*store, message_.id, "x");
    // A fetch without a result leaves the state empty, so the bubble keeps its fallback picture
    // and a later run may try again.
    if (image) loadedImage_ = std::move(image);
}

} // namespace zuno
