/*
 * Gives each publish failure its display text when the error is built, by visiting the variant
 * with one overload per case; a new case without an overload does not compile.
 */
#include "app/Moments/MomentPublishError.hpp"

namespace zuno::moments {

namespace {
// What the compose screen shows; a case's description is a shown one (see shownDescription).
struct MessageOf {
    std::string operator()(const MomentPublishError::MediaSourceUnavailable& c) const {
        return "无法读取所选媒体原文件：MomentPublishError.mediaSourceUnavailable(" + c.description + ")";
    }
    std::string operator()(const MomentPublishError::MediaUploadFailed& c) const { return "媒体上传失败：" + c.description; }
    std::string operator()(const MomentPublishError::MediaUploaderUnavailable&) const {
        return "媒体上传队列不可用：MomentPublishError.mediaUploaderUnavailable";
    }
    std::string operator()(const MomentPublishError::InvalidUploadResult&) const {
        return "媒体上传结果缺少正式引用：MomentPublishError.invalidUploadResult";
    }
};
} // namespace

// value is declared before message_ and so is initialised first; the visit must read value,
// because c has been moved from.
MomentPublishError::MomentPublishError(Case c) : value(std::move(c)), message_(std::visit(MessageOf{}, value)) {}

} // namespace zuno::moments
