/*
 * Builds the visual pieces of the contacts tab: title bar, quick-action row, avatar and friend
 * row. Each body only turns the fields of its struct into a view tree; loading state, badge counts
 * and texts are decided by the caller. A friend row embeds the avatar and passes a tap on its
 * button to the startChat callback. The marker view at the end stands apart and serves pushed
 * screens.
 */
#include "app/App/ContactsViews.hpp"

#include "app/Theme/ZunoTheme.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

using namespace ui;

// The background ignores the safe area, so its colour also fills the edge beside the bar. The
// separator is an overlay on the bottom edge and so adds no height.
View ContactsTopBar::body() const {
    return HStack(StackOptions{.spacing = 12},
                  {VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                          {Text("联系人").font(Font::system(28, "bold")).foregroundColor(ZunoTheme::textPrimary()),
                           Text("新的朋友、群聊和标签").font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())}),
                   Spacer()})
        .padding(EdgeInsets{12, 18, 10, 18})
        .background(ColorView(ZunoTheme::background().opacity(0.96)).ignoresSafeArea())
        .overlay(Rectangle().fill(ZunoTheme::separator().opacity(0.65)).frame(FrameSpec{.height = 1, .maxWidth = infinity}),
                 Alignment::bottom);
}

// The row has no action of its own; the caller adds one, as the contacts list does by wrapping the
// new-friends row in a NavigationLink. Only a badge above 0 is drawn, so rows given 0 show none.
// The badge's frame sets minimum sizes, which leaves room for longer counts.
View ContactsQuickActionRow::body() const {
    return HStack(StackOptions{.spacing = 12},
                  {SystemImage(icon)
                       .font(Font::system(17, "semibold"))
                       .foregroundColor(ZunoTheme::onPrimary())
                       .frame(38, 38)
                       .background(ShapeSpec::rounded(10, true), ZunoTheme::primary()),
                   VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                          {Text(title).font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()),
                           Text(subtitle).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary()).lineLimit(1)}),
                   Spacer(),
                   If(badge > 0, Text(std::to_string(badge))
                                     .font(Font::caption2().weighted("bold"))
                                     .foregroundColor(ZunoTheme::onPrimary())
                                     .frame(FrameSpec{.minWidth = 20, .minHeight = 20})
                                     .background(Circle().fill(Color::red_()))
                                     .accessibilityIdentifier("QuickActionBadge"))})
        .padding(Edges::vertical, 5);
}

View contacts::ContactAvatar::body() const {
    // Tile and picture are clipped to this same shape and size, so the picture covers the tile
    // without the corners showing.
    const auto shape = ShapeSpec::rounded(12, true);
    // The tile is the bottom layer and needs no network. It takes the first grapheme, not the
    // first byte, so a Chinese character or a combined emoji stays whole.
    View tile = ZStack({LinearGradient({ZunoTheme::primary(), ZunoTheme::sentBubble()}, Alignment::topLeading, Alignment::bottomTrailing),
                        Text(std::string(unicode::firstGrapheme(name)))
                            .font(Font::headline().weighted("bold"))
                            .foregroundColor(ZunoTheme::onPrimary())})
                    .frame(42, 42)
                    .clipShape(shape);
    Children layers{tile};
    // Trimming makes a blank address count as none. A blank or unparsable address adds no image
    // layer, which leaves the tile alone. The trimmed text is also the image view's id, so a
    // changed address counts as a different view.
    const std::string address(unicode::trimmed(avatarURL));
    if (!address.empty() && URL::parse(address)) {
        // Only http and https load; the tile shows while loading, after a failure and for any
        // other scheme.
        layers.push_back(AsyncImage(address, [shape](int phase, const std::string&) {
                             // Only phase 1 draws the picture; in the other phases the empty view
                             // lets the tile beneath show through.
                             if (phase != 1) return EmptyView();
                             return Rectangle().resizable().scaledToFill().frame(42, 42).clipShape(shape);
                         })
                             .frame(42, 42)
                             .clipShape(shape)
                             .id(address));
    }
    return ZStack(std::move(layers)).frame(42, 42);
}

View ContactRow::body() const {
    // Progress view and label have the same 82 by 32 frame, so the row does not shift when a start
    // begins or ends. The label may shrink to 0.82 of its size to stay on one line.
    View start = isStartingChat ? ProgressView().mod(Mod("controlSize", {{"value", "small"}})).frame(82, 32)
                                : Label("开始聊天", "message")
                                      .font(Font::caption().weighted("semibold"))
                                      .lineLimit(1)
                                      .minimumScaleFactor(0.82)
                                      .frame(82, 32);
    // The texts for badge and status come from the caller: starred rows pass fixed words, the full
    // list passes the handle and the remark. While a start is under way the button is disabled as
    // well as showing progress, which backs up the guard in startChat.
    return HStack(StackOptions{.spacing = 12},
                  {contacts::ContactAvatar{contact.nickname, contact.avatarURL}.body(),
                   VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                          {HStack(StackOptions{.spacing = 6},
                                  {Text(contact.nickname).font(Font::system(16, "semibold")).foregroundColor(ZunoTheme::textPrimary()),
                                   Text(badge)
                                       .font(Font::caption2().weighted("semibold"))
                                       .foregroundColor(ZunoTheme::accent())
                                       .padding(EdgeInsets{2, 6, 2, 6})
                                       .background(ShapeSpec::capsule(), ZunoTheme::primary().opacity(0.12))}),
                           Text(status).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())}),
                   Spacer(),
                   Button(start.foregroundColor(ZunoTheme::primary()).background(ShapeSpec::capsule(), ZunoTheme::primary().opacity(0.12)),
                          startChat)
                       .buttonStyle("plain")
                       .disabled(isStartingChat)
                       .accessibilityIdentifier("ContactStartChat-" + std::to_string(contact.id))})
        .padding(Edges::vertical, 5);
}

// The marker modifier is what matters here; the rectangle is only its carrier, so a change to size
// or hit testing must leave the marker in place.
View NativeInteractivePopEnabler() {
    // A pushed screen that hides its back button would lose the edge swipe back; the marker
    // keeps it (a pop begins only with a screen underneath) and takes no space.
    return Rectangle().mod(Mod(kInteractivePopMarker)).frame(0, 0).allowsHitTesting(false).accessibilityHidden();
}

} // namespace zuno
