#pragma once
#include <optional>
#include <string>

#include "platform/foundation/Bytes.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// The user's words for a technical cover failure ("moment_cover_failed step=... status=...").
std::string momentCoverFailureText(const std::string& failure);

// The header of the moments feed: the cover (or a green gradient), the name and avatar at the
// bottom-right, the change-cover capsule, a spinner while uploading and a red capsule that
// explains a failed upload. It handles no taps itself.
struct MomentCoverPickerLabel {
    std::shared_ptr<const Bytes> coverData{};
    std::string displayName;
    std::optional<std::string> avatarURL{};
    bool isUploading = false;
    std::optional<std::string> errorMessage{};

    static constexpr double bandHeight = 236;
    static constexpr double shadeHeight = 122;
    static constexpr double avatarSize = 68;

    ui::View coverBackground() const;
    ui::View body() const;
};

} // namespace zuno
