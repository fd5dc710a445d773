/*
 * Keeps the fixed texts of the new-chat flows in one table and answers the lookups from it. The
 * returned views point at string literals, so they stay valid for the whole run.
 */
#include "app/Conversation/List/NewChatFlow.hpp"

#include <array>

namespace zuno {

namespace {

struct FlowText {
    NewChatFlow flow;
    std::string_view raw, title, confirmTitle;
};

// Row order must match the enum's order, because of() uses the enum value as the index: scan is 4
// and reads the fifth row. An empty confirmTitle means the flow has no confirm button.
constexpr std::array<FlowText, 6> kFlows{{
    {NewChatFlow::direct, "direct", "发起聊天", "开始"},
    {NewChatFlow::discussion, "discussion", "发起多人聊天", "创建"},
    {NewChatFlow::group, "group", "创建群聊", "创建"},
    {NewChatFlow::addFriend, "addFriend", "添加好友", ""},
    {NewChatFlow::scan, "scan", "扫一扫", ""},
    {NewChatFlow::invite, "invite", "邀请好友", ""},
}};

const FlowText& of(NewChatFlow flow) noexcept { return kFlows[static_cast<std::size_t>(flow)]; }

} // namespace

std::string_view newChatFlowRawValue(NewChatFlow flow) noexcept { return of(flow).raw; }

std::optional<NewChatFlow> newChatFlowFromRawValue(std::string_view raw) noexcept {
    for (const auto& f : kFlows)
        if (f.raw == raw) return f.flow;
    return std::nullopt;
}

std::string_view newChatFlowTitle(NewChatFlow flow) noexcept { return of(flow).title; }
bool newChatFlowCanConfirm(NewChatFlow flow) noexcept { return !of(flow).confirmTitle.empty(); }
std::string_view newChatFlowConfirmTitle(NewChatFlow flow) noexcept { return of(flow).confirmTitle; }

} // namespace zuno
