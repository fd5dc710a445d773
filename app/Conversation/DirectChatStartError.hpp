#pragma once
#include <exception>

namespace zuno {

// A direct chat could not be started because no server client is attached.
class DirectChatStartError : public std::exception {
public:
    enum class Case { serviceUnavailable };

    explicit DirectChatStartError(Case c = Case::serviceUnavailable) : value(c) {}
    static DirectChatStartError serviceUnavailable() { return DirectChatStartError(Case::serviceUnavailable); }

    // The localized description.
    const char* what() const noexcept override { return "单聊服务未连接"; }
    bool operator==(const DirectChatStartError&) const = default;

    Case value;
};

} // namespace zuno
