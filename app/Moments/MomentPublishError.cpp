#include "app/Moments/MomentPublishError.hpp"

namespace zuno::moments {

namespace {
// What the person reads; the cause's detail goes to the log only.
struct MessageOf {
    std::string operator()(const MomentPublishError::MediaSourceUnavailable&) const {
        return "无法读取所选的图片或视频，请重新选择后再发布";
    }
    std::string operator()(const MomentPublishError::MediaUploadFailed&) const {
        return "图片或视频上传失败，请检查网络后重试";
    }
    std::string operator()(const MomentPublishError::MediaUploaderUnavailable&) const {
        return "暂时无法上传图片或视频，请稍后再试";
    }
    std::string operator()(const MomentPublishError::InvalidUploadResult&) const {
        return "图片或视频没有上传完整，请重试";
    }
};
} // namespace

MomentPublishError::MomentPublishError(Case c) : value(std::move(c)), message_(std::visit(MessageOf{}, value)) {}

} // namespace zuno::moments
