/*
 * Shows the store's upload stage above a button that starts the upload.
 */
#include "app/VideoFeed/VideoUploadScreen.hpp"

#include <string>

#include "app/Components/ZunoButton.hpp"
#include "app/VideoFeed/VideoFeedStore.hpp"

namespace zuno {

using namespace ui;

// Uses the member because the parameter is already moved from; the store must not be null, since
// it is dereferenced here.
VideoUploadScreen::VideoUploadScreen(std::shared_ptr<VideoFeedStore> store) : store_(std::move(store)) { observe(*store_); }

View VideoUploadScreen::body() {
    // The button's closure does not keep the store alive; a late tap does nothing.
    std::weak_ptr<VideoFeedStore> weak = store_;
    return VStack(StackOptions{.spacing = 12},
                  {Text("上传 90s 视频"), Text(std::string(rawValue(store_->uploadStage.get()))),
                   ZunoButton::make({.title = "发布视频", .systemImage = "arrow.up.circle", .action = [weak] {
                                         if (auto s = weak.lock()) s->runUpload90sVideo(std::nullopt);
                                     }})})
        .padding()
        .accessibilityIdentifier("VideoUploadScreen");
}

} // namespace zuno
