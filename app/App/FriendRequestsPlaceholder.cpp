/*
 * Draws the incoming friend requests and a sheet for adding a friend by scanning a code. Buttons
 * and scanner callbacks start detached coroutines on the main executor; these fetch the session
 * from the environment and pass the work to the friend store. Results are not returned to the
 * caller: the views read requests, scan preview, message and error from the store when they are
 * drawn.
 */
#include "app/App/FriendRequestsPlaceholder.hpp"

#include "app/App/ZunoSession.hpp"
#include "app/Components/ZunoButton.hpp"
#include "app/Components/ZunoQRCodeScannerChrome.hpp"
#include "app/Components/ZunoQRCodeScannerView.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"

namespace zuno {

using namespace ui;

FriendRequestsPlaceholder::FriendRequestsPlaceholder(std::shared_ptr<MeStore> store) : store_(std::move(store)) {
    // The views read the store directly and keep no copy of its lists, so observing it is what
    // lets a change there redraw them.
    observe(*store_);
}

// The code is taken by value because the scanner hands out a reference, which need not outlive its
// callback, while this coroutine may still be suspended.
Task<void> FriendRequestsPlaceholder::preview(std::string code) {
    // The coroutine runs detached, so this reference keeps the component alive until it finishes,
    // even if the screen is gone by then. The other two actions hold one for the same reason.
    auto self = shared_from_this();
    auto s = environmentObject<ZunoSession>();
    // Without a session in the environment the action ends quietly, and the store is not called.
    if (!s) co_return;
    co_await store_->previewFriendQRCode(std::move(code), s);
}

Task<void> FriendRequestsPlaceholder::answer(std::int64_t requestID, bool accept) {
    auto self = shared_from_this();
    auto s = environmentObject<ZunoSession>();
    if (!s) co_return;
    if (accept) {
        co_await store_->acceptFriendRequest(requestID, s);
    } else {
        co_await store_->rejectFriendRequest(requestID, s);
    }
}

Task<void> FriendRequestsPlaceholder::confirm() {
    auto self = shared_from_this();
    auto s = environmentObject<ZunoSession>();
    if (!s) co_return;
    co_await store_->confirmAddFriend(s);
}

// Builds the sheet from top to bottom: the scanner with its overlay, then whatever the store
// currently holds. The preview card and its confirm button appear together, so confirming is
// offered only once a scanned code has led to a profile.
View FriendRequestsPlaceholder::scanSheet() {
    auto self = std::static_pointer_cast<FriendRequestsPlaceholder>(shared_from_this());
    Children content;
    content.push_back(ZStack({ZunoQRCodeScannerView::make({torch_.binding(),
                                                           [self](const std::string& code) {
                                                               spawnDetached(mainExecutor(), self->preview(code), "[Contacts]");
                                                           },
                                                           [self](const std::string& status) { self->scanStatus_ = status; }}),
                              ZunoQRCodeScannerOverlay{*scanStatus_}.body()})
                          .frame(FrameSpec{.height = 420, .maxWidth = infinity}));
    if (const auto& preview = store_->pendingFriendPreview.get()) {
        content.push_back(ZunoQRCodeScannerMessageCard{"person.crop.circle.badge.checkmark", preview->nickname, preview->zunoID,
                                                       ZunoTheme::primary()}
                              .body()
                              .accessibilityIdentifier("ScanPreviewCard"));
        content.push_back(ZunoButton::make({.title = "添加到通讯录",
                                            .systemImage = "person.badge.plus",
                                            .action = [self] { spawnDetached(mainExecutor(), self->confirm(), "[Contacts]"); }}));
    }
    if (const auto& message = store_->friendActionMessage.get())
        content.push_back(Text(*message).foregroundColor(ZunoTheme::accent()).accessibilityIdentifier("ScanFriendMessage"));
    if (const auto& error = store_->lastError.get())
        content.push_back(Text(*error).foregroundColor(ZunoTheme::warning()).accessibilityIdentifier("ScanError"));
    content.push_back(Spacer());
    content.push_back(ZunoQRCodeScannerActionBar{torch_.binding(), [] {}, [] {}}.body());
    return VStack(StackOptions{.spacing = 12}, std::move(content))
        .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
        .accessibilityIdentifier("ScanToAddScreen");
}

View FriendRequestsPlaceholder::body() {
    // shared_from_this needs the component to be owned by a shared_ptr already, so it must not be
    // created on the stack. The cast restores the concrete type, which the callbacks need to reach
    // the private members.
    auto self = std::static_pointer_cast<FriendRequestsPlaceholder>(shared_from_this());
    Children rows;
    rows.push_back(Button(Label("扫一扫添加", "qrcode.viewfinder"), [self] { self->scanning_ = true; })
                       .accessibilityIdentifier("ScanToAddButton"));
    for (const auto& r : store_->friendRequests.get()) {
        // Copied out of the loop's reference, because the button callbacks run long after this
        // loop has ended.
        const auto id = r.id;
        // Only a request with status 0 offers the two buttons; an answered one stays listed with
        // its nickname and greeting. The row's identity comes from the request id, such as
        // "request-12", and so does not depend on its position.
        rows.push_back(HStack(StackOptions{.spacing = 10},
                              {VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                                      {Text(r.nickname).foregroundColor(ZunoTheme::textPrimary()),
                                       Text(r.hello).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())}),
                               Spacer(),
                               If(r.status == 0, Button("拒绝", [self, id] { spawnDetached(mainExecutor(), self->answer(id, false), "[Contacts]"); })
                                                     .accessibilityIdentifier("FriendRequestReject-" + std::to_string(id))),
                               If(r.status == 0, Button("接受", [self, id] { spawnDetached(mainExecutor(), self->answer(id, true), "[Contacts]"); })
                                                     .accessibilityIdentifier("FriendRequestAccept-" + std::to_string(id)))})
                           .id("request-" + std::to_string(id)));
    }
    // The scan button was added before the loop, so an empty request list still shows it, followed
    // by this notice.
    if (store_->friendRequests->empty()) rows.push_back(Text("暂无好友申请").foregroundColor(ZunoTheme::textSecondary()));
    return List({Section(std::move(rows))})
        .scrollContentBackgroundHidden()
        .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
        .navigationTitle("新的朋友")
        .sheet(scanning_.binding(), [self] { return self->scanSheet(); })
        .accessibilityIdentifier("FriendRequestsScreen");
}

} // namespace zuno
