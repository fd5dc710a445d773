#pragma once
#include <memory>

#include "platform/ui/Component.hpp"

namespace zuno {

class VideoFeedStore;

// Starts the simulated upload of a 90-second video and shows its stage. Nothing presents it.
class VideoUploadScreen : public ui::Component {
public:
    explicit VideoUploadScreen(std::shared_ptr<VideoFeedStore> store);
    ui::View body() override;

private:
    std::shared_ptr<VideoFeedStore> store_;
};

} // namespace zuno
