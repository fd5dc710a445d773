#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/Conversation/ChatParticipant.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "platform/async/Asio.hpp"

namespace zuno {

class ConversationStore;

// The pure rules of the conversation information pages and the forward sheet.
namespace convinfo {

// Members whose nickname or handle contains the query, ignoring case by the current locale, in
// their stored order. With `trim`, white space around the query is dropped first and a blank
// query keeps everyone; without it the query is taken as typed (an empty one keeps everyone).
std::vector<ChatParticipant> filteredMembers(const std::vector<ChatParticipant>& members, std::string_view query, bool trim);
// "群主" for the owner (even when also an administrator), "管理员" for an administrator, else none.
std::optional<std::string> roleBadge(const ChatParticipant& member);
// The role line of a member's page: the badge, else "成员".
std::string roleText(const ChatParticipant& member);
// The id under which the store lists the signed-in user in its member lists.
std::int64_t ownMemberID(const ConversationStore& store);
// The group's members as the store lists them, the user under their own nickname in the group
// where they saved one; none for a group whose members the store does not know.
std::vector<ChatParticipant> groupMembers(const ConversationStore& store, std::int64_t conversationID);
// Nobody removes the owner or themselves.
bool showsRemoveControl(const ChatParticipant& member, std::int64_t ownMemberID);
// Friends that are not members yet, in the friends' order.
std::vector<ChatParticipant> availableInviteCandidates(const std::vector<ChatParticipant>& candidates,
                                                       const std::vector<ChatParticipant>& members);
// The ticked candidates in the candidates' order.
std::vector<ChatParticipant> chosenInvitees(const std::vector<ChatParticipant>& candidates, const std::set<std::int64_t>& ticked);
// "群资料" or "讨论资料", and the header's second line ("群聊 · 3 位成员").
std::string groupInfoTitle(const ConversationSummary& conversation);
std::string groupInfoSubtitle(const ConversationSummary& conversation, std::size_t memberCount);

// The forward sheet: every conversation but the system one, in list order.
std::vector<ConversationSummary> forwardCandidates(const std::vector<ConversationSummary>& conversations);
// "转发" while nothing is chosen, else "转发给 N 个聊天" (N counts the chosen ids).
std::string forwardTitle(std::size_t selectedCount);
// The chosen conversations in list order, whatever order they were ticked in; a chosen id that
// left the list is not among them.
std::vector<ConversationSummary> selectedInListOrder(const std::vector<ConversationSummary>& candidates,
                                                     const std::set<std::int64_t>& selected);

// The three report reasons, in the picker's order, and the text shown after "提交投诉": this
// version has no report call, so it says plainly that nothing was sent.
const std::vector<std::string>& reportReasons();
inline constexpr std::string_view reportNotSentText = "当前版本无法发送投诉，投诉未提交";
// Under the controls of changes no server call carries (roles, removals, the user's group
// nickname, permissions, owner transfer): they are kept on this device only.
inline constexpr std::string_view deviceOnlyChangeNote = "此更改只保存在本机";
// Under the privacy page's "不让他看我的动态": the switch is this device's alone.
inline constexpr std::string_view hideMomentsDeviceOnlyNote = "此设置只保存在本机，对方仍能看到你的动态";

// Runs an operation of a page as a task of its own, so leaving the page does not cut it short.
void startDetached(Task<void> task, const char* tag);

} // namespace convinfo
} // namespace zuno
