/*
 * Builds the scanner's decoration from plain value structs whose body() turns their fields into
 * views. The overlay stacks a shading gradient, the scan frame with its four corner marks, and the
 * status pill. The action bar reports taps through callbacks and flips the torch through a
 * binding, so the owner keeps the flag. The message card only lays out the texts, symbol and tint
 * it is given.
 */
#include "app/Components/ZunoQRCodeScannerChrome.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

namespace {
Color black(double a) { return Color{0, 0, 0, a}; }
Color white(double a) { return Color{1, 1, 1, a}; }
} // namespace

View ZunoQRCodeScannerOverlay::corner(Alignment alignment) {
    // Two 28-long arms with round caps meeting in the corner of a 44 by 44 box; the other
    // corners turn the mark so both arms run along the frame's edges.
    double degrees = 0;
    // The mark is drawn for the top left corner, which needs no turn; going clockwise, each
    // further corner adds 90 degrees.
    switch (alignment) {
    case Alignment::topTrailing: degrees = 90; break;
    case Alignment::bottomTrailing: degrees = 180; break;
    case Alignment::bottomLeading: degrees = 270; break;
    default: break;
    }
    // The order of the modifiers matters: the mark turns inside its 44 box first, then gets its
    // margin of 10, and last is pushed to its corner by a frame that fills the parent. Turning
    // after that last frame would swing the whole area instead of the mark.
    return ZStack(StackOptions{.alignment = Alignment::topLeading},
                  {Capsule().fill(ZunoTheme::primary()).frame(28, 4), Capsule().fill(ZunoTheme::primary()).frame(4, 28)})
        .frame(44, 44, Alignment::topLeading)
        .rotationEffect(degrees)
        .padding(10)
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity, .alignment = alignment});
}

View ZunoQRCodeScannerOverlay::scanFrame() const {
    // The corner arms reach from 10 to 10 + 28 = 38 along the edges, so the bar at 42 from the top
    // starts just below them. At 198 wide in a frame of 258 it leaves 30 free on either side.
    return ZStack({RoundedRectangle(22, true).stroke(white(0.22), 1),
                   corner(Alignment::topLeading),
                   corner(Alignment::topTrailing),
                   corner(Alignment::bottomTrailing),
                   corner(Alignment::bottomLeading),
                   RoundedRectangle(1)
                       .fill(ZunoTheme::primary().opacity(0.92))
                       .frame(198, 2)
                       .shadow(ZunoTheme::primary().opacity(0.78), 10)
                       .padding(Edges::top, 42)
                       .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::top})})
        .frame(258, 258)
        .shadow(black(0.45), 18);
}

View ZunoQRCodeScannerOverlay::body() const {
    // White text on a half-transparent dark capsule stays readable over a camera picture of any
    // brightness.
    View pill = Text(state)
                    .font(Font::subheadline().weighted("semibold"))
                    .foregroundColor(Color::whiteColor())
                    .padding(Edges::horizontal, 14)
                    .padding(Edges::vertical, 8)
                    .background(ShapeSpec::capsule(), black(0.34))
                    .overlay(Capsule().stroke(white(0.16), 1))
                    .shadow(black(0.32), 10, 0, 4);
    // The gradient is clear in the middle, where the code is held, and dark at top and bottom. The
    // equal spacers centre the frame and pill, and with hit testing off, touches pass through to
    // the views below.
    return ZStack({LinearGradient({black(0.42), Color::clear(), black(0.52)}, Alignment::top, Alignment::bottom),
                   VStack(StackOptions{.spacing = 18}, {Spacer(58), scanFrame(), pill, Spacer(58)})})
        .allowsHitTesting(false);
}

View ZunoQRCodeScannerActionBar::scannerAction(const std::string& title, const std::string& systemImage,
                                               std::function<void()> action) {
    // The unlimited width lets the buttons of the bar share it evenly. A title too long for its
    // share shrinks to 82 percent at the least before it is cut off.
    View label = VStack(StackOptions{.spacing = 6},
                        {SystemImage(systemImage)
                             .font(Font::system(19, "semibold"))
                             .frame(42, 42)
                             .background(ShapeSpec::circle(), ZunoTheme::primary().opacity(0.12))
                             .overlay(Circle().stroke(ZunoTheme::primary().opacity(0.22), 1)),
                         Text(title).font(Font::caption().weighted("semibold")).lineLimit(1).minimumScaleFactor(0.82)})
                     .frame(FrameSpec{.maxWidth = infinity})
                     .foregroundColor(ZunoTheme::textPrimary());
    return Button(label, std::move(action)).buttonStyle("plain");
}

View ZunoQRCodeScannerActionBar::body() const {
    const bool on = torchOn.get();
    // The tap handler can outlive this struct, so it captures a copy of the binding rather than
    // this. It reads the flag again at the tap instead of using the value drawn.
    auto torch = torchOn;
    // The torch button names what a tap will do, not the present state: while the light is on, it
    // offers to turn it off.
    return HStack(StackOptions{.spacing = 12},
                  {scannerAction("我的二维码", "qrcode", onMyQRCode), scannerAction("相册", "photo.on.rectangle", onAlbum),
                   scannerAction(on ? "关灯" : "照亮", on ? "flashlight.off.fill" : "flashlight.on.fill",
                                 [torch] { torch.set(!torch.get()); })})
        .padding(12)
        .background(ColorView(ZunoTheme::panelElevated()).ignoresSafeArea());
}

View ZunoQRCodeScannerMessageCard::body() const {
    const auto shape = ShapeSpec::rounded(8, true);
    // The subtitle takes its natural height, up to two lines, instead of being squeezed to one.
    // The closing spacer keeps symbol and texts at the leading edge.
    return HStack(StackOptions{.spacing = 12},
                  {SystemImage(systemImage)
                       .font(Font::system(18, "semibold"))
                       .foregroundColor(tint)
                       .frame(38, 38)
                       .background(ShapeSpec::circle(), tint.opacity(0.12)),
                   VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                          {Text(title).font(Font::subheadline().weighted("semibold")).foregroundColor(ZunoTheme::textPrimary()),
                           Text(subtitle)
                               .font(Font::caption())
                               .foregroundColor(ZunoTheme::textSecondary())
                               .lineLimit(2)
                               .fixedSize(false, true)}),
                   Spacer(0)})
        .padding(14)
        .background(shape, ZunoTheme::panelElevated())
        .overlay(Shape(shape).stroke(ZunoTheme::separator().opacity(0.7), 1));
}

} // namespace zuno
