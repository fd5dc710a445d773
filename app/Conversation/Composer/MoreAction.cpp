/*
 * Keeps the raw name, title and symbol of each action in one constant table that the lookups read,
 * so a new action needs an enumerator, a row and a larger table size.
 */
#include "app/Conversation/Composer/MoreAction.hpp"

#include "app/Conversation/Composer/LabelledCases.hpp"

namespace zuno {

namespace {

// Row order is the order moreActionAllCases() returns, and so the button order; a value without a
// row would be answered with the first one, album.
constexpr LabelledCases<MoreAction, 8> kActions{{{
    {MoreAction::album, "album", "相册", "photo.on.rectangle"},
    {MoreAction::camera, "camera", "拍摄", "camera"},
    {MoreAction::file, "file", "文件", "folder"},
    {MoreAction::location, "location", "位置", "location"},
    {MoreAction::favorites, "favorites", "收藏", "star"},
    {MoreAction::contact, "contact", "名片", "person.crop.square"},
    {MoreAction::voiceCall, "voiceCall", "语音通话", "phone"},
    {MoreAction::videoCall, "videoCall", "视频通话", "video"},
}}};

} // namespace

std::string_view moreActionRawValue(MoreAction action) noexcept { return kActions.of(action).raw; }
std::optional<MoreAction> moreActionFromRawValue(std::string_view raw) noexcept { return kActions.fromRaw(raw); }

const std::vector<MoreAction>& moreActionAllCases() {
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const std::vector<MoreAction> all = kActions.all();
    return all;
}

std::string_view moreActionTitle(MoreAction action) noexcept { return kActions.of(action).title; }
std::string_view moreActionIcon(MoreAction action) noexcept { return kActions.of(action).icon; }

bool moreActionIsCall(MoreAction action) noexcept {
    return action == MoreAction::voiceCall || action == MoreAction::videoCall;
}

} // namespace zuno
