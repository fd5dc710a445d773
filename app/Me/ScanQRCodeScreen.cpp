/*
 * Turns scanned or picked QR codes into a friend lookup and shows the outcome. Codes from the
 * camera and from a picture both end in handleScannedCode(), where the router drops a repeat of
 * the last text and otherwise supplies the status line, a local error and whether to look the user
 * up. The lookup's outcome is read from the observed store: foundUserCard() shows the pending
 * preview, messageCard() the error or message. A picked picture arrives through selectedPhoto_,
 * whose change starts the reading.
 */
#include "app/Me/ScanQRCodeScreen.hpp"

#include <fstream>
#include <iterator>

#include "app/App/ZunoSession.hpp"
#include "app/Components/ZunoQRCodeImageDetector.hpp"
#include "app/Components/ZunoQRCodeScannerChrome.hpp"
#include "app/Components/ZunoQRCodeScannerView.hpp"
#include "app/Me/MeScreenSupport.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Me/MyQRCodeScreen.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/Background.hpp"

namespace zuno {

using namespace ui;

namespace {

// What a picked picture holds: the code's text, "图片读取失败" when it could not be read, or
// "图片中未识别到二维码" when no code is in it.
struct PictureScan {
    std::optional<std::string> code;
    std::string failure;
};

// Runs on a background thread, so it works on its argument alone and returns both outcomes as a
// value; the screen's state is written by the caller.
PictureScan readPicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {std::nullopt, "图片读取失败"};
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {std::nullopt, "图片读取失败"};
    // An empty file is not given to the detector and counts as a picture without a code.
    auto code = bytes.empty() ? std::nullopt : ZunoQRCodeImageDetector::detect(bytes);
    if (!code) return {std::nullopt, "图片中未识别到二维码"};
    return {std::move(code), {}};
}

} // namespace

ScanQRCodeScreen::ScanQRCodeScreen(std::shared_ptr<MeStore> store) : store_(std::move(store)) { observe(*store_); }

Task<void> ScanQRCodeScreen::handleScannedCode(std::string text) {
    auto self = shared_from_this();
    const auto route = router_.route(text);
    // A text equal to the last one ends here, before any state is written or a lookup starts, so a
    // code held in front of the camera is handled once.
    if (!route) co_return;
    scannerState_ = route->scannerState;
    // Written even when the route has no error: a friend code thereby clears the error an earlier
    // code left, which messageCard() would otherwise put before the store's results.
    localError_ = route->localError;
    if (!route->looksUpFriend) co_return;
    auto session = environmentObject<ZunoSession>();
    if (!session) co_return;
    // The text is moved only here, after the router has made its own copy of it.
    co_await store_->previewFriendQRCode(std::move(text), session);
}

Task<void> ScanQRCodeScreen::scanPickedPhoto(std::optional<std::string> item) {
    auto self = shared_from_this();
    // No picked picture means nothing to read; the messages on show stay as they are.
    if (!item) co_return;
    // The path is copied into the closure, so the background read depends on nothing the screen
    // may change meanwhile.
    auto read = [path = *item] { return readPicture(path); };
    const auto scan = co_await runInBackground(std::move(read));
    if (!scan.code) {
        // The router is not asked on this path, so its remembered text and the scanner's status
        // line stay as they were.
        localError_ = std::optional<std::string>(scan.failure);
        co_return;
    }
    // Takes the same way as a camera code, so a picture holding the text just scanned is ignored
    // too.
    co_await handleScannedCode(*scan.code);
}

View ScanQRCodeScreen::foundUserCard() {
    const auto& preview = store_->pendingFriendPreview.get();
    if (!preview) return EmptyView();
    auto self = std::static_pointer_cast<ScanQRCodeScreen>(shared_from_this());
    return HStack(StackOptions{.spacing = 12},
                  {SystemImage("person.crop.circle.badge.plus")
                       .font(Font::system(22, "semibold"))
                       .foregroundColor(ZunoTheme::primary())
                       .frame(44, 44)
                       .background(Circle().fill(ZunoTheme::primary().opacity(0.12))),
                   VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                          {Text(preview->nickname).font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()),
                           Text(preview->zunoID).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())}),
                   Spacer(),
                   Button("添加好友",
                          [self] {
                              // The session is looked up at the tap, not when the card was drawn;
                              // without one the tap does nothing.
                              if (auto session = self->environmentObject<ZunoSession>()) me::startTask(self->store_->confirmAddFriend(session));
                          })
                       .buttonStyle("borderedProminent")
                       .accessibilityIdentifier("ScanAddFriend")})
        .padding(14)
        .background(RoundedRectangle(8, true).fill(ZunoTheme::panelElevated()))
        .overlay(RoundedRectangle(8, true).stroke(ZunoTheme::separator().opacity(0.7), 1))
        .accessibilityIdentifier("ScanFoundUser");
}

View ScanQRCodeScreen::messageCard() {
    // The order of the tests is the priority: the screen's own error, the store's error, the
    // store's message, then the waiting hint. After a group code, for instance, its local error
    // hides a message left from an earlier friend request. The hint gives way once a preview is
    // there, since foundUserCard() then fills the space.
    const auto& error = localError_->has_value() ? *localError_ : store_->lastError.get();
    if (error)
        return ZunoQRCodeScannerMessageCard{"exclamationmark.triangle.fill", "无法添加", *error, ZunoTheme::warning()}.body().accessibilityIdentifier(
            "ScanMessage");
    if (const auto& message = store_->friendActionMessage.get())
        return ZunoQRCodeScannerMessageCard{"checkmark.circle.fill", "已处理", *message, ZunoTheme::primary()}.body().accessibilityIdentifier(
            "ScanMessage");
    if (!store_->pendingFriendPreview->has_value())
        return ZunoQRCodeScannerMessageCard{"viewfinder.circle.fill", "等待识别", "对准好友二维码，或从相册选择图片。", ZunoTheme::primary()}
            .body()
            .accessibilityIdentifier("ScanMessage");
    return EmptyView();
}

View ScanQRCodeScreen::myQRCodeSheet() {
    auto self = std::static_pointer_cast<ScanQRCodeScreen>(shared_from_this());
    // The sheet gets this screen's store, not a new one, so both work on the same account data.
    auto store = store_;
    return NavigationStack(child<MyQRCodeScreen>([store] { return std::make_shared<MyQRCodeScreen>(store); })
                               .toolbarItem("cancellationAction",
                                            Button("关闭", [self] { self->showsMyQRCode_ = false; }).accessibilityIdentifier("MyQRCodeClose")));
}

View ScanQRCodeScreen::body() {
    auto self = std::static_pointer_cast<ScanQRCodeScreen>(shared_from_this());
    auto scanner = ZunoQRCodeScannerView::make(
        {torchOn_.binding(), [self](const std::string& code) { me::startTask(self->handleScannedCode(code)); },
         [self](const std::string& status) {
             // The scanner applies the torch at every redraw and reports a failure each time:
             // writing the same text again would redraw, and so on without end.
             if (*self->scannerState_ != status) self->scannerState_ = status;
         }});
    return VStack(StackOptions{.spacing = 0},
                  {ZStack({scanner, ZunoQRCodeScannerOverlay{*scannerState_}.body()})
                       .frame(FrameSpec{.height = 430, .maxWidth = infinity})
                       .clipped(),
                   ZunoQRCodeScannerActionBar{torchOn_.binding(), [self] { self->showsMyQRCode_ = true; },
                                              [self] { self->showsPhotoPicker_ = true; }}
                       .body(),
                   ScrollView({VStack(StackOptions{.spacing = 12}, {foundUserCard(), messageCard()}).padding(16)})})
        .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
        .navigationTitle("扫码加好友")
        .sheet(showsMyQRCode_.binding(), [self] { return self->myQRCodeSheet(); })
        .platformPiece("photoPicker", showsPhotoPicker_.binding(), {{"filter", "images"}, {"maxSelectionCount", "1"}},
                       [self](const std::vector<std::string>& items) {
                           // The picker is limited to one picture, so only the first item counts.
                           // This only records the choice; the change handler below sees the new
                           // value and starts the scan.
                           self->selectedPhoto_ = items.empty() ? std::nullopt : std::optional<std::string>(items.front());
                       })
        .onChange(*selectedPhoto_, [self](const std::optional<std::string>&, const std::optional<std::string>& now) {
            me::startTask(self->scanPickedPhoto(now));
        })
        .accessibilityIdentifier("ScanQRCodeScreen");
}

} // namespace zuno
