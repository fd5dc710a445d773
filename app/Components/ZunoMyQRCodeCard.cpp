/*
 * Shows one of three things: a sign-in hint for an empty payload, the code with name and handle,
 * or a failure text when the payload cannot be encoded. body() gets the PNG from codePicture(),
 * which keeps the last one in static storage. That storage is shared by all cards, not held per
 * card.
 */
#include "app/Components/ZunoMyQRCodeCard.hpp"

#include <memory>

#include "app/Components/ZunoQRCodeImageRenderer.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

namespace {

// The picture of the code drawn last, kept: every redraw then shows the same bytes, which the
// page keeps loading from the same address, and the code is not encoded again per redraw.
std::shared_ptr<const Bytes> codePicture(const std::string& payload) {
    // One entry only: another payload replaces it. No lock guards the pair, so calls must not
    // overlap.
    static std::string drawn;
    static std::shared_ptr<const Bytes> picture;
    if (picture && drawn == payload) return picture;
    auto png = ZunoQRCodeImageRenderer::image(payload);
    // A failure leaves the kept pair as it was and is not remembered, so the next redraw tries
    // again.
    if (!png) return nullptr;
    drawn = payload;
    picture = std::make_shared<const Bytes>(std::move(*png));
    return picture;
}

} // namespace

View ZunoMyQRCodeCard::body() const {
    Children content;
    if (payload.empty()) {
        content.push_back(Text("登录后显示真实个人二维码").foregroundColor(ZunoTheme::textSecondary()));
    } else if (auto png = codePicture(payload)) {
        const auto shape = ShapeSpec::rounded(8, true);
        // Turning interpolation off keeps the module edges sharp when scaled to 220. The padding
        // of 18 makes a white square of 220 + 36 = 256, a light margin that does not depend on the
        // theme.
        content.push_back(ImageFromBytes(png)
                              .mod(Mod("qr", {{"payload", payload}}))
                              .resizable()
                              .mod(Mod("interpolation", {{"value", "none"}}))
                              .scaledToFit()
                              .frame(220, 220)
                              .padding(18)
                              .background(shape, Color::whiteColor())
                              .overlay(Shape(shape).stroke(ZunoTheme::separator(), 1)));
        content.push_back(VStack(StackOptions{.spacing = 5},
                                 {Text(name).font(Font::title3().weighted("bold")),
                                  If(!handle.empty(), Text(handle).font(Font::callout()).foregroundColor(ZunoTheme::textSecondary()))}));
    } else {
        content.push_back(Text("二维码生成失败").foregroundColor(ZunoTheme::warning()));
    }
    return VStack(StackOptions{.spacing = 18, .alignment = Alignment::center}, std::move(content))
        .padding()
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::top});
}

} // namespace zuno
