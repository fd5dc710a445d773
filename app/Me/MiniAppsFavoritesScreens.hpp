#pragma once
#include <memory>

#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;
class MeStore;

// The mini-programs the user authorised, each revoked with a tap.
class AuthorizedMiniAppsScreen : public ui::Component {
public:
    explicit AuthorizedMiniAppsScreen(std::shared_ptr<MeStore> store);
    ui::View body() override;

private:
    std::shared_ptr<MeStore> store_;
};

// The messages favourited in the chats, newest first, each with its conversation's title.
// Given no conversation store, it shows an empty one of its own.
class FavoritesCenterScreen : public ui::Component {
public:
    explicit FavoritesCenterScreen(std::shared_ptr<ConversationStore> conversationStore);
    ui::View body() override;
    const std::shared_ptr<ConversationStore>& conversationStore() const { return conversationStore_; }

private:
    std::shared_ptr<ConversationStore> conversationStore_;
};

} // namespace zuno
