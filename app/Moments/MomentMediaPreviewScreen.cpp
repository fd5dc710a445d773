/*
 * Turns a post's media tiles into pages and shows them full screen in a pager, with a title bar
 * above and an action bar below. The constructor builds the pages once; body then hands their
 * items to the pager along with a binding to selection_ and a layer of chrome drawn for the
 * selected page. Title, counter and card marks read that same selection_, so they agree on the
 * page as the pager moves it. The pager's callbacks lead back here: one flips controlsVisible_,
 * the other ends in closePreview, as the close button does.
 */
#include "app/Moments/MomentMediaPreviewScreen.hpp"

#include <algorithm>

#include "app/Conversation/Bubbles/NativeMediaPagePreview.hpp"
#include "app/Conversation/Bubbles/PictureCache.hpp"
#include "platform/media/PngEncoder.hpp"

namespace zuno {

using namespace ui;

namespace {

// The card behind a page without a picture: 900 x 1200 points of the diagonal green gradient.
// The gradient is smooth, so a small raster stretched to that size looks the same.
Picture placeholderCard() {
    // Drawn and encoded on the first call only; later calls return the stored card.
    static const Picture card = [] {
        constexpr int w = 90, h = 120;
        media::Image img;
        img.width = w;
        img.height = h;
        img.rgba.resize(static_cast<std::size_t>(w) * h * 4);
        const double from[3] = {0.2, 0.37, 0.32}, to[3] = {0.7, 0.86, 0.8};
        const double len2 = double(w) * w + double(h) * h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Projects the pixel's centre onto the diagonal from the top left corner to the
                // bottom right, as a fraction of its length. With len2 = 90 * 90 + 120 * 120 =
                // 22500, the first pixel gives (45 + 60) / 22500, about 0.005, and the last about
                // 0.995.
                const double t = std::clamp(((x + 0.5) * w + (y + 0.5) * h) / len2, 0.0, 1.0);
                auto* px = img.rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
                // Adding 0.5 before the cast rounds to the nearest value instead of down: at t =
                // 0.5 red is 0.45 * 255 = 114.75 and is stored as 115.
                for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>((from[c] + (to[c] - from[c]) * t) * 255 + 0.5);
                px[3] = 255;
            }
        auto png = media::encodePng(img);
        // Raster and stated size are both 3:4, so the stretch does not distort. If encoding fails,
        // the card keeps its size but has empty bytes.
        return Picture{std::make_shared<const Bytes>(png.value_or(Bytes{})), PixelSize{900, 1200}};
    }();
    return card;
}

} // namespace

// Makes one page per tile in the same order, so an index into the media is also an index into the
// pages; startIndex depends on this. A given title goes on every page, otherwise each page is
// titled by its kind.
std::vector<MomentPreviewPage> MomentMediaPreviewScreen::makePreviewItems(const std::vector<MomentTileMedia>& media,
                                                                          const std::optional<std::string>& title) {
    std::vector<MomentPreviewPage> pages;
    for (std::size_t i = 0; i < media.size(); ++i) {
        const auto& m = media[i];
        MomentPreviewPage page;
        page.item.id = m.id;
        page.item.title = title ? *title : (m.isVideo ? "视频" : "图片");
        std::optional<Picture> picture;
        // A video is not decoded even when it carries previewData, so it gets the card with the
        // play symbol.
        if (!m.isVideo && m.previewData) picture = decodePicture(*m.previewData);
        if (picture) {
            page.item.image = std::move(*picture);
        } else {
            page.item.image = placeholderCard();
            page.isPlaceholder = true;
            page.placeholderSymbol = m.isVideo ? "play.circle.fill" : "photo";
            // A card without a caption shows its position counted from 1: the third tile, i = 2,
            // shows "3".
            page.placeholderLabel = m.caption.empty() ? std::to_string(i + 1) : m.caption;
        }
        pages.push_back(std::move(page));
    }
    // Keeps the list non-empty, which currentPage depends on: with no pages its clamp would have
    // the bounds 0 and -1, and there would be nothing to return.
    if (pages.empty()) {
        MomentPreviewPage page;
        page.item = {"empty", 0, "图片", placeholderCard()};
        page.isPlaceholder = true;
        page.placeholderSymbol = "photo";
        page.placeholderLabel = "1";
        pages.push_back(std::move(page));
    }
    return pages;
}

// The first callback constructs the screen; the second passes new input to an existing one through
// configure, which takes just the close action. New media or a new startIndex therefore does not
// alter a screen already built.
View MomentMediaPreviewScreen::make(Input input) {
    return child<MomentMediaPreviewScreen>([input] { return std::make_shared<MomentMediaPreviewScreen>(input); },
                                           [input](MomentMediaPreviewScreen& s) { s.configure(input); });
}

MomentMediaPreviewScreen::MomentMediaPreviewScreen(Input input)
    : pages_(makePreviewItems(input.media, input.title)),
      startIndex_(input.startIndex),
      close_(std::move(input.close)),
      pageSize_(input.pageSize),
      doubleTapInterval_(input.doubleTapInterval) {
    selection_ = input.startIndex;
}

// Falls back to the start page, itself clamped, when selection_ is out of range. With three pages
// and a selection of 5, a startIndex_ of 1 gives index 1 and a startIndex_ of 7 gives index 2.
const MomentPreviewPage& MomentMediaPreviewScreen::currentPage() const {
    const int n = static_cast<int>(pages_.size());
    const int i = *selection_;
    if (i >= 0 && i < n) return pages_[static_cast<std::size_t>(i)];
    return pages_[static_cast<std::size_t>(std::clamp(startIndex_, 0, n - 1))];
}

// The owner's close action is optional and runs before the screen dismisses itself.
void MomentMediaPreviewScreen::closePreview() {
    if (close_) close_();
    dismiss();
}

View MomentMediaPreviewScreen::topToolbar() {
    const auto white = Color::whiteColor();
    // Needs a screen owned by a shared_ptr, as make creates it; otherwise shared_from_this throws.
    // The close button's handler holds self, which keeps the screen alive as long as the handler
    // exists.
    auto self = std::static_pointer_cast<MomentMediaPreviewScreen>(shared_from_this());
    const int count = std::max(static_cast<int>(pages_.size()), 1);
    return HStack(StackOptions{.spacing = 12},
                  {Button(SystemImage("xmark").font(Font::system(18, "semibold")).foregroundColor(white).frame(44, 44),
                          [self] { self->closePreview(); })
                       .buttonStyle("plain")
                       .accessibilityLabel("关闭预览")
                       .accessibilityIdentifier("MomentPreviewClose"),
                   VStack(StackOptions{.spacing = 2, .alignment = Alignment::leading},
                          {Text(currentPage().item.title)
                               .font(Font::subheadline().weighted("semibold"))
                               .foregroundColor(white)
                               .lineLimit(1)
                               .accessibilityIdentifier("MomentPreviewTitle"),
                           Text(std::to_string(*selection_ + 1) + " / " + std::to_string(count))
                               .font(Font::caption())
                               .monospacedDigit()
                               .foregroundColor(white.opacity(0.68))
                               .accessibilityIdentifier("MomentPreviewCounter")}),
                   Spacer(),
                   // Drawn and enabled; sharing a post's media is not offered.
                   Button(SystemImage("square.and.arrow.up").font(Font::system(18, "semibold")).foregroundColor(white).frame(44, 44), [] {})
                       .buttonStyle("plain")
                       .accessibilityLabel("分享")})
        .padding(EdgeInsets{4, 8, 7, 8})
        .background(ColorView(Color::black().opacity(0.62)).ignoresSafeArea());
}

View MomentMediaPreviewScreen::bottomToolbar() const {
    // The accessibility identifier ends in the visible title, so rewording a title changes the
    // identifier too.
    auto item = [](const char* icon, const char* title) {
        return Button(VStack(StackOptions{.spacing = 4}, {SystemImage(icon).font(Font::system(20, "semibold")),
                                                          Text(title).font(Font::caption2().weighted("medium"))})
                          .foregroundColor(Color::whiteColor())
                          .frame(68, 46),
                      [] {})
            .accessibilityIdentifier(std::string("MomentPreviewAction-") + title);
    };
    return HStack({item("arrowshape.turn.up.right", "转发"), Spacer(), item("square.and.arrow.down", "保存"), Spacer(),
                   item("ellipsis", "更多")})
        .padding(EdgeInsets{9, 34, 16, 34})
        .background(ColorView(Color::black().opacity(0.66)).ignoresSafeArea());
}

View MomentMediaPreviewScreen::placeholderMarks(const MomentPreviewPage& page) const {
    if (!page.isPlaceholder) return EmptyView();
    // Symbol and label are sized for a card 900 wide and shrink with the page: at a width of 390
    // the symbol is 104 * 390 / 900, about 45 points, and the label about 18. The marks refuse
    // hits so that gestures over them are left to the pager.
    const double width = pageSize_ ? pageSize_->width : windowSize().width;
    return VStack(StackOptions{.spacing = 0},
                  {Spacer(), SystemImage(page.placeholderSymbol).font(Font::system(104 * width / 900)).foregroundColor(Color::white(1, 0.68)),
                   Spacer(),
                   Text(page.placeholderLabel)
                       .font(Font::system(42 * width / 900, "semibold"))
                       .foregroundColor(Color::white(1, 0.8))
                       .accessibilityIdentifier("MomentPreviewPlaceholderLabel"),
                   Spacer()})
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
        .allowsHitTesting(false)
        .accessibilityIdentifier("MomentPreviewPlaceholder-" + page.item.id);
}

View MomentMediaPreviewScreen::body() {
    auto self = std::static_pointer_cast<MomentMediaPreviewScreen>(shared_from_this());
    // Hidden bars leave the tree altogether, so they cannot take taps; the fade transition covers
    // their coming and going.
    View bars = *controlsVisible_ ? VStack(StackOptions{.spacing = 0}, {topToolbar(), Spacer(), bottomToolbar()})
                                        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
                                        .transition(Transition::fade())
                                        .zIndex(10)
                                  : EmptyView();
    std::vector<NativeMediaPreviewItem> items;
    items.reserve(pages_.size());
    for (const auto& p : pages_) items.push_back(p.item);
    // selection_ starts as the unchecked startIndex, so it is clamped before it indexes the
    // vector.
    const auto& shown = pages_[static_cast<std::size_t>(MediaPagerState::clamped(*selection_, static_cast<int>(pages_.size())))];
    // The marks lie under the bars and do not depend on controlsVisible_, so hiding the bars
    // leaves a card's symbol and label in place.
    View chrome = ZStack({placeholderMarks(shown), bars});
    // The flag changes inside withAnimation so that the bars' fade runs over 0.18 seconds instead
    // of switching at once.
    View pager = NativeMediaPagePreview::make(NativeMediaPagePreview::Input{
        std::move(items), selection_.binding(),
        [self] { withAnimation(Animation::easeInOut(0.18), [&] { self->controlsVisible_ = !*self->controlsVisible_; }); },
        [self] { self->closePreview(); }, pageSize_, doubleTapInterval_, chrome});
    return ZStack({ColorView(Color::black()).ignoresSafeArea(), pager})
        .colorScheme(ColorScheme::dark)
        .accessibilityIdentifier("MomentMediaPreviewScreen");
}

} // namespace zuno
