#pragma once
#include <string>

namespace zuno {

// One entry of a conversation's media, file or link list; `icon` names a system symbol.
struct ConversationResourceItem {
    std::string id{};
    std::string title{};
    std::string subtitle{};
    std::string icon{};

    bool operator==(const ConversationResourceItem&) const = default;
};

} // namespace zuno
