#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "app/Moments/MomentsModels.hpp"
#include "core/Media/MediaUploadState.hpp"

namespace zuno::moments {

// One row of the compose screen's upload queue; `id` is the draft item's local id.
struct MomentUploadQueueItem {
    std::string id;
    MomentMediaKind kind = MomentMediaKind::image;
    MediaUploadState state = MediaUploadState::picked();
    std::string detail;

    // The state's display text; payloads do not enter it.
    std::string_view title() const noexcept;
    // The fraction of an upload under way, as reported; none in every other state.
    std::optional<double> progress() const noexcept;
    bool operator==(const MomentUploadQueueItem&) const = default;
};

} // namespace zuno::moments
