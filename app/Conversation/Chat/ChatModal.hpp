#pragma once
#include <string>
#include <variant>

#include "app/Conversation/Composer/MoreAction.hpp"

namespace zuno {

// What the chat screen's item sheet shows: a local flow, or the conversation's information.
// Its id tells one presentation from the next, so switching flows replaces the sheet's content.
struct ChatModal {
    struct LocalFlow {
        ChatLocalFlow flow;
        bool operator==(const LocalFlow&) const = default;
    };
    struct Info {
        bool operator==(const Info&) const = default;
    };
    std::variant<LocalFlow, Info> value = Info{};

    static ChatModal localFlow(ChatLocalFlow flow) { return {LocalFlow{flow}}; }
    static ChatModal info() { return {Info{}}; }
    std::string id() const {
        if (auto f = std::get_if<LocalFlow>(&value)) return "flow-" + f->flow.id();
        return "info";
    }
    bool operator==(const ChatModal&) const = default;
};

} // namespace zuno
