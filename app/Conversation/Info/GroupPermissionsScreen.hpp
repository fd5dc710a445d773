#pragma once
#include <memory>

#include "app/Conversation/ConversationSummary.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

class ConversationStore;

// "群权限": the six switches of a group, each showing the stored value (else the default) and
// flipping it on a tap, on this device.
struct GroupPermissionsScreen {
    ConversationSummary conversation;
    std::shared_ptr<ConversationStore> store;

    ui::View body() const;
};

// "转让群主": every member but the owner; a tap makes that member the owner on this device.
struct GroupTransferOwnerScreen {
    ConversationSummary conversation;
    std::shared_ptr<ConversationStore> store;

    ui::View body() const;
};

} // namespace zuno
