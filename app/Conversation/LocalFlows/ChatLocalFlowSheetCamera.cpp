// The camera flow: the system camera, the captured item and its send.
#include "app/Conversation/Composer/EmptyStickerHint.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/LocalFlows/ChatLocalFlowSheet.hpp"
#include "app/Conversation/LocalFlows/FlowSheetBlocks.hpp"
#include "app/Conversation/LocalFlows/LocalPhotoPreview.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/capture/CameraSource.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

// Opens the system camera, shows what was captured and sends it. Opening only raises
// showSystemCamera_; the result is read back from two states, capturedMedia_ for the preview
// picture and systemCameraMedia_ for the item with its data or file. cameraFlow offers the send
// once capturedMedia_ is set, while sendCapture takes its content from systemCameraMedia_, so the
// two have to be set and cleared together.
void ChatLocalFlowSheet::openSystemCamera() {
    // The picker is never shown without a camera.
    if (capture::isCameraSourceAvailable()) showSystemCamera_ = true;
}

// Without an item, or with an item that lacks its file or data, nothing is sent and only a log
// line is written.
void ChatLocalFlowSheet::sendCapture() {
    const auto item = *systemCameraMedia_;
    // The item's own kind counts as well as the mode, so a captured video still goes out as a
    // video after the mode was switched back to 照片.
    const bool video = (item && item->kind == PickedChatMediaKind::video) || *cameraMode_ == "视频";
    if (video) {
        if (!item || !item->videoLocalURL) {
            logLine("[ChatLocalFlow] camera video has no local URL, skipping send");
        } else {
            spawnDetached(mainExecutor(), store_->sendVideoReal(conversation_.id, *item->videoLocalURL), "[ChatLocalFlow] camera");
        }
    } else if (!item || !item->data) {
        logLine("[ChatLocalFlow] camera photo has no image data; no placeholder media will be inserted");
    } else {
        // An item without a MIME hint is sent as image/jpeg; a hint such as image/png is passed on
        // as it is.
        spawnDetached(mainExecutor(), store_->sendPhotoReal(conversation_.id, *item->data, item->mimeHint.empty() ? "image/jpeg" : item->mimeHint),
                      "[ChatLocalFlow] camera");
    }
    // Closes after a skipped send as well as after a started one.
    close();
}

View ChatLocalFlowSheet::cameraFlow() {
    auto self = std::static_pointer_cast<ChatLocalFlowSheet>(shared_from_this());
    const bool available = capture::isCameraSourceAvailable();
    const bool videoMode = *cameraMode_ == "视频";
    const auto& captured = *capturedMedia_;
    Children rows;
    // Shown only while a camera exists and nothing has been captured; without a camera, the hint
    // further down takes its place.
    if (!captured && available) rows.push_back(EmptyStickerHint{"正在打开系统相机", "拍摄完成后会回到聊天页确认发送。"}.body());
    View badge = Label(*cameraMode_, videoMode ? "video.fill" : "camera.fill")
                     .font(Font::caption().weighted("semibold"))
                     .foregroundColor(Color::rgb(1, 1, 1))
                     .padding(8);
    // Until there is a capture, the fixed text camera:pending stands in as the preview's key.
    rows.push_back(LocalPhotoPreview{captured.value_or("camera:pending")}
                       .body()
                       .frame(FrameSpec{.height = videoMode ? 240.0 : 210.0, .maxWidth = infinity})
                       .clipShape(ShapeSpec::rounded(12))
                       .overlay(badge, Alignment::topTrailing)
                       .accessibilityIdentifier("CameraPreview"));
    // The picker writes straight into cameraMode_. The value 视频 is compared as text here and in
    // sendCapture, so a change to it has to be made in all of these places.
    rows.push_back(Picker<std::string>("拍摄模式", cameraMode_.binding(), {{"照片", "照片"}, {"视频", "视频"}}).pickerStyle("segmented"));
    // A captured item comes first: the hint about a missing camera appears only when there is no
    // item to describe.
    if (const auto& item = *systemCameraMedia_) {
        rows.push_back(VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                              {Text(item->title).font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()),
                               Text(item->subtitle).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())})
                           .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
                           .padding(12)
                           .background(ShapeSpec::rounded(12), ZunoTheme::panelElevated())
                           .accessibilityIdentifier("CapturedMedia"));
    } else if (!available) {
        rows.push_back(EmptyStickerHint{"当前设备没有可用相机", "模拟器通常无法打开系统相机，请在真机上测试拍摄。"}.body());
    }
    // Both states are cleared before the camera opens, so leaving the camera without a new picture
    // does not bring the old one back. Without a camera the capture is still cleared, but nothing
    // opens.
    View retake = flowBlocks::secondaryAction("重拍", "arrow.counterclockwise", [self] {
        self->capturedMedia_ = std::nullopt;
        self->systemCameraMedia_ = std::nullopt;
        self->openSystemCamera();
    });
    View primary = captured ? flowBlocks::primaryAction("发送", "paperplane.fill", false, [self] { self->sendCapture(); })
                            : flowBlocks::primaryAction("打开系统相机", "camera.fill", !available, [self] { self->openSystemCamera(); });
    rows.push_back(HStack(StackOptions{.spacing = 12}, {retake, primary}));
    return VStack(StackOptions{.spacing = 14, .alignment = Alignment::leading}, std::move(rows));
}

} // namespace zuno
