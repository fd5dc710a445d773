#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Me/AvatarCropGeometry.hpp"
#include "app/Me/AvatarCropSource.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

struct AvatarCropOptions {
    // The space the sheet's content is offered, in points; by default what a sheet leaves of
    // the window it is drawn in.
    std::optional<CropSize> offered;
    // Pixels per point of the 512-point canvas.
    double canvasScale = 2;
};

// Moves and zooms the photo under a circular mask (drag and pinch) and hands the JPEG of the
// crop square to `onConfirm` after closing itself. Cancelling hands over nothing.
class AvatarCropSheet : public ui::Component {
public:
    AvatarCropSheet(AvatarCropSource source, std::function<void(Bytes)> onConfirm, AvatarCropOptions options = {});
    ui::View body() override;

    double cropSize() const;
    const AvatarCropState& state() const { return state_.get(); }

private:
    ui::View photo();
    Task<void> confirm();

    AvatarCropSource source_;
    std::function<void(Bytes)> onConfirm_;
    AvatarCropOptions options_;
    AvatarCropGeometry geometry_;
    ui::State<AvatarCropState> state_;
    bool confirming_ = false;
};

} // namespace zuno
