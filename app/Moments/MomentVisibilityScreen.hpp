#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/Views.hpp"

namespace zuno {

// Who may see one post, as it was when the page was pushed: its visibility's title and the
// allowed and excluded viewer ids.
struct MomentVisibilityScreen {
    std::string visibilityTitle;
    std::set<std::int64_t> allowedViewerIDs{};
    std::set<std::int64_t> deniedViewerIDs{};

    // "允许查看：11, 16", or none for no ids.
    static std::optional<std::string> viewerLine(const std::string& prefix, const std::set<std::int64_t>& ids);
    ui::View body() const;
};

// One row of the publish upload queue as the rows draw it.
struct MomentUploadQueueRow {
    std::string id;
    bool isVideo = false;
    std::string title;
    std::optional<double> progress{};  // 0..1, only while uploading
    std::string detail{};
};

// "50%" for 0.5, "99%" for 0.999: the fraction's whole percent.
std::string uploadPercentText(double fraction);

// The queue's header and one row per item, as rows of the surrounding section; nothing at all
// for an empty queue.
ui::Children MomentUploadQueueRows(const std::vector<MomentUploadQueueRow>& items);

} // namespace zuno
