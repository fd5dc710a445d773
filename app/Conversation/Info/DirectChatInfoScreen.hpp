#pragma once
#include <memory>

#include "app/Conversation/ConversationSummary.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// "聊天设置" of a one-to-one chat: the peer's header with the audio, video and search tiles,
// pin and mute, the privacy page, the three resource lists, the safety code both people compare
// and clearing the history. Every change goes through the store; the switches show the store's
// current row. Once the safety code shows here, the chat's key notice has been seen and goes.
class DirectChatInfoScreen : public ui::Component {
public:
    static constexpr const char* safetyCodeFooter =
        "请对方也打开与你的聊天设置，逐组核对这串数字。两边完全相同，说明你们的消息只有你们两人能读；数字变了，说明有一方的安全密钥换过。";
    static constexpr const char* noSafetyCodeText = "此聊天尚未加密，没有可核对的安全码。";
    // A chat whose kept key the server no longer gives is not unencrypted: nothing is sent in it.
    static constexpr const char* unconfirmedKeyText = "无法确认对方的安全密钥，暂时没有可核对的安全码，消息不会发出。";

    DirectChatInfoScreen(ConversationSummary conversation, std::shared_ptr<ConversationStore> store);
    ui::View body() override;

    static ui::View quickAction(const std::string& title, const std::string& symbol);

private:
    ui::View safetySection() const;

    ConversationSummary conversation_;
    std::shared_ptr<ConversationStore> store_;
};

} // namespace zuno
