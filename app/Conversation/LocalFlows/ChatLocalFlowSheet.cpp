/*
 * Frames one more-actions flow as a sheet and links it to the system pickers and the conversation
 * store. body chooses the shell and content chooses the flow, both from flow_.action. The pickers
 * hang off the shell whatever the flow is, and each opens when its show flag is set. On first
 * appearance outside test mode, the camera and album flows open their picker by themselves. The
 * file and location flows hand their result to store_ and then call close, which leaves the actual
 * dismissal to the owner's callback.
 */
#include "app/Conversation/LocalFlows/ChatLocalFlowSheet.hpp"

#include <cstdlib>
#include <fstream>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/LocalFlows/AlbumFlowRules.hpp"
#include "app/Conversation/LocalFlows/FlowSheetBlocks.hpp"
#include "app/Conversation/LocalFlows/SystemCameraPicker.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/ui/PlatformServices.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

// The variable must be exactly "1"; unset, empty or "true" all leave test mode off.
bool chatLocalFlowsInUITestMode() {
    const char* value = std::getenv("ZUNO_UITESTS");
    return value && std::string(value) == "1";
}

// locationPicker_ is initialised from options_, not from the moved-from parameter. Members
// initialise in declaration order, so options_ has to stay declared above locationPicker_.
ChatLocalFlowSheet::ChatLocalFlowSheet(ChatLocalFlow flow, ConversationSummary conversation, std::shared_ptr<ConversationStore> store,
                                       std::function<void()> dismiss, Options options)
    : flow_(flow),
      conversation_(std::move(conversation)),
      store_(std::move(store)),
      dismiss_(std::move(dismiss)),
      options_(std::move(options)),
      locationPicker_(options_.locationPicker ? options_.locationPicker : LocationPickerController::create()) {
    // The flows read these two objects directly and not through State members, so the sheet has to
    // observe them to follow their changes.
    observe(*store_);
    observe(*locationPicker_);
}

void ChatLocalFlowSheet::close() const {
    // The callback may be empty, in which case closing does nothing.
    if (dismiss_) dismiss_();
}

View ChatLocalFlowSheet::body() {
    const MoreAction action = flow_.action;
    View shell;
    // The call shell has no navigation bar and so no close button; leaving is up to the call
    // content itself.
    if (moreActionIsCall(action)) {
        shell = ZStack({ColorView(Color::rgb(0.03, 0.05, 0.05)).ignoresSafeArea(),
                        ScrollView({content().padding(16).padding(Edges::top, 18)})});
    } else {
        auto self = std::static_pointer_cast<ChatLocalFlowSheet>(shared_from_this());
        // The album reaches the sheet's edges; every other flow keeps a margin.
        View page = ScrollView({action == MoreAction::album ? content() : content().padding(16)})
                        .background(ZunoTheme::background())
                        .navigationTitle(std::string(moreActionTitle(action)))
                        .toolbarItem("cancellationAction", Button("关闭", [self] { self->close(); }));
        shell = NavigationStack(page);
    }
    auto self = std::static_pointer_cast<ChatLocalFlowSheet>(shared_from_this());
    // Any mode text other than "视频" falls back to taking photos.
    const auto cameraMode = *cameraMode_ == "视频" ? SystemCameraPicker::Mode::video : SystemCameraPicker::Mode::photo;
    return shell.accessibilityIdentifier(identifier(action))
        .onAppear([self] {
            // Appearing can happen more than once, for example after a full-screen picker goes
            // away. The flag keeps a cancelled picker from opening again by itself.
            if (*self->didAutoOpenSystemPicker_) return;
            self->didAutoOpenSystemPicker_ = true;
            if (self->options_.uiTests) return;
            // After the sheet is on screen.
            asio::post(mainExecutor(), [weak = std::weak_ptr<ChatLocalFlowSheet>(self)] {
                // The sheet may be closed before the posted task runs. The weak pointer lets it go
                // in that case instead of keeping it alive to open a picker.
                auto sheet = weak.lock();
                if (!sheet) return;
                if (sheet->flow_.action == MoreAction::camera) sheet->openSystemCamera();
                else if (sheet->flow_.action == MoreAction::album) sheet->showPhotoPicker_ = true;
            });
        })
        .platformPiece(
            SystemCameraPicker::pieceName, showSystemCamera_.binding(), {{"mode", SystemCameraPicker::modeOption(cameraMode)}},
            [self](const std::vector<std::string>& items) {
                // A capture arrives as two strings, both needed to build the media item; a shorter
                // result is ignored.
                if (items.size() < 2) return;
                auto item = SystemCameraPicker::pickedMedia(items[0], items[1]);
                // The id is copied out before the item is moved into systemCameraMedia_ on the
                // next line; swapping the two would read a moved-from item.
                self->capturedMedia_ = item.id;
                self->systemCameraMedia_ = std::move(item);
            },
            [self] {
                // Cancelling the first capture leaves the camera flow altogether, while cancelling
                // a retake returns to the shot already held.
                if (self->flow_.action == MoreAction::camera && !*self->capturedMedia_) self->close();
            })
        .platformPiece("photoPicker", showPhotoPicker_.binding(),
                       {{"filter", "imagesAndVideos"}, {"maxSelectionCount", std::to_string(albumFlow::maxSelected)}},
                       [self](const std::vector<std::string>& files) { self->importPickedItems(files); })
        .platformPiece(
            "fileImporter", showFilePicker_.binding(), {{"allowedContentTypes", "public.data"}, {"allowsMultipleSelection", "false"}},
            [self](const std::vector<std::string>& files) {
                // One file at most is expected, as multiple selection is off. An empty result
                // sends nothing, but the sheet closes all the same.
                if (!files.empty()) self->store_->sendDocument(self->conversation_.id, files.front());
                self->close();
            },
            [self] { self->close(); });
}

// Maps the action to its flow. Most flows share one left-aligned stack, while the album and the
// calls bring their own layout.
View ChatLocalFlowSheet::content() {
    const StackOptions flowStack{.spacing = 14, .alignment = Alignment::leading};
    switch (flow_.action) {
    case MoreAction::file: return VStack(flowStack, {fileFlow()});
    case MoreAction::location: {
        auto picker = locationPicker_;
        // Asks for the position as soon as the flow appears, so no press is needed in the usual
        // case. The closure holds the controller alone, not the sheet.
        return VStack(flowStack, {locationFlow()}).onAppear([picker] { picker->requestLocation(); });
    }
    case MoreAction::camera: return VStack(flowStack, {cameraFlow()});
    case MoreAction::favorites: return VStack(flowStack, {favoritesFlow()});
    case MoreAction::contact: return VStack(flowStack, {contactFlow()});
    case MoreAction::album: return albumFlow();
    case MoreAction::voiceCall:
    case MoreAction::videoCall: return callExperience();
    }
    // Reached by an action that has no flow here; the sheet then shows just its frame.
    return EmptyView();
}

// In test mode the button writes a small document and sends it directly, so no system picker is
// involved. Otherwise the button just opens the picker, and the importer callbacks in body do the
// sending and closing.
View ChatLocalFlowSheet::fileFlow() {
    auto self = std::static_pointer_cast<ChatLocalFlowSheet>(shared_from_this());
    Children rows{flowBlocks::flowHeader("文件", "从文件 App 选择并发送。", "folder")};
    if (options_.uiTests) {
        rows.push_back(flowBlocks::accentAction(Text("发送文件"), [self] {
            // A directory given in the options is used as it is, which lets a test know where the
            // file will be; otherwise a new temporary one is made.
            const auto dir = self->options_.temporaryDirectory.empty() ? paths::makeTempDirectory() : self->options_.temporaryDirectory;
            const auto file = dir / "需求草稿.pdf";
            // The stream is a temporary, destroyed at the end of this statement. That flushes and
            // closes the file before the store is given its path.
            std::ofstream(file, std::ios::binary | std::ios::trunc) << "UITest document content";
            self->store_->sendDocument(self->conversation_.id, file);
            self->close();
        }));
    } else {
        rows.push_back(flowBlocks::accentAction(Label("选择文件", "folder.badge.plus"), [self] { self->showFilePicker_ = true; }));
    }
    return VStack(StackOptions{.spacing = 14, .alignment = Alignment::leading}, std::move(rows));
}

// Shows one state at a time, tested in this order: test mode, permission denied, locating, no
// position yet, position found. Denial comes first because asking again cannot help until the
// system settings change.
View ChatLocalFlowSheet::locationFlow() {
    auto self = std::static_pointer_cast<ChatLocalFlowSheet>(shared_from_this());
    const auto& picker = *locationPicker_;
    Children rows{flowBlocks::flowHeader("发送位置", "获取当前位置并发送给对方。", "location.fill")};
    if (options_.uiTests) {
        rows.push_back(flowBlocks::accentAction(Text("发送测试位置"), [self] {
            self->store_->sendLocation(37.334722, -122.008889, "Apple Park", "One Apple Park Way, Cupertino", self->conversation_.id);
            self->close();
        }));
    } else if (picker.permissionDenied()) {
        rows.push_back(VStack(StackOptions{.spacing = 10},
                              {Text("位置权限已拒绝，请前往系统设置开启。").foregroundColor(ZunoTheme::textSecondary()),
                               Button("打开设置", [] { ui::openURL("app-settings:"); }).buttonStyle("plain").foregroundColor(ZunoTheme::accent())})
                           .frame(FrameSpec{.maxWidth = infinity, .minHeight = 180})
                           .accessibilityIdentifier("LocationPermissionDenied"));
    } else if (picker.isLocating()) {
        rows.push_back(ProgressView(std::nullopt, "正在获取位置…").frame(FrameSpec{.maxWidth = infinity, .minHeight = 180}));
    } else if (!picker.coordinate()) {
        // Reached when no request is running and none has produced a position, so the button
        // serves as the retry.
        rows.push_back(flowBlocks::accentAction(Label("获取当前位置", "location.fill"), [self] { self->locationPicker_->requestLocation(); }));
    } else {
        const auto coordinate = *picker.coordinate();
        // The map piece takes its options as text. Six decimals are kept, and the longest valid
        // value, such as "-180.000000", needs 12 bytes with its terminator, well within 32.
        char lat[32], lng[32];
        std::snprintf(lat, sizeof lat, "%.6f", coordinate.latitude);
        std::snprintf(lng, sizeof lng, "%.6f", coordinate.longitude);
        // A still picture of the place: it cannot be panned or zoomed.
        rows.push_back(PlatformPieceView("map", {{"latitude", lat}, {"longitude", lng}, {"span", "0.005"}}, {}, {})
                           .frame(FrameSpec{.height = 180, .maxWidth = infinity})
                           .clipShape(ShapeSpec::rounded(12))
                           .allowsHitTesting(false)
                           .accessibilityIdentifier("LocationMap"));
        // The place name can be missing while the position is known, so the map and the send
        // button do not depend on it. The address is shown only beneath a title.
        if (!picker.locationTitle().empty()) {
            Children lines{Text(picker.locationTitle()).font(Font::headline())};
            if (!picker.locationAddress().empty())
                lines.push_back(Text(picker.locationAddress()).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary()));
            rows.push_back(VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading}, std::move(lines)));
        }
        // The coordinate is captured by value, so the point sent is the one this view drew. Title
        // and address are read at the press, which picks up a name that arrived after the view was
        // built.
        rows.push_back(flowBlocks::accentAction(Label("发送位置", "paperplane.fill"), [self, coordinate] {
            const auto& p = *self->locationPicker_;
            self->store_->sendLocation(coordinate.latitude, coordinate.longitude, p.locationTitle(), p.locationAddress(),
                                       self->conversation_.id);
            self->close();
        }));
    }
    return VStack(StackOptions{.spacing = 14, .alignment = Alignment::leading}, std::move(rows));
}

} // namespace zuno
