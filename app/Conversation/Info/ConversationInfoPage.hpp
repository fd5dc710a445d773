#pragma once
#include <string>
#include <vector>

#include "app/Conversation/ChatParticipant.hpp"
#include "app/Conversation/ConversationResourceItem.hpp"

namespace zuno {

// One level pushed on the conversation information flow's navigation stack.
struct ConversationInfoPage {
    enum class Kind {
        search,
        privacy,
        report,
        resources,
        members,
        memberDetail,
        announcement,
        management,
        permissions,
        transferOwner
    };
    Kind kind = Kind::search;
    // A resource list's title and the items it was opened with.
    std::string title{};
    std::vector<ConversationResourceItem> items{};
    // The member a detail page shows, as its row had it.
    ChatParticipant member{};

    bool operator==(const ConversationInfoPage&) const = default;
};

} // namespace zuno
