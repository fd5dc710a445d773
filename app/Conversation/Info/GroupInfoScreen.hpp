#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Conversation/ChatParticipant.hpp"
#include "app/Conversation/ConversationPermissionKey.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// The information page of a group or quick discussion: header, management links, the
// discussion notice or the announcement editor, searchable members with badges and remove
// controls, four permission switches, resource lists, the invitation texts and the friends to
// invite, mute, clearing, leaving and dissolving. The editor and switches start from what the
// store holds for the group; the invite list is the session's friend list, loaded on each
// appearance. Inviting, leaving and dissolving go through the server by way of the store.
class GroupInfoScreen : public ui::Component {
public:
    GroupInfoScreen(ConversationSummary conversation, std::shared_ptr<ConversationStore> store);
    ui::View body() override;

    Task<void> loadInviteCandidates();
    void invite();
    const std::vector<ChatParticipant>& inviteCandidates() const { return *inviteCandidates_; }
    bool isInviting() const { return *inviting_; }

private:
    std::shared_ptr<GroupInfoScreen> self() { return std::static_pointer_cast<GroupInfoScreen>(shared_from_this()); }
    ui::View memberRow(const ChatParticipant& member, std::int64_t ownID);
    ui::View permissionToggle(const std::string& title, ConversationPermissionKey key, const std::string& identifier);
    ui::View inviteSection(const std::vector<ChatParticipant>& members);

    ConversationSummary conversation_;
    std::shared_ptr<ConversationStore> store_;
    ui::State<std::set<std::int64_t>> selectedInvitees_;
    ui::State<std::vector<ChatParticipant>> inviteCandidates_;
    ui::State<std::string> announcement_;
    ui::State<std::string> memberSearch_{std::string()};
    ui::State<bool> inviting_{false};
};

} // namespace zuno
