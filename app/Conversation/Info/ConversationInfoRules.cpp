/*
 * Works out what the group pages and the forward sheet show from the store's lists, keeping no
 * state of its own and writing nothing back. Member data flows through groupMembers, which puts
 * the user's saved nickname in, then filteredMembers for a search; availableInviteCandidates takes
 * the same members to leave out of the friends on offer. The list functions return copies in the
 * order of their input. startDetached stands apart: it hands a page's task to the main executor.
 */
#include "app/Conversation/Info/ConversationInfoRules.hpp"

#include <algorithm>
#include <set>

#include "app/Conversation/ConversationKind.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno::convinfo {

std::vector<ChatParticipant> filteredMembers(const std::vector<ChatParticipant>& members, std::string_view query, bool trim) {
    const std::string_view sought = trim ? unicode::trimmed(query) : query;
    // An empty text would be found at position 0 of every name anyway, so this gives the same
    // result without folding anything. Two typed spaces end here with `trim`; without it they are
    // searched for as two spaces.
    if (sought.empty()) return members;
    // Both sides have to be folded for the match to ignore case: "AN" becomes "an" and is then
    // found in "Dana".
    const std::string folded = unicode::caseFolded(sought);
    std::vector<ChatParticipant> out;
    for (const auto& m : members)
        if (unicode::caseFolded(m.nickname).find(folded) != std::string::npos ||
            unicode::caseFolded(m.zunoID).find(folded) != std::string::npos)
            out.push_back(m);
    return out;
}

std::optional<std::string> roleBadge(const ChatParticipant& member) {
    if (member.isOwner) return "群主";
    if (member.isAdmin) return "管理员";
    return std::nullopt;
}

std::string roleText(const ChatParticipant& member) { return roleBadge(member).value_or("成员"); }

std::int64_t ownMemberID(const ConversationStore& store) {
    // The store's own lists use 1 for the user until it knows the session's user id.
    return store.currentUserID().value_or(1);
}

std::vector<ChatParticipant> groupMembers(const ConversationStore& store, std::int64_t conversationID) {
    auto it = store.groupMembers().find(conversationID);
    if (it == store.groupMembers().end()) return {};
    // A copy, so the nickname written below changes this list and not the store's.
    auto members = it->second;
    auto nickname = store.groupNicknames().find(conversationID);
    if (nickname == store.groupNicknames().end()) return members;
    const std::int64_t own = ownMemberID(store);
    for (auto& m : members)
        if (m.id == own) m.nickname = nickname->second;
    return members;
}

bool showsRemoveControl(const ChatParticipant& member, std::int64_t ownMemberID) {
    return !member.isOwner && member.id != ownMemberID;
}

std::vector<ChatParticipant> availableInviteCandidates(const std::vector<ChatParticipant>& candidates,
                                                       const std::vector<ChatParticipant>& members) {
    std::set<std::int64_t> memberIDs;
    for (const auto& m : members) memberIDs.insert(m.id);
    // Walks the candidates and not a set of ids, which keeps their order: candidates 1, 2, 3 with
    // member 2 leave 1, 3.
    std::vector<ChatParticipant> out;
    for (const auto& c : candidates)
        if (!memberIDs.contains(c.id)) out.push_back(c);
    return out;
}

std::vector<ChatParticipant> chosenInvitees(const std::vector<ChatParticipant>& candidates, const std::set<std::int64_t>& ticked) {
    std::vector<ChatParticipant> out;
    for (const auto& c : candidates)
        if (ticked.contains(c.id)) out.push_back(c);
    return out;
}

std::string groupInfoTitle(const ConversationSummary& conversation) {
    return conversation.kind == ConversationKind::discussion ? "讨论资料" : "群资料";
}

std::string groupInfoSubtitle(const ConversationSummary& conversation, std::size_t memberCount) {
    return std::string(conversationKindTitle(conversation.kind)) + " · " + std::to_string(memberCount) + " 位成员";
}

std::vector<ConversationSummary> forwardCandidates(const std::vector<ConversationSummary>& conversations) {
    // A chat listed twice (a local row and the server's copy of it) is one target: it gets one forward.
    std::vector<ConversationSummary> out;
    // The insert below succeeds for the first row of an id only, so ids 5, 7, 5 give 5, 7 and the
    // earlier row is the one kept.
    std::set<std::int64_t> seen;
    for (const auto& c : conversations)
        if (c.kind != ConversationKind::system && seen.insert(c.id).second) out.push_back(c);
    return out;
}

std::string forwardTitle(std::size_t selectedCount) {
    if (selectedCount == 0) return "转发";
    return "转发给 " + std::to_string(selectedCount) + " 个聊天";
}

std::vector<ConversationSummary> selectedInListOrder(const std::vector<ConversationSummary>& candidates,
                                                     const std::set<std::int64_t>& selected) {
    std::vector<ConversationSummary> out;
    for (const auto& c : candidates)
        if (selected.contains(c.id)) out.push_back(c);
    return out;
}

const std::vector<std::string>& reportReasons() {
    // Built on the first call and alive until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<std::string> reasons{"骚扰或垃圾信息", "欺诈风险", "不适当内容"};
    return reasons;
}

// Nothing waits for the task here, so it has to own whatever it uses after its first suspension.
void startDetached(Task<void> task, const char* tag) { spawnDetached(mainExecutor(), std::move(task), tag); }

} // namespace zuno::convinfo
