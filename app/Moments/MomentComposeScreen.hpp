#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Moments/MomentsModels.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

namespace moments {
class MomentsStore;
}

// A picture as it enters the draft: the moments picture normalisation (upright, at most 2048 on
// its longer side, on white, JPEG at 0.86), or the picked bytes unchanged when they are no
// picture or cannot be encoded.
struct ComposedPicture {
    Bytes data;
    bool compressed = false;
};
ComposedPicture compressedPickedImageData(const Bytes& data);

// The MIME type a picked picture goes out with: JPEG only for a compressed one; a picture
// kept as picked (full size, or compression failed) keeps its own type, read from its bytes
// and then from its name.
std::string pickedPictureMimeType(const ComposedPicture& picture, const std::filesystem::path& file);

// The small teal test picture of the UI tests, as a draft item.
moments::MomentMedia momentTestImageMedia();

// The sheet that writes a new post into the store's draft: text, up to nine photos and
// videos, visibility with chosen viewers, location and topic; it shows the upload queue and
// publishes through the store, closing itself once the post is out.
class MomentComposeScreen : public ui::Component {
public:
    enum Field { text = 1, location, topic };

    explicit MomentComposeScreen(std::shared_ptr<moments::MomentsStore> store);
    static ui::View make(std::shared_ptr<moments::MomentsStore> store);
    ui::View body() override;

    void dismissComposeKeyboard(const std::string& reason);
    void publish();
    // Loads picked files one after another into the draft, at most nine in all.
    static Task<void> appendPickedMedia(std::shared_ptr<MomentComposeScreen> self, std::vector<std::string> files);

private:
    static Task<void> publishAndClose(std::shared_ptr<MomentComposeScreen> me);
    ui::View form();

    std::shared_ptr<moments::MomentsStore> store_;
    ui::State<bool> picking_{false};
    ui::State<bool> uploadOriginalImages_{false};
    ui::State<std::vector<std::string>> path_{};
    ui::FocusState<int> focusedField_{};
};

} // namespace zuno
