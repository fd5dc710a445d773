/*
 * Draws the avatars of the profile and friend pages as layers: a drawn placeholder at the bottom
 * and the loaded picture on top. The picture layer is added only when avatarAddress yields an
 * address, and it stays empty until the image is there, so no separate loading or error view is
 * needed. AvatarPickerRow builds on ProfileAvatarView, and FriendAvatar uses FriendRequestAvatar
 * as its placeholder.
 */
#include "app/Me/ProfileAvatarViews.hpp"

#include "app/Me/MeScreenRules.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View ProfileAvatarView::body() const {
    const View fallback = ZStack({Circle().fill(ZunoTheme::primary()),
                                  SystemImage(profile.avatarSymbol)
                                      .font(symbolFont.weighted("bold"))
                                      .foregroundColor(ZunoTheme::onPrimary())});
    Children layers{fallback};
    if (const auto address = me::avatarAddress(profile.avatarURL)) {
        // The picture lies over the disc: while it loads and when it fails, the disc shows. A
        // new address replaces the image view and loads afresh; the same one keeps it.
        layers.push_back(AsyncImage(*address, [](int phase, const std::string&) {
                             // Phase 1 is the one in which the picture is drawn; in the others the
                             // empty view lets the disc show through.
                             if (phase != 1) return EmptyView();
                             return Rectangle().resizable().scaledToFill();
                         })
                             .frame(size, size)
                             .id(*address));
    }
    // A picture scaled to fill can reach past the square, so the whole stack is clipped to a
    // circle. The thin ring is added after the clip, otherwise its outer half would be cut away.
    return ZStack(layers)
        .frame(size, size)
        .clipShape(ShapeSpec::circle())
        .overlay(Circle().stroke(ZunoTheme::separator().opacity(0.7), 0.5));
}

View AvatarPickerRow::body() const {
    Children lines{Text(displayNickname).font(Font::headline())};
    // Empty fields are left out entirely, so the row has no blank lines and can shrink to the
    // nickname alone.
    if (!profile.zunoID.empty()) lines.push_back(Text(profile.zunoID).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary()));
    if (!profile.email.empty()) lines.push_back(Text(profile.email).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary()));
    // The badge is overlaid on the finished avatar in the row below, outside the avatar's circular
    // clip, so its 2-point offset can push it past the edge.
    const View badge = SystemImage("camera.fill")
                           .font(Font::caption2().weighted("bold"))
                           .foregroundColor(ZunoTheme::onPrimary())
                           .frame(22, 22)
                           .background(Circle().fill(ZunoTheme::primary()))
                           .overlay(Circle().stroke(ZunoTheme::panel(), 2))
                           .offset(2, 2);
    // The spinner takes the chevron's place during an upload. That is only a display change; the
    // row does not block taps itself.
    const View trailing = isUploadingAvatar ? ProgressView().accessibilityIdentifier("AvatarUploadSpinner")
                                            : SystemImage("chevron.right")
                                                  .font(Font::footnote().weighted("semibold"))
                                                  .foregroundColor(ZunoTheme::textSecondary());
    // The rectangular content shape makes the whole row one area, including the gap that Spacer
    // leaves between the text and the chevron.
    return HStack(StackOptions{.spacing = 12},
                  {ProfileAvatarView{profile, 58, Font::title2()}.body().overlay(badge, Alignment::bottomTrailing),
                   VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading}, lines), Spacer(), trailing})
        .contentShape(ShapeSpec::rectangle());
}

// A fixed 42 by 42 tile with letters taken from the name; FriendAvatar relies on the same size and
// corner radius.
View FriendRequestAvatar::body() const {
    return ZStack({RoundedRectangle(10, true).fill(ZunoTheme::primary()),
                   Text(me::letterTileText(name)).font(Font::headline().weighted("bold")).foregroundColor(ZunoTheme::onPrimary())})
        .frame(42, 42);
}

View FriendAvatar::body() const {
    const auto shape = ShapeSpec::rounded(10, true);
    // An empty name gets the character "友", so the tile is not left without a letter.
    Children layers{FriendRequestAvatar{name.empty() ? "友" : name}.body()};
    if (const auto address = me::avatarAddress(avatarURL)) {
        layers.push_back(AsyncImage(*address, [shape](int phase, const std::string&) {
                             // Pending or failed: nothing over the tile.
                             if (phase != 1) return EmptyView();
                             // The frame comes before the clip so that the rounded corners are cut
                             // from the 42-point square and line up with the tile underneath.
                             return Rectangle().resizable().scaledToFill().frame(42, 42).clipShape(shape);
                         })
                             .id(*address));
    }
    return ZStack(layers).frame(42, 42);
}

} // namespace zuno
