#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Conversation/Bubbles/MediaPreviewItems.hpp"
#include "app/Moments/MomentTileMedia.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

// One page of a post's full-screen preview: the picture when its local bytes decode, else a
// drawn card; `placeholderSymbol` and `placeholderLabel` are what that card shows.
struct MomentPreviewPage {
    NativeMediaPreviewItem item;
    bool isPlaceholder = false;
    std::string placeholderSymbol{};
    std::string placeholderLabel{};
};

// A post's pictures and videos full screen: paged, zoomable, with bars that a tap hides and a
// pull-down that closes. It fetches and plays nothing.
class MomentMediaPreviewScreen : public ui::Component {
public:
    struct Input {
        std::vector<MomentTileMedia> media;
        int startIndex = 0;
        std::optional<std::string> title{};
        std::function<void()> close{};
        std::optional<PointSize> pageSize{};  // the window's, unless given
        std::chrono::milliseconds doubleTapInterval{300};
    };

    static ui::View make(Input input);
    // The pages, built once: never empty ("empty" for no media).
    static std::vector<MomentPreviewPage> makePreviewItems(const std::vector<MomentTileMedia>& media,
                                                           const std::optional<std::string>& title);

    explicit MomentMediaPreviewScreen(Input input);
    // The pages stay as made; only the close action is taken.
    void configure(Input input) { close_ = std::move(input.close); }
    ui::View body() override;

    const std::vector<MomentPreviewPage>& pages() const { return pages_; }
    int selection() const { return *selection_; }
    bool controlsVisible() const { return *controlsVisible_; }
    const MomentPreviewPage& currentPage() const;
    void closePreview();

private:
    ui::View topToolbar();
    ui::View bottomToolbar() const;
    ui::View placeholderMarks(const MomentPreviewPage& page) const;

    std::vector<MomentPreviewPage> pages_;
    int startIndex_ = 0;
    std::function<void()> close_;
    std::optional<PointSize> pageSize_;
    std::chrono::milliseconds doubleTapInterval_;
    ui::State<int> selection_{0};
    ui::State<bool> controlsVisible_{true};
};

} // namespace zuno
