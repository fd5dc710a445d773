/*
 * Shows the user's own friend code by handing the store's payload, nickname and zunoID to the card
 * component, which is placed at the top of a full-size page.
 */
#include "app/Me/MyQRCodeScreen.hpp"

#include "app/Components/ZunoMyQRCodeCard.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

// The store must not be null: it is dereferenced here and again in body.
MyQRCodeScreen::MyQRCodeScreen(std::shared_ptr<MeStore> store) : store_(std::move(store)) { observe(*store_); }

View MyQRCodeScreen::body() {
    const auto& p = store_->profile.get();
    return ZunoMyQRCodeCard{store_->myQRCodePayload(), p.nickname, p.zunoID}
        .body()
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::top})
        .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
        .navigationTitle("我的二维码")
        .accessibilityIdentifier("MyQRCodeScreen");
}

} // namespace zuno
