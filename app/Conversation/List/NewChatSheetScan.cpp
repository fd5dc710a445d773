/*
 * Builds the scan and invite sections and takes a scanned code from raw text to a friend preview.
 * The scanner passes each code to handleScannedCode, which records it in scanPayload_, filters out
 * codes that are not friend codes, then loads the profile. Its outcome goes into scanState_,
 * scanPreview_ and newChatError_, and scanSections chooses its cards from those three.
 * scanPayload_ also marks the newest scan, so it has to be set before the profile request
 * suspends.
 */
#include "app/App/ZunoSession.hpp"
#include "app/Components/LocalizedError.hpp"
#include "app/Components/ZunoQRCodeScannerChrome.hpp"
#include "app/Components/ZunoQRCodeScannerView.hpp"
#include "app/Conversation/List/FriendCandidateCard.hpp"
#include "app/Conversation/List/NewChatRules.hpp"
#include "app/Conversation/List/NewChatSheet.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/foundation/Unicode.hpp"
#include "platform/ui/PlatformServices.hpp"

namespace zuno {

using namespace ui;

Children NewChatSheet::scanSections() {
    // Captured by the callbacks below, which run long after this function has returned.
    auto me = self();
    Children out;
    out.push_back(Section({ZStack({ZunoQRCodeScannerView::make({scanTorchOn_.binding(),
                                                                [me](const std::string& code) { me->spawn(me->handleScannedCode(code)); },
                                                                [me](const std::string& status) { me->scanState_ = status; }}),
                                   ZunoQRCodeScannerOverlay{*scanState_}.body()})
                               .frame(FrameSpec{.height = 390, .maxWidth = infinity})
                               .clipShape(ShapeSpec::rounded(8, true))
                               .listRowInsets(EdgeInsets{}),
                           ZunoQRCodeScannerActionBar{scanTorchOn_.binding(), [me] { me->showsMyQRCode_ = true; },
                                                      [me] { me->showsScanPhotoPicker_ = true; }}
                               .body()
                               .listRowInsets(EdgeInsets{})}));
    // Preview and error are tested separately; the waiting card further down appears when neither
    // is set.
    if (const auto& preview = *scanPreview_)
        out.push_back(Section({candidateCard(*preview)}, Text("添加确认")));
    if (const auto& error = *newChatError_) {
        out.push_back(Section({ZunoQRCodeScannerMessageCard{"exclamationmark.triangle.fill", "无法添加", *error, ZunoTheme::warning()}
                                   .body()
                                   .accessibilityIdentifier("NewChatScanMessage")}));
    } else if (!scanPreview_->has_value()) {
        out.push_back(Section({ZunoQRCodeScannerMessageCard{"viewfinder.circle.fill", "等待识别", "对准好友二维码，或从相册选择图片。",
                                                            ZunoTheme::primary()}
                                   .body()
                                   .accessibilityIdentifier("NewChatScanMessage")}));
    }
    return out;
}

Children NewChatSheet::inviteSections() {
    auto me = self();
    // An owned string, because the copy button's action captures it and runs later.
    const std::string address(newChat::inviteAddress);
    return {Section({Text(address).textSelection().foregroundColor(ZunoTheme::textPrimary()).accessibilityIdentifier("NewChatInviteLink"),
                     Button(Label("复制邀请链接", "doc.on.doc"),
                            [me, address] {
                                Pasteboard::general().setString(address);
                                me->dismiss();
                            })
                         .accessibilityIdentifier("NewChatCopyInvite")},
                    Text("邀请链接")),
            Section({Label("系统分享面板后续接入", "square.and.arrow.up").foregroundColor(ZunoTheme::textSecondary())},
                    Text("邀请方式"))};
}

// Works in three stages: reject what can be judged from the text alone, request the profile, then
// publish the answer if this code is still the current one. The payload is taken by value because
// it must survive the suspension.
Task<void> NewChatSheet::handleScannedCode(std::string payload) {
    auto me = self();
    // Trimming comes before the comparison, so the same code with a trailing newline still counts
    // as a repeat.
    const std::string code(unicode::trimmed(payload));
    // A scanner can report one code many times while it stays in view. Reading A, A, B, A handles
    // the first A, then B, then the last A.
    if (code.empty() || code == *scanPayload_) co_return;
    scanPayload_ = code;
    // The previous result is cleared before anything else, or an old friend's card could stand
    // beside the new code's status.
    scanPreview_ = std::nullopt;
    newChatError_ = std::nullopt;
    // Sets the overlay's status and the error card together, so the two describe the same outcome.
    auto reject = [&](const char* state, const char* error) {
        scanState_ = std::string(state);
        newChatError_ = std::optional<std::string>(error);
    };
    switch (newChat::scannedCodeKind(code)) {
    case newChat::ScannedCodeKind::group: reject("已识别群二维码", "群二维码入口暂未接入服务端"); co_return;
    case newChat::ScannedCodeKind::miniProgram:
    case newChat::ScannedCodeKind::web: reject("已识别二维码", "该二维码不是好友添加码"); co_return;
    case newChat::ScannedCodeKind::unknown: reject("二维码格式不支持", "无法识别为 Zunora 二维码"); co_return;
    case newChat::ScannedCodeKind::user: break;
    }
    // Being classified as a user code does not guarantee a readable id, so parsing can still fail
    // here.
    const auto userID = newChat::parseUserID(code);
    if (!userID) {
        reject("二维码格式不支持", "invalid_friend_target");
        co_return;
    }
    auto s = session();
    // An own id of zero or less is treated as unknown and is not compared with the scanned one.
    if (s && s->currentUserID.get() > 0 && s->currentUserID.get() == *userID) {
        reject("不能添加自己", "invalid_friend_target");
        co_return;
    }
    auto client = s ? s->zuno.get() : nullptr;
    // Without a session or its client no request is made, and the overlay keeps its previous
    // status.
    if (!client) {
        newChatError_ = std::optional<std::string>("friend_service_unavailable");
        co_return;
    }
    scanState_ = std::string("正在读取资料");
    std::optional<UserSearchResult> user;
    // The exception is kept instead of handled in the catch block, so a late failure passes the
    // same staleness check as a late success before any state is written.
    std::exception_ptr failure;
    try {
        user = co_await client->userProfile(*userID);
    } catch (...) {
        failure = std::current_exception();
    }
    // A code scanned since then has the screen; this late answer is dropped.
    if (*scanPayload_ != code) co_return;
    if (failure) {
        scanState_ = std::string("资料读取失败");
        newChatError_ = std::optional<std::string>(localizedDescription(failure));
        co_return;
    }
    scanPreview_ = user;
    scanState_ = std::string("已识别好友码");
    // Cleared again because newChatError_ is shared with the sheet's other flows and may have been
    // written during the request.
    newChatError_ = std::nullopt;
}

} // namespace zuno
