/*
 * Shows a conversation's pictures full screen, with controls to close, share and save. The page
 * list is fixed at construction, while the store and the dismiss action can be replaced later. The
 * page index is shared with the pager through a binding, so the title, the counter and the picture
 * taken by share and save follow the visible page. Saving runs as a detached task that reports
 * back through state flags. Sharing sets a payload, which opens a sheet; the sheet's task hands
 * the picture over and then clears the payload.
 */
#include "app/Conversation/Bubbles/FullscreenMediaPreview.hpp"

#include <boost/system/system_error.hpp>

#include "app/Conversation/Bubbles/BubbleStoreSeams.hpp"
#include "app/Conversation/Bubbles/NativeMediaPagePreview.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "platform/async/Background.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/photos/PhotoLibrary.hpp"
#include "platform/share/ShareTarget.hpp"
#include "platform/ui/WindowCover.hpp"

namespace zuno {

using namespace ui;

// The id is what the sheet is keyed by and what the hand-over compares, so it must differ between
// two shares of the same picture.
ImageSharePayload::ImageSharePayload(Picture p) : id(SendDraft::newClientMsgID()), image(std::move(p)) {}

View FullscreenMediaPreview::make(Input input) {
    // The first callback creates the component and the second passes new input to an existing one,
    // which keeps its page and flags.
    return child<FullscreenMediaPreview>([input] { return std::make_shared<FullscreenMediaPreview>(input); },
                                         [input](FullscreenMediaPreview& p) { p.configure(input); });
}

FullscreenMediaPreview::FullscreenMediaPreview(Input input) : store_(std::move(input.store)), dismiss_(std::move(input.dismiss)) {
    // The items and the starting index come from the same call and belong together: the index
    // points into exactly this list.
    auto pages = makePreviewItems(input.message, input.mediaMessages);
    items_ = std::move(pages.items);
    initialIndex_ = pages.initialIndex;
    currentIndex_ = initialIndex_;
}

void FullscreenMediaPreview::configure(Input input) {
    store_ = std::move(input.store);
    dismiss_ = std::move(input.dismiss);
}

const NativeMediaPreviewItem& FullscreenMediaPreview::currentItem() const {
    int i = *currentIndex_;
    // An index outside the list falls back to the page the viewer opened on. That index is not
    // checked again, so the list needs at least one item before this is called.
    if (i >= 0 && i < static_cast<int>(items_.size())) return items_[static_cast<std::size_t>(i)];
    return items_[static_cast<std::size_t>(initialIndex_)];
}

void FullscreenMediaPreview::shareCurrentImage() { sharePayload_ = ImageSharePayload(currentItem().image); }

void FullscreenMediaPreview::saveCurrentImage() {
    // A second tap while a save is running is ignored, so one picture is not written twice at the
    // same time.
    if (*saving_) return;
    saving_ = true;
    // The task gets a shared pointer to the viewer and its own copy of the picture. It can finish
    // after the viewer is closed, and paging on does not change what is saved.
    spawnDetached(mainExecutor(), save(std::static_pointer_cast<FullscreenMediaPreview>(shared_from_this()), currentItem().image),
                  "[MediaPreview]");
}

Task<void> FullscreenMediaPreview::save(std::shared_ptr<FullscreenMediaPreview> self, Picture image) {
    // The error text is carried out of the try block, so that the flags and the store are updated
    // in one place after the wait.
    std::optional<std::string> failure;
    try {
        auto bytes = image.bytes;
        // Built outside the co_await expression: GCC 12 destroys a lambda temporary inside one
        // twice, releasing the picture's bytes once too often.
        auto pending = runInBackground([bytes] { photos::saveImageToPictures(*bytes); });
        co_await std::move(pending);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // Cleared before the outcome is looked at, so the button works again after a failure as well
    // as after a success.
    self->saving_ = false;
    if (failure) {
        logLine("[MediaPreview] save failed: " + escapeForLog(*failure));
        if (self->store_) recordMediaAction(*self->store_, "图片保存失败");
        // The notice of an earlier successful save may still be set; the toolbar tests the failure
        // first and so shows the failure.
        self->saveFailed_ = true;
        co_return;
    }
    if (self->store_) recordMediaAction(*self->store_, "图片已保存到相册");
    // Without this reset, a retry that worked would still show the failed label.
    self->saveFailed_ = false;
    withAnimation(Animation::spring(0.22, 0.82), [&] { self->savedNotice_ = true; });
}

// Works from copies and a binding and takes no viewer. The payload id tells it at the end whether
// the sheet it served is still the current one.
Task<void> FullscreenMediaPreview::handOver(share::SharedFile file, std::string payloadID,
                                            Binding<std::optional<ImageSharePayload>> payload) {
    std::optional<std::string> failure;
    // Built outside the try block and the co_await expression, as the save above.
    auto target = share::defaultShareTarget();
    // The target stays in a local variable for the whole wait, so it outlives the operation it
    // started.
    auto sharing = target->share(std::move(file));
    try {
        co_await std::move(sharing);
    } catch (const boost::system::system_error& e) {
        // The sheet went away first: nothing is left to close.
        if (e.code() == asio::error::operation_aborted) throw;
        // Other system errors count as a failed share: they are logged and the sheet is still
        // closed below.
        failure = e.what();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (failure) logLine("[MediaPreview] share failed: " + escapeForLog(*failure));
    // Handed over or not, the sheet has done its part; a newer share keeps its own sheet.
    if (auto current = payload.get(); current && current->id == payloadID) payload.set(std::nullopt);
}

View FullscreenMediaPreview::toolbarItem(const std::string& icon, const std::string& title, std::function<void()> action) const {
    // The accessibility identifier is built from the title, so the save button's identifier
    // changes along with its label.
    return Button(VStack(StackOptions{.spacing = 4},
                         {SystemImage(icon).font(Font::system(20, "semibold")),
                          Text(title).font(Font::caption2().weighted("medium")).frame(68, 46)})
                      .foregroundColor(Color::whiteColor()),
                  std::move(action))
        .buttonStyle("plain")
        .accessibilityIdentifier("PreviewAction-" + title);
}

View FullscreenMediaPreview::topToolbar() {
    const auto white = Color::whiteColor();
    // The counter adds one to the zero-based index, so the first of three pages reads "1 / 3".
    return HStack(StackOptions{.spacing = 12},
                  {Button(SystemImage("xmark").font(Font::system(18, "semibold")).foregroundColor(white).frame(44, 44),
                          [d = dismiss_] {
                              // The dismiss action may be empty, and calling an empty
                              // std::function would throw.
                              if (d) d();
                          })
                       .buttonStyle("plain")
                       .accessibilityLabel("关闭")
                       .accessibilityIdentifier("PreviewClose"),
                   VStack(StackOptions{.spacing = 2, .alignment = Alignment::leading},
                          {Text(currentItem().title).font(Font::subheadline().weighted("semibold")).foregroundColor(white).lineLimit(1),
                           Text(std::to_string(*currentIndex_ + 1) + " / " + std::to_string(items_.size()))
                               .font(Font::caption())
                               .monospacedDigit()
                               .foregroundColor(white.opacity(0.68))
                               .accessibilityIdentifier("PreviewCounter")}),
                   Spacer(),
                   Button(SystemImage("square.and.arrow.up").font(Font::system(18, "semibold")).foregroundColor(white).frame(44, 44),
                          [this] { shareCurrentImage(); })
                       .buttonStyle("plain")
                       .accessibilityLabel("分享图片")})
        .padding(EdgeInsets{4, 8, 7, 8})
        .background(ColorView(Color::black().opacity(0.62)).ignoresSafeArea());
}

View FullscreenMediaPreview::bottomToolbar() {
    // The failure is tested before the notice because both flags can be set at once. All three
    // forms of the button start a save, so a failed one can be retried by tapping it.
    View save = *saveFailed_ ? toolbarItem("exclamationmark.triangle", "保存失败", [this] { saveCurrentImage(); })
                : *savedNotice_ ? toolbarItem("checkmark", "已保存", [this] { saveCurrentImage(); })
                                : toolbarItem("square.and.arrow.down", "保存", [this] { saveCurrentImage(); });
    return HStack({toolbarItem("arrowshape.turn.up.right", "转发", [this] { shareCurrentImage(); }), Spacer(), save, Spacer(),
                   toolbarItem("ellipsis", "更多", [this] { shareCurrentImage(); })})
        .padding(EdgeInsets{9, 34, 16, 34})
        .background(ColorView(Color::black().opacity(0.66)).ignoresSafeArea());
}

View FullscreenMediaPreview::body() {
    auto self = std::static_pointer_cast<FullscreenMediaPreview>(shared_from_this());
    // Hidden controls are replaced by an empty view rather than made transparent, so they take no
    // taps.
    View chrome = *controlsVisible_ ? VStack(StackOptions{.spacing = 0}, {topToolbar(), Spacer(), bottomToolbar()})
                                          .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
                                          .transition(Transition::fade())
                                    : EmptyView();
    // The pager gets the index as a binding and the controls as a view of their own. The toggle
    // callback holds a shared pointer, which keeps the viewer alive for as long as the callback
    // exists.
    View pager = NativeMediaPagePreview::make(NativeMediaPagePreview::Input{
        items_, currentIndex_.binding(),
        [self] { withAnimation(Animation::easeInOut(0.18), [&] { self->controlsVisible_ = !*self->controlsVisible_; }); },
        dismiss_, std::nullopt, std::chrono::milliseconds(300), chrome});
    std::vector<View> layers{ColorView(Color::black()).ignoresSafeArea(), pager};
    auto share = sharePayload_.binding();
    // A picture takes the whole window, not only the app's column.
    return ZStack(layers)
        .mod(Mod(kCoversWindowMarker))
        .accessibilityIdentifier("FullscreenMediaPreview")
        .sheet(
            share, [](const ImageSharePayload& p) { return p.id; },
            [share](const ImageSharePayload& p) {
                // Both callbacks clear the payload, and an empty payload is what closes the sheet.
                View sheet = PlatformPieceView(
                    "shareSheet", {{"type", "image"}}, [share](const std::vector<std::string>&) { share.set(std::nullopt); },
                    [share] { share.set(std::nullopt); });
                sheet->details().imageBytes = p.image.bytes;
                auto file = share::sharedPicture(p.image.bytes, "zunora-" + p.id);
                // The task captures the file, the id and the binding by value, because the payload
                // reference is only lent to this builder.
                return sheet.accessibilityIdentifier("ImageShareSheet").task([share, file, id = p.id] {
                    return handOver(file, id, share);
                });
            });
}

} // namespace zuno
