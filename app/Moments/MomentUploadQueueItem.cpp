/*
 * Gives an upload queue row its title and progress from the state's variant alone.
 */
#include "app/Moments/MomentUploadQueueItem.hpp"

#include <array>

namespace zuno::moments {

std::string_view MomentUploadQueueItem::title() const noexcept {
    // In the order of the state's cases.
    static constexpr std::array<std::string_view, 11> kTitles{
        "等待上传", "加密与哈希中", "检查秒传", "准备上传地址", "上传中", "确认上传",
        "服务端处理中", "上传完成", "上传失败，可重试", "上传失败", "已取消"};
    // Stops the build when a state is added or removed without its title. It compares only the
    // counts, so a reordering of the cases must be repeated in the table by hand.
    static_assert(std::variant_size_v<MediaUploadState::Case> == kTitles.size());
    return kTitles[state.value.index()];
}

std::optional<double> MomentUploadQueueItem::progress() const noexcept {
    if (auto* uploading = std::get_if<MediaUploadState::Uploading>(&state.value)) return uploading->progress;
    return std::nullopt;
}

} // namespace zuno::moments
