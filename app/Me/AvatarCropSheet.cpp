/*
 * Shows the photo under a round mask, lets drag and pinch change an AvatarCropState, and makes the
 * JPEG when the user is done. Gestures only alter that state, from which photo() scales and shifts
 * the small preview. confirm() hands the full-size image and the same state to croppedAvatarJPEG()
 * in the background, so both must use the same cropSize() for the result to match what was shown.
 */
#include "app/Me/AvatarCropSheet.hpp"

#include <algorithm>

#include "app/Me/MeScreenSupport.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/Background.hpp"
#include "platform/ui/SheetRoom.hpp"

namespace zuno {

using namespace ui;

// The source must hold an image. geometry_ reads it from source_, not from the moved-from
// parameter, which works because source_ is declared, and so initialized, before geometry_.
AvatarCropSheet::AvatarCropSheet(AvatarCropSource source, std::function<void(Bytes)> onConfirm, AvatarCropOptions options)
    : source_(std::move(source)), onConfirm_(std::move(onConfirm)), options_(options),
      geometry_{{static_cast<double>(source_.image->width), static_cast<double>(source_.image->height)}} {}

// Space given in the options wins; otherwise the side follows the window, so it can differ from
// one build to the next.
double AvatarCropSheet::cropSize() const {
    if (options_.offered) return avatarCropSize(*options_.offered);
    const auto room = sheetContentRoom(windowSize());
    return avatarCropSize({room.width, room.height});
}

View AvatarCropSheet::photo() {
    // The gesture handlers share ownership of the sheet and keep the crop side of this build, so
    // their clamping matches the size the photo is drawn at.
    auto self = std::static_pointer_cast<AvatarCropSheet>(shared_from_this());
    const double c = cropSize();
    const auto shown = geometry_.displaySize(c);
    const auto& s = state_.get();
    DragGesture drag;
    drag.onChanged = [self, c](const DragValue& v) {
        // The translation counts from the start of the drag, as dragChanged() expects, since it
        // adds it to the committed offset.
        self->state_.modify([&](AvatarCropState& st) { st.dragChanged(self->geometry_, c, {v.translationX, v.translationY}); });
    };
    drag.onEnded = [self, c](const DragValue&) { self->state_.modify([&](AvatarCropState& st) { st.dragEnded(self->geometry_, c); }); };
    MagnifyGesture pinch;
    pinch.onChanged = [self, c](double m) { self->state_.modify([&](AvatarCropState& st) { st.pinchChanged(self->geometry_, c, m); }); };
    pinch.onEnded = [self, c](double) { self->state_.modify([&](AvatarCropState& st) { st.pinchEnded(self->geometry_, c); }); };
    // The whole photo at its fill size, zoomed about its centre, then moved: no pixel is
    // touched until the crop.
    return ImageFromBytes(source_.preview)
        .resizable()
        .frame(shown.width, shown.height)
        .scaleEffect(s.scale)
        .offset(s.offset.width, s.offset.height)
        .gesture(drag)
        .gesture(pinch)
        .accessibilityIdentifier("AvatarCropPhoto");
}

Task<void> AvatarCropSheet::confirm() {
    // Keeps the sheet alive across the background wait, after which its members are used again.
    auto self = shared_from_this();
    // A second tap on the done button during encoding ends here; without this the callback could
    // run twice.
    if (confirming_) co_return;
    confirming_ = true;
    // Takes the shared image and copies of the rest, so the background work touches no member of
    // the sheet and later gestures cannot change this crop.
    auto crop = [image = source_.image, c = cropSize(), state = state_.get(), scale = options_.canvasScale] {
        return croppedAvatarJPEG(*image, c, state, scale);
    };
    auto jpeg = co_await runInBackground(std::move(crop));
    // Cleared before the result is checked, so the user can try again after a failed crop.
    confirming_ = false;
    // No crop (a photo without a side, or no square): the sheet stays open.
    if (!jpeg) co_return;
    // Copied out first, so the call after closing does not rely on the sheet's own member.
    auto onConfirm = onConfirm_;
    dismiss();
    if (onConfirm) onConfirm(std::move(*jpeg));
}

View AvatarCropSheet::body() {
    auto self = std::static_pointer_cast<AvatarCropSheet>(shared_from_this());
    const double c = cropSize();
    Children grid;
    // Segments are measured from the square's top left corner, but the stack places children from
    // its centre, hence midpoint minus c / 2. With c = 300, the first vertical line is 0.8 wide,
    // 300 high and offset by -50, 0.
    for (const auto& seg : gridOfThirds({0, 0, c, c}))
        grid.push_back(Rectangle()
                           .fill(Color::whiteColor().opacity(0.22))
                           .frame(std::max(0.8, seg.to.x - seg.from.x), std::max(0.8, seg.to.y - seg.from.y))
                           .offset(seg.from.x + (seg.to.x - seg.from.x) / 2 - c / 2, seg.from.y + (seg.to.y - seg.from.y) / 2 - c / 2));
    // The ring and the grid are drawn over the photo and let every touch through to it.
    const View marks = ZStack({Circle().stroke(Color::whiteColor().opacity(0.95), 2).frame(c, c),
                               ZStack(grid).frame(c, c).clipShape(ShapeSpec::circle())})
                           .frame(c, c)
                           .allowsHitTesting(false);
    // A photo that is not square, or is zoomed in, is larger than this frame; the circle clips
    // what hangs over.
    const View area = ZStack({ColorView(Color::black().opacity(0.92)), photo(), marks})
                          .frame(c, c)
                          .clipShape(ShapeSpec::circle())
                          .accessibilityIdentifier("AvatarCropArea");
    return NavigationStack(VStack(StackOptions{.spacing = 22},
                                  {Spacer(8), area, Text("移动和缩放").font(Font::footnote()).foregroundColor(ZunoTheme::textSecondary()),
                                   Spacer(24)})
                               .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
                               .background(ColorView(Color::black()).ignoresSafeArea())
                               .navigationTitle("裁切头像")
                               .mod(Mod("navigationBarTitleDisplayMode", {{"mode", "inline"}}))
                               .mod(Mod("toolbarColorScheme", {{"placement", "navigationBar"}, {"scheme", "dark"}}))
                               .toolbarItem("cancellationAction", Button("取消", [self] { self->dismiss(); }).accessibilityIdentifier("AvatarCropCancel"))
                               .toolbarItem("confirmationAction", Button("完成", [self] { me::startTask(self->confirm()); })
                                                                      .font(Font::body().weighted("semibold"))
                                                                      .accessibilityIdentifier("AvatarCropDone"))
                               .onAppear([self, c] { self->state_.modify([&](AvatarCropState& st) { st.clampOffset(self->geometry_, c); }); }))
        .accessibilityIdentifier("AvatarCropSheet");
}

} // namespace zuno
