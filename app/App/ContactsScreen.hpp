#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Me/MeModels.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;
class MeStore;
class ZunoSession;

// The contacts tab: the friends the server lists, filtered by a search text, the quick actions
// (new friends with the pending-request badge, group chats, tags), and a one-to-one chat opened
// from a friend's row on the tab's own navigation stack. It wires the shared conversation store
// to the session whenever the session has a client.
class ContactsScreen : public ui::Component {
public:
    // A pushed page: a conversation (by id) or the friend-requests page.
    struct Destination {
        std::int64_t conversationID = 0;
        bool friendRequests = false;
        bool operator==(const Destination&) const = default;
    };

    explicit ContactsScreen(std::shared_ptr<ConversationStore> conversationStore);
    ui::View body() override;

    // The conversation ids on the navigation path.
    std::vector<std::int64_t> navigationPath() const;
    const std::shared_ptr<MeStore>& meStore() const { return meStore_; }

    std::vector<FriendProfile> filteredContacts() const;
    void startChat(const FriendProfile& contact);
    void attachConversationClientIfReady();
    Task<void> loadFriends();

private:
    Task<void> refreshFriendRequests();
    Task<void> reload();
    static Task<void> runStart(std::weak_ptr<ContactsScreen> weak, FriendProfile contact);
    ui::View contactsList();
    ui::View destination(const Destination& d);

    std::shared_ptr<ZunoSession> session() const;

    std::shared_ptr<ConversationStore> conversationStore_;
    std::shared_ptr<MeStore> meStore_;
    ui::State<std::string> query_{""};
    ui::State<std::vector<FriendProfile>> friends_;
    ui::State<std::optional<std::string>> loadError_;
    ui::State<std::optional<std::string>> startChatError_;
    ui::State<std::optional<std::int64_t>> startingChatContactID_;
    ui::State<bool> isLoading_{false};
    ui::State<std::vector<Destination>> path_;
    std::shared_ptr<ZunoSession> observedSession_;
};

} // namespace zuno
